// Capture files of every link type a user may bring: those whose frames the
// engine reads are replayed to their end and named after their link; the
// others are refused at once with a message that names the link type, and
// the replay tool ends with a non-zero status instead of waiting for frames
// that never come.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capture/decode/GenericPacket.h"
#include "capture/decode/Packet.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/TsharkTestSupport.h"
#include "tools/replay/CaptureReplay.h"

using namespace capture_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Format { Pcap, Snoop };

enum class Answer {
    Decoded,       // every frame reaches the decoders
    OpenRefused,   // the driver does not open the file
    StartRefused,  // the file opens; its medium takes no packet filter
};

struct MediaCase {
    const char* m_Name;
    Format m_Format;
    // The link type written in the file's header.
    std::uint32_t m_LinkType;
    Answer m_Answer;
    // Decoded: the data-link number of every frame. Refused: the link type
    // number the message gives (libpcap reads some file values as others).
    int m_Number;
    // StartRefused: the medium the adapter reports as having no filter.
    int m_Medium = -1;
};

std::ostream& operator<<(std::ostream& out, const MediaCase& c)
{
    return out << c.m_Name;
}

const MediaCase kCases[] = {
    {"ethernet", Format::Pcap, 1, Answer::Decoded, ProtocolNumber::DataLinkEthernet},
    {"ethernet snoop", Format::Snoop, 4, Answer::Decoded, ProtocolNumber::DataLinkEthernet},
    {"802.3 snoop", Format::Snoop, 0, Answer::Decoded, ProtocolNumber::DataLinkEthernet},
    // Token ring: no decoder reads its frames, but they count under their
    // own link, not under Ethernet's number (the medium code 1).
    {"token ring", Format::Pcap, 6, Answer::Decoded, ProtocolNumber::DataLinkTokenRing},
    {"token ring snoop", Format::Snoop, 2, Answer::Decoded, ProtocolNumber::DataLinkTokenRing},
    // Media without a packet filter: the adapter does not start.
    {"fddi", Format::Pcap, 10, Answer::StartRefused, 10, 2},
    {"fddi snoop", Format::Snoop, 8, Answer::StartRefused, 8, 2},
    {"atm rfc 1483", Format::Pcap, 11, Answer::StartRefused, 11, 8},
    {"sun atm", Format::Pcap, 123, Answer::StartRefused, 123, 8},
    {"arcnet", Format::Pcap, 7, Answer::StartRefused, 7, 6},
    {"linux arcnet", Format::Pcap, 129, Answer::StartRefused, 129, 7},
    {"linux irda", Format::Pcap, 144, Answer::StartRefused, 144, 10},
    // Frames of another layout than the medium's: refused when opened.
    {"ppp", Format::Pcap, 9, Answer::OpenRefused, 9},
    {"ppp serial", Format::Pcap, 50, Answer::OpenRefused, 50},
    {"pppoe", Format::Pcap, 51, Answer::OpenRefused, 51},
    {"cisco hdlc", Format::Pcap, 104, Answer::OpenRefused, 104},
    {"frame relay", Format::Pcap, 107, Answer::OpenRefused, 107},
    {"linux cooked", Format::Pcap, 113, Answer::OpenRefused, 113},
    {"linux cooked v2", Format::Pcap, 276, Answer::OpenRefused, 276},
    {"raw ip", Format::Pcap, 101, Answer::OpenRefused, 12},
    {"raw ip 12", Format::Pcap, 12, Answer::OpenRefused, 12},
    {"raw ipv4", Format::Pcap, 228, Answer::OpenRefused, 228},
    {"bsd loopback", Format::Pcap, 0, Answer::OpenRefused, 0},
    {"802.11", Format::Pcap, 105, Answer::OpenRefused, 105},
    {"802.11 radiotap", Format::Pcap, 127, Answer::OpenRefused, 127},
    {"localtalk", Format::Pcap, 114, Answer::OpenRefused, 114},
    {"hdlc snoop", Format::Snoop, 5, Answer::OpenRefused, 5},
};

constexpr std::size_t kFrames = 3;

// Three frames that begin as PPP in HDLC-like framing (address 0xFF, control
// 0x03, protocol 0x0021) and carry an IPv4 header: read as Ethernet they
// would show a made-up destination and network numbers.
std::vector<TestFrame> CaseFrames()
{
    const Bytes ip = {0x45, 0x00, 0x00, 0x28, 0x00, 0x01, 0x00, 0x00, 0x40, 0x06, 0x00, 0x00,
                      0xC0, 0xA8, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0x02};
    std::vector<TestFrame> frames;
    for (std::size_t i = 0; i < kFrames; ++i) {
        TestFrame frame;
        frame.m_Data = {0xFF, 0x03, 0x00, 0x21};
        frame.m_Data.insert(frame.m_Data.end(), ip.begin(), ip.end());
        frame.m_Data.resize(60, static_cast<std::uint8_t>(i));
        frame.m_Seconds = 1'704'067'200 + static_cast<std::int64_t>(i);
        frames.push_back(frame);
    }
    return frames;
}

std::string WriteCase(const TempFolder& folder, const MediaCase& c)
{
    const bool snoop = c.m_Format == Format::Snoop;
    const std::string path =
        folder.Path("lt" + std::to_string(c.m_LinkType) + (snoop ? ".snoop" : ".pcap"));
    WriteFile(path, snoop ? MakeSnoopFile(CaseFrames(), c.m_LinkType) : MakePcapFile(CaseFrames(), c.m_LinkType));
    return path;
}

// The words that name the case's link type in a message.
std::string LinkTypeWords(const MediaCase& c)
{
    return std::string(c.m_Format == Format::Snoop ? "snoop " : "") + "link type " + std::to_string(c.m_Number) + " ";
}

class CaptureMediaCasesTest : public ::testing::TestWithParam<MediaCase> {};

TEST_P(CaptureMediaCasesTest, ReplayEndsWithFramesOrARefusalNamingTheLinkType)
{
    const MediaCase& c = GetParam();
    ReportCollector reports;
    TempFolder folder;
    const std::string path = WriteCase(folder, c);

    // The tool first, under a time limit: a replay that waits for ever
    // fails here (status 124) rather than holding up the suite.
    const RunResult run = RunProgram({"timeout", "20", KORVANE_REPLAY_PATH, "--decode", path}, folder);
    ASSERT_NE(run.m_Status, 124) << "the replay did not end";
    if (c.m_Answer == Answer::Decoded) {
        EXPECT_EQ(run.m_Status, 0) << run.m_Err;
        EXPECT_EQ(SplitLines(run.m_Out).size(), kFrames + 1) << run.m_Out; // with the heading
    } else {
        EXPECT_NE(run.m_Status, 0);
        EXPECT_NE(run.m_Err.find(LinkTypeWords(c)), std::string::npos) << run.m_Err;
        EXPECT_NE(run.m_Err.find("not supported"), std::string::npos) << run.m_Err;
    }

    // The same through the replay library, frame by frame.
    std::vector<int> dataLinks;
    std::vector<int> networks;
    std::string error;
    const bool ok = replay::ReplayCapturePackets(
        path,
        [&](Packet& packet) {
            dataLinks.push_back(packet.GetDataLink() ? packet.GetDataLink()->GetProtocol() : -1);
            networks.push_back(packet.GetNetwork() ? packet.GetNetwork()->GetProtocol() : -1);
        },
        error);
    const auto noFilter = reports.Find("medium " + std::to_string(c.m_Medium) + " has no packet filter");
    switch (c.m_Answer) {
    case Answer::Decoded:
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(dataLinks, std::vector<int>(kFrames, c.m_Number));
        // Above a link without a decoder, the network is the unknown
        // protocol (0), not read from the frame.
        if (c.m_Number != ProtocolNumber::DataLinkEthernet) {
            EXPECT_EQ(networks, std::vector<int>(kFrames, 0));
        }
        EXPECT_TRUE(noFilter.empty());
        break;
    case Answer::OpenRefused:
        EXPECT_FALSE(ok);
        EXPECT_TRUE(dataLinks.empty());
        EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
        EXPECT_NE(error.find(LinkTypeWords(c)), std::string::npos) << error;
        break;
    case Answer::StartRefused:
        EXPECT_FALSE(ok);
        EXPECT_TRUE(dataLinks.empty());
        EXPECT_NE(error.find(LinkTypeWords(c)), std::string::npos) << error;
        ASSERT_EQ(noFilter.size(), 1u);
        EXPECT_EQ(noFilter[0].m_ClassName, "Adapter");
        EXPECT_EQ(noFilter[0].m_MethodName, "Start");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(LinkTypes, CaptureMediaCasesTest, ::testing::ValuesIn(kCases));

// The files we decode: every frame capinfos counts reaches the decoders.
class MediaCasesTsharkTest : public ::testing::TestWithParam<MediaCase> {};

std::vector<MediaCase> DecodedCases()
{
    std::vector<MediaCase> cases;
    for (const MediaCase& c : kCases)
        if (c.m_Answer == Answer::Decoded)
            cases.push_back(c);
    return cases;
}

TEST_P(MediaCasesTsharkTest, FramesAgreeWithCapinfos)
{
    if (!HaveProgram("capinfos"))
        GTEST_SKIP() << "capinfos is not installed";
    const MediaCase& c = GetParam();
    ReportCollector reports;
    TempFolder folder;
    const std::string path = WriteCase(folder, c);
    // "<file>\t<frames>" in machine-readable table form.
    const RunResult info = RunProgram({"capinfos", "-M", "-T", "-r", "-c", path}, folder);
    ASSERT_EQ(info.m_Status, 0) << info.m_Err;
    const std::vector<std::string> fields = [&] {
        std::vector<std::string> out;
        std::string line = info.m_Out.substr(0, info.m_Out.find('\n'));
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            out.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        return out;
    }();
    ASSERT_EQ(fields.size(), 2u) << info.m_Out;
    EXPECT_EQ(fields[1], std::to_string(kFrames));
    std::size_t frames = 0;
    std::string error;
    ASSERT_TRUE(replay::ReplayCaptureFile(path, [&](const CapturedFrame&) { ++frames; }, error)) << error;
    EXPECT_EQ(std::to_string(frames), fields[1]);
}

INSTANTIATE_TEST_SUITE_P(LinkTypes, MediaCasesTsharkTest, ::testing::ValuesIn(DecodedCases()));

} // namespace
