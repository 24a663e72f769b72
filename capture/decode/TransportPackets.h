// TransportPackets: the layer-4 decoders (ICMP, TCP, UDP, SPX and the NetBIOS
// frame kinds) and the program-wide service-port sets that decide which end
// of a TCP or UDP conversation is the server.
//
// Every decoder reads its header in place, only within the bytes the network
// layer both carries and captured (GetAvailableData of the network decoder).
// CreateTransportPacket builds a concrete decoder only when its whole header
// is there and its length fields tell the truth; otherwise the transport is
// TransportPacket_Unknown with the network's number, which has no next layer,
// so the layers above are Unknown as well.
//
// Session numbers. The next protocol of a transport decoder is the session
// number: the TCP/UDP destination port (0 to 65535), 0xE000 + the ICMP type,
// or 0xE100 + the NetBIOS command (0xE1FF for a NetBIOS frame of kind 336).
// The ICMP and NetBIOS numbers share their values with ports 57344 to 58111,
// so a session number is never read alone: it is qualified by the transport
// below it (GenericPacket::GetProtocolBelow of the session decoder, the parent
// row in the protocol table). Under TCP or UDP a session number is always a
// port; 0xE000-0xE0FF means an ICMP type only under ICMP (1) and 0xE100-0xE1FF
// a NetBIOS command only under the NetBIOS kinds (336 to 340). The session
// decoders and names below follow that rule, and so must anything that keys
// traffic by session number (key by transport and session number together).
//
// Likewise each decoder is reached only from its own network protocol: ICMP,
// TCP and UDP from IP, SPX from IPX, the NetBIOS kinds from NetBIOS over LLC
// (NetBEUI). IPX packet types that would land on the NetBIOS kinds carry
// other transport numbers (ProtocolNumber::TransportOfIpxType).
#pragma once

#include <cstdint>
#include <string>

#include "capture/decode/GenericPacket.h"
#include "foundation/IpPort.h"

// The name of transport number `number` (long or short form); what a
// TransportPacket of that number answers to GetProtocolName.
std::string GetTransportProtocolName(std::uint16_t number, bool longForm = true);

// ICMP: 8-byte header; next protocol 0xE000 + type.
class TransportPacket_ICMP : public TransportPacket {
public:
    static constexpr int HeaderLength = 8;

    // The caller has checked HeaderLength bytes are available.
    explicit TransportPacket_ICMP(const NetworkPacket& network);

    bool IsGeneric() const override { return false; }

    int GetMinHeaderLength() const override { return 8; }
    int GetMaxHeaderLength() const override { return 8; }
    int GetMinLength() const override { return 12; }
    int GetMaxLength() const override { return 65535; }
    int GetMinPayloadLength() const override { return 4; }
    int GetMaxPayloadLength() const override { return 65527; }
    int GetMinDataLength() const override { return 4; }
    int GetMaxDataLength() const override { return 65527; }

    std::uint8_t GetType() const { return m_Header[0]; }
    std::uint8_t GetCode() const { return m_Header[1]; }
    std::uint16_t GetChecksum() const { return ReadNet16(m_Header + 2); }
    std::uint32_t GetRestOfHeader() const { return ReadNet32(m_Header + 4); }
    std::uint16_t GetIdentifier() const { return ReadNet16(m_Header + 4); }
    std::uint16_t GetSequence() const { return ReadNet16(m_Header + 6); }

private:
    const std::uint8_t* m_Header;
};

// The common base of TCP and UDP: the two ports (host order) and the
// service-port rule.
// The next protocol is the destination port.
class TransportPacket_TCPUDP : public TransportPacket {
public:
    std::uint16_t GetSourcePort() const { return m_SourcePort; }
    std::uint16_t GetDestinationPort() const { return m_DestinationPort; }
    // The ports as IpPort values, for their service names (made only when a
    // name is wanted; decoding keeps plain integers).
    IpPort GetSourceIpPort() const;
    IpPort GetDestinationIpPort() const;
    virtual std::uint16_t GetChecksum() const = 0;

    // Service ports (program-wide, monitor thread). Default service ports are
    // 0 to 1022 and 1433, 1755, 7070, 7071; the included set adds ports, the
    // excluded set takes default ones away. Both start empty.
    static bool IsServicePort(std::uint16_t port);
    static bool IsDefaultServicePort(std::uint16_t port);
    static bool IsIncludedServicePort(std::uint16_t port);
    static bool IsExcludedServicePort(std::uint16_t port);
    // A default service port leaves the excluded set; any other port joins
    // the included set.
    static void AddServicePort(std::uint16_t port);
    // The port leaves the included set; when it was not there it joins the
    // excluded set.
    static void RemoveServicePort(std::uint16_t port);
    // Empties both sets (start-up state).
    static void ResetServicePorts();

protected:
    TransportPacket_TCPUDP(const NetworkPacket& network, std::uint16_t protocol, const std::uint8_t* header);
    // The IpPort protocol name ("tcp" or "udp").
    virtual const char* GetPortProtocol() const = 0;

    const std::uint8_t* m_Header;
    std::uint16_t m_SourcePort;
    std::uint16_t m_DestinationPort;
};

// TCP: header 4 x data offset; length = the network's data length; no next
// layer for a segment with FIN, SYN or RST.
class TransportPacket_TCP : public TransportPacket_TCPUDP {
public:
    static constexpr int MinHeaderLength = 20;

    // Whether the network's available data holds a whole TCP header: at least
    // 20 bytes, a data offset of 5 or more, and the header it claims.
    static bool CanDecode(const NetworkPacket& network);
    // The caller has checked CanDecode.
    explicit TransportPacket_TCP(const NetworkPacket& network);

    bool IsGeneric() const override { return false; }
    std::uint64_t GetSequenceNumber() const override { return GetSequence(); }
    std::uint16_t GetChecksum() const override { return ReadNet16(m_Header + 16); }

    int GetMinHeaderLength() const override { return 20; }
    int GetMaxHeaderLength() const override { return 24; }
    int GetMinLength() const override { return 20; }
    int GetMaxLength() const override { return 65535; }
    int GetMaxPayloadLength() const override { return 65515; }
    int GetMaxDataLength() const override { return 65515; }

    static constexpr std::uint8_t FlagUrg = 0x20;
    static constexpr std::uint8_t FlagAck = 0x10;
    static constexpr std::uint8_t FlagPsh = 0x08;
    static constexpr std::uint8_t FlagRst = 0x04;
    static constexpr std::uint8_t FlagSyn = 0x02;
    static constexpr std::uint8_t FlagFin = 0x01;

    std::uint32_t GetSequence() const { return ReadNet32(m_Header + 4); }
    std::uint32_t GetAcknowledgement() const { return ReadNet32(m_Header + 8); }
    int GetDataOffset() const { return m_Header[12] >> 4; }
    std::uint8_t GetFlags() const { return m_Header[13] & 0x3F; }
    bool IsUrg() const { return (GetFlags() & FlagUrg) != 0; }
    bool IsAck() const { return (GetFlags() & FlagAck) != 0; }
    bool IsPsh() const { return (GetFlags() & FlagPsh) != 0; }
    bool IsRst() const { return (GetFlags() & FlagRst) != 0; }
    bool IsSyn() const { return (GetFlags() & FlagSyn) != 0; }
    bool IsFin() const { return (GetFlags() & FlagFin) != 0; }
    std::uint16_t GetWindow() const { return ReadNet16(m_Header + 14); }
    std::uint16_t GetUrgentPointer() const { return ReadNet16(m_Header + 18); }
    const std::uint8_t* GetOptions() const { return m_Header + 20; }
    int GetOptionsLength() const { return m_HeaderLength - 20; }

protected:
    const char* GetPortProtocol() const override { return "tcp"; }
};

// UDP: 8-byte header; length = the UDP length field.
class TransportPacket_UDP : public TransportPacket_TCPUDP {
public:
    static constexpr int HeaderLength = 8;

    // Whether the network's available data holds the header and the UDP
    // length lies between 8 and the available data.
    static bool CanDecode(const NetworkPacket& network);
    // The caller has checked CanDecode.
    explicit TransportPacket_UDP(const NetworkPacket& network);

    bool IsGeneric() const override { return false; }
    std::uint16_t GetChecksum() const override { return ReadNet16(m_Header + 6); }
    std::uint16_t GetUdpLength() const { return ReadNet16(m_Header + 4); }

    int GetMinHeaderLength() const override { return 8; }
    int GetMaxHeaderLength() const override { return 8; }
    int GetMinLength() const override { return 8; }
    int GetMaxLength() const override { return 65535; }
    int GetMaxPayloadLength() const override { return 65527; }
    int GetMaxDataLength() const override { return 65527; }

protected:
    const char* GetPortProtocol() const override { return "udp"; }
};

// SPX: 12-byte header; no next layer number (0).
class TransportPacket_SPX : public TransportPacket {
public:
    static constexpr int HeaderLength = 12;

    // The caller has checked HeaderLength bytes are available.
    explicit TransportPacket_SPX(const NetworkPacket& network);

    bool IsGeneric() const override { return false; }
    std::uint64_t GetSequenceNumber() const override { return GetSequence(); }

    int GetMinHeaderLength() const override { return 12; }
    int GetMaxHeaderLength() const override { return 12; }
    int GetMinLength() const override { return 12; }
    int GetMaxLength() const override { return 546; }
    int GetMaxPayloadLength() const override { return 534; }
    int GetMaxDataLength() const override { return 534; }

    std::uint8_t GetConnectionControl() const { return m_Header[0]; }
    bool IsSystemPacket() const { return (m_Header[0] & 0x80) != 0; }
    bool IsSendAcknowledgement() const { return (m_Header[0] & 0x40) != 0; }
    bool IsAttention() const { return (m_Header[0] & 0x20) != 0; }
    bool IsEndOfMessage() const { return (m_Header[0] & 0x10) != 0; }
    std::uint8_t GetDatastreamType() const { return m_Header[1]; }
    std::uint16_t GetSourceConnection() const { return ReadNet16(m_Header + 2); }
    std::uint16_t GetDestinationConnection() const { return ReadNet16(m_Header + 4); }
    std::uint16_t GetSequence() const { return ReadNet16(m_Header + 6); }
    std::uint16_t GetAcknowledgement() const { return ReadNet16(m_Header + 8); }
    std::uint16_t GetAllocation() const { return ReadNet16(m_Header + 10); }

private:
    const std::uint8_t* m_Header;
};

// NetBIOS over LLC: no header of its own; the frame kind is the number and
// the NetBIOS command comes from the network decoder. Kind 336 (other) gives
// session number 0xE1FF; the four named kinds 0xE100 + the command.
class TransportPacket_NetBIOS : public TransportPacket {
public:
    // `command` is the NetBIOS command the network decoder read.
    TransportPacket_NetBIOS(const NetworkPacket& network, std::uint16_t number, std::uint8_t command);

    std::uint8_t GetCommand() const { return m_Command; }

private:
    std::uint8_t m_Command;
};

class TransportPacket_NetBIOS_NMP : public TransportPacket_NetBIOS {
public:
    TransportPacket_NetBIOS_NMP(const NetworkPacket& network, std::uint8_t command)
        : TransportPacket_NetBIOS(network, ProtocolNumber::TransportNetBiosNmp, command) {}
};

class TransportPacket_NetBIOS_UDP : public TransportPacket_NetBIOS {
public:
    TransportPacket_NetBIOS_UDP(const NetworkPacket& network, std::uint8_t command)
        : TransportPacket_NetBIOS(network, ProtocolNumber::TransportNetBiosUdp, command) {}
};

class TransportPacket_NetBIOS_DMP : public TransportPacket_NetBIOS {
public:
    TransportPacket_NetBIOS_DMP(const NetworkPacket& network, std::uint8_t command)
        : TransportPacket_NetBIOS(network, ProtocolNumber::TransportNetBiosDmp, command) {}
};

class TransportPacket_NetBIOS_SMP : public TransportPacket_NetBIOS {
public:
    TransportPacket_NetBIOS_SMP(const NetworkPacket& network, std::uint8_t command)
        : TransportPacket_NetBIOS(network, ProtocolNumber::TransportNetBiosSmp, command) {}
};
