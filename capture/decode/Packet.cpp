// Packet: one captured frame and its six layer decoders, decoded in place.
#include "capture/decode/Packet.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "foundation/MacAddress.h"

#include "capture/source/Adapter.h"
#include "capture/decode/DataLinkPackets.h"
#include "capture/decode/NetworkPackets.h"

Packet::Packet(const std::uint8_t* data, int length, Adapter* adapter, std::uint32_t drops, std::uint64_t time,
               std::uint64_t sequence)
    : m_Adapter(adapter),
      m_Medium(adapter ? adapter->GetMedium() : 0),
      m_Time(time),
      m_Sequence(sequence),
      m_Drops(drops),
      m_Data(data),
      m_Length(data ? std::max(0, length) : 0)
{
}

Packet::Packet(const std::uint8_t* data, int length, std::int32_t medium, std::uint32_t drops, std::uint64_t time,
               std::uint64_t sequence)
    : m_Medium(medium), m_Time(time), m_Sequence(sequence), m_Drops(drops), m_Data(data),
      m_Length(data ? std::max(0, length) : 0)
{
}

Packet::Packet(std::unique_ptr<std::uint8_t[]> data, int length, Adapter* adapter, std::int32_t medium,
               std::uint32_t drops, std::uint64_t time, std::uint64_t sequence)
    : m_OwnedData(std::move(data)),
      m_Adapter(adapter),
      m_Medium(adapter ? adapter->GetMedium() : medium),
      m_Time(time),
      m_Sequence(sequence),
      m_Drops(drops),
      m_Data(m_OwnedData.get()),
      m_Length(m_OwnedData ? std::max(0, length) : 0)
{
}

void Packet::Account(PacketSink* sink)
{
    if (!IsDecoded())
        Decode();
    if (sink != nullptr)
        sink->AddPacket(*this);
}

void Packet::Decode()
{
    // Upper layers first, as they refer to the ones below.
    m_Application.Reset();
    m_Presentation.Reset();
    m_Session.Reset();
    m_Transport.Reset();
    m_Network.Reset();
    m_DataLink.Reset();
    m_SourceAddressKind = m_DestinationAddressKind = PacketAddressNone;

    DataLinkPacket* dataLink = CreateDataLinkPacket(*this, m_DataLink);
    MergeAddressKinds(*dataLink);
    m_DataLinkSourceLocal = dataLink->IsSourceLocal(m_Adapter);
    m_DataLinkDestinationLocal = dataLink->IsDestinationLocal(m_Adapter);

    NetworkPacket* network = CreateNetworkPacket(*dataLink, m_Network);
    MergeAddressKinds(*network);
    // An adapter without an address learns it from its first outgoing IP
    // frame: one sent from this adapter's own MAC (not from another adapter
    // of the set) and carrying a real source address (not 0.0.0.0, which a
    // station uses while it has no address yet). Only such a frame needs
    // its network decoder's type.
    const NetworkPacket_IP* ip = nullptr;
    if (m_DataLinkSourceLocal && m_Adapter != nullptr) {
        const std::span<const std::uint8_t> sourceMac = dataLink->GetSourceAddressBytes();
        const bool sentByThisAdapter =
            sourceMac.size() == MacAddress::Length &&
            std::memcmp(sourceMac.data(), m_Adapter->GetInfo().m_CurrentAddress.data(), MacAddress::Length) == 0;
        if (sentByThisAdapter && m_Adapter->GetInfo().m_IpAddressText.empty())
            ip = dynamic_cast<const NetworkPacket_IP*>(network);
    }
    if (ip != nullptr && ip->GetSourceValue() != 0) {
        m_Adapter->SetIpAddress(ip->GetSourceAddressText());
        m_NetworkSourceLocal = true;
    } else {
        m_NetworkSourceLocal = network->IsSourceLocal(m_Adapter);
    }
    m_NetworkDestinationLocal = network->IsDestinationLocal(m_Adapter);

    TransportPacket* transport = CreateTransportPacket(*network, m_Transport);
    MergeAddressKinds(*transport);
    SessionPacket* session = CreateSessionPacket(*transport, m_Session);
    MergeAddressKinds(*session);
    PresentationPacket* presentation = CreatePresentationPacket(*session, m_Presentation);
    MergeAddressKinds(*presentation);
    ApplicationPacket* application = CreateApplicationPacket(*presentation, m_Application);
    MergeAddressKinds(*application);
}

void Packet::MergeAddressKinds(const GenericPacket& decoder)
{
    const auto merge = [](int& packetKind, int decoderKind) {
        if ((packetKind == 0 || packetKind == 1) && decoderKind != 0 && decoderKind != 1)
            packetKind = decoderKind;
    };
    merge(m_SourceAddressKind, decoder.GetSourceAddressKind());
    merge(m_DestinationAddressKind, decoder.GetDestinationAddressKind());
}

GenericPacket* Packet::GetLayer(int layer) const
{
    switch (layer) {
    case PacketLayerDataLink:
        return m_DataLink.Get();
    case PacketLayerNetwork:
        return m_Network.Get();
    case PacketLayerTransport:
        return m_Transport.Get();
    case PacketLayerSession:
        return m_Session.Get();
    case PacketLayerPresentation:
        return m_Presentation.Get();
    case PacketLayerApplication:
        return m_Application.Get();
    default:
        return nullptr;
    }
}

const OwnAddresses* Packet::GetOwnAddresses() const
{
    return m_Adapter;
}
