// GenericPacket: the decoder base, the layer bases' constructors, the Unknown
// decoders and the layer names.
#include "capture/GenericPacket.h"

#include <algorithm>

#include "capture/Packet.h"

GenericPacket::GenericPacket(int layer, std::uint16_t protocol) : m_Layer(layer), m_Protocol(protocol) {}

GenericPacket::GenericPacket(Packet& packet, int layer, std::uint16_t protocol)
    : m_Packet(&packet), m_Layer(layer), m_Protocol(protocol)
{
    // Nothing has been parsed yet, so header, payload and data all begin at the packet's first
    // byte. SetHeader moves the last two on once the header length is known.
    m_HeaderStart = m_PayloadStart = m_DataStart = packet.GetData();
}

// Stacks a decoder on the one below. It shares that decoder's packet and begins at its payload, so
// the lower decoder must have its header set before this runs. A protocolBelow of 0 means the
// lower decoder's own protocol number is recorded instead.
GenericPacket::GenericPacket(const GenericPacket& lower, int layer, std::uint16_t protocol,
                             std::uint16_t protocolBelow)
    : m_Packet(lower.m_Packet),
      m_Layer(layer),
      m_Protocol(protocol),
      m_ProtocolBelow(protocolBelow != 0 ? protocolBelow : lower.m_Protocol),
      m_MaxLength(lower.GetAllowedMaxPayloadLength())
{
    m_HeaderStart = m_PayloadStart = m_DataStart = lower.m_PayloadStart;
}

// A header longer than the whole length gives 0, not a negative value: length 20 with header 24
// yields 0.
int GenericPacket::GetPayloadLength() const
{
    return std::max(0, m_Length - m_HeaderLength);
}

// The trailer comes off the payload length after that has been held at 0. Length 60 with header 14
// and trailer 4 gives a payload of 46 and data of 42.
int GenericPacket::GetDataLength() const
{
    return std::max(0, GetPayloadLength() - m_TrailerLength);
}

int GenericPacket::GetAllowedMinPayloadLength() const
{
    return std::max(0, GetAllowedMinLength() - m_HeaderLength);
}

// The constructor of the next decoder up takes this value as its m_MaxLength, so the limit shrinks
// by one header per layer: 1500 with a 20-byte header passes 1480 on. The trailer is not taken off
// here.
int GenericPacket::GetAllowedMaxPayloadLength() const
{
    return std::max(0, GetAllowedMaxLength() - m_HeaderLength);
}

int GenericPacket::GetAllowedMinDataLength() const
{
    return std::max(0, GetAllowedMinPayloadLength() - m_TrailerLength);
}

int GenericPacket::GetAllowedMaxDataLength() const
{
    return std::max(0, GetAllowedMaxPayloadLength() - m_TrailerLength);
}

// A decoder built without a packet reports 0, so 0 does not prove that a packet is there.
std::uint64_t GenericPacket::GetSequenceNumber() const
{
    return m_Packet ? m_Packet->GetSequence() : 0;
}

// Counts the bytes from the given position to the end of the packet's buffer: position 54 in a
// 60-byte packet gives 6. A missing packet, buffer or position gives 0.
int GenericPacket::GetCapturedLength(const std::uint8_t* from) const
{
    if (m_Packet == nullptr || from == nullptr || m_Packet->GetData() == nullptr)
        return 0;
    const std::uint8_t* begin = m_Packet->GetData();
    const std::uint8_t* end = begin + m_Packet->GetLength();
    // SetHeader does not check its length against the buffer, so a start pointer may lie past the
    // end. The end itself is accepted and also gives 0.
    if (from < begin || from > end)
        return 0;
    return static_cast<int>(end - from);
}

int GenericPacket::GetAvailableDataLength() const
{
    // The first length is computed from the decoder's own fields, the second from the bytes
    // present. With 100 computed and 40 present the result is 40.
    return std::min(GetDataLength(), GetCapturedLength(m_DataStart));
}

std::span<const std::uint8_t> GenericPacket::GetAvailableData() const
{
    const int length = GetAvailableDataLength();
    // The empty span holds a null pointer, so callers test its size before they use its data.
    if (length <= 0)
        return {};
    return {m_DataStart, static_cast<std::size_t>(length)};
}

// Payload and data start together behind the header. A decoder whose data starts later must move
// m_DataStart after this call, which overwrites it. m_Length is left as it was.
void GenericPacket::SetHeader(const std::uint8_t* header, int headerLength)
{
    m_HeaderStart = header;
    m_HeaderLength = headerLength;
    m_PayloadStart = m_DataStart = header + headerLength;
}

const char* GenericPacket::GetLayerName(int layer, bool longForm)
{
    // Both tables are indexed by layer number, so their order must match the numbering and each
    // needs all eight entries, 0 to 7.
    static constexpr const char* kLong[] = {"unknown", "physical", "data link", "network",
                                            "transport", "session", "presentation", "application"};
    static constexpr const char* kShort[] = {"????", "phys", "link", "netw", "tran", "sess", "pres", "appl"};
    // Any number outside the tables, such as -1 or 8, falls back to entry 0, the unknown layer.
    if (layer < 0 || layer > 7)
        layer = 0;
    return longForm ? kLong[layer] : kShort[layer];
}

char GenericPacket::GetLayerCode(int layer)
{
    // Physical has the letter y because p stands for presentation; the order is that of the name
    // tables.
    static constexpr char kCodes[] = {'?', 'y', 'l', 'n', 't', 's', 'p', 'a'};
    if (layer < 0 || layer > 7)
        layer = 0;
    return kCodes[layer];
}

// --- layer bases ------------------------------------------------------------

DataLinkPacket::DataLinkPacket(Packet& packet, std::uint16_t protocol, int frameCheckLength, int lineOverhead)
    : GenericPacket(packet, PacketLayerDataLink, protocol),
      m_FrameCheckLength(frameCheckLength),
      m_LineOverhead(lineOverhead)
{
}

DataLinkPacket::DataLinkPacket(std::uint16_t protocol) : GenericPacket(PacketLayerDataLink, protocol) {}

// The adapter is not looked at, so a null one is accepted and the source never counts as local at
// this level.
bool DataLinkPacket::IsSourceLocal(const Adapter*) const
{
    return false;
}

bool DataLinkPacket::IsDestinationLocal(const Adapter*) const
{
    return false;
}

// The layer bases add only their layer number; a protocolBelow of 0 is resolved in GenericPacket.
NetworkPacket::NetworkPacket(const GenericPacket& lower, std::uint16_t protocol, std::uint16_t protocolBelow)
    : GenericPacket(lower, PacketLayerNetwork, protocol, protocolBelow)
{
}

NetworkPacket::NetworkPacket(std::uint16_t protocol) : GenericPacket(PacketLayerNetwork, protocol) {}

bool NetworkPacket::IsSourceLocal(const Adapter*) const
{
    return false;
}

bool NetworkPacket::IsDestinationLocal(const Adapter*) const
{
    return false;
}

TransportPacket::TransportPacket(const GenericPacket& lower, std::uint16_t protocol, std::uint16_t protocolBelow)
    : GenericPacket(lower, PacketLayerTransport, protocol, protocolBelow)
{
}

TransportPacket::TransportPacket(std::uint16_t protocol) : GenericPacket(PacketLayerTransport, protocol) {}

SessionPacket::SessionPacket(const GenericPacket& lower, std::uint16_t protocol, std::uint16_t protocolBelow)
    : GenericPacket(lower, PacketLayerSession, protocol, protocolBelow)
{
}

SessionPacket::SessionPacket(std::uint16_t protocol) : GenericPacket(PacketLayerSession, protocol) {}

PresentationPacket::PresentationPacket(const GenericPacket& lower, std::uint16_t protocol,
                                       std::uint16_t protocolBelow)
    : GenericPacket(lower, PacketLayerPresentation, protocol, protocolBelow)
{
}

PresentationPacket::PresentationPacket(std::uint16_t protocol) : GenericPacket(PacketLayerPresentation, protocol) {}

ApplicationPacket::ApplicationPacket(const GenericPacket& lower, std::uint16_t protocol,
                                     std::uint16_t protocolBelow)
    : GenericPacket(lower, PacketLayerApplication, protocol, protocolBelow)
{
}

ApplicationPacket::ApplicationPacket(std::uint16_t protocol) : GenericPacket(PacketLayerApplication, protocol) {}

// --- Unknown decoders: every length 0 ---------------------------------------

DataLinkPacket_Unknown::DataLinkPacket_Unknown(Packet& packet, std::uint16_t number)
    : DataLinkPacket(packet, number, 0, 0)
{
}

NetworkPacket_Unknown::NetworkPacket_Unknown(const GenericPacket& lower, std::uint16_t number)
    : NetworkPacket(lower, number)
{
    // The base constructor has just filled this with the lower decoder's payload limit, so it has
    // to be cleared afterwards, in the body.
    m_MaxLength = 0;
}

TransportPacket_Unknown::TransportPacket_Unknown(const GenericPacket& lower, std::uint16_t number)
    : TransportPacket(lower, number)
{
    m_MaxLength = 0;
}

SessionPacket_Unknown::SessionPacket_Unknown(const GenericPacket& lower, std::uint16_t number)
    : SessionPacket(lower, number)
{
    m_MaxLength = 0;
}

PresentationPacket_Unknown::PresentationPacket_Unknown(const GenericPacket& lower, std::uint16_t number)
    : PresentationPacket(lower, number)
{
    m_MaxLength = 0;
}

ApplicationPacket_Unknown::ApplicationPacket_Unknown(const GenericPacket& lower, std::uint16_t number)
    : ApplicationPacket(lower, number)
{
    m_MaxLength = 0;
}
