// IcmpEcho: which packets count as the answer to a request. Every case is a
// crafted packet read as a raw socket (or a ping socket) would hand it
// over; only an echo reply from the target with our identifier and
// sequence, or an ICMP error quoting our request, may count.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <span>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/icmp/IcmpEcho.h"

namespace {

using platform::IcmpEcho;
using Kind = platform::IcmpEchoOutcome::Kind;
using Bytes = std::vector<std::uint8_t>;

// The identity a counted reply must carry. Rejected cases shift one of the two values by 1. The
// two bytes of 0x1234 differ, so code that swaps them would fail to match.
constexpr std::uint16_t kOurId = 0x1234;
constexpr std::uint16_t kOurSeq = 7;

// The result stays in network byte order, as inet_pton stores it, so it compares directly with the
// addresses the parser returns.
std::uint32_t Address(const char* text)
{
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address.s_addr;
}

// Writes the high byte first, as network headers need: 0x1234 becomes 0x12, 0x34. The two bytes
// must already exist, since nothing here grows the vector.
void Put16(Bytes& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

void PutAddress(Bytes& bytes, std::size_t at, const char* text)
{
    // The value is already in network order, so its bytes are copied as they lie; shifting them
    // out as Put16 does would reverse them on a little-endian host.
    const std::uint32_t value = Address(text);
    std::memcpy(&bytes[at], &value, 4);
}

// An ICMP message with a right checksum.
Bytes Icmp(std::uint8_t type, std::uint8_t code, std::uint16_t id, std::uint16_t seq, const Bytes& body = Bytes(16, 'E'))
{
    // The vector starts zeroed, so the checksum field counts as zero while the sum is taken.
    Bytes message(8 + body.size());
    message[0] = type;
    message[1] = code;
    Put16(message, 4, id);
    Put16(message, 6, seq);
    std::copy(body.begin(), body.end(), message.begin() + 8);
    // Must come after every other write, because the sum covers the header and the whole body.
    Put16(message, 2, IcmpEcho::Checksum(message));
    return message;
}

// An IPv4 packet (protocol ICMP) with a right header checksum.
Bytes Ip(const char* from, const char* to, std::uint8_t ttl, const Bytes& payload)
{
    Bytes packet(20 + payload.size());
    // Version 4 and a header of five 32-bit words, which is the 20 bytes used throughout.
    packet[0] = 0x45;
    Put16(packet, 2, static_cast<std::uint16_t>(20 + payload.size()));
    packet[8] = ttl;
    packet[9] = 1;
    PutAddress(packet, 12, from);
    PutAddress(packet, 16, to);
    // Covers the IP header alone, so damage to the payload leaves this sum right and must be
    // caught by the ICMP checksum.
    Put16(packet, 10, IcmpEcho::Checksum(std::span<const std::uint8_t>(packet).first(20)));
    std::copy(payload.begin(), payload.end(), packet.begin() + 20);
    return packet;
}

// Our request as a router quotes it: its IP header and the first eight
// bytes of the echo header.
Bytes Quoted(const char* to, std::uint16_t id, std::uint16_t seq)
{
    Bytes request = Ip("10.77.0.1", to, 1, Icmp(8, 0, id, seq));
    // Keeps 20 + 8 of the 44 bytes. The quoted length field still says 44 and the quoted ICMP
    // checksum covers bytes now gone, so the parser can't demand that either fits the quote.
    request.resize(28);
    return request;
}

// The expectation shared by both socket kinds; passing false stands for a ping socket, where the
// identifier is not compared.
IcmpEcho::Expected Ours(bool checkIdentifier = true)
{
    IcmpEcho::Expected expected;
    expected.target = Address("10.77.0.2");
    expected.identifier = kOurId;
    expected.sequence = kOurSeq;
    expected.checkIdentifier = checkIdentifier;
    return expected;
}

// The last two members matter only when an answer is expected, so rejected cases leave them at
// their defaults.
struct PacketCase {
    std::string name;
    Bytes packet;
    std::optional<Kind> kind; // none: the packet is not an answer
    std::string from = "";
    int code = 0;
};

class IcmpEchoRawPacketTest : public ::testing::TestWithParam<PacketCase> {};

TEST_P(IcmpEchoRawPacketTest, CountsOnlyAnAnswerToOurRequest)
{
    const PacketCase& c = GetParam();
    const auto outcome = IcmpEcho::ParseIpPacket(c.packet, Ours());
    ASSERT_EQ(outcome.has_value(), c.kind.has_value());
    if (!outcome)
        return;
    EXPECT_EQ(outcome->kind, *c.kind);
    EXPECT_EQ(outcome->from, Address(c.from.c_str()));
    EXPECT_EQ(outcome->icmpCode, c.code);
    // The outer packets here carry 60 while the quoted request carries 1, so a TTL taken from the
    // quote would fail.
    EXPECT_EQ(outcome->ttl, 60);
}

// Works on a copy and leaves the checksums as they were, which is what makes the changed packet
// invalid.
Bytes WithByte(Bytes bytes, std::size_t at, std::uint8_t value)
{
    bytes[at] = value;
    return bytes;
}

Bytes Cut(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// 44 bytes: 20 of IP header, 8 of echo header, 16 of body. Byte 30 therefore lies in the body and
// breaks only the ICMP checksum, while byte 8 is the TTL and breaks only the IP header checksum.
const Bytes kReply = Ip("10.77.0.2", "10.77.0.1", 60, Icmp(0, 0, kOurId, kOurSeq));

// Rejected packets stay close to a counted one, so each points at one check. The cuts at 24, 12
// and 43 bytes end inside the echo header, inside the IP header and one byte short of the stated
// length. A quote cut to 24 bytes stops just before the identifier and sequence, so it can't be
// tied to our request. Names become part of the test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Packets, IcmpEchoRawPacketTest,
    ::testing::Values(
        PacketCase{"OurEchoReplyFromTheTarget", kReply, Kind::EchoReply, "10.77.0.2"},
        PacketCase{"AReplyWithAnotherIdentifier", Ip("10.77.0.2", "10.77.0.1", 60, Icmp(0, 0, kOurId + 1, kOurSeq)),
                   std::nullopt},
        PacketCase{"AReplyWithAnotherSequence", Ip("10.77.0.2", "10.77.0.1", 60, Icmp(0, 0, kOurId, kOurSeq - 1)),
                   std::nullopt},
        PacketCase{"AReplyFromAnotherHost", Ip("10.77.0.9", "10.77.0.1", 60, Icmp(0, 0, kOurId, kOurSeq)),
                   std::nullopt},
        PacketCase{"AReplyWithABadIcmpChecksum", WithByte(kReply, 30, 'X'), std::nullopt},
        PacketCase{"AReplyWithABadIpHeaderChecksum", WithByte(kReply, 8, 61), std::nullopt},
        PacketCase{"AReplyCutInsideItsEchoHeader", Cut(kReply, 24), std::nullopt},
        PacketCase{"AReplyCutInsideItsIpHeader", Cut(kReply, 12), std::nullopt},
        PacketCase{"AReplyShorterThanItsIpLength", Cut(kReply, kReply.size() - 1), std::nullopt},
        PacketCase{"AnEchoRequestToUs", Ip("10.77.0.2", "10.77.0.1", 60, Icmp(8, 0, kOurId, kOurSeq)), std::nullopt},
        PacketCase{"ARoutersTimeExceededQuotingOurRequest",
                   Ip("10.77.0.5", "10.77.0.1", 60, Icmp(11, 0, 0, 0, Quoted("10.77.0.2", kOurId, kOurSeq))),
                   Kind::TimeExceeded, "10.77.0.5", 0},
        PacketCase{"ARoutersHostUnreachableQuotingOurRequest",
                   Ip("10.77.0.5", "10.77.0.1", 60, Icmp(3, 1, 0, 0, Quoted("10.77.0.2", kOurId, kOurSeq))),
                   Kind::Unreachable, "10.77.0.5", 1},
        PacketCase{"AnUnreachableQuotingAnotherProgramsRequest",
                   Ip("10.77.0.5", "10.77.0.1", 60, Icmp(3, 1, 0, 0, Quoted("10.77.0.2", kOurId + 1, kOurSeq))),
                   std::nullopt},
        PacketCase{"AnUnreachableQuotingAnEarlierRequest",
                   Ip("10.77.0.5", "10.77.0.1", 60, Icmp(3, 1, 0, 0, Quoted("10.77.0.2", kOurId, kOurSeq - 1))),
                   std::nullopt},
        PacketCase{"AnUnreachableQuotingARequestToAnotherTarget",
                   Ip("10.77.0.5", "10.77.0.1", 60, Icmp(3, 1, 0, 0, Quoted("10.77.0.3", kOurId, kOurSeq))),
                   std::nullopt},
        PacketCase{"AnUnreachableQuotingOnlyTheIpHeader",
                   Ip("10.77.0.5", "10.77.0.1", 60, Icmp(3, 1, 0, 0, Cut(Quoted("10.77.0.2", kOurId, kOurSeq), 24))),
                   std::nullopt},
        PacketCase{"ARedirectQuotingOurRequest",
                   Ip("10.77.0.5", "10.77.0.1", 60, Icmp(5, 1, 0, 0, Quoted("10.77.0.2", kOurId, kOurSeq))),
                   std::nullopt}),
    [](const ::testing::TestParamInfo<PacketCase>& info) { return info.param.name; });

TEST(IcmpEchoPingSocketTest, AReplyIsMatchedBySequenceAloneSinceTheKernelOwnsTheIdentifier)
{
    const auto expected = Ours(false);
    // A ping socket delivers no IP header, so sender and TTL are passed separately. The identifier
    // 0x4321 differs from kOurId, so acceptance shows that it was not compared.
    const auto ours = IcmpEcho::ParseIcmpMessage(Icmp(0, 0, 0x4321, kOurSeq), expected.target, 64, expected);
    ASSERT_TRUE(ours.has_value());
    EXPECT_EQ(ours->kind, Kind::EchoReply);
    EXPECT_EQ(ours->ttl, 64);
    EXPECT_FALSE(IcmpEcho::ParseIcmpMessage(Icmp(0, 0, 0x4321, kOurSeq + 1), expected.target, 64, expected));
}

TEST(IcmpEchoPingSocketTest, AQueuedRouterErrorCountsOnlyWhenItQuotesOurSequence)
{
    const auto expected = Ours(false);
    // Only the echo header is handed over, with no IP header before it; type, code and the
    // router's address come as arguments.
    const Bytes ours = Cut(Icmp(8, 0, 0x4321, kOurSeq), 8);
    const auto taken = IcmpEcho::ParseQueuedError(3, 1, Address("10.77.0.5"), ours, expected);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->kind, Kind::Unreachable);
    EXPECT_EQ(taken->from, Address("10.77.0.5"));
    EXPECT_EQ(taken->icmpCode, 1);
    EXPECT_FALSE(IcmpEcho::ParseQueuedError(3, 1, Address("10.77.0.5"), Cut(Icmp(8, 0, 0x4321, kOurSeq + 1), 8),
                                            expected));
    // Six bytes end just before the sequence field at offset 6, so nothing can be matched.
    EXPECT_FALSE(IcmpEcho::ParseQueuedError(11, 0, Address("10.77.0.5"), Cut(ours, 6), expected));
}

TEST(IcmpEchoTest, TheChecksumOfAMessageCarryingItsOwnChecksumIsZero)
{
    // A body of 59 bytes makes 67 in all, so the last byte has no partner in the 16-bit sum; 58
    // makes an even 66.
    EXPECT_EQ(IcmpEcho::Checksum(Icmp(8, 0, kOurId, kOurSeq, Bytes(59, 'K'))), 0);
    EXPECT_EQ(IcmpEcho::Checksum(Icmp(8, 0, kOurId, kOurSeq, Bytes(58, 'K'))), 0);
}

} // namespace
