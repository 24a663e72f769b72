// ReferenceProtocolMap: the endpoint map that decides which end of a TCP or
// UDP exchange is the server, and so the reference session of a frame.
// Monitor thread only; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/OpenHashMap.h"

class Packet;

// Endpoint map of the reference sessions: (transport, IPv4 address, port) to
// a stored reference session number.
class ReferenceProtocolMap {
public:
    virtual ~ReferenceProtocolMap() = default;

    // The reference session of a frame.
    virtual std::uint16_t GetReferenceSession(const Packet& packet) = 0;
    // The stored number of an endpoint (address in host byte order), null
    // when there is none.
    virtual const std::uint16_t* Lookup(std::uint32_t address, std::uint16_t port, std::uint16_t transport) const;
    // Stores (or overwrites) the number of an endpoint.
    virtual void Store(std::uint32_t address, std::uint16_t port, std::uint16_t number, std::uint16_t transport);
    // Forgets an endpoint; false when it had no entry.
    bool Remove(std::uint32_t address, std::uint16_t port, std::uint16_t transport);
    // Forgets every endpoint (on a restart of the monitor).
    void RemoveAll() { m_Entries.Clear(); }
    std::size_t GetCount() const { return m_Entries.Size(); }

private:
    static std::uint64_t MakeKey(std::uint32_t address, std::uint16_t port, std::uint16_t transport)
    {
        return (std::uint64_t{transport & 0xFFu} << 48) | (std::uint64_t{address} << 16) | port;
    }

    OpenHashMap<std::uint64_t, std::uint16_t> m_Entries;
};

// Ties the two directions and the many client ports of one TCP or UDP
// service together: the reference session of a frame is the port of its
// server end. Only server endpoints are stored (their number is their own
// port), so a client port never becomes the session number of a server and
// a reused client port carries nothing from its earlier exchange.
class ReferenceSessionMap : public ReferenceProtocolMap {
public:
    // Not TCP or UDP over IPv4, or an endpoint talking to itself: the
    // transport's next protocol. Otherwise the server end decides:
    //  1. only one port is a service port: that end;
    //  2. both are: no server, the transport's next protocol;
    //  3. neither: a TCP SYN names the client (SYN+ACK the server) and its
    //     peer is recorded as the server; else a recorded server end; else
    //     the end with the lower port (the destination on a tie), which is
    //     recorded as the server.
    std::uint16_t GetReferenceSession(const Packet& packet) override;
};

extern ReferenceSessionMap g_ReferenceSessionMap;
