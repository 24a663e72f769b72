/*
 * Keeps the event's state in the counter of a non-blocking eventfd. Set makes the counter
 * non-zero, a single read in Reset takes it back to zero, and Wait only polls, so a signal stays
 * visible to every waiter until Reset.
 */
#include "platform/EventObject.h"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/Poller.h"

namespace platform {

EventObject::EventObject()
    : m_Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_Fd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

EventObject::~EventObject()
{
    ::close(m_Fd);
}

void EventObject::Set()
{
    // The counter only has to be non-zero; a full counter (EAGAIN) is set too.
    const std::uint64_t one = 1;
    ssize_t written;
    do {
        written = ::write(m_Fd, &one, sizeof one);
    } while (written < 0 && errno == EINTR);
}

void EventObject::Reset()
{
    std::uint64_t value;
    ssize_t got;
    // If the event is already clear, the read fails with EAGAIN instead of blocking, and the loop
    // ends.
    do {
        got = ::read(m_Fd, &value, sizeof value);
    } while (got < 0 && errno == EINTR);
}

bool EventObject::Wait(int timeoutMs) const
{
    return WaitReadable(m_Fd, timeoutMs);
}

} // namespace platform
