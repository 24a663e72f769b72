// Decoding of hand-built frames through Packet: data link and network layer
// numbers, frame kinds, frame and wire lengths, address kinds, local flags,
// the IP-learning rule, and that no truncation of a frame reads past it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "capture/source/Adapter.h"
#include "capture/decode/DataLinkPackets.h"
#include "capture/decode/NetworkPackets.h"
#include "capture/decode/Packet.h"
#include "capture/decode/SessionPackets.h"
#include "capture/decode/TransportPackets.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "foundation/NbAddress.h"
#include "tests/capture/CaptureFakes.h"
#include "tests/capture/FrameBuilder.h"
#include "tests/support/AllocationCounter.h"

namespace {

using namespace frames;

// Shorter name for the builder's broadcast address, so that frames read as destination, source,
// type in the cases below.
const Bytes kBroadcastMac = kBroadcast;
// The first octet has its group bit clear, so this is an individual address. The address tests
// expect its text as 00:a0:c9:14:c8:29, and the adapter tests give this address to the fake
// adapter.
const Bytes kHostA = {0x00, 0xa0, 0xc9, 0x14, 0xc8, 0x29};
const Bytes kHostB = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

// ARP from host A (sender address spa) for the target address tpa.
Bytes Arp(unsigned operation, const Bytes& spa, const Bytes& tpa, unsigned hardwareType = 1)
{
    // The target hardware address is six zero bytes whatever the operation is, so a reply built
    // here does not name its receiver in the ARP body. The hardware type is a parameter because a
    // value other than 1 makes the decoder take a shorter header.
    return frames::Arp(operation, kHostA, spa, Bytes(6, 0), tpa, hardwareType);
}

// IPX from host A on network 2 to host B on network 1.
Bytes Ipx(std::uint8_t type, const Bytes& data = {}, int lengthAdjust = 0)
{
    // The destination triple comes first, then the source, each as network, node, socket. A
    // non-zero lengthAdjust falsifies the length field without changing the bytes: 10 makes it
    // claim ten bytes more than are there.
    return frames::Ipx(type, {1, kHostB, 0x0451}, {2, kHostA, 0x4000}, data, lengthAdjust);
}

// Makes one fixed 16-byte NetBIOS name field. There is no terminator: "SERVER" becomes six letters
// and ten spaces, and text past the sixteenth character is dropped.
Bytes NbName(const char* text)
{
    // The field starts out as all spaces, so the loop needs to write just the characters and the
    // padding is already in place.
    Bytes name(16, ' ');
    // The bound is tested before text[i] is read, so a text of 16 or more characters stops at the
    // end of the field.
    for (std::size_t i = 0; i < 16 && text[i] != 0; ++i)
        name[i] = static_cast<std::uint8_t>(text[i]);
    // The bytes are as they go into the frame. The address test reads the first byte back to tell
    // the server name from the client name.
    return name;
}

// A NetBIOS frame: 14-byte header, or 44 with the two names.
Bytes NetBios(std::uint8_t command, bool names, unsigned headerLengthField = 0)
{
    // Zero means "use the true length", so a length of zero cannot be asked for. Any other value
    // changes just the field: with names and a field of 20, the frame still carries 44 bytes,
    // which is how the cases get a header length that contradicts the frame.
    const unsigned length = headerLengthField ? headerLengthField : (names ? 44u : 14u);
    // The length is written low byte first, so 44 gives 2C 00, unlike the big-endian fields of IP
    // and ARP. These twelve bytes are common to both header forms; the command sits at offset 4.
    Bytes header = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), 0xFF, 0xEF, command, 0,
                    0, 0, 0x11, 0x22, 0x33, 0x44};
    // The receiver's name precedes the sender's, so SERVER is the destination and CLIENT the
    // source. Two names of 16 bytes bring the twelve common bytes to 44.
    if (names)
        return Cat({header, NbName("SERVER"), NbName("CLIENT")});
    // The short form ends in two more bytes, left zero here, instead of names: 12 + 2 = 14.
    header.resize(14, 0);
    return header;
}

const Bytes kIpA = {10, 0, 0, 5};
const Bytes kIpB = {10, 0, 0, 9};

// A frame in a heap buffer of exactly its size, so that a read past its end
// is caught by the address sanitizer.
struct ExactFrame {
    // The length may be smaller than the byte string, which is how the truncation test cuts a
    // frame, but it must not be larger, since that many bytes are copied out of it. A length of 0
    // still yields a non-null pointer from new[].
    explicit ExactFrame(const Bytes& bytes, std::size_t length)
        : m_Length(length), m_Data(new std::uint8_t[length])
    {
        // An empty vector may return a null data pointer, and memcpy must not be given one even
        // for zero bytes.
        if (length != 0)
            std::memcpy(m_Data.get(), bytes.data(), length);
    }
    // The uncut form, used where a test wants the complete frame.
    explicit ExactFrame(const Bytes& bytes) : ExactFrame(bytes, bytes.size()) {}
    std::size_t m_Length;
    // The packet is handed this raw pointer and its decoders point into the buffer, so the
    // ExactFrame has to outlive the Packet. The tests ensure this by declaring the frame first.
    std::unique_ptr<std::uint8_t[]> m_Data;
};

// One row of the decode table: a frame, the medium it arrived on, and what each layer must make of
// it. The rows are written as positional initialisers, so the order of these fields must not
// change without changing the rows.
struct DecodeCase {
    // Doubles as the test's name after punctuation is replaced, so it must stay unique in that
    // form.
    const char* m_Name;
    // The adapter's medium code, which is a separate numbering from the data link number below:
    // medium 3 decodes to data link 5, and medium 19 to data link 13.
    std::int32_t m_Medium;
    Bytes m_Frame;
    // Zero when the medium has an Ethernet decoder but the frame is too short for its data link
    // header.
    std::uint16_t m_DataLink;
    // For a frame with an Ethernet header the kind follows from the field after the two addresses:
    // 0x05EB (1515) is taken as an EtherType, 0x05EA (1514) as an 802.3 length, after which the
    // LLC bytes decide.
    int m_FrameKind; // -1: not an Ethernet decoder
    // Ethernet's 14 bytes plus whatever LLC adds: 17 with a one-byte control field, 18 with a
    // two-byte one, and 22 with SNAP (14 + 3 + 5). Raw 802.3 stays at 14 because its FF FF already
    // belongs to the IPX header.
    int m_DataLinkHeader;
    // What the data link layer announces, so it keeps its value when the network header itself is
    // refused: an IP header with a length nibble of 4 still expects 0x0800 here, with the next
    // field false.
    std::uint16_t m_Network;
    bool m_NetworkDecoded; // a concrete network decoder, not Unknown
    // 255 stands in the rows where no transport is known, including later IP fragments. ARP, IPX
    // and NetBIOS numbers are a base plus a code: ARP operation 1 gives 256 + 1 = 257, IPX type 4
    // gives 272 + 4 = 276, and a NetBIOS datagram gives 336 + 2 = 338.
    std::uint16_t m_Transport;
    // Depends on the medium: 4 on Ethernet, -6 on NDIS PPP, 0 on the others in the table.
    int m_FrameLengthAdd; // frame length - captured length
    // Also counted from the captured length, not from the frame length: the 13-byte runt has frame
    // length 17 and wire length 33.
    int m_WireLengthAdd;
};

// GoogleTest uses this operator to print a parameter; without it a failing row would be shown as a
// dump of the object's bytes.
std::ostream& operator<<(std::ostream& out, const DecodeCase& c)
{
    return out << c.m_Name;
}

// Builds the table afresh on each call. Three tests share it: the table test, the truncation test
// and the allocation test. A row added here must therefore also hold for all its prefixes and must
// decode without touching the heap.
std::vector<DecodeCase> MakeCases()
{
    // A 20-byte IP header and an 8-byte UDP header without data, 28 bytes in all. It is the
    // payload of the rows that vary the link framing, so the network and transport answers stay
    // the same while the framing changes.
    const Bytes udpDns = Ipv4(kIpA, kIpB, 17, Udp(1029, 53));
    using E = DataLinkPacket_Ethernet;
    return {
        // Too short for an Ethernet header: no data link is decoded, yet the
        // frame had the Ethernet frame check and line overhead on the wire.
        {"empty", 0, {}, 0, -1, 0, 0, false, 255, 4, 20},
        {"runt13", 0, Bytes(13, 0xAB), 0, -1, 0, 0, false, 255, 4, 20},
        {"ether2 ip udp", 0, Ethernet2(kHostB, kHostA, 0x0800, udpDns), 1, E::FrameEthernetII, 14, 0x0800, true, 17,
         4, 20},
        {"dix medium", 5, Ethernet2(kHostB, kHostA, 0x0800, udpDns), 1, E::FrameEthernetII, 14, 0x0800, true, 17, 4,
         20},
        {"type 1515 is EtherType", 0, Ethernet2(kHostB, kHostA, 0x05EB, Bytes(46, 0)), 1, E::FrameEthernetII, 14,
         0x05EB, false, 255, 4, 20},
        {"type 1514 is 802.3, LLC FF FF 03", 0, Ethernet2(kHostB, kHostA, 0x05EA, Cat({Llc(0xFF, 0xFF, 0x03), Bytes(43, 0)})),
         1, E::FrameLlc, 17, 0, false, 255, 4, 20},
        {"raw 802.3 ipx", 0, Ethernet3(kBroadcastMac, kHostA, Ipx(4, Bytes(16, 0))), 1, E::FrameRaw8023, 14, 0x8137,
         true, 276, 4, 20},
        {"llc 06/07 ip", 0, Ethernet3(kHostB, kHostA, Cat({Llc(0x06, 0x07, 0x03), udpDns})), 1, E::FrameLlc, 17,
         0x0800, true, 17, 4, 20},
        {"llc 06/42 unassigned", 0, Ethernet3(kHostB, kHostA, Cat({Llc(0x06, 0x42, 0x03), udpDns})), 1,
         E::FrameUnassigned, 17, 0, false, 255, 4, 20},
        {"snap ip", 0, Ethernet3(kHostB, kHostA, Cat({Llc(0xAA, 0xAA, 0x03), {0, 0, 0}, Be16(0x0800), udpDns})), 1,
         E::FrameSnap, 22, 0x0800, true, 17, 4, 20},
        {"vendor snap appletalk", 0,
         Ethernet3(kHostB, kHostA, Cat({Llc(0xAA, 0xAA, 0x03), {0x08, 0x00, 0x07}, Be16(0x809B), Bytes(30, 0)})), 1,
         E::FrameVendorSnap, 22, 0x809B, false, 255, 4, 20},
        {"netbios I-frame session", 0,
         Ethernet3(kHostB, kHostA, Cat({Llc(0xF0, 0xF0, 0x00), {0x00}, NetBios(0x16, false)})), 1, E::FrameLlc, 18,
         0xFF18, true, 340, 4, 20},
        {"netbios UI datagram", 0, Ethernet3(kBroadcastMac, kHostA, Cat({Llc(0xF0, 0xF0, 0x03), NetBios(0x08, true)})),
         1, E::FrameLlc, 17, 0xFF18, true, 338, 4, 20},
        {"netbios UI name query", 0,
         Ethernet3(kBroadcastMac, kHostA, Cat({Llc(0xF0, 0xF0, 0x03), NetBios(0x0A, true)})), 1, E::FrameLlc, 17,
         0xFF18, true, 340, 4, 20},
        {"llc RR", 0, Ethernet3(kHostB, kHostA, Cat({Llc(0xF0, 0xF0, 0x01), {0x02}, Bytes(40, 0)})), 1, E::FrameLlcS,
         18, 0xFF19, true, 0, 4, 20},
        {"llc SABME", 0, Ethernet3(kHostB, kHostA, Cat({Llc(0xF0, 0xF0, 0x6F), Bytes(40, 0)})), 1, E::FrameLlcU, 17,
         0xFF19, true, 0, 4, 20},
        {"ip first fragment", 0,
         Ethernet2(kHostB, kHostA, 0x0800, Ipv4(kIpA, kIpB, 17, Udp(1029, 53, Bytes(24, 0)), {5, 0, 0, true})), 1,
         E::FrameEthernetII, 14, 0x0800, true, 17, 4, 20},
        {"ip later fragment", 0,
         Ethernet2(kHostB, kHostA, 0x0800, Ipv4(kIpA, kIpB, 17, Bytes(32, 0), {5, 0, 185, false})), 1,
         E::FrameEthernetII, 14, 0x0800, true, 255, 4, 20},
        {"arp request", 0, Ethernet2(kBroadcastMac, kHostA, 0x0806, Arp(1, kIpA, kIpB)), 1, E::FrameEthernetII, 14,
         0x0806, true, 257, 4, 20},
        {"arp reply", 0, Ethernet2(kHostA, kHostB, 0x0806, Arp(2, kIpB, kIpA)), 1, E::FrameEthernetII, 14, 0x0806,
         true, 258, 4, 20},
        // A hardware type other than Ethernet has an 8-byte header; its
        // addresses are read only where captured.
        {"arp ieee802 hardware, 12 bytes", 0, Ethernet2(kBroadcastMac, kHostA, 0x0806, Prefix(Arp(1, kIpA, kIpB, 6), 12)),
         1, E::FrameEthernetII, 14, 0x0806, true, 257, 4, 20},
        {"rarp reverse reply", 0, Ethernet2(kHostA, kHostB, 0x8035, Arp(4, kIpB, kIpA)), 1, E::FrameEthernetII, 14,
         0x0806, true, 260, 4, 20},
        {"ipx spx over ether2", 0, Ethernet2(kHostB, kHostA, 0x8137, Ipx(5, Bytes(12, 0))), 1, E::FrameEthernetII, 14,
         0x8137, true, 277, 4, 20},
        {"ipx type 64 stays apart from netbios", 0, Ethernet2(kHostB, kHostA, 0x8137, Ipx(64, Bytes(12, 0))), 1,
         E::FrameEthernetII, 14, 0x8137, true, 528, 4, 20},
        {"ipx type 68 stays apart from netbios", 0, Ethernet2(kHostB, kHostA, 0x8137, Ipx(68, Bytes(12, 0))), 1,
         E::FrameEthernetII, 14, 0x8137, true, 532, 4, 20},
        {"localtalk medium", 4, Ethernet2(kHostB, kHostA, 0x0800, udpDns), 4, -1, 0, 0, false, 255, 0, 0},
        // Token ring has no decoder: its frames take Token Ring's number,
        // not the medium code 1, which is Ethernet's.
        {"token ring medium", 1, Ethernet2(kHostB, kHostA, 0x0800, udpDns), 2, -1, 0, 0, false, 255, 0, 0},
        {"wan medium", 3, Ethernet2(kHostB, kHostA, 0x0800, udpDns), 5, -1, 0, 0, false, 255, 0, 0},
        {"ndis ppp", 19, Ethernet2(kHostB, kHostA, 0x0800, udpDns), 13, E::FrameEthernetII, 14, 0x0800, true, 17, -6,
         0},
        {"ndis irda", 10, Ethernet2(kHostB, kHostA, 0x0800, udpDns), 14, E::FrameEthernetII, 14, 0x0800, true, 17, 0,
         0},
        // Length fields that claim more than was captured (a frame cut at
        // the snap length): the headers that were captured are decoded.
        {"ip total length past capture", 0,
         Ethernet2(kHostB, kHostA, 0x0800, Ipv4(kIpA, kIpB, 17, Udp(1, 53), {5, 1})), 1, E::FrameEthernetII, 14,
         0x0800, true, 17, 4, 20},
        {"ipx length past capture", 0, Ethernet2(kHostB, kHostA, 0x8137, Ipx(4, {}, 10)), 1, E::FrameEthernetII, 14,
         0x8137, true, 276, 4, 20},
        {"ip total length 0 from segmentation offload", 0,
         Ethernet2(kHostB, kHostA, 0x0800, Ipv4(kIpA, kIpB, 17, Udp(1, 53), {5, -28})), 1, E::FrameEthernetII, 14,
         0x0800, true, 17, 4, 20},
        // Headers that claim more than was captured.
        {"ip ihl 4", 0, Ethernet2(kHostB, kHostA, 0x0800, Ipv4(kIpA, kIpB, 17, Udp(1, 53), {4})), 1,
         E::FrameEthernetII, 14, 0x0800, false, 255, 4, 20},
        {"ip ihl 15 past capture", 0, Ethernet2(kHostB, kHostA, 0x0800, Cat({{0x4F}, Bytes(27, 0)})), 1,
         E::FrameEthernetII, 14, 0x0800, false, 255, 4, 20},
        {"ip total length below header", 0,
         Ethernet2(kHostB, kHostA, 0x0800, Ipv4(kIpA, kIpB, 17, Udp(1, 53), {5, -10})), 1, E::FrameEthernetII, 14,
         0x0800, false, 255, 4, 20},
        {"short arp", 0, Ethernet2(kBroadcastMac, kHostA, 0x0806, Prefix(Arp(1, kIpA, kIpB), 20)),
         1, E::FrameEthernetII, 14, 0x0806, false, 255, 4, 20},
        {"short ipx", 0, Ethernet2(kHostB, kHostA, 0x8137, Prefix(Ipx(4), 29)), 1,
         E::FrameEthernetII, 14, 0x8137, false, 255, 4, 20},
        {"netbeui names past capture", 0,
         Ethernet3(kHostB, kHostA, Cat({Llc(0xF0, 0xF0, 0x03), Prefix(NetBios(0x08, true), 30)})),
         1, E::FrameLlc, 17, 0xFF18, false, 255, 4, 20},
        {"netbeui header length 20", 0,
         Ethernet3(kHostB, kHostA, Cat({Llc(0xF0, 0xF0, 0x03), NetBios(0x08, true, 20)})), 1, E::FrameLlc, 17, 0xFF18,
         false, 255, 4, 20},
        {"netbeui header length 10", 0,
         Ethernet3(kHostB, kHostA, Cat({Llc(0xF0, 0xF0, 0x03), NetBios(0x08, false, 10)})), 1, E::FrameLlc, 17,
         0xFF18, false, 255, 4, 20},
        {"llc cut after length field", 0, Cat({kHostB, kHostA, Be16(40), {0xAA, 0xAA}}), 0, -1, 0, 0, false, 255, 4,
         20},
        {"snap cut inside snap header", 0, Cat({kHostB, kHostA, Be16(40), Llc(0xAA, 0xAA, 0x03), {0, 0}}), 0, -1, 0,
         0, false, 255, 4, 20},
        // The shortest frames of each kind of data-link header: one byte
        // less than the header is no Ethernet frame.
        {"raw 802.3 cut before the third llc byte", 0, Cat({kHostB, kHostA, Be16(40), {0xFF, 0xFF}}), 0, -1, 0, 0,
         false, 255, 4, 20},
        {"llc I-frame cut before its second control byte", 0, Cat({kHostB, kHostA, Be16(40), Llc(0xF0, 0xF0, 0x00)}),
         0, -1, 0, 0, false, 255, 4, 20},
        {"llc I-frame header only", 0, Cat({kHostB, kHostA, Be16(40), Llc(0xF0, 0xF0, 0x00), {0x00}}), 1,
         E::FrameLlc, 18, 0xFF18, false, 255, 4, 20},
        {"llc UI header only", 0, Cat({kHostB, kHostA, Be16(40), Llc(0xF0, 0xF0, 0x03)}), 1, E::FrameLlc, 17, 0xFF18,
         false, 255, 4, 20},
        {"snap header only", 0, Cat({kHostB, kHostA, Be16(40), Llc(0xAA, 0xAA, 0x03), {0, 0, 0}, Be16(0x0800)}), 1,
         E::FrameSnap, 22, 0x0800, false, 255, 4, 20},
        {"ether2 header only", 0, Cat({kHostB, kHostA, Be16(0x0800)}), 1, E::FrameEthernetII, 14, 0x0800, false, 255,
         4, 20},
        {"ndis irda runt", 10, Bytes(13, 0), 0, -1, 0, 0, false, 255, 0, 0},
    };
}

class PacketDecodeTable : public ::testing::TestWithParam<DecodeCase> {};

// Checks one row from the outside in. The packets here are made from a medium code and no adapter,
// so the answers depend on the frame's bytes and the medium alone.
TEST_P(PacketDecodeTable, DecodesToExpectedNumbersKindsAndLengths)
{
    const DecodeCase& c = GetParam();
    // Copies the row's bytes into a buffer without slack, so the sanitizer also watches the
    // complete frames and not just the cut ones.
    ExactFrame frame(c.m_Frame);
    Packet packet(frame.m_Data.get(), static_cast<int>(frame.m_Length), c.m_Medium);
    // Account decodes the packet before handing it on. Passing null leaves out the hand-over, so
    // this also checks that a sink is optional.
    packet.Account(nullptr);

    // Fatal, because the checks below dereference the layer. Even a medium or a frame that nothing
    // can decode must get a data link object, one that stands for the unknown.
    ASSERT_NE(packet.GetDataLink(), nullptr);
    // The outermost layer must exist as well, however early decoding stopped, so that callers can
    // walk the layers without null checks.
    ASSERT_NE(packet.GetApplication(), nullptr);
    EXPECT_EQ(packet.GetDataLink()->GetProtocol(), c.m_DataLink);
    // The cast also succeeds for decoders derived from the Ethernet one. The NDIS PPP and IrDA
    // rows rely on this: their data link numbers are 13 and 14, yet they report an Ethernet frame
    // kind.
    const auto* ethernet = dynamic_cast<const DataLinkPacket_Ethernet*>(packet.GetDataLink());
    if (c.m_FrameKind < 0) {
        // Covers both the media without Ethernet framing and the frames too short for their
        // header, which must not leave a half-read Ethernet decoder behind.
        EXPECT_EQ(ethernet, nullptr);
    } else {
        ASSERT_NE(ethernet, nullptr);
        EXPECT_EQ(ethernet->GetFrameKind(), c.m_FrameKind);
    }
    EXPECT_EQ(packet.GetDataLink()->GetHeaderLength(), c.m_DataLinkHeader);
    EXPECT_EQ(packet.GetNetwork()->GetProtocol(), c.m_Network);
    EXPECT_EQ(!packet.GetNetwork()->IsGeneric(), c.m_NetworkDecoded);
    EXPECT_EQ(packet.GetTransport()->GetProtocol(), c.m_Transport);
    // A refused network header must end the chain: the transport layer offers nothing above it and
    // the session layer has number 0, so no bytes past the bad header are interpreted.
    if (!c.m_NetworkDecoded) {
        EXPECT_FALSE(packet.GetTransport()->HasNextLayer());
        EXPECT_EQ(packet.GetSession()->GetProtocol(), 0);
    }
    // The added amounts apply to the captured size, so a row with a length field beyond the
    // capture is still measured by what was captured.
    EXPECT_EQ(packet.GetFrameLength(), static_cast<int>(c.m_Frame.size()) + c.m_FrameLengthAdd);
    EXPECT_EQ(packet.GetWireLength(), static_cast<int>(c.m_Frame.size()) + c.m_WireLengthAdd);
    // Without an adapter there is no address to compare with, so neither source may be taken for
    // this machine's.
    EXPECT_FALSE(packet.IsDataLinkSourceLocal());
    EXPECT_FALSE(packet.IsNetworkSourceLocal());
}

// The generator turns each row into a separately named test, so that a single row can be picked
// with a filter.
INSTANTIATE_TEST_SUITE_P(Frames, PacketDecodeTable, ::testing::ValuesIn(MakeCases()),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // the names must differ. "raw 802.3 ipx" becomes raw_802_3_ipx, so
                             // two rows that differ in punctuation alone would clash.
                             std::string name;
                             // The cast in the body matters because isalnum is undefined for
                             // negative values, which a plain char may hold.
                             for (const char* p = info.param.m_Name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Every prefix of a few valid frames decodes without reading past it, every
// layer's lengths stay non-negative and inside the capture, and the texts of
// both address layers can be read.
TEST(PacketDecodeTruncation, EveryPrefixStaysInsideTheCapture)
{
    // Rows with valid headers are cut as well as rows with bad ones, so the length checks of each
    // decoder meet both lying fields and missing bytes.
    for (const DecodeCase& c : MakeCases()) {
        // The bound is inclusive, so the run goes from the empty capture to the uncut frame.
        for (std::size_t length = 0; length <= c.m_Frame.size(); ++length) {
            SCOPED_TRACE(std::string(c.m_Name) + " cut to " + std::to_string(length));
            // A new buffer for each length is what makes the test work: cutting the length over
            // one large buffer would let an overread land on valid memory.
            ExactFrame frame(c.m_Frame, length);
            Packet packet(frame.m_Data.get(), static_cast<int>(length), c.m_Medium);
            packet.Decode();
            // The layer constants are walked as consecutive integers from data link to
            // application, so this covers each layer between them.
            for (int layer = PacketLayerDataLink; layer <= PacketLayerApplication; ++layer) {
                const GenericPacket* decoder = packet.GetLayer(layer);
                // A cut at any place must still leave an object in each layer. This is fatal
                // because the checks below call it.
                ASSERT_NE(decoder, nullptr);
                // These lengths come from subtracting header sizes from claimed or captured sizes,
                // so a missing check would show up as a negative number.
                EXPECT_GE(decoder->GetPayloadLength(), 0);
                EXPECT_GE(decoder->GetDataLength(), 0);
                EXPECT_GE(decoder->GetAllowedMaxPayloadLength(), 0);
                // This is the amount of data a reader may actually touch. It must not exceed the
                // bytes captured from the start of the data, whatever the header's length field
                // claims.
                const int available = decoder->GetAvailableDataLength();
                EXPECT_GE(available, 0);
                EXPECT_LE(available, decoder->GetCapturedLength(decoder->GetDataStart()));
                (void)decoder->GetProtocolName(true);
            }
            // The texts are formatted for their reads alone and the results dropped. An address
            // that was cut off must give a text without its bytes being read.
            const DataLinkPacket* dataLink = packet.GetDataLink();
            (void)dataLink->GetSourceText();
            (void)dataLink->GetDestinationText();
            // The same for the network layer, whose addresses lie further into the frame and so
            // are missing for more of the cuts.
            const NetworkPacket* network = packet.GetNetwork();
            (void)network->GetSourceText();
            (void)network->GetDestinationText();
            (void)network->GetSourceAddressText();
            // The NDIS PPP row takes 6 off the captured length, so its shortest cuts would fall
            // below zero if the subtraction were applied to them.
            EXPECT_GE(packet.GetFrameLength(), 0);
            EXPECT_GE(packet.GetWireLength(), 0);
        }
    }
}

// Decoding runs for each captured frame, so the decoders live in place inside the packet.
// Construction, accounting and destruction are all measured, over all rows of the table.
TEST(PacketDecodeHotPath, DecodingMakesNoHeapAllocation)
{
    // Without a working counter the zeros below would prove nothing, so the test is reported as
    // skipped and not as passed.
    if (!allocation_counter::Available())
        GTEST_SKIP() << "allocations are counted through the sanitizer runtime; this build has none";
    // The counter sees allocations at all.
    {
        // The scope ends with this block, so the deliberate allocation does not leak into the
        // counts of the rows.
        allocation_counter::Scope counting;
        delete new int(1);
        // Fatal, since a counter that misses this one allocation would make the checks for zero
        // below meaningless.
        ASSERT_EQ(counting.Count(), 1);
    }

    for (const DecodeCase& c : MakeCases()) {
        SCOPED_TRACE(c.m_Name);
        ExactFrame frame(c.m_Frame);
        // Opened after the trace text and the frame buffer exist, because both may allocate and
        // neither belongs to decoding.
        allocation_counter::Scope counting;
        {
            // The inner block destroys the packet before the count is read, so its destructor is
            // inside the measured span.
            Packet packet(frame.m_Data.get(), static_cast<int>(frame.m_Length), c.m_Medium);
            packet.Account(nullptr);
        }
        // Read before any failure message is composed, so the message's own allocations do not
        // count.
        EXPECT_EQ(counting.Count(), 0);
    }
}

// --- address kinds and addresses --------------------------------------------

TEST(PacketDecodeAddresses, BroadcastEthernetWithUnicastIpKeepsDataLinkKinds)
{
    // The two layers disagree on purpose: the Ethernet destination is broadcast while the IP
    // destination is a single host.
    ExactFrame frame(Ethernet2(kBroadcastMac, kHostA, 0x0800, Ipv4(kIpA, kIpB, 17, Udp(1029, 53))));
    Packet packet(frame.m_Data.get(), static_cast<int>(frame.m_Length), 0);
    packet.Decode();
    // The packet's own kinds are a merged view of both layers; 0 is an ordinary address, 2
    // broadcast and 3 multicast.
    EXPECT_EQ(packet.GetSourceAddressKind(), 0);
    // The ordinary IP destination must not overwrite the broadcast found at the data link layer.
    EXPECT_EQ(packet.GetDestinationAddressKind(), 2);
    EXPECT_EQ(packet.GetDataLink()->GetDestinationAddressKind(), MacAddress::KindBroadcast);
    EXPECT_EQ(packet.GetDataLink()->GetSourceText(), "00:a0:c9:14:c8:29");
    EXPECT_EQ(packet.GetDataLink()->GetDestinationText(), "ff:ff:ff:ff:ff:ff");
}

// Both hardware addresses are classified on their own, whichever end is the
// group address: a frame between two individual addresses is classified
// from their group bits alone.
struct MacKindCase {
    const char* m_Name;
    Bytes m_Mac;
    // Ordinary means neither broadcast nor in a well-known group span. It does not mean that the
    // group bit is clear, as the IP multicast case shows.
    int m_Kind;
};

TEST(PacketDecodeAddresses, EachEndOfTheFrameHasTheKindOfItsOwnAddress)
{
    // The addresses sit around the borders of the classification. 01:00:5e:00:00:fb and
    // ff:ff:ff:ff:ff:fe both have the group bit set and are still expected as ordinary, so testing
    // that bit alone is not enough to find the kind.
    const MacKindCase cases[] = {
        {"individual", kHostA, MacAddress::KindOrdinary},
        {"other individual", kHostB, MacAddress::KindOrdinary},
        {"broadcast", kBroadcastMac, MacAddress::KindBroadcast},
        {"bridge group", {0x01, 0x80, 0xc2, 0x00, 0x00, 0x00}, MacAddress::KindWellKnownMulticast},
        {"inside a well-known span", {0xab, 0x00, 0x04, 0x01, 0x12, 0x34}, MacAddress::KindWellKnownMulticast},
        {"ip multicast group", {0x01, 0x00, 0x5e, 0x00, 0x00, 0xfb}, MacAddress::KindOrdinary},
        {"just past broadcast's neighbour", {0xff, 0xff, 0xff, 0xff, 0xff, 0xfe}, MacAddress::KindOrdinary},
    };
    // Pairing each of the seven addresses with each, itself included, gives 49 frames. A shortcut
    // that looks at one end and skips the other fails in some of them.
    for (const MacKindCase& source : cases) {
        for (const MacKindCase& destination : cases) {
            SCOPED_TRACE(std::string(source.m_Name) + " -> " + destination.m_Name);
            // The builder takes the destination first, as on the wire, while the trace text reads
            // source to destination.
            ExactFrame frame(Ethernet2(destination.m_Mac, source.m_Mac, 0x0800, Ipv4(kIpA, kIpB, 17, Udp(1029, 53))));
            Packet packet(frame.m_Data.get(), static_cast<int>(frame.m_Length), 0);
            packet.Decode();
            const DataLinkPacket* dataLink = packet.GetDataLink();
            EXPECT_EQ(dataLink->GetSourceAddressKind(), source.m_Kind);
            EXPECT_EQ(dataLink->GetDestinationAddressKind(), destination.m_Kind);
            // The static classifier works on the raw bytes without a packet, and must agree with
            // what the decoded frame reports.
            EXPECT_EQ(dataLink->GetSourceAddressKind(), DataLinkPacket_Ethernet::ClassifyMac(source.m_Mac.data()));
            EXPECT_EQ(dataLink->GetDestinationAddressKind(),
                      DataLinkPacket_Ethernet::ClassifyMac(destination.m_Mac.data()));
            // The address class has its own way to the kind; this keeps the two from drifting
            // apart.
            EXPECT_EQ(dataLink->GetDestinationAddressKind(),
                      MacAddress(destination.m_Mac.data(), true).GetKind());
        }
    }
}

TEST(PacketDecodeAddresses, MulticastIpDestinationIsMergedFromTheNetworkLayer)
{
    ExactFrame frame(Ethernet2(kHostB, kHostA, 0x0800, Ipv4(kIpA, {224, 0, 0, 251}, 17, Udp(5353, 5353))));
    Packet packet(frame.m_Data.get(), static_cast<int>(frame.m_Length), 0);
    packet.Decode();
    // Here the network layer supplies the kind, because the data link layer found an ordinary
    // address. It is the counterpart of the broadcast test above, where the data link kind wins.
    EXPECT_EQ(packet.GetDestinationAddressKind(), 3);
    EXPECT_EQ(packet.GetNetwork()->GetDestinationAddressText(), "224.0.0.251");
}

TEST(PacketDecodeAddresses, IpHeaderFields)
{
    // A 20-byte header and 20 zero bytes in place of a TCP header, so the total length is 40.
    const Bytes datagram = Ipv4(kIpA, kIpB, 6, Bytes(20, 0));
    ExactFrame frame(Ethernet2(kHostB, kHostA, 0x0800, datagram));
    Packet packet(frame.m_Data.get(), static_cast<int>(frame.m_Length), 0);
    packet.Decode();
    const auto* ip = dynamic_cast<const NetworkPacket_IP*>(packet.GetNetwork());
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->GetHeaderLength(), 20);
    EXPECT_EQ(ip->GetLength(), 40);
    // The total length less the header: 40 - 20 = 20.
    EXPECT_EQ(ip->GetPayloadLength(), 20);
    EXPECT_EQ(ip->GetNextProtocol(), 6);
    EXPECT_EQ(ip->GetSourceAddressText(), "10.0.0.5");
    EXPECT_EQ(ip->GetDestinationText(), "10.0.0.9");
    // Fatal, because the next check indexes the fourth byte.
    ASSERT_EQ(ip->GetSourceAddress().size(), 4u);
    EXPECT_EQ(ip->GetSourceAddress()[3], 5);
    // The most that the 16-bit total length field can express, whatever the link allows.
    EXPECT_EQ(ip->GetMaxLength(), 65535);
    EXPECT_EQ(ip->GetAllowedMaxLength(), 1500); // the Ethernet payload
}

TEST(PacketDecodeAddresses, ArpAddressesOnlyWhereCaptured)
{
    // Hardware type 6 and a body cut to 12 bytes: the fixed eight bytes are there, followed by
    // four bytes, too few for a six-byte sender hardware address.
    ExactFrame shortFrame(Ethernet2(kBroadcastMac, kHostA, 0x0806, Prefix(Arp(2, kIpA, kIpB, 6), 12)));
    Packet shortPacket(shortFrame.m_Data.get(), static_cast<int>(shortFrame.m_Length), 0);
    shortPacket.Decode();
    const auto* arp = dynamic_cast<const NetworkPacket_ARP*>(shortPacket.GetNetwork());
    ASSERT_NE(arp, nullptr);
    // The fixed part alone. The addresses are not counted in the header for this hardware type.
    EXPECT_EQ(arp->GetHeaderLength(), 8);
    // The operation lies within the fixed eight bytes, so it is still readable: 256 + 2 = 258.
    EXPECT_EQ(arp->GetNextProtocol(), 258);
    // A missing address is reported as empty, not as a partial or zero one, so callers must look
    // at the size before they index.
    EXPECT_TRUE(arp->GetSourceAddress().empty());
    EXPECT_TRUE(arp->GetDestinationAddress().empty());
    EXPECT_EQ(arp->GetSenderHardwareAddress(), nullptr);

    ExactFrame full(Ethernet2(kBroadcastMac, kHostA, 0x0806, Arp(1, kIpA, kIpB)));
    Packet fullPacket(full.m_Data.get(), static_cast<int>(full.m_Length), 0);
    fullPacket.Decode();
    ASSERT_EQ(fullPacket.GetNetwork()->GetSourceAddress().size(), 4u);
    EXPECT_EQ(fullPacket.GetNetwork()->GetSourceAddressText(), "10.0.0.5");
    EXPECT_EQ(fullPacket.GetNetwork()->GetDestinationAddressText(), "10.0.0.9");
    // For Ethernet and IPv4 the header includes the addresses: 8 + 2 * (6 + 4) = 28.
    EXPECT_EQ(fullPacket.GetNetwork()->GetHeaderLength(), 28);
}

TEST(PacketDecodeAddresses, IpxAndNetBiosAddresses)
{
    ExactFrame ipxFrame(Ethernet2(kHostB, kHostA, 0x8137, Ipx(4)));
    Packet ipxPacket(ipxFrame.m_Data.get(), static_cast<int>(ipxFrame.m_Length), 0);
    ipxPacket.Decode();
    const auto* ipx = dynamic_cast<const NetworkPacket_IPX*>(ipxPacket.GetNetwork());
    ASSERT_NE(ipx, nullptr);
    // Four bytes of network number and six of node. The socket is not part of the address and is
    // read separately.
    EXPECT_EQ(ipx->GetSourceAddress().size(), 10u);
    // Both parts are in hexadecimal at full width, so network 2 keeps its leading zeros.
    EXPECT_EQ(ipx->GetSourceAddressText(), "00000002,00a0c914c829");
    EXPECT_EQ(ipx->GetDestinationAddressText(), "00000001,001122334455");
    EXPECT_EQ(ipx->GetSourceSocket(), 0x4000);

    // An unnumbered information frame with a datagram command, the header form that carries both
    // names.
    ExactFrame nbFrame(Ethernet3(kBroadcastMac, kHostA, Cat({Llc(0xF0, 0xF0, 0x03), NetBios(0x08, true)})));
    Packet nbPacket(nbFrame.m_Data.get(), static_cast<int>(nbFrame.m_Length), 0);
    nbPacket.Decode();
    const auto* nb = dynamic_cast<const NetworkPacket_NetBEUI*>(nbPacket.GetNetwork());
    ASSERT_NE(nb, nullptr);
    EXPECT_EQ(nb->GetNetBiosKind(), NetworkPacket_NetBEUI::KindDatagram);
    EXPECT_EQ(nb->GetDestinationAddress().size(), 16u);
    // The destination name comes first in the frame, so S from SERVER must be found here and C
    // from CLIENT at the source.
    EXPECT_EQ(nb->GetDestinationNbAddress().GetNameBytes()[0], 'S');
    EXPECT_EQ(nb->GetSourceNbAddress().GetNameBytes()[0], 'C');

    // An information frame has a second control byte, the extra zero before the NetBIOS header.
    // Leaving it out would shift that header by one.
    ExactFrame sessionFrame(Ethernet3(kHostB, kHostA, Cat({Llc(0xF0, 0xF0, 0x00), {0x00}, NetBios(0x16, false)})));
    Packet sessionPacket(sessionFrame.m_Data.get(), static_cast<int>(sessionFrame.m_Length), 0);
    sessionPacket.Decode();
    const auto* session = dynamic_cast<const NetworkPacket_NetBEUI*>(sessionPacket.GetNetwork());
    ASSERT_NE(session, nullptr);
    // The 14-byte form has no names, so there is nothing to return as an address; the size is 0,
    // not 16.
    EXPECT_FALSE(session->HasNames());
    EXPECT_TRUE(session->GetSourceAddress().empty());
}

TEST(PacketDecodeAddresses, FramesWithoutHardwareAddressesGiveNoAddressBytes)
{
    const Bytes bytes = Ethernet2(kHostB, kHostA, 0x0800, Ipv4(kIpA, kIpB, 17, Udp(1, 53)));
    // WAN, LocalTalk and a code with no decoder of its own. The bytes do hold a full Ethernet
    // frame, and it must not be read as one on these media.
    for (std::int32_t medium : {3, 4, 99}) {
        SCOPED_TRACE(medium);
        ExactFrame frame(bytes);
        Packet packet(frame.m_Data.get(), static_cast<int>(frame.m_Length), medium);
        packet.Decode();
        EXPECT_TRUE(packet.GetDataLink()->GetSourceAddressBytes().empty());
        EXPECT_TRUE(packet.GetDataLink()->GetDestinationAddressBytes().empty());
        // The placeholder for a source that is not known, the same text in both layers.
        EXPECT_EQ(packet.GetDataLink()->GetSourceText(), "src?");
        EXPECT_TRUE(packet.GetNetwork()->GetSourceAddress().empty());
        EXPECT_EQ(packet.GetNetwork()->GetSourceText(), "src?");
    }

    // A PPP frame in HDLC-like framing too short for its protocol field.
    const Bytes ppp = {0x7E, 0xFF, 0x03, 0x00, 0x21};
    // The lengths run from 0 to all five bytes, and just the last one completes the protocol
    // field.
    for (std::size_t length = 0; length <= ppp.size(); ++length) {
        ExactFrame frame(ppp, length);
        Packet packet(frame.m_Data.get(), static_cast<int>(length), 0);
        // The decoder is built directly on a packet that was not decoded, since the medium given
        // here would select Ethernet.
        DataLinkPacket_PPP decoder(packet);
        EXPECT_TRUE(decoder.GetSourceAddressBytes().empty());
        EXPECT_EQ(decoder.HasNextLayer(), length == 5);
        // Protocol 0x0021 is mapped to the EtherType of IP, so the layers above need not know
        // PPP's numbering. With fewer bytes the number is 0, not a value made from half a field.
        EXPECT_EQ(decoder.GetNextProtocol(), length == 5 ? 0x0800 : 0);
        EXPECT_EQ(decoder.GetHeaderLength(), length == 5 ? 5 : 0);
    }
    // The mapping has three outcomes: IPX is translated to its EtherType, 0xC021 passes through
    // unchanged, and 0x8021 gives 0.
    EXPECT_EQ(DataLinkPacket_PPP::MapPppProtocol(0x002B), 0x8137);
    EXPECT_EQ(DataLinkPacket_PPP::MapPppProtocol(0xC021), 0xC021);
    EXPECT_EQ(DataLinkPacket_PPP::MapPppProtocol(0x8021), 0);
}

// --- next layer of decoders made without a frame ---------------------------------

// What each decoder gives for the layer above when it has no header to read:
// the numbers that name its protocols (and what a factory would read).
struct StandAloneCase {
    // Just the pointer is kept, so the name must outlive the record; the callers pass string
    // literals.
    const char* m_Name;
    std::uint16_t m_NextProtocol;
    bool m_HasNextLayer;
};

// Makes a decoder without a packet, asks it both questions and returns the answers by value, so
// the decoder itself is gone before anything is compared.
template <class Decoder, class... Args>
StandAloneCase StandAlone(const char* name, Args... args)
{
    // With no arguments this still defines a value-initialised object, not a function, because it
    // comes from a pack expansion. The const also requires both accessors to be const members.
    const Decoder decoder(args...);
    return {name, decoder.GetNextProtocol(), decoder.HasNextLayer()};
}

TEST(PacketDecodeStandAlone, NextProtocolAndNextLayerWithoutAFrame)
{
    // Holds what the decoder answered next to what it should answer, so one loop can compare
    // decoders of unrelated types.
    struct Expected {
        StandAloneCase m_Made;
        std::uint16_t m_NextProtocol;
        bool m_HasNextLayer;
    };
    // Where a protocol adds a code to a base, the bare decoder gives the base: 256 for ARP, 272
    // for IPX, 336 for NetBEUI. The two answers are independent: Ethernet and IP report number 0
    // and still say that a layer follows.
    const Expected cases[] = {
        {StandAlone<DataLinkPacket_Unknown>("data link unknown", std::uint16_t{7}), 0, false},
        {StandAlone<DataLinkPacket_Ethernet>("ethernet", std::uint16_t{1}), 0, true},
        {StandAlone<DataLinkPacket_NdisPPP>("ndis ppp"), 0, true},
        {StandAlone<DataLinkPacket_Wan>("wan"), 0, true},
        {StandAlone<DataLinkPacket_HDLC>("hdlc"), 0, true},
        {StandAlone<DataLinkPacket_PPP>("ppp"), 0, false},
        {StandAlone<NetworkPacket_Unknown>("network unknown", std::uint16_t{0x0800}), 0, false},
        {StandAlone<NetworkPacket_IP>("ip"), 0, true},
        {StandAlone<NetworkPacket_ARP>("arp"), 256, true},
        {StandAlone<NetworkPacket_IPX>("ipx"), 272, true},
        {StandAlone<NetworkPacket_NetBEUI>("netbeui"), 336, true},
        {StandAlone<NetworkPacket_NetbeuiCtrl>("netbeui control"), 0, true},
        {StandAlone<TransportPacket_Unknown>("transport unknown", std::uint16_t{6}), 0, false},
        {StandAlone<SessionPacket_Unknown>("session unknown", std::uint16_t{53}), 0, false},
        {StandAlone<PresentationPacket_Unknown>("presentation unknown", std::uint16_t{1}), 0, false},
        {StandAlone<ApplicationPacket_Unknown>("application unknown", std::uint16_t{1}), 0, false},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.m_Made.m_Name);
        EXPECT_EQ(c.m_Made.m_NextProtocol, c.m_NextProtocol);
        EXPECT_EQ(c.m_Made.m_HasNextLayer, c.m_HasNextLayer);
    }
}

// --- decoder slots ------------------------------------------------------------------

// A decoder that only points into the frame needs no destructor call; one
// that owns memory (a WAN decoder's texts) is ended by its slot, whether the
// slot is reset, refilled or destroyed (a missed end shows as a leak).
static_assert(std::is_trivially_destructible_v<NetworkPacket_IP>);
// Giving this decoder a member that owns memory would break the build here, before it could bring
// an allocation or a destructor call into each decoded frame.
static_assert(std::is_trivially_destructible_v<DataLinkPacket_Ethernet>);
static_assert(std::is_trivially_destructible_v<TransportPacket_TCP>);
// The opposite check: the slot test below needs a decoder that really owns something, or it would
// pass without testing anything.
static_assert(!std::is_trivially_destructible_v<DataLinkPacket_Wan>);

TEST(PacketDecodeSlot, EndsOwningDecodersOnResetRefillAndDestruction)
{
    const Bytes bytes = Ethernet2(kHostB, kHostA, 0x0800, Ipv4(kIpA, kIpB, 17, Udp(1, 53)));
    ExactFrame frame(bytes);
    Packet packet(frame.m_Data.get(), static_cast<int>(frame.m_Length), Adapter::MediumWan);
    const std::string longText(200, 'x'); // beyond any in-place string buffer

    {
        // In a block of its own, so that the slot's destructor is one of the tested ways to end a
        // decoder.
        DecoderSlot slot;
        EXPECT_EQ(slot.Get(), nullptr);
        // Emplace returns the new object under its own type; Get returns the same object through
        // the common base. The pointer is dead once the slot is reset or refilled.
        auto* wan = slot.Emplace<DataLinkPacket_Wan>(packet);
        wan->SetTexts(longText, longText);
        EXPECT_EQ(slot.Get(), wan);
        slot.Reset();
        EXPECT_EQ(slot.Get(), nullptr);
        slot.Reset(); // an empty slot stays empty

        // A slot must be usable again after a reset, not just once.
        wan = slot.Emplace<DataLinkPacket_Wan>(packet);
        wan->SetTexts(longText, longText);
        // Refilled with a decoder that owns nothing: the WAN texts go.
        auto* ethernet = slot.Emplace<DataLinkPacket_Ethernet>(packet);
        EXPECT_EQ(slot.Get(), ethernet);
        // Reading the header shows that the new decoder was truly built over the old one's
        // storage. It is placed by hand, which is why it can exist in a packet whose medium is
        // WAN.
        EXPECT_EQ(ethernet->GetHeaderLength(), 14);

        wan = slot.Emplace<DataLinkPacket_Wan>(packet);
        wan->SetTexts(longText, longText);
    } // destroyed holding the WAN decoder

    // A packet decoded again ends its earlier decoders first.
    packet.Decode();
    ASSERT_NE(packet.GetDataLink(), nullptr);
    EXPECT_EQ(packet.GetDataLink()->GetProtocol(), ProtocolNumber::DataLinkWan);
    // The WAN medium selects this decoder type, which is what makes the static cast valid. The
    // long texts give the decoder heap memory that the next Decode must release.
    static_cast<DataLinkPacket_Wan*>(packet.GetDataLink())->SetTexts(longText, longText);
    packet.Decode();
    EXPECT_EQ(packet.GetDataLink()->GetProtocol(), ProtocolNumber::DataLinkWan);
}

// --- names ----------------------------------------------------------------------

// Numbers without a name are shown as numbers, in full as LAYER(n); a
// decoder names its protocol as its layer names the number; a vendor SNAP
// frame kind shows its vendor code.
TEST(PacketDecodeNames, UnnamedNumbersAndTheDecodersNames)
{
    // There is no layer with number 9, so this takes the fallback and not a table entry.
    EXPECT_STREQ(GenericPacket::GetLayerName(9, true), "unknown");
    // 13 is a data link number in use, that of NDIS PPP, but it has no name, so the number itself
    // is shown.
    EXPECT_EQ(DataLinkPacket::GetProtocolNameOf(13, true), "DATALINK(13)");
    EXPECT_EQ(DataLinkPacket::GetProtocolNameOf(13, false), "13");
    // Numbers are shown in decimal: 0x1234 is 4660.
    EXPECT_EQ(NetworkPacket::GetProtocolNameOf(0x1234, true), "NETWORK(4660)");
    EXPECT_EQ(NetworkPacket::GetProtocolNameOf(0x1234, false), "4660");

    ExactFrame frame(Ethernet2(kHostB, kHostA, 0x0800, Ipv4(kIpA, kIpB, 17, Udp(1029, 53))));
    Packet packet(frame.m_Data.get(), static_cast<int>(frame.m_Length), 0);
    packet.Decode();
    for (const bool full : {true, false}) {
        EXPECT_EQ(packet.GetDataLink()->GetProtocolName(full), DataLinkPacket::GetProtocolNameOf(1, full));
        EXPECT_EQ(packet.GetNetwork()->GetProtocolName(full), NetworkPacket::GetProtocolNameOf(0x0800, full));
        // Guards the comparison above, which would also hold if both sides fell back to the bare
        // number; 0x0800 is 2048.
        EXPECT_NE(packet.GetNetwork()->GetProtocolName(full), full ? "NETWORK(2048)" : "2048");
    }
    EXPECT_EQ(NetworkPacket_NetbeuiCtrl().GetSourceText(), "n/a");

    // The vendor code is printed with all six hexadecimal digits, so its leading zero must
    // survive.
    const std::string vendorSnap = DataLinkPacket_Ethernet::GetFrameKindNameOf(8, true, 0x080007);
    EXPECT_NE(vendorSnap.find("(0x080007)"), std::string::npos) << vendorSnap;
}

TEST(PacketDecodeNames, IpxTransportNumbersNeverReachTheNetBiosRange)
{
    // The counter is wider than the type byte, since a byte could not reach 256 and the loop would
    // not end.
    for (unsigned type = 0; type < 256; ++type) {
        const std::uint16_t number = ProtocolNumber::TransportOfIpxType(static_cast<std::uint8_t>(type));
        // An IPX type is normally 272 plus itself, so type 64 would give 336, the base of the
        // NetBIOS numbers. The table above expects 528 for it, which is 192 higher, and likewise
        // 532 for type 68.
        EXPECT_FALSE(number >= ProtocolNumber::TransportNetBiosFirst && number <= ProtocolNumber::TransportNetBiosLast)
            << type;
    }
    EXPECT_EQ(ProtocolNumber::TransportOfIpxType(5), 277);
    // The last type before the gap, 272 + 63 = 335; the next check takes the first type after it,
    // 272 + 69 = 341, which is back on the plain sum.
    EXPECT_EQ(ProtocolNumber::TransportOfIpxType(63), 335);
    EXPECT_EQ(ProtocolNumber::TransportOfIpxType(69), 341);
}

TEST(PacketDecodeLengths, SixtyByteEthernetFrame)
{
    Bytes bytes = Ethernet2(kHostB, kHostA, 0x0800, Ipv4(kIpA, kIpB, 17, Udp(1029, 53)));
    // The headers take 14 + 28 = 42 bytes, so 18 zero bytes are added to reach the shortest
    // Ethernet frame without its frame check.
    bytes.resize(60, 0); // padding after the datagram
    ExactFrame frame(bytes);
    Packet packet(frame.m_Data.get(), 60, 0);
    packet.Decode();
    // 60 + 4; the wire length below is 60 + 20.
    EXPECT_EQ(packet.GetFrameLength(), 64);
    EXPECT_EQ(packet.GetWireLength(), 80);
    EXPECT_EQ(packet.GetNetwork()->GetLength(), 28); // the datagram, not the padding
    // The 28-byte datagram less its 20-byte header leaves the UDP header. Counting to the end of
    // the capture would give 26.
    EXPECT_EQ(packet.GetNetwork()->GetAvailableDataLength(), 8);

    // NDIS PPP: the frame length never goes negative.
    ExactFrame tiny(Bytes(3, 0));
    // Taking 6 from 3 would give -3; the captured length is expected instead.
    Packet tinyPacket(tiny.m_Data.get(), 3, Adapter::MediumPpp);
    tinyPacket.Decode();
    EXPECT_EQ(tinyPacket.GetFrameLength(), 3);
}

// --- adapters: local flags, ARP broadcast and the IP-learning rule ---------------

using capture_fakes::FakeAdapter;

// Which ends of a frame are this machine's follows the adapter's hardware
// address and its IP address, however the adapter came by it (how it learns
// its address is AdapterSetTest's).
TEST(PacketDecodeAdapter, LocalEndsAreTheAdaptersAddresses)
{
    FakeAdapter adapter(FakeAdapter::Ethernet(kHostA, "10.0.0.5", "255.255.255.0"));
    struct Case {
        const char* m_Name;
        Bytes m_Frame;
        bool m_DataLinkSource, m_DataLinkDestination, m_NetworkSource, m_NetworkDestination;
    };
    // The third row separates the layers: the frame leaves from the adapter's hardware address but
    // carries a foreign IP source, so the data link end is local and the network end is not.
    const Case cases[] = {
        {"incoming", Ethernet2(kHostA, kHostB, 0x0800, Ipv4(kIpB, kIpA, 17, Udp(53, 1029))), false, true, false,
         true},
        {"outgoing", Ethernet2(kHostB, kHostA, 0x0800, Ipv4(kIpA, kIpB, 17, Udp(1029, 53))), true, false, true,
         false},
        {"outgoing from another address", Ethernet2(kHostB, kHostA, 0x0800, Ipv4({10, 0, 0, 77}, kIpB, 17, Udp(1029, 53))),
         true, false, false, false},
        {"between two others", Ethernet2(kHostB, Mac(7), 0x0800, Ipv4({10, 0, 0, 77}, kIpB, 17, Udp(1029, 53))),
         false, false, false, false},
    };
    std::uint64_t sequence = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        ExactFrame frame(c.m_Frame);
        // Given an adapter in place of a medium code, the packet takes both the medium and the
        // local addresses from it.
        Packet packet(frame.m_Data.get(), static_cast<int>(frame.m_Length), &adapter, 0, 0, ++sequence);
        packet.Decode();
        EXPECT_EQ(packet.IsDataLinkSourceLocal(), c.m_DataLinkSource);
        EXPECT_EQ(packet.IsDataLinkDestinationLocal(), c.m_DataLinkDestination);
        EXPECT_EQ(packet.IsNetworkSourceLocal(), c.m_NetworkSource);
        EXPECT_EQ(packet.IsNetworkDestinationLocal(), c.m_NetworkDestination);
    }
}

TEST(PacketDecodeAdapter, ReverseArpReplyGoesToTheAdapterBroadcast)
{
    FakeAdapter adapter(FakeAdapter::Ethernet(kHostA, "192.168.1.10", "255.255.255.0"));
    ExactFrame frame(Ethernet2(kHostA, kHostB, 0x8035, Arp(4, {192, 168, 1, 1}, {192, 168, 1, 10})));
    Packet packet(frame.m_Data.get(), static_cast<int>(frame.m_Length), &adapter, 0, 0, 1);
    packet.Decode();
    const auto* arp = dynamic_cast<const NetworkPacket_ARP*>(packet.GetNetwork());
    ASSERT_NE(arp, nullptr);
    EXPECT_EQ(arp->GetHeaderLength(), 28);
    EXPECT_EQ(arp->GetNextProtocol(), 260);
    // The expected text comes from the adapter and not from the frame's bytes.
    EXPECT_EQ(arp->GetDestinationAddressText(), "192.168.1.255");
    EXPECT_EQ(arp->GetDestinationAddressKind(), IpAddress::KindBroadcast);
    EXPECT_EQ(arp->GetSourceAddressText(), "192.168.1.1");
    // The Ethernet destination is host A alone, so the merged broadcast kind can come only from
    // the network layer.
    EXPECT_EQ(packet.GetDestinationAddressKind(), 2);

    // An ordinary request names its target protocol address; the sender's
    // address of this adapter is local.
    ExactFrame request(Ethernet2(kBroadcastMac, kHostA, 0x0806, Arp(1, {192, 168, 1, 10}, {192, 168, 1, 1})));
    Packet requestPacket(request.m_Data.get(), static_cast<int>(request.m_Length), &adapter, 0, 0, 2);
    requestPacket.Decode();
    EXPECT_EQ(requestPacket.GetNetwork()->GetDestinationAddressText(), "192.168.1.1");
    EXPECT_TRUE(requestPacket.IsNetworkSourceLocal());
    // The target is another host; just the sender's protocol address equals the adapter's.
    EXPECT_FALSE(requestPacket.IsNetworkDestinationLocal());
    EXPECT_TRUE(requestPacket.IsDataLinkSourceLocal());
    // A broadcast reaches this machine too, but it is not the adapter's own address, so the flag
    // stays false.
    EXPECT_FALSE(requestPacket.IsDataLinkDestinationLocal());
}

TEST(PacketDecodeAdapter, MediumComesFromTheAdapterAndWanEndsAreLocal)
{
    FakeAdapter adapter(FakeAdapter::Ethernet(kHostA));
    // The fake begins as an Ethernet adapter without an IP address; changing just the medium shows
    // that this field decides how the frame is read.
    adapter.GetInfo().m_Medium = Adapter::MediumWan;
    ExactFrame frame(Ethernet2(kHostB, kHostA, 0x0800, Ipv4(kIpA, kIpB, 17, Udp(1, 53))));
    Packet packet(frame.m_Data.get(), static_cast<int>(frame.m_Length), &adapter, 0, 0, 1);
    // Asked before Decode, so the medium must be known from construction on.
    EXPECT_EQ(packet.GetMedium(), Adapter::MediumWan);
    packet.Decode();
    EXPECT_EQ(packet.GetDataLink()->GetProtocol(), 5);
    // The frame's bytes name host B as destination, yet both ends count as local: on a WAN link
    // the decoder reads no hardware addresses to compare.
    EXPECT_TRUE(packet.IsDataLinkSourceLocal());
    EXPECT_TRUE(packet.IsDataLinkDestinationLocal());
    // A Wan link has no next protocol, so nothing is learned.
    EXPECT_TRUE(adapter.GetInfo().m_IpAddressText.empty());
}

// Stands in for the consumer of decoded packets. It keeps a count and one flag and holds no
// reference to the packet, so it may outlive it.
class CountingSink : public PacketSink {
public:
    void AddPacket(Packet& packet) override
    {
        ++m_Count;
        // Noted at the moment of delivery, because asking after Account has returned could not
        // show that decoding came before the hand-over.
        m_LastDecoded = packet.IsDecoded();
    }
    int m_Count = 0;
    bool m_LastDecoded = false;
};

TEST(PacketDecodeAccount, AccountDecodesOnceAndHandsThePacketOn)
{
    ExactFrame frame(Ethernet2(kHostB, kHostA, 0x0800, Ipv4(kIpA, kIpB, 17, Udp(1, 53))));
    // The 3 and the 42 are read back at the end as the drop count and the sequence number, so
    // swapped constructor arguments would show.
    Packet packet(frame.m_Data.get(), static_cast<int>(frame.m_Length), 0, 3, 1234, 42);
    CountingSink sink;
    packet.Account(&sink);
    // Remembered between the two calls, to compare the layer object after the second one.
    const GenericPacket* network = packet.GetNetwork();
    packet.Account(&sink);
    // Decoding happens once, but each call delivers: a caller that accounts a packet twice has it
    // counted twice.
    EXPECT_EQ(sink.m_Count, 2);
    EXPECT_TRUE(sink.m_LastDecoded);
    EXPECT_EQ(packet.GetNetwork(), network);
    // Asked through the data link decoder, which shows that a layer can reach the values of the
    // packet it belongs to.
    EXPECT_EQ(packet.GetDataLink()->GetSequenceNumber(), 42u);
    EXPECT_EQ(packet.GetDrops(), 3u);
}

} // namespace
