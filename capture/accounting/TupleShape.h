// TupleShape: the pieces of the destination rule shared by a data set's
// look-up of a new tuple's conversation (Traffic) and the tuple pool's shape
// table. A tuple's shape is its fields without the destination; a frame of
// a tuple is counted in the first conversation of its shape whose
// destination matches the tuple's.
#pragma once

#include <cstdint>

#include "capture/accounting/Tuple.h"
#include "capture/hosts/HostAddress.h"

namespace tuple_shape {

// The destination test of a frame's conversation look-up: the same host, a
// null one on either side, or equal addresses of every kind both have,
// compared exactly (a station learnt from a frame is no network).
inline bool DestinationsMatch(const HostAddress* a, const HostAddress* b)
{
    return a == b || a == nullptr || b == nullptr || a->IsEqualExact(*b);
}

inline constexpr unsigned kKindBits = HostAddress::ValidMac | HostAddress::ValidIp | HostAddress::ValidIpx;
// The kind of a null destination.
inline constexpr unsigned kNoDestination = 8;

// The kinds of addresses a destination has (`none` for a null one).
inline unsigned KindOf(const HostAddress* host, unsigned none = kNoDestination)
{
    return host == nullptr ? none : (host->GetValidVector() & kKindBits);
}

// The finaliser of a 64-bit multiplicative hash.
inline std::uint64_t Mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h;
}

// The bytes of `count` addresses read as one number.
inline std::uint64_t Word(const std::uint8_t* bytes, int count)
{
    std::uint64_t word = 0;
    for (int i = 0; i < count; ++i)
        word = (word << 8) | bytes[i];
    return word;
}

// The key of a shape's destinations with exactly these kinds and addresses
// (a destination with at least one address).
inline std::uint64_t SameKey(std::uint64_t shapeHash, const HostAddress& host)
{
    const unsigned kinds = host.GetValidVector() & kKindBits;
    std::uint64_t mac = 0;
    std::uint64_t ip = 0;
    std::uint64_t ipxNode = 0;
    if (host.HasMac())
        mac = Word(host.GetMac()->GetBytes().data(), MacAddress::Length);
    if (host.HasIp())
        ip = Word(host.GetIp()->GetAddressBytes(), IpAddress::Length);
    if (host.HasIpx()) {
        ip |= Word(host.GetIpx()->GetNetworkBytes(), 4) << 32;
        ipxNode = Word(host.GetIpx()->GetNodeBytes(), 6);
    }
    std::uint64_t h = Mix(shapeHash ^ ((mac | (std::uint64_t{kinds} << 48)) * 0xC2B2AE3D27D4EB4FULL));
    h = Mix(h ^ (ip * 0x165667B19E3779F9ULL));
    return Mix(h ^ ((ipxNode + 1) * 0xD6E8FEB86659FD93ULL));
}

// The shape of a tuple and its hash.
inline TupleFields ShapeOf(const Tuple& tuple)
{
    TupleFields shape = tuple.GetFields();
    shape.m_Destination = nullptr;
    return shape;
}

} // namespace tuple_shape
