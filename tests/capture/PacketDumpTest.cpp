// The snoop writer: file layout, the fixed-length ring, the size limit of a
// variable-length file, times the format cannot hold, refused settings, file
// naming, and a disk that fills up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <vector>

#include "capture/source/PacketDump.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/SnoopFileReader.h"
#include "tests/support/TextFiles.h"

using namespace capture_test;

namespace {

constexpr std::uint64_t kUnixEpochFileTime = 116444736000000000ULL;

std::uint64_t FileTime(std::int64_t seconds, std::uint32_t micros)
{
    return kUnixEpochFileTime + static_cast<std::uint64_t>(seconds) * 10000000ULL + micros * 10ULL;
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text = ReadStream(in);
    return {text.begin(), text.end()};
}

std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b.at(at)) << 24 | std::uint32_t(b.at(at + 1)) << 16 | std::uint32_t(b.at(at + 2)) << 8 |
           b.at(at + 3);
}

struct Record {
    std::uint32_t m_Original, m_Included, m_Length, m_Drops, m_Seconds, m_Micros;
    std::vector<std::uint8_t> m_Data;
};

Record RecordAt(const std::vector<std::uint8_t>& b, std::size_t at)
{
    Record r{Be32(b, at), Be32(b, at + 4), Be32(b, at + 8), Be32(b, at + 12), Be32(b, at + 16), Be32(b, at + 20), {}};
    r.m_Data.assign(b.begin() + static_cast<long>(at + 24), b.begin() + static_cast<long>(at + 24 + r.m_Included));
    return r;
}

class PacketDumpTest : public ::testing::Test {
protected:
    std::filesystem::path Folder() const { return m_Temp.Path("captures"); }

    ReportCollector m_Reports;
    TempFolder m_Temp;
    PacketDump m_Dump;
};

TEST_F(PacketDumpTest, FileHeaderAndVariableLengthRecords)
{
    ASSERT_TRUE(m_Dump.Open(Folder(), "office", {false, 1000000, 128}));
    EXPECT_EQ(m_Dump.GetPath(), Folder() / "office.snoop");
    const auto f60 = MakeEthernetFrame(60, 1);
    const auto f61 = MakeEthernetFrame(61, 2);
    const auto f300 = MakeEthernetFrame(300, 3);
    // 1999-01-01 00:00:00.5 UTC.
    EXPECT_TRUE(m_Dump.Write(f60.data(), 60, 60, FileTime(915148800, 500000)));
    EXPECT_TRUE(m_Dump.Write(f61.data(), 61, 61, FileTime(915148801, 7)));
    // Variable length: the snap length does not cut.
    EXPECT_TRUE(m_Dump.Write(f300.data(), 300, 300, FileTime(915148802, 999999)));
    m_Dump.Close();
    EXPECT_FALSE(m_Dump.IsOpen());

    const auto b = ReadAll(Folder() / "office.snoop");
    ASSERT_EQ(b.size(), 16u + 84 + 88 + 324);
    const std::vector<std::uint8_t> id(b.begin(), b.begin() + 8);
    EXPECT_EQ(id, (std::vector<std::uint8_t>{'s', 'n', 'o', 'o', 'p', 0, 0, 0}));
    EXPECT_EQ(Be32(b, 8), 2u);
    EXPECT_EQ(Be32(b, 12), 4u);

    const Record r1 = RecordAt(b, 16);
    EXPECT_EQ(r1.m_Original, 64u);
    EXPECT_EQ(r1.m_Included, 60u);
    EXPECT_EQ(r1.m_Length, 84u);
    EXPECT_EQ(r1.m_Drops, 0u);
    EXPECT_EQ(r1.m_Seconds, 915148800u);
    EXPECT_EQ(r1.m_Micros, 500000u);
    EXPECT_EQ(r1.m_Data, f60);

    // 61 bytes are padded to 64: the record is a multiple of 4.
    const Record r2 = RecordAt(b, 100);
    EXPECT_EQ(r2.m_Included, 61u);
    EXPECT_EQ(r2.m_Length, 88u);
    EXPECT_EQ(r2.m_Micros, 7u);
    EXPECT_EQ(r2.m_Data, f61);
    EXPECT_EQ(b[100 + 24 + 61], 0);

    const Record r3 = RecordAt(b, 188);
    EXPECT_EQ(r3.m_Included, 300u);
    EXPECT_EQ(r3.m_Original, 304u);
    EXPECT_EQ(r3.m_Seconds, 915148802u);
    EXPECT_EQ(r3.m_Micros, 999999u);
    EXPECT_EQ(r3.m_Data, f300);
}

TEST_F(PacketDumpTest, OriginalLengthIsTheWireLengthWhenTheKernelCutTheFrame)
{
    ASSERT_TRUE(m_Dump.Open(Folder(), "n", {false, 100000, 1514}));
    const auto f = MakeEthernetFrame(100, 1);
    EXPECT_TRUE(m_Dump.Write(f.data(), 100, 1500, FileTime(1, 0)));
    m_Dump.Close();
    const auto b = ReadAll(m_Dump.GetPath());
    EXPECT_EQ(RecordAt(b, 16).m_Original, 1504u);
    EXPECT_EQ(RecordAt(b, 16).m_Included, 100u);
}

// Snap 128, limit 10,000: every record is 152 bytes; 65 records end at
// 9,896; the 66th would end at 10,048, beyond the limit, so it goes to
// offset 16 and the file never grows past the limit.
TEST_F(PacketDumpTest, FixedLengthRingStaysWithinTheLimitAndWraps)
{
    ASSERT_TRUE(m_Dump.Open(Folder(), "ring", {true, 10000, 128}));
    std::vector<std::uint8_t> frame;
    for (int i = 0; i < 200; ++i) {
        // Alternately shorter and longer than the snap length.
        frame = MakeEthernetFrame(i % 2 ? 60 : 1514, static_cast<std::uint8_t>(i));
        ASSERT_TRUE(m_Dump.Write(frame.data(), static_cast<std::uint32_t>(frame.size()),
                                 static_cast<std::uint32_t>(frame.size()), FileTime(1000 + i, 0)));
        ASSERT_LE(m_Dump.GetPosition(), 10000u);
        if (i == 64) {
            EXPECT_EQ(m_Dump.GetPosition(), 16u + 65 * 152);
        }
        if (i == 65) {
            EXPECT_EQ(m_Dump.GetPosition(), 16u + 152);
        }
    }
    m_Dump.Close();
    const auto b = ReadAll(m_Dump.GetPath());
    EXPECT_EQ(b.size(), 16u + 65 * 152);
    // 200 records: 3 rounds of 65, then 5 more; slot 0 holds record 195.
    for (std::size_t slot = 0; slot < 65; ++slot) {
        const Record r = RecordAt(b, 16 + slot * 152);
        EXPECT_EQ(r.m_Length, 152u);
        const std::uint32_t index = slot < 5 ? 195 + slot : 130 + slot;
        EXPECT_EQ(r.m_Seconds, 1000 + index) << "slot " << slot;
        EXPECT_EQ(r.m_Included, index % 2 ? 60u : 128u);
        EXPECT_EQ(r.m_Original, index % 2 ? 64u : 1518u);
    }
}

TEST_F(PacketDumpTest, VariableLengthFileStopsAtTheLimitWithOneNotification)
{
    m_Reports.Collect();
    m_Reports.m_Reports.clear();
    ASSERT_TRUE(m_Dump.Open(Folder(), "full", {false, 1000, 128}));
    const auto f = MakeEthernetFrame(100, 1);
    int written = 0;
    for (int i = 0; i < 50; ++i)
        written += m_Dump.Write(f.data(), 100, 100, FileTime(i, 0)) ? 1 : 0;
    // 124-byte records: 7 fit in 16 + 868 = 884; an 8th would end at 1,008.
    EXPECT_EQ(written, 7);
    EXPECT_TRUE(m_Dump.IsFull());
    // A small one that would still fit is not written either: the file
    // stops at the first record that does not fit.
    EXPECT_FALSE(m_Dump.Write(f.data(), 20, 20, FileTime(99, 0)));
    m_Dump.Close();
    EXPECT_EQ(ReadAll(m_Dump.GetPath()).size(), 884u);
    EXPECT_EQ(m_Reports.Find("capture file is full").size(), 1u);
}

TEST_F(PacketDumpTest, RefusedSettingsOpenNoFile)
{
    struct Case {
        const char* m_Name;
        PacketDump::Limits m_Limits;
    };
    const Case cases[] = {
        {"snap 0", {true, 10000, 0}},
        {"snap 0 variable", {false, 10000, 0}},
        {"negative snap", {true, 10000, -1}},
        {"limit below one fixed record", {true, 16 + 24 + 127, 128}},
        {"limit below one record of an Ethernet header", {false, 16 + 24 + 15, 128}},
        {"limit 0", {false, 0, 128}},
        {"fixed snap length above the largest frame", {true, 0xFFFFFFFFu, 262145}},
    };
    for (const Case& c : cases) {
        PacketDump dump;
        EXPECT_FALSE(dump.Open(Folder(), c.m_Name, c.m_Limits)) << c.m_Name;
        EXPECT_FALSE(dump.IsOpen()) << c.m_Name;
        const std::uint8_t byte = 0;
        EXPECT_FALSE(dump.Write(&byte, 1, 1, FileTime(1, 0))) << c.m_Name;
        EXPECT_FALSE(std::filesystem::exists(Folder() / PacketDump::FileNameFor(c.m_Name))) << c.m_Name;
    }
    // The smallest limits that hold one record are taken, and so is the
    // largest fixed snap length.
    PacketDump fixed;
    EXPECT_TRUE(fixed.Open(Folder(), "fixed", {true, 16 + 24 + 128, 128}));
    PacketDump variable;
    EXPECT_TRUE(variable.Open(Folder(), "variable", {false, 16 + 24 + 16, 128}));
    PacketDump largest;
    EXPECT_TRUE(largest.Open(Folder(), "largest", {true, 0xFFFFFFFFu, 262144}));
}

// The default snap length of 65,535 makes records of 65,560 bytes, larger
// than the 64 KiB write buffer.
TEST_F(PacketDumpTest, FixedLengthFileTakesTheDefaultSnapLength)
{
    ASSERT_TRUE(m_Dump.Open(Folder(), "wide", {true, 0xFFFFFFFFu, 65535})) << m_Dump.GetErrorText();
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < 24; ++i)
        frames.push_back(MakeEthernetFrame(i == 7 ? 70000u : 60u + static_cast<std::uint32_t>(i),
                                           static_cast<std::uint8_t>(i)));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto length = static_cast<std::uint32_t>(frames[i].size());
        ASSERT_TRUE(m_Dump.Write(frames[i].data(), length, length, FileTime(static_cast<std::int64_t>(i), 0)));
    }
    EXPECT_EQ(m_Dump.GetRecordCount(), 24u);
    EXPECT_TRUE(m_Dump.Close());
    const SnoopFile written = ReadSnoopFile(m_Dump.GetPath());
    EXPECT_EQ(written.m_Error, "");
    ASSERT_EQ(written.m_Records.size(), 24u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(written.m_Records[i].m_Length, 65560u) << i;
        EXPECT_EQ(written.m_Records[i].m_Seconds, i);
        frames[i].resize(std::min<std::size_t>(frames[i].size(), 65535));
        EXPECT_EQ(written.m_Records[i].m_Data, frames[i]) << i;
    }
    EXPECT_EQ(written.m_Records[7].m_Original, 70004u);
}

// A record holds unsigned 32-bit seconds since 1970: 1970-01-01 00:00 to
// 2106-02-07 06:28:15.999999 UTC. A time outside is not written, never as
// another time; the first such frame of a file is reported, and later
// frames are written as before.
struct TimeCase {
    const char* m_Name;
    std::uint64_t m_FileTime;
    bool m_Written;
    std::uint32_t m_Seconds;
    std::uint32_t m_Micros;
};

void PrintTo(const TimeCase& c, std::ostream* os)
{
    *os << c.m_Name;
}

class PacketDumpTimeTest : public PacketDumpTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(PacketDumpTimeTest, OnlyTimesTheRecordHoldsAreWritten)
{
    const TimeCase& c = GetParam();
    m_Reports.Collect();
    m_Reports.m_Reports.clear();
    ASSERT_TRUE(m_Dump.Open(Folder(), "times", {false, 1000000, 1514}));
    const auto f = MakeEthernetFrame(60, 1);
    EXPECT_EQ(m_Dump.Write(f.data(), 60, 60, c.m_FileTime), c.m_Written);
    EXPECT_EQ(m_Dump.Write(f.data(), 60, 60, c.m_FileTime), c.m_Written);
    EXPECT_TRUE(m_Dump.Write(f.data(), 60, 60, FileTime(915148800, 0)));
    EXPECT_TRUE(m_Dump.Close());
    EXPECT_EQ(m_Dump.GetRefusedTimes(), c.m_Written ? 0u : 2u);
    EXPECT_EQ(m_Reports.Find("capture file cannot hold the time").size(), c.m_Written ? 0u : 1u);

    const SnoopFile written = ReadSnoopFile(m_Dump.GetPath());
    ASSERT_EQ(written.m_Records.size(), c.m_Written ? 3u : 1u);
    if (c.m_Written) {
        EXPECT_EQ(written.m_Records[0].m_Seconds, c.m_Seconds);
        EXPECT_EQ(written.m_Records[0].m_Micros, c.m_Micros);
    }
    EXPECT_EQ(written.m_Records.back().m_Seconds, 915148800u);
}

INSTANTIATE_TEST_SUITE_P(
    Times, PacketDumpTimeTest,
    ::testing::Values(TimeCase{"TheFirstMomentOf1970", kUnixEpochFileTime, true, 0, 0},
                      TimeCase{"TheFirstDayOf2100", FileTime(4102444800, 250000), true, 4102444800u, 250000},
                      TimeCase{"TheLastMicrosecondTheRecordHolds", FileTime(0xFFFFFFFFll, 999999), true, 0xFFFFFFFFu,
                               999999},
                      TimeCase{"OneMicrosecondBefore1970", kUnixEpochFileTime - 10, false, 0, 0},
                      TimeCase{"TheYear1601", 0, false, 0, 0},
                      TimeCase{"OneSecondAfterTheLastTheRecordHolds", FileTime(0x100000000ll, 0), false, 0, 0},
                      TimeCase{"TheYear3000", FileTime(32503680000ll, 0), false, 0, 0}),
    [](const ::testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.m_Name); });

TEST(PacketDumpNames, FileNamesStayInsideTheFolder)
{
    struct Case {
        const char* m_Network;
        const char* m_File;
    };
    const Case cases[] = {
        {"office", "office.snoop"},
        {"../../etc/passwd", "_.._.._etc_passwd.snoop"},
        {"/abs/path", "_abs_path.snoop"},
        {"a\\b:c", "a_b_c.snoop"},
        {"..", "_...snoop"},
        {".hidden", "_.hidden.snoop"},
        {"", "_.snoop"},
        {"tab\there\nline", "tab_here_line.snoop"},
        {"Büro 2", "Büro 2.snoop"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PacketDump::FileNameFor(c.m_Network), c.m_File) << c.m_Network;
    EXPECT_EQ(PacketDump::FileNameFor(std::string(500, 'x')).size(), 200u + 6);
}

TEST_F(PacketDumpTest, SymbolicLinkInPlaceOfTheFileIsNotFollowed)
{
    std::filesystem::create_directories(Folder());
    const std::string target = m_Temp.Path("target");
    WriteFile(target, {1, 2, 3});
    std::filesystem::create_symlink(target, Folder() / "office.snoop");
    EXPECT_FALSE(m_Dump.Open(Folder(), "office", {false, 10000, 128}));
    EXPECT_EQ(ReadAll(target), (std::vector<std::uint8_t>{1, 2, 3}));
    // The refusal says why.
    EXPECT_NE(m_Dump.GetErrorText().find("symbolic link"), std::string::npos) << m_Dump.GetErrorText();
}

TEST_F(PacketDumpTest, ReopeningTruncatesAndMakesAPrivateFolder)
{
    const auto f = MakeEthernetFrame(60, 1);
    ASSERT_TRUE(m_Dump.Open(Folder(), "n", {false, 10000, 128}));
    EXPECT_TRUE(m_Dump.Write(f.data(), 60, 60, FileTime(1, 0)));
    EXPECT_TRUE(m_Dump.Write(f.data(), 60, 60, FileTime(2, 0)));
    ASSERT_TRUE(m_Dump.Open(Folder(), "n", {false, 10000, 128}));
    EXPECT_TRUE(m_Dump.Write(f.data(), 60, 60, FileTime(3, 0)));
    m_Dump.Close();
    const auto b = ReadAll(m_Dump.GetPath());
    ASSERT_EQ(b.size(), 16u + 84);
    EXPECT_EQ(RecordAt(b, 16).m_Seconds, 3u);
    struct stat st{};
    ASSERT_EQ(::stat(Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PacketDumpTest, ManyRecordsCrossTheWriteBuffer)
{
    // More than one buffer's worth, including records larger than it.
    ASSERT_TRUE(m_Dump.Open(Folder(), "big", {false, 0xFFFFFFFFu, 128}));
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < 40; ++i)
        frames.push_back(MakeEthernetFrame(i == 20 ? 70000u : 1514u + static_cast<std::uint32_t>(i % 3),
                                           static_cast<std::uint8_t>(i)));
    for (std::size_t i = 0; i < frames.size(); ++i)
        ASSERT_TRUE(m_Dump.Write(frames[i].data(), static_cast<std::uint32_t>(frames[i].size()),
                                 static_cast<std::uint32_t>(frames[i].size()), FileTime(static_cast<std::int64_t>(i), 0)));
    m_Dump.Close();
    const auto b = ReadAll(m_Dump.GetPath());
    std::size_t at = 16;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Record r = RecordAt(b, at);
        EXPECT_EQ(r.m_Seconds, i);
        EXPECT_EQ(r.m_Data, frames[i]) << i;
        EXPECT_EQ(r.m_Length % 4, 0u);
        at += r.m_Length;
    }
    EXPECT_EQ(at, b.size());
}

// A disk that fills up: the file keeps its whole records only, the failure
// is reported once, nothing more is written, and the file knows how many
// records it holds. Each case writes more than the 64 KiB disk takes.
struct FullDiskCase {
    const char* m_Name;
    bool m_Fixed;
    // Frames: `m_Count` of `m_Length` bytes, with one of `m_LargeLength`
    // bytes at `m_LargeAt` (when not 0).
    int m_Count;
    std::uint32_t m_Length;
    int m_LargeAt;
    std::uint32_t m_LargeLength;
    // Every write is taken; the write at close meets the full disk.
    bool m_FailsAtClose;
    // The records the file keeps; -1: as many as the disk holds.
    int m_Kept;
};

void PrintTo(const FullDiskCase& c, std::ostream* os)
{
    *os << c.m_Name;
}

class PacketDumpFullDiskTest : public PacketDumpTest, public ::testing::WithParamInterface<FullDiskCase> {
protected:
    void SetUp() override
    {
        if (!m_Disk.Mounted())
            GTEST_SKIP() << m_Disk.Reason();
    }

    SmallFileSystem m_Disk{64 * 1024};
};

TEST_P(PacketDumpFullDiskTest, TheFileKeepsItsWholeRecordsAndTheFailureIsReportedOnce)
{
    const FullDiskCase& c = GetParam();
    m_Reports.Collect();
    m_Reports.m_Reports.clear();
    ASSERT_TRUE(m_Dump.OpenFile(m_Disk.Path("out.snoop"), {c.m_Fixed, 0xFFFFFFFFu, 1514})) << m_Dump.GetErrorText();
    std::vector<std::vector<std::uint8_t>> frames;
    int accepted = 0;
    bool refusing = false;
    for (int i = 0; i < c.m_Count; ++i) {
        const std::uint32_t length = c.m_LargeAt != 0 && i == c.m_LargeAt ? c.m_LargeLength : c.m_Length;
        frames.push_back(MakeEthernetFrame(length, static_cast<std::uint8_t>(i)));
        const bool ok = m_Dump.Write(frames.back().data(), length, length, FileTime(i, 0));
        // Once a write has failed, nothing more is taken.
        EXPECT_FALSE(ok && refusing) << i;
        refusing = refusing || !ok;
        accepted += ok ? 1 : 0;
    }
    EXPECT_EQ(accepted == c.m_Count, c.m_FailsAtClose);
    EXPECT_FALSE(m_Dump.Close());
    EXPECT_FALSE(m_Dump.IsOpen());
    EXPECT_TRUE(m_Dump.HasWriteError());
    EXPECT_NE(m_Dump.GetErrorText().find("No space left on device"), std::string::npos) << m_Dump.GetErrorText();
    EXPECT_EQ(m_Reports.Find("capture file cannot be written").size(), 1u);

    const SnoopFile written = ReadSnoopFile(m_Disk.Path("out.snoop"));
    EXPECT_EQ(written.m_Error, "");
    EXPECT_EQ(written.m_Records.size(), m_Dump.GetRecordCount());
    EXPECT_LT(written.m_Records.size(), static_cast<std::size_t>(c.m_Count));
    if (c.m_Kept >= 0) {
        EXPECT_EQ(written.m_Records.size(), static_cast<std::size_t>(c.m_Kept));
    }
    EXPECT_LE(written.m_Records.size(), static_cast<std::size_t>(accepted));
    for (std::size_t i = 0; i < written.m_Records.size(); ++i) {
        EXPECT_EQ(written.m_Records[i].m_Seconds, i);
        frames[i].resize(std::min<std::size_t>(frames[i].size(), c.m_Fixed ? 1514 : frames[i].size()));
        EXPECT_EQ(written.m_Records[i].m_Data, frames[i]) << i;
    }
    // Writing goes on failing quietly.
    m_Reports.m_Reports.clear();
    const auto f = MakeEthernetFrame(60, 1);
    EXPECT_FALSE(m_Dump.Write(f.data(), 60, 60, FileTime(1, 0)));
    EXPECT_EQ(m_Reports.Find("capture file cannot be written").size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, PacketDumpFullDiskTest,
    ::testing::Values(
        // Many buffers' worth: a write in the middle fails.
        FullDiskCase{"VariableRecordsFillTheDiskMidway", false, 1000, 300, 0, 0, false, -1},
        // 64 records of 1,024 bytes fill the write buffer exactly: only the
        // write at close meets the full disk, which takes the header and
        // 63 of them whole.
        FullDiskCase{"TheWriteAtCloseMeetsTheFullDisk", false, 64, 1000, 0, 0, true, 63},
        // A record larger than the buffer goes out on its own, after the
        // ten before it.
        FullDiskCase{"ARecordLargerThanTheBufferMeetsTheFullDisk", false, 20, 300, 10, 70000, false, 10},
        FullDiskCase{"FixedLengthRecordsFillTheDisk", true, 100, 1514, 0, 0, false, -1}),
    [](const ::testing::TestParamInfo<FullDiskCase>& info) { return std::string(info.param.m_Name); });

} // namespace
