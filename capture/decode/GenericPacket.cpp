// GenericPacket: the decoder base, the layer bases' constructors, the Unknown
// decoders and the layer names.
#include "capture/decode/GenericPacket.h"

#include <algorithm>

#include "capture/decode/Packet.h"

// The packet pointer, the start pointers and the captured bounds stay null, so GetCapturedLength
// gives 0 for any pointer.
GenericPacket::GenericPacket(int layer, std::uint16_t protocol) : m_Layer(layer), m_Protocol(protocol) {}

// The maximum length stays 0 here; a decoder that has one must set it, because the layer above
// takes its own maximum from it.
GenericPacket::GenericPacket(Packet& packet, int layer, std::uint16_t protocol)
    : m_Packet(&packet), m_Layer(layer), m_Protocol(protocol)
{
    m_HeaderStart = m_PayloadStart = m_DataStart = packet.GetData();
    // Without data the captured bounds stay null, which GetCapturedLength takes as nothing
    // captured.
    if (packet.GetData() != nullptr) {
        m_CapturedStart = packet.GetData();
        m_CapturedEnd = packet.GetData() + packet.GetLength();
    }
}

int GenericPacket::GetAllowedMinPayloadLength() const
{
    // Uses the header length actually set, not the nominal one: a minimum of 60 leaves 46 after a
    // 14-byte header, but 38 after 22 bytes.
    return std::max(0, GetAllowedMinLength() - m_HeaderLength);
}

int GenericPacket::GetAllowedMinDataLength() const
{
    // With a minimum length of 6, a 3-byte header and a 3-byte trailer, the payload minimum is 3
    // and the data minimum 0.
    return std::max(0, GetAllowedMinPayloadLength() - m_TrailerLength);
}

std::uint64_t GenericPacket::GetSequenceNumber() const
{
    return m_Packet ? m_Packet->GetSequence() : 0;
}

const char* GenericPacket::GetLayerName(int layer, bool longForm)
{
    // Indexed by PacketLayer value, so the order must follow that enum.
    static constexpr const char* kLong[] = {"unknown", "physical", "data link", "network",
                                            "transport", "session", "presentation", "application"};
    static constexpr const char* kShort[] = {"????", "phys", "link", "netw", "tran", "sess", "pres", "appl"};
    // A number outside the tables takes entry 0, the unknown name.
    if (layer < 0 || layer > 7)
        layer = 0;
    return longForm ? kLong[layer] : kShort[layer];
}

char GenericPacket::GetLayerCode(int layer)
{
    // Each code is distinct: 'p' is presentation, so physical is 'y'.
    static constexpr char kCodes[] = {'?', 'y', 'l', 'n', 't', 's', 'p', 'a'};
    if (layer < 0 || layer > 7)
        layer = 0;
    return kCodes[layer];
}

// --- layer bases ------------------------------------------------------------

DataLinkPacket::DataLinkPacket(std::uint16_t protocol) : GenericPacket(PacketLayerDataLink, protocol) {}

bool DataLinkPacket::IsSourceLocal(const OwnAddresses*) const
{
    return false;
}

bool DataLinkPacket::IsDestinationLocal(const OwnAddresses*) const
{
    return false;
}

NetworkPacket::NetworkPacket(std::uint16_t protocol) : GenericPacket(PacketLayerNetwork, protocol) {}

bool NetworkPacket::IsSourceLocal(const OwnAddresses*) const
{
    return false;
}

bool NetworkPacket::IsDestinationLocal(const OwnAddresses*) const
{
    return false;
}

TransportPacket::TransportPacket(std::uint16_t protocol) : GenericPacket(PacketLayerTransport, protocol) {}

SessionPacket::SessionPacket(std::uint16_t protocol) : GenericPacket(PacketLayerSession, protocol) {}

PresentationPacket::PresentationPacket(std::uint16_t protocol) : GenericPacket(PacketLayerPresentation, protocol) {}

ApplicationPacket::ApplicationPacket(std::uint16_t protocol) : GenericPacket(PacketLayerApplication, protocol) {}

// --- Unknown decoders: every length 0 ---------------------------------------

DataLinkPacket_Unknown::DataLinkPacket_Unknown(Packet& packet, std::uint16_t number)
    : DataLinkPacket_Unknown(packet, number, 0, 0)
{
}

DataLinkPacket_Unknown::DataLinkPacket_Unknown(Packet& packet, std::uint16_t number, int frameCheckLength,
                                               int lineOverhead)
    : DataLinkPacket(packet, number, frameCheckLength, lineOverhead)
{
    // The base default is true. Clearing it makes the network number 0, and the Unknown network
    // decoder in turn gives transport 255.
    m_HasNextLayer = false;
}
