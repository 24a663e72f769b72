// Data-link decoders: Ethernet (Ethernet II, raw 802.3, 802.2 LLC, SNAP,
// NetBIOS over LLC) and its NDIS WAN/IrDA variants, the serial-link family
// (Wan, HDLC, SDLC, LAPB, LAPD, Frame Relay, PPP). The Unknown data link is
// in GenericPacket.h.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "capture/decode/GenericPacket.h"

class MacAddress;

// Ethernet family: header at the frame start, 6-byte hardware addresses.
class DataLinkPacket_Ethernet : public DataLinkPacket {
public:
    enum FrameKind : int {
        FrameUnassigned = 0,
        FrameRaw8023 = 1,
        FrameEthernetII = 2,
        FrameLlc = 3,
        FrameLlcI = 4,
        FrameLlcS = 5,
        FrameLlcU = 6,
        FrameSnap = 7,
        FrameVendorSnap = 8,
    };
    static constexpr int kMacLength = 6;

    // The data-link header length a frame of `length` captured bytes needs;
    // 0 when the frame is too short to tell (under 14 bytes, or an 802.3
    // frame under 17). A frame shorter than the result is not decoded as
    // Ethernet.
    static int GetRequiredHeaderLength(const std::uint8_t* frame, int length);

    // The frame must hold GetRequiredHeaderLength bytes.
    explicit DataLinkPacket_Ethernet(Packet& packet, std::uint16_t protocol = ProtocolNumber::DataLinkEthernet,
                                     int frameCheckLength = 4, int lineOverhead = 20);
    explicit DataLinkPacket_Ethernet(std::uint16_t protocol) : DataLinkPacket(protocol) {}

    bool IsGeneric() const override { return false; }

    int GetMinHeaderLength() const override { return 14; }
    int GetMaxHeaderLength() const override { return 22; }
    int GetMinLength() const override { return 60; }
    int GetMaxLength() const override { return 1514; }
    int GetMinPayloadLength() const override { return 46; }
    int GetMaxPayloadLength() const override { return 1500; }
    int GetMinDataLength() const override { return 46; }
    int GetMaxDataLength() const override { return 1500; }

    // Ethernet addresses of any adapter of the adapter's set count as local.
    bool IsSourceLocal(const OwnAddresses* adapter) const override;
    bool IsDestinationLocal(const OwnAddresses* adapter) const override;
    std::span<const std::uint8_t> GetSourceAddressBytes() const override;
    std::span<const std::uint8_t> GetDestinationAddressBytes() const override;
    // Lower-case colon form.
    std::string GetDestinationText() const override;
    std::string GetSourceText() const override;
    // The address values (made on request).
    MacAddress GetSourceMacAddress() const;
    MacAddress GetDestinationMacAddress() const;

    int GetFrameKind() const { return m_FrameKind; }
    std::string GetFrameKindName(bool longForm = true) const;
    // "Ethernet SNAP (0x%06x)" takes the OUI.
    static std::string GetFrameKindNameOf(int kind, bool longForm, std::uint32_t oui = 0);
    const std::uint8_t* GetLlcHeader() const { return m_LlcHeader; }
    const std::uint8_t* GetSnapHeader() const { return m_SnapHeader; }
    // The SNAP OUI as a 24-bit number (0 without SNAP).
    std::uint32_t GetOui() const;

    // The 802.2 SAP map: 0x06 IP, 0x98 ARP, 0xE0 IPX, 0xF0 NetBEUI, else 0.
    static std::uint16_t MapSap(std::uint8_t sap);
    // The address kind of 6 hardware-address bytes (broadcast, well-known
    // multicast, or ordinary).
    static int ClassifyMac(const std::uint8_t* bytes);

protected:
    // The next protocol of a decoded frame of `frameKind` (0 for unassigned).
    static std::uint16_t NextProtocolOf(int frameKind, const std::uint8_t* frame, const std::uint8_t* llc,
                                        const std::uint8_t* snap);

    int m_FrameKind = FrameUnassigned;
    const std::uint8_t* m_LlcHeader = nullptr;
    const std::uint8_t* m_SnapHeader = nullptr;
    std::uint8_t m_Source[kMacLength] = {};
    std::uint8_t m_Destination[kMacLength] = {};
};

// PPP over NDIS WAN: Ethernet-like frames; 6 bytes more captured than sent.
class DataLinkPacket_NdisPPP : public DataLinkPacket_Ethernet {
public:
    explicit DataLinkPacket_NdisPPP(Packet& packet)
        : DataLinkPacket_Ethernet(packet, ProtocolNumber::DataLinkNdisPpp, -6, 0)
    {
    }
    DataLinkPacket_NdisPPP() : DataLinkPacket_Ethernet(ProtocolNumber::DataLinkNdisPpp) {}
};

// IrDA through NDIS: Ethernet-like frames.
class DataLinkPacket_NdisIrda : public DataLinkPacket_Ethernet {
public:
    explicit DataLinkPacket_NdisIrda(Packet& packet)
        : DataLinkPacket_Ethernet(packet, ProtocolNumber::DataLinkIrda, 0, 0)
    {
    }
    DataLinkPacket_NdisIrda() : DataLinkPacket_Ethernet(ProtocolNumber::DataLinkIrda) {}
};

// A WAN link: does not read the frame; no hardware addresses (the address
// spans are empty), both ends count as local (on a real adapter; without one
// nothing is local), no next protocol.
class DataLinkPacket_Wan : public DataLinkPacket {
public:
    explicit DataLinkPacket_Wan(Packet& packet, std::uint16_t protocol = ProtocolNumber::DataLinkWan)
        : DataLinkPacket(packet, protocol, 0, 0)
    {
    }
    explicit DataLinkPacket_Wan(std::uint16_t protocol = ProtocolNumber::DataLinkWan) : DataLinkPacket(protocol) {}

    bool IsSourceLocal(const OwnAddresses* adapter) const override { return adapter != nullptr; }
    bool IsDestinationLocal(const OwnAddresses* adapter) const override { return adapter != nullptr; }

    void SetTexts(std::string first, std::string second);

protected:
    // Two optional texts kept with the decoder; made only on request.
    std::unique_ptr<std::string> m_Text1;
    std::unique_ptr<std::string> m_Text2;
};

class DataLinkPacket_HDLC : public DataLinkPacket_Wan {
public:
    explicit DataLinkPacket_HDLC(Packet& packet, std::uint16_t protocol = ProtocolNumber::DataLinkHdlc);
    explicit DataLinkPacket_HDLC(std::uint16_t protocol = ProtocolNumber::DataLinkHdlc) : DataLinkPacket_Wan(protocol)
    {
    }
    bool IsGeneric() const override { return false; }
    int GetMinHeaderLength() const override { return 3; }
    int GetMaxHeaderLength() const override { return 4; }
    int GetMinTrailerLength() const override { return 3; }
    int GetMaxTrailerLength() const override { return 3; }
    int GetMinLength() const override { return 6; }
    int GetMaxLength() const override { return 1514; }
    int GetMinPayloadLength() const override { return 3; }
    int GetMaxPayloadLength() const override { return 1511; }
    int GetMinDataLength() const override { return 0; }
    int GetMaxDataLength() const override { return 1508; }
};

class DataLinkPacket_SDLC : public DataLinkPacket_HDLC {
public:
    explicit DataLinkPacket_SDLC(Packet& packet) : DataLinkPacket_HDLC(packet, ProtocolNumber::DataLinkSdlc) {}
    DataLinkPacket_SDLC() : DataLinkPacket_HDLC(ProtocolNumber::DataLinkSdlc) {}
};

class DataLinkPacket_LAPB : public DataLinkPacket_HDLC {
public:
    explicit DataLinkPacket_LAPB(Packet& packet) : DataLinkPacket_HDLC(packet, ProtocolNumber::DataLinkLapb) {}
    DataLinkPacket_LAPB() : DataLinkPacket_HDLC(ProtocolNumber::DataLinkLapb) {}
};

class DataLinkPacket_LAPD : public DataLinkPacket_HDLC {
public:
    explicit DataLinkPacket_LAPD(Packet& packet) : DataLinkPacket_HDLC(packet, ProtocolNumber::DataLinkLapd) {}
    DataLinkPacket_LAPD() : DataLinkPacket_HDLC(ProtocolNumber::DataLinkLapd) {}
    int GetMaxHeaderLength() const override { return 3; }
};

class DataLinkPacket_FrameRelay : public DataLinkPacket_HDLC {
public:
    explicit DataLinkPacket_FrameRelay(Packet& packet)
        : DataLinkPacket_HDLC(packet, ProtocolNumber::DataLinkFrameRelay)
    {
    }
    DataLinkPacket_FrameRelay() : DataLinkPacket_HDLC(ProtocolNumber::DataLinkFrameRelay) {}
    int GetMaxHeaderLength() const override { return 5; }
};

// PPP in HDLC-like framing: flag, address, control, 16-bit protocol. A frame
// under 5 captured bytes has no protocol field: next protocol 0, no next
// layer.
class DataLinkPacket_PPP : public DataLinkPacket_HDLC {
public:
    // Next protocol: the mapped protocol field; a next layer only when the
    // protocol field was captured.
    explicit DataLinkPacket_PPP(Packet& packet);
    DataLinkPacket_PPP() : DataLinkPacket_HDLC(ProtocolNumber::DataLinkPpp) { m_HasNextLayer = false; }

    int GetMinHeaderLength() const override { return 5; }
    int GetMaxHeaderLength() const override { return 5; }
    int GetMinLength() const override { return 8; }
    int GetMaxLength() const override { return 1508; }
    int GetMinPayloadLength() const override { return 3; }
    int GetMaxPayloadLength() const override { return 1503; }
    int GetMaxDataLength() const override { return 1500; }

    // The PPP protocol field's network protocol (0 when not mapped).
    static std::uint16_t MapPppProtocol(std::uint16_t protocol);
};
