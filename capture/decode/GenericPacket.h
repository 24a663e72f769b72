// GenericPacket: one layer of one captured frame, the base of every decoder;
// the six layer bases with their Unknown decoders, the protocol number space
// of each layer, the layer names, and the factories that pick each layer's
// decoder from the layer below.
//
// Decoders are built in place inside the packet (DecoderSlot): decoding a
// frame never touches the heap. A decoder reads the header fields in place
// over the captured bytes, always within the captured length: a header that
// was not captured whole makes that layer (and so every layer above it) the
// layer's Unknown decoder, while a length field that reaches past the
// captured bytes (a frame cut at the snap length) does not: the layers above
// read only what was captured.
//
// Where the factories and layer names live:
//   GenericPacket.h     the constructors that build a layer over the one
//                       below, the length readers, CreatePresentationPacket
//                       and CreateApplicationPacket (inline: every frame
//                       runs them)
//   GenericPacket.cpp   GenericPacket, the stand-alone layer-base
//                       constructors, the layer names
//   DataLinkPackets.cpp DataLinkPacket::GetProtocolName, CreateDataLinkPacket
//   NetworkPackets.cpp  NetworkPacket::GetProtocolName, CreateNetworkPacket
//   TransportPackets.cpp, SessionPackets.cpp
//                       TransportPacket, SessionPacket, PresentationPacket and
//                       ApplicationPacket ::GetProtocolName, and
//                       CreateTransportPacket, CreateSessionPacket
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

class OwnAddresses;
class Packet;

// OSI layer numbers of the decoders.
enum PacketLayer : int {
    PacketLayerUnknown = 0,
    PacketLayerPhysical = 1,
    PacketLayerDataLink = 2,
    PacketLayerNetwork = 3,
    PacketLayerTransport = 4,
    PacketLayerSession = 5,
    PacketLayerPresentation = 6,
    PacketLayerApplication = 7,
};

// Address kinds a decoder reports for its two ends (the kinds of the address
// types: 0 none, 1 ordinary or unicast, 2 broadcast, 3 multicast).
enum PacketAddressKind : int {
    PacketAddressNone = 0,
    PacketAddressOrdinary = 1,
    PacketAddressBroadcast = 2,
    PacketAddressMulticast = 3,
};

// The protocol number space: one 16-bit number per layer, whose meaning
// depends on the layer.
namespace ProtocolNumber {
// Data link: link types; an unknown medium keeps its medium code.
inline constexpr std::uint16_t DataLinkUnknown = 0;
inline constexpr std::uint16_t DataLinkEthernet = 1;
inline constexpr std::uint16_t DataLinkTokenRing = 2;
inline constexpr std::uint16_t DataLinkArcnet = 3;
inline constexpr std::uint16_t DataLinkFddi = 4;
inline constexpr std::uint16_t DataLinkWan = 5;
inline constexpr std::uint16_t DataLinkHdlc = 6;
inline constexpr std::uint16_t DataLinkSdlc = 7;
inline constexpr std::uint16_t DataLinkLapb = 8;
inline constexpr std::uint16_t DataLinkLapd = 9;
inline constexpr std::uint16_t DataLinkFrameRelay = 10;
inline constexpr std::uint16_t DataLinkPpp = 11;
inline constexpr std::uint16_t DataLinkSlip = 12;
inline constexpr std::uint16_t DataLinkNdisPpp = 13;
inline constexpr std::uint16_t DataLinkIrda = 14;

// Network: EtherType values, plus two private values for NetBIOS over LLC.
inline constexpr std::uint16_t NetworkUnknown = 0;
inline constexpr std::uint16_t NetworkIp = 0x0800;
inline constexpr std::uint16_t NetworkArp = 0x0806;
inline constexpr std::uint16_t NetworkRarp = 0x8035;
inline constexpr std::uint16_t NetworkIpx = 0x8137;
inline constexpr std::uint16_t NetworkIpx2 = 0x8138;
inline constexpr std::uint16_t NetworkNetBeui = 0xFF18;
inline constexpr std::uint16_t NetworkNetBeuiControl = 0xFF19;

// Transport: IP protocol numbers 0 to 255 (255 also: the network layer gave
// no next layer); 256 + ARP operation; 272 + IPX packet type; NetBIOS frame
// kinds 336 to 340.
inline constexpr std::uint16_t TransportIcmp = 1;
inline constexpr std::uint16_t TransportTcp = 6;
inline constexpr std::uint16_t TransportUdp = 17;
inline constexpr std::uint16_t TransportNone = 255;
inline constexpr std::uint16_t TransportArpBase = 256;
inline constexpr std::uint16_t TransportIpxBase = 272;
inline constexpr std::uint16_t TransportSpx = 277; // IPX packet type 5
inline constexpr std::uint16_t TransportNetBios = 336; // kind 0, other
inline constexpr std::uint16_t TransportNetBiosNmp = 337;
inline constexpr std::uint16_t TransportNetBiosUdp = 338;
inline constexpr std::uint16_t TransportNetBiosDmp = 339;
inline constexpr std::uint16_t TransportNetBiosSmp = 340;
inline constexpr std::uint16_t TransportNetBiosFirst = TransportNetBios;
inline constexpr std::uint16_t TransportNetBiosLast = TransportNetBiosSmp;
// IPX packet types 64 to 68 would land on 336 to 340, the NetBIOS frame
// kinds, and be decoded as NetBIOS. They take 528 to 532 instead (just past
// 272 + 255), so an IPX packet is never decoded by a NetBIOS decoder.
inline constexpr std::uint16_t TransportIpxRemapBase = 528;
inline constexpr std::uint8_t IpxTypeRemapFirst = 64;
inline constexpr std::uint8_t IpxTypeRemapLast = 68;

// The transport number of an IPX packet type.
constexpr std::uint16_t TransportOfIpxType(std::uint8_t type)
{
    if (type >= IpxTypeRemapFirst && type <= IpxTypeRemapLast)
        return static_cast<std::uint16_t>(TransportIpxRemapBase + (type - IpxTypeRemapFirst));
    return static_cast<std::uint16_t>(TransportIpxBase + type);
}

// Session: TCP or UDP destination port; 0xE000 + ICMP type; 0xE100 +
// NetBIOS command, 0xE1FF for a NetBIOS frame of kind 336.
inline constexpr std::uint16_t SessionUnknown = 0;
inline constexpr std::uint16_t SessionDns = 53;
inline constexpr std::uint16_t SessionIcmpBase = 0xE000;
inline constexpr std::uint16_t SessionNetBiosBase = 0xE100;
inline constexpr std::uint16_t SessionNetBiosOther = 0xE1FF;

// Presentation: 256 + a four-bit field of the DNS header; 0 nothing decoded.
inline constexpr std::uint16_t PresentationUnknown = 0;
inline constexpr std::uint16_t PresentationDnsBase = 256;
inline constexpr std::uint16_t ApplicationUnknown = 0;
} // namespace ProtocolNumber

// One layer of one packet. Lengths are in bytes and never negative.
class GenericPacket {
public:
    // Stand-alone (layer and number only, no packet): used to name numbers.
    GenericPacket(int layer, std::uint16_t protocol);
    // The first layer of a packet: header at the frame start, protocol below 0.
    GenericPacket(Packet& packet, int layer, std::uint16_t protocol);
    // A layer above `lower`: same packet; the protocol below is the given
    // value, or the lower decoder's protocol when 0; the maximum length is
    // the lower decoder's allowed maximum payload; header, payload and data
    // start at the lower decoder's payload start, all lengths 0 (the
    // concrete decoder sets its own).
    GenericPacket(const GenericPacket& lower, int layer, std::uint16_t protocol, std::uint16_t protocolBelow)
        : m_Packet(lower.m_Packet),
          m_Layer(layer),
          m_Protocol(protocol),
          m_ProtocolBelow(protocolBelow != 0 ? protocolBelow : lower.m_Protocol),
          m_MaxLength(lower.GetAllowedMaxPayloadLength()),
          m_HeaderStart(lower.m_PayloadStart),
          m_PayloadStart(lower.m_PayloadStart),
          m_DataStart(lower.m_PayloadStart),
          m_CapturedStart(lower.m_CapturedStart),
          m_CapturedEnd(lower.m_CapturedEnd)
    {
    }

    GenericPacket(const GenericPacket&) = delete;
    GenericPacket& operator=(const GenericPacket&) = delete;

    // The name of this decoder's protocol number (long or short form).
    virtual std::string GetProtocolName(bool longForm = true) const = 0;
    // True for a decoder that stands for a protocol it does not decode.
    virtual bool IsGeneric() const { return true; }
    // The protocol number of the next layer up, and whether a layer above
    // this one is decoded at all. Each decoder reads both from its header
    // when it is built (the factories ask them of every layer of every
    // frame), so they are plain reads.
    std::uint16_t GetNextProtocol() const { return m_NextProtocol; }
    bool HasNextLayer() const { return m_HasNextLayer; }

    // The protocol's nominal limits.
    virtual int GetMinHeaderLength() const { return 0; }
    virtual int GetMaxHeaderLength() const { return 0; }
    virtual int GetMinTrailerLength() const { return 0; }
    virtual int GetMaxTrailerLength() const { return 0; }
    virtual int GetMinLength() const { return 0; }
    virtual int GetMaxLength() const { return 0; }
    virtual int GetMinPayloadLength() const { return 0; }
    virtual int GetMaxPayloadLength() const { return 0; }
    virtual int GetMinDataLength() const { return 0; }
    virtual int GetMaxDataLength() const { return 0; }

    // The lengths below that come from the stored fields alone are the same
    // for every decoder, so they are plain inline reads: decoding asks for
    // them on every layer of every frame.

    // Length - header length (0 at least).
    int GetPayloadLength() const { return std::max(0, m_Length - m_HeaderLength); }
    // Payload length - trailer length (0 at least).
    int GetDataLength() const { return std::max(0, GetPayloadLength() - m_TrailerLength); }

    virtual int GetAllowedMinHeaderLength() const { return GetMinHeaderLength(); }
    virtual int GetAllowedMaxHeaderLength() const { return GetMaxHeaderLength(); }
    virtual int GetAllowedMinTrailerLength() const { return GetMinTrailerLength(); }
    virtual int GetAllowedMaxTrailerLength() const { return GetMaxTrailerLength(); }
    virtual int GetAllowedMinLength() const { return GetMinLength(); }
    // The stored maximum length.
    int GetAllowedMaxLength() const { return m_MaxLength; }
    virtual int GetAllowedMinPayloadLength() const;
    int GetAllowedMaxPayloadLength() const { return std::max(0, m_MaxLength - m_HeaderLength); }
    virtual int GetAllowedMinDataLength() const;
    int GetAllowedMaxDataLength() const { return std::max(0, GetAllowedMaxPayloadLength() - m_TrailerLength); }

    // The packet's driver sequence number (0 without a packet).
    virtual std::uint64_t GetSequenceNumber() const;

    // Layer names: long ("data link"), short ("link"), one-letter code ('l').
    static const char* GetLayerName(int layer, bool longForm = true);
    static char GetLayerCode(int layer);

    Packet* GetPacket() const { return m_Packet; }
    int GetLayer() const { return m_Layer; }
    std::uint16_t GetProtocol() const { return m_Protocol; }
    std::uint16_t GetProtocolBelow() const { return m_ProtocolBelow; }
    int GetHeaderLength() const { return m_HeaderLength; }
    int GetTrailerLength() const { return m_TrailerLength; }
    int GetLength() const { return m_Length; }
    const std::uint8_t* GetHeaderStart() const { return m_HeaderStart; }
    const std::uint8_t* GetPayloadStart() const { return m_PayloadStart; }
    const std::uint8_t* GetDataStart() const { return m_DataStart; }
    int GetSourceAddressKind() const { return m_SourceAddressKind; }
    int GetDestinationAddressKind() const { return m_DestinationAddressKind; }

    // Captured bytes from `from` to the end of the captured frame (0 when
    // `from` lies outside it or there is no packet).
    int GetCapturedLength(const std::uint8_t* from) const
    {
        if (m_CapturedStart == nullptr || from == nullptr || from < m_CapturedStart || from > m_CapturedEnd)
            return 0;
        return static_cast<int>(m_CapturedEnd - from);
    }
    // The bytes of this layer's data that were captured: the data length,
    // cut to what was captured from the data start. A decoder of the layer
    // above reads only these.
    int GetAvailableDataLength() const { return std::min(GetDataLength(), GetCapturedLength(m_DataStart)); }
    std::span<const std::uint8_t> GetAvailableData() const
    {
        const int length = GetAvailableDataLength();
        if (length <= 0)
            return {};
        return {m_DataStart, static_cast<std::size_t>(length)};
    }

    // Bounded loads (the caller has checked the bytes are there).
    static std::uint16_t ReadNet16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
    static std::uint16_t ReadLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
    static std::uint32_t ReadNet32(const std::uint8_t* p)
    {
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    }

protected:
    // Decoders live in a DecoderSlot (or as plain values), never on the heap
    // behind a base pointer: the slot ends each decoder as its own type, and
    // a decoder that owns nothing needs no destructor call at all.
    ~GenericPacket() = default;

    // Sets header, payload and data starts and lengths of a decoder whose
    // header lies at `header`.
    void SetHeader(const std::uint8_t* header, int headerLength)
    {
        m_HeaderStart = header;
        m_HeaderLength = headerLength;
        m_PayloadStart = m_DataStart = header + headerLength;
    }

    Packet* m_Packet = nullptr;
    int m_Layer = PacketLayerUnknown;
    std::uint16_t m_Protocol = 0;
    std::uint16_t m_ProtocolBelow = 0;
    // What GetNextProtocol and HasNextLayer give; set by the decoder.
    std::uint16_t m_NextProtocol = 0;
    bool m_HasNextLayer = true;
    int m_HeaderLength = 0;
    int m_TrailerLength = 0;
    int m_Length = 0;
    int m_MaxLength = 0;
    const std::uint8_t* m_HeaderStart = nullptr;
    const std::uint8_t* m_PayloadStart = nullptr;
    const std::uint8_t* m_DataStart = nullptr;
    int m_SourceAddressKind = PacketAddressNone;
    int m_DestinationAddressKind = PacketAddressNone;
    // The packet's captured bytes [start, end), copied from the packet (or
    // the layer below) so that the bounds of every read are at hand without
    // asking the packet; null without a packet.
    const std::uint8_t* m_CapturedStart = nullptr;
    const std::uint8_t* m_CapturedEnd = nullptr;
};

// In-object storage for one decoder of a packet: decoders are built here with
// placement new instead of on the heap. Destroys its decoder.
class DecoderSlot {
public:
    static constexpr std::size_t Capacity = 384;

    DecoderSlot() = default;
    ~DecoderSlot() { Reset(); }
    DecoderSlot(const DecoderSlot&) = delete;
    DecoderSlot& operator=(const DecoderSlot&) = delete;

    template <class T, class... Args>
    T* Emplace(Args&&... args)
    {
        static_assert(std::is_base_of_v<GenericPacket, T>, "a decoder derives from GenericPacket");
        static_assert(sizeof(T) <= Capacity, "decoder too large for its slot: raise DecoderSlot::Capacity");
        static_assert(alignof(T) <= alignof(std::max_align_t), "decoder over-aligned");
        Reset();
        T* decoder = ::new (static_cast<void*>(m_Storage)) T(std::forward<Args>(args)...);
        m_Decoder = decoder;
        // Most decoders only point into the frame: ending them is a no-op.
        if constexpr (std::is_trivially_destructible_v<T>)
            m_Destroy = nullptr;
        else
            m_Destroy = [](GenericPacket* held) { static_cast<T*>(held)->T::~T(); };
        return decoder;
    }
    GenericPacket* Get() const { return m_Decoder; }
    void Reset()
    {
        if (m_Destroy != nullptr)
            m_Destroy(m_Decoder);
        m_Destroy = nullptr;
        m_Decoder = nullptr;
    }

private:
    alignas(std::max_align_t) unsigned char m_Storage[Capacity];
    GenericPacket* m_Decoder = nullptr;
    // Ends the held decoder as its own type; null when it needs no ending.
    void (*m_Destroy)(GenericPacket*) = nullptr;
};

// --- layer bases -----------------------------------------------------------

// Layer 2. Adds the frame-check length (bytes of frame check sequence not
// captured; may be negative for a medium that delivers more than the frame)
// and the line overhead (bytes on the wire outside the frame), and the
// hardware-address operations. The defaults are those of a data link without
// hardware addresses (Unknown).
class DataLinkPacket : public GenericPacket {
public:
    DataLinkPacket(Packet& packet, std::uint16_t protocol, int frameCheckLength, int lineOverhead)
        : GenericPacket(packet, PacketLayerDataLink, protocol),
          m_FrameCheckLength(frameCheckLength),
          m_LineOverhead(lineOverhead)
    {
    }
    explicit DataLinkPacket(std::uint16_t protocol);

    std::string GetProtocolName(bool longForm = true) const override;
    static std::string GetProtocolNameOf(std::uint16_t number, bool longForm);

    // Whether the source or destination hardware address is one of an
    // adapter of this machine (adapter may be null: then nothing is local).
    virtual bool IsSourceLocal(const OwnAddresses* adapter) const;
    virtual bool IsDestinationLocal(const OwnAddresses* adapter) const;
    // The hardware address bytes (6 on Ethernet); empty for a data link that
    // has no hardware addresses.
    virtual std::span<const std::uint8_t> GetSourceAddressBytes() const { return {}; }
    virtual std::span<const std::uint8_t> GetDestinationAddressBytes() const { return {}; }
    virtual std::string GetDestinationText() const { return "dst?"; }
    virtual std::string GetSourceText() const { return "src?"; }

    int GetFrameCheckLength() const { return m_FrameCheckLength; }
    int GetLineOverhead() const { return m_LineOverhead; }

protected:
    int m_FrameCheckLength = 0;
    int m_LineOverhead = 0;
};

// Layer 3. Adds the network-address operations; the defaults are those of
// the Unknown decoder (no address bytes, placeholder texts, nothing local).
class NetworkPacket : public GenericPacket {
public:
    NetworkPacket(const GenericPacket& lower, std::uint16_t protocol, std::uint16_t protocolBelow = 0)
        : GenericPacket(lower, PacketLayerNetwork, protocol, protocolBelow)
    {
    }
    explicit NetworkPacket(std::uint16_t protocol);

    std::string GetProtocolName(bool longForm = true) const override;
    static std::string GetProtocolNameOf(std::uint16_t number, bool longForm);

    virtual bool IsSourceLocal(const OwnAddresses* adapter) const;
    virtual bool IsDestinationLocal(const OwnAddresses* adapter) const;
    // The raw address bytes (4 for IP and ARP, 10 for IPX, 16 for a NetBIOS
    // name); empty when the decoder has none.
    virtual std::span<const std::uint8_t> GetSourceAddress() const { return {}; }
    virtual std::span<const std::uint8_t> GetDestinationAddress() const { return {}; }
    // GetSourceText gives what GetSourceName gives; the address text is the
    // address in text form; the name is the address value's first name (its
    // address text when it has none).
    virtual std::string GetSourceText() const { return GetSourceName(); }
    virtual std::string GetSourceAddressText() const { return "src?"; }
    virtual std::string GetSourceName() const { return GetSourceAddressText(); }
    virtual std::string GetDestinationText() const { return GetDestinationName(); }
    virtual std::string GetDestinationAddressText() const { return "dst?"; }
    virtual std::string GetDestinationName() const { return GetDestinationAddressText(); }
};

// Layer 4 (decoders in TransportPackets.h).
class TransportPacket : public GenericPacket {
public:
    TransportPacket(const GenericPacket& lower, std::uint16_t protocol, std::uint16_t protocolBelow = 0)
        : GenericPacket(lower, PacketLayerTransport, protocol, protocolBelow)
    {
    }
    explicit TransportPacket(std::uint16_t protocol);
    std::string GetProtocolName(bool longForm = true) const override; // TransportPackets.cpp
};

// Layer 5 (decoders in SessionPackets.h).
class SessionPacket : public GenericPacket {
public:
    SessionPacket(const GenericPacket& lower, std::uint16_t protocol, std::uint16_t protocolBelow = 0)
        : GenericPacket(lower, PacketLayerSession, protocol, protocolBelow)
    {
    }
    explicit SessionPacket(std::uint16_t protocol);
    std::string GetProtocolName(bool longForm = true) const override; // SessionPackets.cpp
};

// Layer 6.
class PresentationPacket : public GenericPacket {
public:
    PresentationPacket(const GenericPacket& lower, std::uint16_t protocol, std::uint16_t protocolBelow = 0)
        : GenericPacket(lower, PacketLayerPresentation, protocol, protocolBelow)
    {
    }
    explicit PresentationPacket(std::uint16_t protocol);
    std::string GetProtocolName(bool longForm = true) const override; // SessionPackets.cpp
};

// Layer 7.
class ApplicationPacket : public GenericPacket {
public:
    ApplicationPacket(const GenericPacket& lower, std::uint16_t protocol, std::uint16_t protocolBelow = 0)
        : GenericPacket(lower, PacketLayerApplication, protocol, protocolBelow)
    {
    }
    explicit ApplicationPacket(std::uint16_t protocol);
    std::string GetProtocolName(bool longForm = true) const override; // SessionPackets.cpp
};

// --- Unknown decoders ---------------------------------------------------------
// A protocol the system does not decode: every length 0 (header, payload and
// data start at the lower decoder's payload start), next protocol 0, no next
// layer, so nothing above it is decoded.

class DataLinkPacket_Unknown : public DataLinkPacket {
public:
    // No frame check, no line overhead: a medium no decoder reads.
    DataLinkPacket_Unknown(Packet& packet, std::uint16_t number);
    // An Ethernet frame whose own header was not captured whole: on the
    // wire it had the frame check and line overhead of its medium.
    DataLinkPacket_Unknown(Packet& packet, std::uint16_t number, int frameCheckLength, int lineOverhead);
    explicit DataLinkPacket_Unknown(std::uint16_t number) : DataLinkPacket(number) { m_HasNextLayer = false; }
};

class NetworkPacket_Unknown : public NetworkPacket {
public:
    NetworkPacket_Unknown(const GenericPacket& lower, std::uint16_t number) : NetworkPacket(lower, number)
    {
        m_MaxLength = 0;
        m_HasNextLayer = false;
    }
    explicit NetworkPacket_Unknown(std::uint16_t number) : NetworkPacket(number) { m_HasNextLayer = false; }
};

class TransportPacket_Unknown : public TransportPacket {
public:
    TransportPacket_Unknown(const GenericPacket& lower, std::uint16_t number) : TransportPacket(lower, number)
    {
        m_MaxLength = 0;
        m_HasNextLayer = false;
    }
    explicit TransportPacket_Unknown(std::uint16_t number) : TransportPacket(number) { m_HasNextLayer = false; }
};

class SessionPacket_Unknown : public SessionPacket {
public:
    SessionPacket_Unknown(const GenericPacket& lower, std::uint16_t number) : SessionPacket(lower, number)
    {
        m_MaxLength = 0;
        m_HasNextLayer = false;
    }
    explicit SessionPacket_Unknown(std::uint16_t number) : SessionPacket(number) { m_HasNextLayer = false; }
};

class PresentationPacket_Unknown : public PresentationPacket {
public:
    PresentationPacket_Unknown(const GenericPacket& lower, std::uint16_t number) : PresentationPacket(lower, number)
    {
        m_MaxLength = 0;
        m_HasNextLayer = false;
    }
    explicit PresentationPacket_Unknown(std::uint16_t number) : PresentationPacket(number) { m_HasNextLayer = false; }
};

class ApplicationPacket_Unknown : public ApplicationPacket {
public:
    ApplicationPacket_Unknown(const GenericPacket& lower, std::uint16_t number) : ApplicationPacket(lower, number)
    {
        m_MaxLength = 0;
        m_HasNextLayer = false;
    }
    explicit ApplicationPacket_Unknown(std::uint16_t number) : ApplicationPacket(number) { m_HasNextLayer = false; }
};

// --- factories -----------------------------------------------------------------
// Each builds the decoder of its layer from the decoder below into `slot`
// (replacing what the slot held) and returns it; never null. A decoder of the
// layer above reads only the lower decoder's available data
// (GetAvailableData); what it cannot place, or a header that claims more than
// was captured, gives the layer's Unknown decoder.

// By the packet's medium: 0 and 5 Ethernet, 3 Wan, 10 NdisIrda, 19 NdisPPP,
// any other Unknown with the medium code. An Ethernet-family frame too short
// for its data-link header gives Unknown with number 0.
DataLinkPacket* CreateDataLinkPacket(Packet& packet, DecoderSlot& slot);
// n = the data link's next protocol when it has a next layer, else 0.
NetworkPacket* CreateNetworkPacket(const DataLinkPacket& dataLink, DecoderSlot& slot);
// n = the network's next protocol when it has a next layer, else 255.
TransportPacket* CreateTransportPacket(const NetworkPacket& network, DecoderSlot& slot);
// n = the transport's next protocol when it has a next layer, else 0.
SessionPacket* CreateSessionPacket(const TransportPacket& transport, DecoderSlot& slot);
// No presentation or application protocol is decoded: both layers are
// always their Unknown decoder with the number the layer below gives.
inline PresentationPacket* CreatePresentationPacket(const SessionPacket& session, DecoderSlot& slot)
{
    const std::uint16_t n = session.HasNextLayer() ? session.GetNextProtocol() : 0;
    return slot.Emplace<PresentationPacket_Unknown>(session, n);
}
inline ApplicationPacket* CreateApplicationPacket(const PresentationPacket& presentation, DecoderSlot& slot)
{
    const std::uint16_t n = presentation.HasNextLayer() ? presentation.GetNextProtocol() : 0;
    return slot.Emplace<ApplicationPacket_Unknown>(presentation, n);
}
