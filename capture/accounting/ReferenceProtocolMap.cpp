// ReferenceProtocolMap and the reference sessions of frames.
#include "capture/accounting/ReferenceProtocolMap.h"

#include "capture/decode/GenericPacket.h"
#include "capture/decode/NetworkPackets.h"
#include "capture/decode/Packet.h"
#include "capture/decode/TransportPackets.h"

const std::uint16_t* ReferenceProtocolMap::Lookup(std::uint32_t address, std::uint16_t port,
                                                  std::uint16_t transport) const
{
    const Entry* entry = Find({address, port}, transport);
    return entry != nullptr ? &entry->m_Number : nullptr;
}

void ReferenceProtocolMap::Store(std::uint32_t address, std::uint16_t port, std::uint16_t number,
                                 std::uint16_t transport)
{
    Put({address, port}, transport, Entry{address, port, number});
}

bool ReferenceProtocolMap::Remove(std::uint32_t address, std::uint16_t port, std::uint16_t transport)
{
    return m_Entries.Erase(MakeKey(address, port, transport));
}

void ReferenceProtocolMap::Put(const Endpoint& endpoint, std::uint16_t transport, const Entry& entry)
{
    const auto [slot, added] = m_Entries.TryEmplace(MakeKey(endpoint.m_Address, endpoint.m_Port, transport), entry);
    if (!added)
        *slot = entry;
}

// The reference session of a frame.
//
// A frame that is not TCP or UDP over IPv4 (or whose transport header was
// cut short), and one from an endpoint to itself, carries its transport's
// next protocol (for TCP and UDP the destination port) and touches nothing.
// Otherwise, with d and s the entries of the destination and the source
// endpoint (kept apart per transport):
//  1. d known: d's number, which is stored for the source endpoint too;
//  2. else s known: s's number, stored for the destination endpoint too;
//  3. else the service ports decide, and the number is stored for both ends:
//     only one port is a service port: that port; neither is: the
//     destination port (the destination is taken for the server); both are:
//     the destination port, and nothing is stored.
// So a service on an unlisted port keeps one number, its own port, for all
// its clients, once its first frame seen went to it.
//
// Each entry remembers the server end of the session it was learnt in and
// counts only for a frame with that server at one end: the server's own entry
// holds with every peer, a client's only with its server. A client port that
// is reused towards another peer thus carries nothing from its earlier
// exchange, and passes nothing on to the new peer and that peer's clients.
// A TCP connection request starts a new exchange: a SYN forgets the entry of
// its sender (the client), a SYN+ACK that of its receiver; and when neither
// end is known and neither port is a service port, a SYN+ACK names its sender
// as the server.
std::uint16_t ReferenceSessionMap::GetReferenceSession(const Packet& packet)
{
    const TransportPacket* transport = packet.GetTransport();
    if (transport == nullptr)
        return 0;
    const std::uint16_t next = transport->GetNextProtocol();
    const DataLinkPacket* dataLink = packet.GetDataLink();
    if (dataLink == nullptr || !dataLink->HasNextLayer() || dataLink->GetNextProtocol() != ProtocolNumber::NetworkIp)
        return next;
    const NetworkPacket* network = packet.GetNetwork();
    if (network == nullptr || network->IsGeneric() || network->GetProtocol() != ProtocolNumber::NetworkIp
        || !network->HasNextLayer())
        return next;
    const std::uint16_t protocol = network->GetNextProtocol();
    if (protocol != ProtocolNumber::TransportTcp && protocol != ProtocolNumber::TransportUdp)
        return next;
    // A transport header too short to decode leaves the Unknown decoder: no ports.
    if (transport->IsGeneric() || transport->GetProtocol() != protocol)
        return next;

    const auto& ip = static_cast<const NetworkPacket_IP&>(*network);
    const auto& ports = static_cast<const TransportPacket_TCPUDP&>(*transport);
    const Endpoint source{GenericPacket::ReadNet32(ip.GetSourceAddress().data()), ports.GetSourcePort()};
    const Endpoint destination{GenericPacket::ReadNet32(ip.GetDestinationAddress().data()),
                               ports.GetDestinationPort()};
    if (source == destination)
        return next;

    bool sourceIsServer = false;
    if (protocol == ProtocolNumber::TransportTcp) {
        const std::uint8_t flags = static_cast<const TransportPacket_TCP&>(*transport).GetFlags();
        if ((flags & TransportPacket_TCP::FlagSyn) != 0) {
            sourceIsServer = (flags & TransportPacket_TCP::FlagAck) != 0;
            const Endpoint& client = sourceIsServer ? destination : source;
            Remove(client.m_Address, client.m_Port, protocol);
        }
    }

    // An entry holds for this frame when its server is at one of the ends.
    const auto holding = [this, protocol](const Endpoint& own, const Endpoint& peer) -> const Entry* {
        const Entry* entry = Find(own, protocol);
        if (entry == nullptr || (entry->GetServer() != own && entry->GetServer() != peer))
            return nullptr;
        return entry;
    };
    if (const Entry* known = holding(destination, source)) {
        const Entry entry = *known; // Put may move the entries
        Put(source, protocol, entry);
        return entry.m_Number;
    }
    if (const Entry* known = holding(source, destination)) {
        const Entry entry = *known;
        Put(destination, protocol, entry);
        return entry.m_Number;
    }

    const bool destinationService = TransportPacket_TCPUDP::IsServicePort(destination.m_Port);
    const bool sourceService = TransportPacket_TCPUDP::IsServicePort(source.m_Port);
    if (destinationService && sourceService)
        return next;
    const Endpoint& server = destinationService ? destination
                             : sourceService   ? source
                             : sourceIsServer  ? source
                                               : destination;
    const Entry entry{server.m_Address, server.m_Port, server.m_Port};
    Put(destination, protocol, entry);
    Put(source, protocol, entry);
    return entry.m_Number;
}

ReferenceSessionMap g_ReferenceSessionMap;
