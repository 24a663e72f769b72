// StartThread: starts `body` on a new thread kept in `thread`; false (and
// nothing running) when the system cannot make one.
#pragma once

#include <system_error>
#include <thread>
#include <utility>

template <class Body>
bool StartThread(std::thread& thread, Body&& body)
{
    try {
        thread = std::thread(std::forward<Body>(body));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}
