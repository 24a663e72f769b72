// ReferenceProtocolMap: the endpoint map that ties the frames of one TCP or
// UDP service together under one reference session number.
// Monitor thread only; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/OpenHashMap.h"

class Packet;

// Endpoint map of the reference sessions: (transport, IPv4 address, port) to
// a stored reference session number and the server end of that session.
class ReferenceProtocolMap {
public:
    virtual ~ReferenceProtocolMap() = default;

    // The reference session of a frame.
    virtual std::uint16_t GetReferenceSession(const Packet& packet) = 0;
    // The stored number of an endpoint (address in host byte order), null
    // when there is none.
    virtual const std::uint16_t* Lookup(std::uint32_t address, std::uint16_t port, std::uint16_t transport) const;
    // Stores (or overwrites) the number of an endpoint, as the server end of
    // its session: the number holds whatever peer the endpoint talks to.
    virtual void Store(std::uint32_t address, std::uint16_t port, std::uint16_t number, std::uint16_t transport);
    // Forgets an endpoint; false when it had no entry.
    bool Remove(std::uint32_t address, std::uint16_t port, std::uint16_t transport);
    // Forgets every endpoint (on a restart of the monitor).
    void RemoveAll() { m_Entries.Clear(); }
    std::size_t GetCount() const { return m_Entries.Size(); }

protected:
    // One end of a TCP or UDP exchange, address in host byte order.
    struct Endpoint {
        std::uint32_t m_Address = 0;
        std::uint16_t m_Port = 0;
        bool operator==(const Endpoint&) const = default;
    };
    // The number stored for an endpoint and the server end of the session it
    // was learnt in: the endpoint itself, or the peer it was the client of.
    struct Entry {
        std::uint32_t m_ServerAddress = 0;
        std::uint16_t m_ServerPort = 0;
        std::uint16_t m_Number = 0;
        Endpoint GetServer() const { return {m_ServerAddress, m_ServerPort}; }
    };

    const Entry* Find(const Endpoint& endpoint, std::uint16_t transport) const
    {
        return m_Entries.Find(MakeKey(endpoint.m_Address, endpoint.m_Port, transport));
    }
    void Put(const Endpoint& endpoint, std::uint16_t transport, const Entry& entry);

private:
    static std::uint64_t MakeKey(std::uint32_t address, std::uint16_t port, std::uint16_t transport)
    {
        return (std::uint64_t{transport & 0xFFu} << 48) | (std::uint64_t{address} << 16) | port;
    }

    OpenHashMap<std::uint64_t, Entry> m_Entries;
};

// Ties the two directions and the many client ports of one TCP or UDP
// service together: every frame of an exchange carries the number of the
// session's server end, stored for both of its endpoints.
class ReferenceSessionMap : public ReferenceProtocolMap {
public:
    // See ReferenceProtocolMap.cpp for the rule.
    std::uint16_t GetReferenceSession(const Packet& packet) override;
};

extern ReferenceSessionMap g_ReferenceSessionMap;
