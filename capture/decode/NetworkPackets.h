// Network-layer decoders: IPv4 (with fragments), ARP and reverse ARP, IPX,
// NetBIOS over LLC (NetBEUI) and LLC control frames. The Unknown network
// decoder is in GenericPacket.h.
//
// Each concrete decoder has a static CanDecode(lower): whether the lower
// decoder's captured data hold what the decoder reads; CreateNetworkPacket
// makes the Unknown decoder instead when they do not.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "capture/decode/GenericPacket.h"

class IpAddress;
class IpxAddress;
class NbAddress;

class NetworkPacket_IP : public NetworkPacket {
public:
    // Header length field 5 or more, the header within the captured data,
    // total length not below the header length or 0 (segmentation offload:
    // the length is what was captured). The total length may reach past the
    // captured data; the layers above read only what was captured.
    static bool CanDecode(const GenericPacket& lower);

    // Next protocol: the protocol byte. Only the first fragment (offset 0)
    // carries the transport header, so only it has a next layer.
    explicit NetworkPacket_IP(const GenericPacket& lower);
    NetworkPacket_IP() : NetworkPacket(ProtocolNumber::NetworkIp) {}

    bool IsGeneric() const override { return false; }
    // The fragment offset.
    std::uint64_t GetSequenceNumber() const override { return GetFragmentOffset(); }

    int GetMinHeaderLength() const override { return 20; }
    int GetMaxHeaderLength() const override { return 60; }
    int GetMinLength() const override { return 20; }
    int GetMaxLength() const override { return 65535; }
    int GetMaxPayloadLength() const override { return 65515; }
    int GetMaxDataLength() const override { return 65515; }

    bool IsSourceLocal(const OwnAddresses* adapter) const override;
    bool IsDestinationLocal(const OwnAddresses* adapter) const override;
    std::span<const std::uint8_t> GetSourceAddress() const override { return {m_Header + 12, 4}; }
    std::span<const std::uint8_t> GetDestinationAddress() const override { return {m_Header + 16, 4}; }
    std::string GetSourceAddressText() const override;
    std::string GetDestinationAddressText() const override;
    IpAddress GetSourceIpAddress() const;
    IpAddress GetDestinationIpAddress() const;
    // The addresses in network order, as they lie in the header.
    std::uint32_t GetSourceValue() const { return m_SourceValue; }
    std::uint32_t GetDestinationValue() const { return m_DestinationValue; }

    // Header fields (host order).
    const std::uint8_t* GetHeader() const { return m_Header; }
    int GetVersion() const { return m_Header[0] >> 4; }
    int GetHeaderLengthField() const { return m_Header[0] & 0x0F; }
    std::uint8_t GetTypeOfService() const { return m_Header[1]; }
    int GetPrecedence() const { return m_Header[1] >> 5; }
    bool IsLowDelay() const { return (m_Header[1] & 0x10) != 0; }
    bool IsHighThroughput() const { return (m_Header[1] & 0x08) != 0; }
    bool IsHighReliability() const { return (m_Header[1] & 0x04) != 0; }
    std::uint16_t GetTotalLength() const { return ReadNet16(m_Header + 2); }
    std::uint16_t GetIdentification() const { return ReadNet16(m_Header + 4); }
    bool IsDontFragment() const { return (m_Header[6] & 0x40) != 0; }
    bool IsMoreFragments() const { return (m_Header[6] & 0x20) != 0; }
    std::uint16_t GetFragmentOffset() const
    {
        return m_Header ? static_cast<std::uint16_t>(ReadNet16(m_Header + 6) & 0x1FFF) : 0;
    }
    std::uint8_t GetTimeToLive() const { return m_Header[8]; }
    std::uint8_t GetProtocolField() const { return m_Header ? m_Header[9] : 0; }
    std::uint16_t GetHeaderChecksum() const { return ReadNet16(m_Header + 10); }
    std::span<const std::uint8_t> GetOptions() const
    {
        return {m_Header + 20, static_cast<std::size_t>(m_HeaderLength - 20)};
    }

private:
    const std::uint8_t* m_Header = nullptr;
    std::uint32_t m_SourceValue = 0;
    std::uint32_t m_DestinationValue = 0;
};

// ARP and reverse ARP (number 0x0806 for both).
class NetworkPacket_ARP : public NetworkPacket {
public:
    // The 8 fixed bytes and the header the hardware type asks for (28 on
    // Ethernet) are captured.
    static bool CanDecode(const GenericPacket& lower);
    // Header length by hardware type: 1 28; 16, 19, 21 12; else 8.
    static int HeaderLengthOf(std::uint16_t hardwareType);

    // Next protocol: 256 + the operation.
    explicit NetworkPacket_ARP(const GenericPacket& lower);
    NetworkPacket_ARP() : NetworkPacket(ProtocolNumber::NetworkArp)
    {
        m_NextProtocol = ProtocolNumber::TransportArpBase;
    }

    bool IsGeneric() const override { return false; }

    int GetMinHeaderLength() const override { return 8; }
    int GetMaxHeaderLength() const override { return 12; }
    int GetMinLength() const override { return 8; }
    int GetMaxLength() const override { return 65535; }
    int GetMaxPayloadLength() const override { return 65527; }
    int GetMaxDataLength() const override { return 65527; }

    bool IsSourceLocal(const OwnAddresses* adapter) const override;
    bool IsDestinationLocal(const OwnAddresses* adapter) const override;
    // Empty when the packet is too short to hold the IPv4 protocol addresses.
    std::span<const std::uint8_t> GetSourceAddress() const override;
    std::span<const std::uint8_t> GetDestinationAddress() const override;
    std::string GetSourceAddressText() const override;
    std::string GetDestinationAddressText() const override;
    IpAddress GetSourceIpAddress() const;
    IpAddress GetDestinationIpAddress() const;
    std::uint32_t GetSourceValue() const { return m_SourceValue; }
    std::uint32_t GetDestinationValue() const { return m_DestinationValue; }

    const std::uint8_t* GetHeader() const { return m_Header; }
    std::uint16_t GetHardwareType() const { return ReadNet16(m_Header); }
    std::uint16_t GetProtocolType() const { return ReadNet16(m_Header + 2); }
    std::uint8_t GetHardwareAddressLength() const { return m_Header[4]; }
    std::uint8_t GetProtocolAddressLength() const { return m_Header[5]; }
    std::uint16_t GetOperation() const { return m_Header ? ReadNet16(m_Header + 6) : 0; }
    // Null when not captured.
    const std::uint8_t* GetSenderHardwareAddress() const { return m_HasAddresses ? m_Header + 8 : nullptr; }
    const std::uint8_t* GetTargetHardwareAddress() const { return m_HasAddresses ? m_Header + 18 : nullptr; }

private:
    const std::uint8_t* m_Header = nullptr;
    bool m_HasAddresses = false;
    std::uint32_t m_SourceValue = 0;
    std::uint32_t m_DestinationValue = 0;
};

class NetworkPacket_IPX : public NetworkPacket {
public:
    // 30 header bytes captured, length field 30 or more (it may reach past
    // the captured data).
    static bool CanDecode(const GenericPacket& lower);

    // Next protocol: 272 + the packet type (types 64 to 68: 528 + type - 64;
    // see ProtocolNumber::TransportOfIpxType).
    explicit NetworkPacket_IPX(const GenericPacket& lower);
    NetworkPacket_IPX() : NetworkPacket(ProtocolNumber::NetworkIpx)
    {
        m_NextProtocol = ProtocolNumber::TransportOfIpxType(0);
    }

    bool IsGeneric() const override { return false; }

    int GetMinHeaderLength() const override { return 30; }
    int GetMaxHeaderLength() const override { return 30; }
    int GetMinLength() const override { return 30; }
    int GetMaxLength() const override { return 576; }
    int GetMaxPayloadLength() const override { return 546; }
    int GetMaxDataLength() const override { return 546; }

    // Network and node, 10 bytes.
    std::span<const std::uint8_t> GetSourceAddress() const override { return {m_Header + 18, 10}; }
    std::span<const std::uint8_t> GetDestinationAddress() const override { return {m_Header + 6, 10}; }
    std::string GetSourceAddressText() const override;
    std::string GetDestinationAddressText() const override;
    IpxAddress GetSourceIpxAddress() const;
    IpxAddress GetDestinationIpxAddress() const;

    const std::uint8_t* GetHeader() const { return m_Header; }
    std::uint16_t GetChecksum() const { return ReadNet16(m_Header); }
    std::uint16_t GetIpxLength() const { return ReadNet16(m_Header + 2); }
    std::uint8_t GetTransportControl() const { return m_Header[4]; }
    std::uint8_t GetPacketType() const { return m_Header ? m_Header[5] : 0; }
    const std::uint8_t* GetDestinationNetwork() const { return m_Header + 6; }
    const std::uint8_t* GetDestinationNode() const { return m_Header + 10; }
    std::uint16_t GetDestinationSocket() const { return ReadNet16(m_Header + 16); }
    const std::uint8_t* GetSourceNetwork() const { return m_Header + 18; }
    const std::uint8_t* GetSourceNode() const { return m_Header + 22; }
    std::uint16_t GetSourceSocket() const { return ReadNet16(m_Header + 28); }

private:
    const std::uint8_t* m_Header = nullptr;
};

// A NetBIOS frame over LLC.
class NetworkPacket_NetBEUI : public NetworkPacket {
public:
    enum NetBiosKind : int {
        KindOther = 0,
        KindNameManagement = 1,
        KindDatagram = 2,
        KindDiagnostic = 3,
        KindSession = 4,
    };
    static constexpr int kNameLength = 16;
    static constexpr int kHeaderWithoutNames = 14;
    static constexpr int kHeaderWithNames = 44;

    // Header length 14 (no names) or 44 and more (the two names), within
    // the captured data.
    static bool CanDecode(const GenericPacket& lower);
    static int KindOfCommand(std::uint8_t command);

    // Next protocol: 336 + the NetBIOS kind.
    explicit NetworkPacket_NetBEUI(const GenericPacket& lower);
    NetworkPacket_NetBEUI() : NetworkPacket(ProtocolNumber::NetworkNetBeui)
    {
        m_NextProtocol = ProtocolNumber::TransportNetBios + KindOther;
    }

    bool IsGeneric() const override { return false; }

    int GetMinHeaderLength() const override { return 14; }
    int GetMaxHeaderLength() const override { return 44; }
    int GetMinLength() const override { return 14; }
    int GetMaxLength() const override { return 1064; }
    int GetMaxPayloadLength() const override { return 1050; }
    int GetMaxDataLength() const override { return 1050; }

    // The 16 name bytes; empty for a frame without names.
    std::span<const std::uint8_t> GetSourceAddress() const override;
    std::span<const std::uint8_t> GetDestinationAddress() const override;
    std::string GetSourceAddressText() const override;
    std::string GetDestinationAddressText() const override;
    std::string GetSourceName() const override;
    std::string GetDestinationName() const override;
    NbAddress GetSourceNbAddress() const;
    NbAddress GetDestinationNbAddress() const;

    int GetNetBiosKind() const { return m_Kind; }
    bool HasNames() const { return m_SourceName != nullptr; }
    const std::uint8_t* GetHeader() const { return m_Header; }
    std::uint16_t GetHeaderLengthField() const { return ReadLe16(m_Header); }
    std::uint16_t GetDelimiter() const { return ReadLe16(m_Header + 2); }
    std::uint8_t GetCommand() const { return m_Header ? m_Header[4] : 0; }
    std::uint8_t GetData1() const { return m_Header[5]; }
    std::uint16_t GetData2() const { return ReadLe16(m_Header + 6); }
    std::uint16_t GetTransmitCorrelator() const { return ReadLe16(m_Header + 8); }
    std::uint16_t GetResponseCorrelator() const { return ReadLe16(m_Header + 10); }

private:
    const std::uint8_t* m_Header = nullptr;
    int m_Kind = KindOther;
    const std::uint8_t* m_SourceName = nullptr;
    const std::uint8_t* m_DestinationName = nullptr;
};

// LLC supervisory and unnumbered frames: no header, no addresses.
class NetworkPacket_NetbeuiCtrl : public NetworkPacket {
public:
    explicit NetworkPacket_NetbeuiCtrl(const GenericPacket& lower);
    NetworkPacket_NetbeuiCtrl() : NetworkPacket(ProtocolNumber::NetworkNetBeuiControl) {}

    bool IsGeneric() const override { return false; }
    int GetMaxLength() const override { return 1064; }
    int GetMaxPayloadLength() const override { return 1064; }
    int GetMaxDataLength() const override { return 1064; }

    std::string GetSourceText() const override { return "n/a"; }
    std::string GetSourceAddressText() const override { return "n/a"; }
    std::string GetSourceName() const override { return "n/a"; }
    std::string GetDestinationText() const override { return "n/a"; }
    std::string GetDestinationAddressText() const override { return "n/a"; }
    std::string GetDestinationName() const override { return "n/a"; }
};
