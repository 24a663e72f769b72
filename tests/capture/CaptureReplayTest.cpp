// The replay's error messages: each names the file once, then what went
// wrong (the driver's or libpcap's own words), and the frames before a
// damaged record have been handed on.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/capture/CaptureTestSupport.h"
#include "tools/replay/CaptureReplay.h"

using namespace capture_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds five Ethernet frames whose count so far gives both the fill value and the timestamp, so
// each frame differs from the others and is one second later than the one before. The first two
// lengths, 60 and 1514, fix the record offsets at which the damage cases cut their files, so
// changing them moves those cuts.
std::vector<TestFrame> SampleFrames()
{
    std::vector<TestFrame> frames;
    for (const std::uint32_t length : {60u, 1514u, 342u, 1000u, 64u}) {
        TestFrame frame;
        frame.m_Data = MakeEthernetFrame(length, static_cast<std::uint8_t>(frames.size()));
        frame.m_Seconds = 1'704'067'200 + static_cast<std::int64_t>(frames.size());
        frames.push_back(frame);
    }
    return frames;
}

// Keeps the first `keep` bytes of a file image, as if its writing had stopped there. `keep` must
// not exceed the size, since resize would then append zeros instead of cutting.
Bytes Cut(Bytes bytes, std::size_t keep)
{
    bytes.resize(keep);
    return bytes;
}

// What libpcap says when it opens the file (empty when it does) or, having
// opened it, when it meets the damage (empty when the file ends cleanly).
std::string LibpcapError(const std::string& path)
{
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* pcap = pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, error);
    if (!pcap)
        return error;
    std::string text;
    for (;;) {
        pcap_pkthdr* header = nullptr;
        const u_char* data = nullptr;
        const int result = pcap_next_ex(pcap, &header, &data);
        // 1 means a record was read; the loop goes on, since the damage lies behind whole records.
        if (result == 1)
            continue;
        // PCAP_ERROR_BREAK is the ordinary end of a capture file, so the text stays empty for it.
        if (result != PCAP_ERROR_BREAK)
            text = pcap_geterr(pcap);
        break;
    }
    // The message belongs to the handle, so it has to be copied into `text` before the handle is
    // closed.
    pcap_close(pcap);
    return text;
}

// Counts occurrences that do not overlap. `part` must not be empty, or the search would never move
// forward.
std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(CaptureReplayTest, ErrorNamesTheFileOnceAndTheFramesBeforeItArrive)
{
    ReportCollector reports;
    TempFolder folder;
    const auto frames = SampleFrames();
    const Bytes pcap = MakePcapFile(frames);
    const Bytes snoop = MakeSnoopFile(frames);
    Bytes badVersion = snoop;
    // The snoop version is a big-endian 32-bit number in bytes 8 to 11, so changing its last byte
    // alone makes it 3.
    badVersion[11] = 3;
    // The first record of the pcap file takes 16 + 60 bytes, the second
    // 16 + 1514; in the snoop file 24 + 60 and 24 + 1514 + 2 (padded).
    constexpr std::size_t kPcapHeader = 24;
    constexpr std::size_t kSnoopHeader = 16;

    struct Case {
        const char* m_Name;
        Bytes m_Bytes;
        std::size_t m_Frames;
        // The message after "PATH: "; null when it is libpcap's text.
        const char* m_Detail;
        // libpcap's text goes inside "cannot open as a capture file (...)".
        bool m_OpenFails;
    };
    // Each cut is the file header, the whole first record, then a piece of the second. In
    // record.snoop the last 100 bytes are a 24-byte record header and 76 of 1514 data bytes; in
    // record-head.snoop only 10 bytes of that header remain.
    const Case cases[] = {
        {"record.snoop", Cut(snoop, kSnoopHeader + 84 + 100), 1, "truncated snoop record", false},
        {"record-head.snoop", Cut(snoop, kSnoopHeader + 84 + 10), 1, "truncated snoop record header", false},
        {"version.snoop", badVersion, 0, "cannot open as a capture file (unsupported snoop version 3)", true},
        {"header.snoop", Cut(snoop, 12), 0, "cannot open as a capture file (truncated snoop file header)", true},
        {"record.pcap", Cut(pcap, kPcapHeader + 76 + 100), 1, nullptr, false},
        {"record-head.pcap", Cut(pcap, kPcapHeader + 76 + 8), 1, nullptr, false},
        {"header.pcap", Cut(pcap, 10), 0, nullptr, true},
        {"text.pcap", Bytes(64, 'x'), 0, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        const std::string path = folder.Path(c.m_Name);
        WriteFile(path, c.m_Bytes);
        std::string detail;
        if (c.m_Detail) {
            detail = c.m_Detail;
        } else {
            const std::string libpcap = LibpcapError(path);
            // An empty text would mean libpcap reads the file without complaint, leaving no
            // message to compare with.
            ASSERT_FALSE(libpcap.empty());
            detail = c.m_OpenFails ? "cannot open as a capture file (" + libpcap + ")" : libpcap;
        }
        std::size_t received = 0;
        std::string error;
        EXPECT_FALSE(replay::ReplayCaptureFile(path, [&](const CapturedFrame&) { ++received; }, error));
        EXPECT_EQ(error, path + ": " + detail);
        // The equality above would still hold if libpcap's own text repeated the path; this count
        // would not.
        EXPECT_EQ(CountOf(error, path), 1u) << error;
        EXPECT_EQ(received, c.m_Frames);
    }
}

TEST(CaptureReplayTest, MissingFileIsNamedOnceWithTheSystemsReason)
{
    ReportCollector reports;
    TempFolder folder;
    const std::string path = folder.Path("absent.pcap");
    std::string error;
    EXPECT_FALSE(replay::ReplayCaptureFile(path, [](const CapturedFrame&) {}, error));
    // The expected reason comes from strerror, so the check does not depend on the system's
    // wording.
    EXPECT_EQ(error, path + ": cannot open as a capture file (" + std::strerror(ENOENT) + ")");
}

TEST(CaptureReplayTest, WholeFileReplaysWithoutError)
{
    ReportCollector reports;
    TempFolder folder;
    const auto frames = SampleFrames();
    for (const auto& [name, bytes] : {std::pair{"whole.pcap", MakePcapFile(frames)},
                                      std::pair{"whole.snoop", MakeSnoopFile(frames)}}) {
        SCOPED_TRACE(name);
        const std::string path = folder.Path(name);
        WriteFile(path, bytes);
        std::vector<Bytes> received;
        // Copies the bytes out, because the comparison runs only after the replay has returned.
        const FrameSink sink = [&received](const CapturedFrame& frame) {
            received.emplace_back(frame.m_Data, frame.m_Data + frame.m_Length);
        };
        std::string error;
        EXPECT_TRUE(replay::ReplayCaptureFile(path, sink, error));
        EXPECT_EQ(error, "");
        // Stops the test on a wrong count, so that the loop below cannot index past the end of
        // `received`.
        ASSERT_EQ(received.size(), frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(received[i], frames[i].m_Data) << "frame " << i;
    }
}

} // namespace
