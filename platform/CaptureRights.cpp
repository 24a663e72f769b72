// The capture-rights check: one packet socket, made and closed.
#include "platform/CaptureRights.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

bool HasCaptureRights(std::string* why)
{
    // Protocol 0: the socket receives nothing while it exists.
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    const int error = errno;
    if (error != EPERM && error != EACCES)
        return true;
    if (why != nullptr)
        *why = std::strerror(error);
    return false;
}

} // namespace platform
