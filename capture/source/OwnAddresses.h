// OwnAddresses: what the packet decoders ask of the adapter a frame came in
// on. Is this hardware or IPv4 address one of this machine's (the adapter's
// own, or that of any other adapter of its set)? Which broadcast address does
// a reverse-ARP frame go to? The adapter answers; decoding needs nothing else
// of the adapters, so it does not depend on the adapter set.
#pragma once

#include <cstdint>

class OwnAddresses {
public:
    // Whether 6 hardware-address bytes are this machine's.
    virtual bool IsOwnMac(const std::uint8_t* bytes) const = 0;
    // Whether an IPv4 address (in network byte order) is this machine's.
    virtual bool IsOwnIpv4(std::uint32_t networkValue) const = 0;
    // The adapter's IPv4 broadcast address in network byte order (0 when it
    // has none).
    virtual std::uint32_t GetBroadcastIpv4() const = 0;

protected:
    ~OwnAddresses() = default;
};
