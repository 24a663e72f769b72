// ReferenceProtocolMap and the reference sessions of frames.
#include "capture/accounting/ReferenceProtocolMap.h"

#include "capture/decode/GenericPacket.h"
#include "capture/decode/NetworkPackets.h"
#include "capture/decode/Packet.h"
#include "capture/decode/TransportPackets.h"

const std::uint16_t* ReferenceProtocolMap::Lookup(std::uint32_t address, std::uint16_t port,
                                                  std::uint16_t transport) const
{
    return m_Entries.Find(MakeKey(address, port, transport));
}

void ReferenceProtocolMap::Store(std::uint32_t address, std::uint16_t port, std::uint16_t number,
                                 std::uint16_t transport)
{
    const auto [entry, added] = m_Entries.TryEmplace(MakeKey(address, port, transport), number);
    if (!added)
        *entry = number;
}

bool ReferenceProtocolMap::Remove(std::uint32_t address, std::uint16_t port, std::uint16_t transport)
{
    return m_Entries.Erase(MakeKey(address, port, transport));
}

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
    const std::uint32_t sourceAddress = GenericPacket::ReadNet32(ip.GetSourceAddress().data());
    const std::uint32_t destinationAddress = GenericPacket::ReadNet32(ip.GetDestinationAddress().data());
    const std::uint16_t sourcePort = ports.GetSourcePort();
    const std::uint16_t destinationPort = ports.GetDestinationPort();
    if (sourceAddress == destinationAddress && sourcePort == destinationPort)
        return next;

    const bool destinationService = TransportPacket_TCPUDP::IsServicePort(destinationPort);
    const bool sourceService = TransportPacket_TCPUDP::IsServicePort(sourcePort);
    if (destinationService && !sourceService)
        return destinationPort;
    if (sourceService && !destinationService)
        return sourcePort;
    if (destinationService && sourceService)
        return next;

    // Neither port is a service port. A connection request names the client
    // for certain: its peer is the server, and a server entry of the client
    // endpoint (its port reused, or a wrong guess) is forgotten.
    if (protocol == ProtocolNumber::TransportTcp) {
        const std::uint8_t flags = static_cast<const TransportPacket_TCP&>(*transport).GetFlags();
        if ((flags & TransportPacket_TCP::FlagSyn) != 0) {
            const bool fromClient = (flags & TransportPacket_TCP::FlagAck) == 0;
            const std::uint32_t serverAddress = fromClient ? destinationAddress : sourceAddress;
            const std::uint16_t serverPort = fromClient ? destinationPort : sourcePort;
            Remove(fromClient ? sourceAddress : destinationAddress, fromClient ? sourcePort : destinationPort,
                   protocol);
            if (Lookup(serverAddress, serverPort, protocol) == nullptr)
                Store(serverAddress, serverPort, serverPort, protocol);
            return serverPort;
        }
    }
    const std::uint16_t* destinationEntry = Lookup(destinationAddress, destinationPort, protocol);
    const std::uint16_t* sourceEntry = Lookup(sourceAddress, sourcePort, protocol);
    if (destinationEntry != nullptr && sourceEntry == nullptr)
        return *destinationEntry;
    if (sourceEntry != nullptr && destinationEntry == nullptr)
        return *sourceEntry;
    // No end known (or both): the lower port is taken for the server, the
    // destination on a tie; a first guess is recorded.
    const bool sourceIsServer = sourcePort < destinationPort;
    if (destinationEntry == nullptr) {
        if (sourceIsServer)
            Store(sourceAddress, sourcePort, sourcePort, protocol);
        else
            Store(destinationAddress, destinationPort, destinationPort, protocol);
    }
    return sourceIsServer ? sourcePort : destinationPort;
}

ReferenceSessionMap g_ReferenceSessionMap;
