// Moving the calling thread into a named network namespace (one made with
// `ip netns add`), so that the sockets it opens afterwards live there. Only
// that thread moves; the rest of the process keeps its own namespace.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <string>

// "" on success, else why the namespace could not be entered.
inline std::string EnterNetworkNamespace(const std::string& space)
{
    const int fd = ::open(("/var/run/netns/" + space).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0)
        ::close(fd);
    return entered ? std::string() : "cannot enter the namespace " + space;
}
