// SessionPackets: the session decoder of DNS and the names of session,
// presentation and application numbers. The Unknown decoders of these layers
// are in GenericPacket.h; their factories are in SessionPackets.cpp.
//
// A session number is read together with the transport below it (see
// TransportPackets.h): under TCP or UDP it is a port, under ICMP 0xE000 + the
// ICMP type, under the NetBIOS kinds 0xE100 + the NetBIOS command. The names
// follow the same rule, so port 57352 is never called "Echo" and the DNS
// decoder is made only for TCP or UDP port 53.
#pragma once

#include <cstdint>
#include <string>

#include "capture/decode/GenericPacket.h"

// The name of session number `number` below transport number `transport`
// (long or short form). Under TCP (6) or UDP (17) the number is a port;
// under ICMP (1) an ICMP type; under a NetBIOS kind (336 to 340) a NetBIOS
// command. Transport 0 (not known, e.g. a stand-alone decoder) names every
// number the table knows; ports 512 to 514 are named only below TCP or UDP
// and have an empty name below anything else.
std::string GetSessionProtocolName(std::uint16_t number, std::uint16_t transport, bool longForm = true);
// Names of presentation and application numbers.
std::string GetPresentationProtocolName(std::uint16_t number, bool longForm = true);
std::string GetApplicationProtocolName(std::uint16_t number, bool longForm = true);

// The DNS header of a TCP or UDP unit to port 53. Over TCP the message starts
// with its 2-byte length, which the header includes (header length 14);
// over UDP the header is the 12 bytes of the DNS header. The next protocol
// is 256 + the operation code.
class SessionPacket_DNS : public SessionPacket {
public:
    static constexpr int DnsHeaderLength = 12;
    static constexpr int TcpLengthPrefix = 2;

    // Whether the transport's available data hold the whole header.
    static bool CanDecode(const TransportPacket& transport);
    // The caller has checked CanDecode.
    explicit SessionPacket_DNS(const TransportPacket& transport);

    bool IsGeneric() const override { return false; }

    int GetMinHeaderLength() const override { return 12; }
    int GetMaxHeaderLength() const override { return 16; }
    int GetMinLength() const override { return 12; }
    int GetMaxLength() const override { return 65535; }
    int GetMaxPayloadLength() const override { return 65523; }
    int GetMaxDataLength() const override { return 65523; }

    // The DNS header (after the TCP length prefix).
    const std::uint8_t* GetDnsHeader() const { return m_Header; }
    std::uint16_t GetIdentifier() const { return ReadNet16(m_Header); }
    bool IsResponse() const { return (m_Header[2] & 0x80) != 0; }
    int GetOpcode() const { return (m_Header[2] >> 3) & 0x0F; }
    bool IsAuthoritativeAnswer() const { return (m_Header[2] & 0x04) != 0; }
    bool IsTruncated() const { return (m_Header[2] & 0x02) != 0; }
    bool IsRecursionDesired() const { return (m_Header[2] & 0x01) != 0; }
    bool IsRecursionAvailable() const { return (m_Header[3] & 0x80) != 0; }
    int GetResponseCode() const { return m_Header[3] & 0x0F; }
    std::uint16_t GetQuestionCount() const { return ReadNet16(m_Header + 4); }
    std::uint16_t GetAnswerCount() const { return ReadNet16(m_Header + 6); }
    std::uint16_t GetAuthorityCount() const { return ReadNet16(m_Header + 8); }
    std::uint16_t GetAdditionalCount() const { return ReadNet16(m_Header + 10); }

private:
    const std::uint8_t* m_Header;
};
