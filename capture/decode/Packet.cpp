// Packet: one captured frame and its six layer decoders, decoded in place.
#include "capture/decode/Packet.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "foundation/MacAddress.h"

#include "capture/source/Adapter.h"
#include "capture/decode/DataLinkPackets.h"
#include "capture/decode/NetworkPackets.h"

namespace {

// The adapter's own addresses as they will be once it has learnt `address`,
// for the frame that teaches it.
class AdapterAfterLearning final : public OwnAddresses {
public:
    // The view holds a reference and a copied address, so it may not outlive the adapter it wraps.
    // Decode makes it on the stack for a single question.
    AdapterAfterLearning(const Adapter& adapter, std::uint32_t address) : m_Adapter(adapter), m_Address(address) {}
    bool IsOwnMac(const std::uint8_t* bytes) const override { return m_Adapter.IsOwnMac(bytes); }
    bool IsOwnIpv4(std::uint32_t networkValue) const override
    {
        // This is the one answer that differs from the adapter's own: the address still to be
        // learnt takes part in the comparison, while the adapter itself stays unchanged.
        return m_Adapter.IsOwnIpv4Having(m_Address, networkValue);
    }
    std::uint32_t GetBroadcastIpv4() const override { return m_Adapter.GetBroadcastIpv4(); }

private:
    const Adapter& m_Adapter;
    std::uint32_t m_Address;
};

} // namespace

// A null data pointer gives length 0 whatever length was passed, and a negative length becomes 0,
// so GetLength cannot promise bytes that are not there.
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

// The parameter is empty once its pointer has moved, so the bytes and the length test go through
// m_OwnedData. This works because m_OwnedData is declared before m_Data and m_Length, and members
// are initialised in declaration order.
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

Packet::Packet(const CapturedFrame& frame)
    : Packet(frame.m_Data, static_cast<int>(frame.m_Length), frame.m_Adapter, frame.m_Drops, frame.m_TimeStamp,
             frame.m_SequenceNumber)
{
    // Set before decoding, so that whatever asks for the packet's lengths while the decoders are
    // built already gets the full count.
    SetLengthBeforeCut(frame.m_CountedLength);
    Decode();
}

Packet Packet::FromFrame(const CapturedFrame& frame)
{
    // The returned temporary is built directly in the caller's storage, which the deleted copy
    // constructor requires. The decoders are created with a reference to this packet, so its
    // address has to stay the same after Decode.
    return Packet(frame);
}

void Packet::Account(PacketSink* sink)
{
    // A packet from FromFrame is decoded already and goes straight to the sink.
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
    // Without this a repeated Decode would keep the earlier kinds, since MergeAddressKinds leaves
    // a kind other than 0 or 1 alone.
    m_SourceAddressKind = m_DestinationAddressKind = PacketAddressNone;

    // Each layer's decoder is created from the one below it, so this order is fixed. Every result
    // is dereferenced at once, so each create function has to return a decoder even when it
    // recognises nothing.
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
    // its network decoder's type. The frame keeps the address; the adapter
    // learns it when the frame is accounted.
    m_AdapterAddressToLearn = 0;
    if (m_DataLinkSourceLocal && m_Adapter != nullptr) {
        const std::span<const std::uint8_t> sourceMac = dataLink->GetSourceAddressBytes();
        // The size is compared first, so memcmp reads only a source address of full MAC length. A
        // medium with other addresses teaches the adapter nothing.
        const bool sentByThisAdapter =
            sourceMac.size() == MacAddress::Length &&
            std::memcmp(sourceMac.data(), m_Adapter->GetInfo().m_CurrentAddress.data(), MacAddress::Length) == 0;
        if (sentByThisAdapter && m_Adapter->GetInfo().m_IpAddressText.empty()) {
            if (const auto* ip = dynamic_cast<const NetworkPacket_IP*>(network))
                m_AdapterAddressToLearn = ip->GetSourceValue();
        }
    }
    if (m_AdapterAddressToLearn != 0) {
        m_NetworkSourceLocal = true;
        // The source is local by definition here. The destination is judged through the temporary
        // view, so a frame the machine sends to itself can count as local at both ends.
        const AdapterAfterLearning learnt(*m_Adapter, m_AdapterAddressToLearn);
        m_NetworkDestinationLocal = network->IsDestinationLocal(&learnt);
    } else {
        m_NetworkSourceLocal = network->IsSourceLocal(m_Adapter);
        m_NetworkDestinationLocal = network->IsDestinationLocal(m_Adapter);
    }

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
        // As Decode merges from the data link upwards, the lowest layer with a kind other than 0
        // or 1 wins. With decoder kinds 1, 3 and 4 in turn, a packet kind of 0 stays 0, becomes 3,
        // and then ignores the 4.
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
    // The conversion to the base class needs the complete Adapter type, which the header only
    // declares. A packet without an adapter returns null.
    return m_Adapter;
}
