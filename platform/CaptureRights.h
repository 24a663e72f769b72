// Whether this program may capture frames from live network interfaces.
// Capture needs a packet socket, which the kernel grants to root or to a
// program holding the capability cap_net_raw; without it every interface
// fails to open with "permission denied" and nothing is captured.
#pragma once

#include <string>

namespace platform {

// Tries to make (and at once closes) a packet socket with the calling
// thread's rights. False when the kernel refuses it for want of rights;
// `why` (optional) then gets the system's words. Any other outcome (an
// address family the kernel lacks, no descriptor left) is no proof of
// missing rights and gives true.
bool HasCaptureRights(std::string* why = nullptr);

} // namespace platform
