// Capture files through the adapter set: which adapters open a file for a
// copy of the capture settings (exact MAC text, first network wins, running
// adapters only, the listed ones), what the channel writes into it, and
// closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/source/AdapterSet.h"
#include "capture/source/CaptureSettings.h"
#include "capture/source/Channel.h"
#include "capture/source/PacketDump.h"
#include "capture/source/RegistryNdis.h"
#include "foundation/RunFlags.h"
#include "tests/capture/AdapterSetTestSupport.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/SnoopFileReader.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

using adapter_set_test::FakeAdapterSet;
using capture_test::MakeEthernetFrame;
using capture_test::ReadSnoopFile;
using capture_test::SnoopFile;

// Drives capture files from settings to disk with fake adapters. The fixture builds a set of
// three; a test starts it, hands it settings, opens the dumps, pushes hand-made frames into an
// adapter's channel and reads the result back from disk. The order matters: an adapter has to run,
// and settings have to be in place, before an opening succeeds, and the tests that read records
// close the dumps first. Each frame carries a chosen number of seconds, by which it is recognised
// among the records read back.
constexpr std::uint64_t kUnixEpochFileTime = 116444736000000000ULL;

// Three fake adapters: 02:00:00:00:00:01, 02:00:00:00:00:02 and
// 02:00:00:00:00:0a.
class AdapterCaptureFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The flag is global to the process, so it is reset here and in TearDown; a value left by
        // one test would otherwise reach the next.
        g_RunFlags.m_CaptureActive.store(false);
        m_Set.m_Devices["a"].m_MacLastByte = 0x01;
        m_Set.m_Devices["b"].m_MacLastByte = 0x02;
        m_Set.m_Devices["c"].m_MacLastByte = 0x0a;
        // The order of the names fixes the positions: "a" becomes adapter 0, "b" adapter 1 and "c"
        // adapter 2, and the tests use those numbers.
        RegistryNdisList enumerator(&m_Set, {"a", "b", "c"});
        ASSERT_TRUE(m_Set.Initialise(enumerator));
        ASSERT_EQ(m_Set.GetCount(), 3);
    }
    void TearDown() override { g_RunFlags.m_CaptureActive.store(false); }

    std::filesystem::path Folder() const { return m_Temp.Path("captures"); }

    // The default limits keep a full-size frame of 1,514 bytes whole in records of variable
    // length. The folder is the fixture's own, so a test that wants another one changes m_Folder
    // in the returned copy.
    CaptureSettings Settings(std::vector<CaptureSettings::Network> networks, PacketDump::Limits limits = {false, 100000, 1514}) const
    {
        CaptureSettings settings;
        settings.m_Folder = Folder();
        settings.m_Limits = limits;
        settings.m_Networks = std::move(networks);
        return settings;
    }

    // Hands one frame of the adapter's to its channel, as the receive
    // channel does after accounting it.
    bool Frame(int adapter, std::uint32_t length, std::int64_t seconds)
    {
        // The low byte of the seconds goes into the contents, 232 for 1000, so a test can build
        // the same bytes again from length and time. The frame only points into this vector, so
        // Dump must be done with the bytes when it returns.
        const std::vector<std::uint8_t> data = MakeEthernetFrame(length, static_cast<std::uint8_t>(seconds));
        CapturedFrame frame;
        frame.m_Data = data.data();
        frame.m_Length = length;
        frame.m_OriginalLength = length;
        frame.m_CountedLength = length;
        frame.m_Adapter = m_Set.GetAdapter(adapter);
        // File times count 100-nanosecond units, so one second adds 10,000,000 to the epoch
        // offset. A frame made with 2 is expected back with m_Seconds equal to 2.
        frame.m_TimeStamp = kUnixEpochFileTime + static_cast<std::uint64_t>(seconds) * 10000000ULL;
        return m_Set.GetAdapter(adapter)->GetChannel()->Dump(frame);
    }

    // A missing folder gives an empty list instead of an exception from the iterator, which a case
    // without files relies on. Directory order is unspecified, hence the sort before names are
    // compared.
    std::vector<std::string> FilesInFolder() const
    {
        std::vector<std::string> names;
        if (std::filesystem::exists(Folder()))
            for (const auto& entry : std::filesystem::directory_iterator(Folder()))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    adapter_set_test::ReportCollector m_Reports;
    TempFolder m_Temp;
    // Declared last and so destroyed first: the set, with a file it may still have open, goes
    // while the temporary folder and the report collector exist.
    FakeAdapterSet m_Set{48};
};

TEST_F(AdapterCaptureFileTest, EachRunningAdapterOpensTheFileOfTheFirstNetworkWithItsExactMacText)
{
    struct Case {
        const char* m_Name;
        std::vector<CaptureSettings::Network> m_Networks;
        // Empty for the whole set, otherwise the positions to open.
        AdapterList m_List;
        // Per adapter: the file it writes to, "" for none.
        std::vector<std::string> m_Files;
    };
    // In the upper-case row adapter 2 still gets a file, because the second network spells the
    // address as the set does. In the last row the slashes become underscores and one more is put
    // before the leading dots, so the name no longer climbs out of the folder.
    const std::vector<Case> cases = {
        {"one network per adapter",
         {{"02:00:00:00:00:01", "office"}, {"02:00:00:00:00:02", "lab"}, {"02:00:00:00:00:0a", "hall"}},
         {},
         {"office.snoop", "lab.snoop", "hall.snoop"}},
        {"the first of two networks on one adapter",
         {{"02:00:00:00:00:01", "first"}, {"02:00:00:00:00:01", "second"}},
         {},
         {"first.snoop", "", ""}},
        {"upper-case MAC text matches nothing",
         {{"02:00:00:00:00:0A", "upper"}, {"02:00:00:00:00:0a", "lower"}},
         {},
         {"", "", "lower.snoop"}},
        {"only the listed adapters",
         {{"02:00:00:00:00:01", "office"}, {"02:00:00:00:00:02", "lab"}},
         {1},
         {"", "lab.snoop", ""}},
        {"no capturing network", {}, {}, {"", "", ""}},
        {"a name with separators stays in the folder",
         {{"02:00:00:00:00:02", "../up/and away"}},
         {},
         {"", "_.._up_and away.snoop", ""}},
    };
    ASSERT_TRUE(m_Set.Start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        // Emptied so that the listing below shows the files of this case alone; the dumps of the
        // case before are closed by now.
        std::filesystem::remove_all(Folder());
        m_Set.SetCaptureSettings(Settings(c.m_Networks));
        bool any = false;
        // One opened file is enough for OpenDumps to return true, so a row with a single name
        // counts as success.
        for (const std::string& file : c.m_Files)
            any = any || !file.empty();
        EXPECT_EQ(m_Set.OpenDumps(c.m_List), any);

        std::vector<std::string> expected;
        for (int adapter = 0; adapter < 3; ++adapter) {
            SCOPED_TRACE(adapter);
            const std::string& file = c.m_Files[static_cast<std::size_t>(adapter)];
            // The times 1000, 1001 and 1002 tell the adapters apart: a frame that landed in
            // another adapter's file would show by its seconds.
            EXPECT_EQ(Frame(adapter, 60, 1000 + adapter), !file.empty());
            const PacketDump* dump = m_Set.GetAdapter(adapter)->GetChannel()->GetDump();
            if (!file.empty()) {
                ASSERT_NE(dump, nullptr);
                EXPECT_EQ(dump->GetPath(), Folder() / file);
                expected.push_back(file);
            }
        }
        // Closed before reading back, since records may still sit in the write buffer.
        EXPECT_TRUE(m_Set.CloseDumps());
        std::sort(expected.begin(), expected.end());
        // Comparing the whole listing also catches a file that was not expected, such as an
        // "upper.snoop".
        EXPECT_EQ(FilesInFolder(), expected);
        for (int adapter = 0; adapter < 3; ++adapter) {
            const std::string& file = c.m_Files[static_cast<std::size_t>(adapter)];
            if (file.empty())
                continue;
            const SnoopFile written = ReadSnoopFile(Folder() / file);
            EXPECT_EQ(written.m_Error, "");
            ASSERT_EQ(written.m_Records.size(), 1u) << file;
            EXPECT_EQ(written.m_Records[0].m_Seconds, static_cast<std::uint32_t>(1000 + adapter));
        }
    }
}

// "lab:1" and "lab\1" both clean to "lab_1.snoop": the second adapter is
// refused (and says so) instead of writing into the first one's file.
TEST_F(AdapterCaptureFileTest, TwoAdaptersNeverShareOneFile)
{
    ASSERT_TRUE(m_Set.Start());
    m_Set.SetCaptureSettings(Settings({{"02:00:00:00:00:01", "lab:1"}, {"02:00:00:00:00:02", "lab\\1"}}));
    // True although the second adapter is refused, because the first one opened its file.
    EXPECT_TRUE(m_Set.OpenDumps());
    EXPECT_TRUE(Frame(0, 60, 1));
    EXPECT_FALSE(Frame(1, 60, 2));
    EXPECT_EQ(m_Reports.Count(4, "capture file already written for another adapter: " +
                                     (Folder() / "lab_1.snoop").string()),
              1);
    // The adapter that has the file may open it again.
    EXPECT_TRUE(m_Set.OpenDumpAdapter(0));
    // Adapter 0 has just opened the file again and still has it.
    EXPECT_FALSE(m_Set.OpenDumpAdapter(1));
    EXPECT_TRUE(Frame(0, 60, 3));
    m_Set.CloseDumps();
    const SnoopFile written = ReadSnoopFile(Folder() / "lab_1.snoop");
    EXPECT_EQ(written.m_Error, "");
    // One record, not two: the second opening started the file afresh, so the frame of second 1 is
    // gone and that of second 3 remains.
    ASSERT_EQ(written.m_Records.size(), 1u);
    EXPECT_EQ(written.m_Records[0].m_Seconds, 3u);
    // Once the first adapter's file is closed, the second may have it.
    EXPECT_TRUE(m_Set.OpenDumpAdapter(1));
    m_Set.CloseDumps();
}

TEST_F(AdapterCaptureFileTest, AnAdapterThatIsNotRunningOpensNoFile)
{
    // Only position 0 runs. Adapter 1 has a matching network and is refused all the same; position
    // 7 is refused because the set ends at 2.
    ASSERT_TRUE(m_Set.Start(AdapterList{0}));
    m_Set.SetCaptureSettings(Settings({{"02:00:00:00:00:01", "a"}, {"02:00:00:00:00:02", "b"}}));
    EXPECT_TRUE(m_Set.OpenDumps());
    EXPECT_FALSE(m_Set.OpenDumpAdapter(1));
    EXPECT_FALSE(m_Set.OpenDumpAdapter(7));
    EXPECT_EQ(m_Set.GetAdapter(1)->GetChannel()->GetDump(), nullptr);
    // The file is listed without being closed first, so opening alone creates it.
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"a.snoop"});
}

TEST_F(AdapterCaptureFileTest, WithoutSettingsNothingOpens)
{
    ASSERT_TRUE(m_Set.Start());
    EXPECT_FALSE(m_Set.OpenDumps());
    EXPECT_FALSE(Frame(0, 60, 1));
    // Closing with nothing open counts as success.
    EXPECT_TRUE(m_Set.CloseDumps());
}

// The file gets the frames between opening and closing; the drops it
// records are those the channel counted since the file was opened; a
// reopening starts a new file.
TEST_F(AdapterCaptureFileTest, FramesBetweenOpenAndCloseWithTheDropsSinceOpening)
{
    ASSERT_TRUE(m_Set.Start());
    m_Set.SetCaptureSettings(Settings({{"02:00:00:00:00:01", "office"}}));
    Channel* channel = m_Set.GetAdapter(0)->GetChannel();
    // The channel is given running numbers and counts the gaps: from 10 to 15 the numbers 11 to 14
    // are missing, and a later 18 leaves out 16 and 17. The opening has to take the count so far
    // as its base, or the first record would show 4 drops instead of 0.
    channel->CountDrops(10);
    channel->CountDrops(15); // 4 lost before the file opens
    EXPECT_FALSE(Frame(0, 60, 1));
    ASSERT_TRUE(m_Set.OpenDumps());
    EXPECT_TRUE(Frame(0, 60, 2));
    channel->CountDrops(18); // 2 more
    EXPECT_TRUE(Frame(0, 61, 3));
    EXPECT_TRUE(m_Set.CloseDumps());
    EXPECT_FALSE(Frame(0, 60, 4));

    SnoopFile written = ReadSnoopFile(Folder() / "office.snoop");
    EXPECT_EQ(written.m_Error, "");
    EXPECT_EQ(written.m_Version, 2u);
    EXPECT_EQ(written.m_LinkType, 4u);
    ASSERT_EQ(written.m_Records.size(), 2u);
    EXPECT_EQ(written.m_Records[0].m_Seconds, 2u);
    EXPECT_EQ(written.m_Records[0].m_Drops, 0u);
    EXPECT_EQ(written.m_Records[0].m_Original, 64u);
    // A record is a header of 24 bytes and the data rounded up to a multiple of four: 24 + 60 = 84
    // here, and for the second frame 24 + 61 = 85, padded to 88.
    EXPECT_EQ(written.m_Records[0].m_Length, 84u);
    EXPECT_EQ(written.m_Records[1].m_Seconds, 3u);
    EXPECT_EQ(written.m_Records[1].m_Drops, 2u);
    EXPECT_EQ(written.m_Records[1].m_Length, 88u);
    EXPECT_EQ(written.m_Records[1].m_Data, MakeEthernetFrame(61, 3));

    // Open again: a new file with the new settings' limits.
    m_Set.SetCaptureSettings(Settings({{"02:00:00:00:00:01", "office"}}, {true, 10000, 128}));
    ASSERT_TRUE(m_Set.OpenDumps());
    EXPECT_TRUE(Frame(0, 1514, 5));
    EXPECT_TRUE(m_Set.CloseDumps());
    written = ReadSnoopFile(Folder() / "office.snoop");
    ASSERT_EQ(written.m_Records.size(), 1u);
    EXPECT_EQ(written.m_Records[0].m_Seconds, 5u);
    // The frame of 1,514 bytes is cut to the snap length of 128, and 24 + 128 = 152 needs no
    // padding. The drops are 0 again because no gap was counted since this second opening.
    EXPECT_EQ(written.m_Records[0].m_Included, 128u);
    EXPECT_EQ(written.m_Records[0].m_Length, 152u);
    EXPECT_EQ(written.m_Records[0].m_Drops, 0u);
}

TEST_F(AdapterCaptureFileTest, RefusedLimitsOpenNoFile)
{
    ASSERT_TRUE(m_Set.Start());
    m_Set.SetCaptureSettings(Settings({{"02:00:00:00:00:01", "office"}}, {false, 100000, 0}));
    EXPECT_FALSE(m_Set.OpenDumps());
    EXPECT_FALSE(Frame(0, 60, 1));
    // Unlike an adapter that is not running, one with refused limits keeps a dump object, which
    // carries the reason for the refusal.
    const PacketDump* dump = m_Set.GetAdapter(0)->GetChannel()->GetDump();
    ASSERT_NE(dump, nullptr);
    EXPECT_NE(dump->GetErrorText().find("maximum packet size"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Folder() / "office.snoop"));
}

// Only Ethernet frames are written.
TEST_F(AdapterCaptureFileTest, FramesOfAnotherMediumAreNotWritten)
{
    ASSERT_TRUE(m_Set.Start());
    m_Set.SetCaptureSettings(Settings({{"02:00:00:00:00:01", "office"}}));
    ASSERT_TRUE(m_Set.OpenDumps());
    // Changed while the file is open, so the medium has to be checked for each frame and not just
    // at the opening.
    m_Set.GetAdapter(0)->GetInfo().m_Medium = Adapter::MediumWan;
    EXPECT_FALSE(Frame(0, 60, 1));
    m_Set.GetAdapter(0)->GetInfo().m_Medium = Adapter::MediumDix;
    EXPECT_TRUE(Frame(0, 60, 2));
    m_Set.CloseDumps();
    const SnoopFile written = ReadSnoopFile(Folder() / "office.snoop");
    ASSERT_EQ(written.m_Records.size(), 1u);
    EXPECT_EQ(written.m_Records[0].m_Seconds, 2u);
}

// The settings folder's capture folder when the settings name none.
TEST_F(AdapterCaptureFileTest, TheDefaultFolderIsUnderTheSettingsFolder)
{
    // Has to live to the end of the test, because DefaultFolder is asked again after the dumps are
    // closed.
    const ScopedEnvironment home("KORVANE_HOME", m_Temp.Path("home"));
    ASSERT_TRUE(m_Set.Start());
    CaptureSettings settings = Settings({{"02:00:00:00:00:01", "office"}});
    settings.m_Folder.clear();
    EXPECT_EQ(settings.GetFolder(), PacketDump::DefaultFolder());
    EXPECT_EQ(PacketDump::DefaultFolder(), std::filesystem::path(m_Temp.Path("home")) / "captures");
    m_Set.SetCaptureSettings(settings);
    ASSERT_TRUE(m_Set.OpenDumps());
    EXPECT_EQ(m_Set.GetAdapter(0)->GetChannel()->GetDump()->GetPath(),
              PacketDump::DefaultFolder() / "office.snoop");
    m_Set.CloseDumps();
    EXPECT_TRUE(std::filesystem::exists(PacketDump::DefaultFolder() / "office.snoop"));
}

// The channel hands every frame to the file on the monitor thread: no
// allocation per frame, whether the record stays in the write buffer, fills
// it (a write), or wraps the ring.
TEST_F(AdapterCaptureFileTest, WritingFramesAllocatesNothing)
{
    if (!allocation_counter::Available())
        GTEST_SKIP() << "allocations are counted through the sanitizer runtime; this build has none";
    ASSERT_TRUE(m_Set.Start());
    // Built once, outside the counted part; Frame() makes a new vector on each call and would
    // spoil the count.
    const std::vector<std::uint8_t> data = MakeEthernetFrame(1514, 7);
    // Only the second file wraps: 300 records of 1,540 bytes are 462,000 bytes against its
    // 100,000. The other two limits are far above what the loop writes.
    for (const PacketDump::Limits limits : {PacketDump::Limits{false, 0xFFFFFFFFu, 1514},
                                            PacketDump::Limits{true, 100000, 1514},
                                            PacketDump::Limits{true, 0xFFFFFFFFu, 65535}}) {
        SCOPED_TRACE(!limits.m_FixedLength ? "variable length"
                     : limits.m_SnapLength == 1514 ? "fixed-length ring"
                                                   : "fixed length, records larger than 64 KiB");
        m_Set.SetCaptureSettings(Settings({{"02:00:00:00:00:01", "office"}}, limits));
        ASSERT_TRUE(m_Set.OpenDumps());
        CapturedFrame frame;
        frame.m_Data = data.data();
        frame.m_Length = frame.m_OriginalLength = frame.m_CountedLength = 1514;
        frame.m_Adapter = m_Set.GetAdapter(0);
        Channel* channel = m_Set.GetAdapter(0)->GetChannel();
        int written = 0;
        // Starts after the opening, so what the opening allocates is not counted.
        allocation_counter::Scope counting;
        // 300 frames of 1,540 bytes: several buffers' worth, and in the
        // ring several rounds of 100,000 bytes; at snap length 65,535,
        // many buffers of 16 records of 65,560 bytes.
        for (int i = 0; i < 300; ++i) {
            frame.m_TimeStamp = kUnixEpochFileTime + static_cast<std::uint64_t>(i) * 10000000ULL;
            written += channel->Dump(frame) ? 1 : 0;
        }
        EXPECT_EQ(counting.Count(), 0);
        EXPECT_EQ(written, 300);
        m_Set.CloseDumps();
    }
}

// The monitor's capture file on a disk that fills up: the failure is
// reported once, the file keeps its whole records and is closed, and the
// channel's later frames cost nothing and say nothing more.
class AdapterCaptureFullDiskTest : public AdapterCaptureFileTest {
protected:
    // A skip returns before the set is initialised; TearDown only resets the flag and can run all
    // the same.
    void SetUp() override
    {
        if (!m_Disk.Mounted())
            GTEST_SKIP() << m_Disk.Reason();
        AdapterCaptureFileTest::SetUp();
    }

    // Smaller than the 100,000 bytes of the default limits, so the disk is full before the file
    // reaches its own limit. As a member of the derived class it is destroyed before the set, so
    // the test body closes the dumps itself.
    capture_test::SmallFileSystem m_Disk{64 * 1024};
};

TEST_F(AdapterCaptureFullDiskTest, AFailedWriteIsReportedOnceAndEndsTheFile)
{
    ASSERT_TRUE(m_Set.Start());
    CaptureSettings settings = Settings({{"02:00:00:00:00:01", "office"}});
    settings.m_Folder = m_Disk.Path("captures");
    m_Set.SetCaptureSettings(settings);
    ASSERT_TRUE(m_Set.OpenDumps());
    int written = 0;
    // 200 records of 1,540 bytes are 308,000 bytes, more than four times the disk, so the failure
    // falls inside the loop.
    for (int i = 0; i < 200; ++i)
        written += Frame(0, 1514, i) ? 1 : 0;
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 200);
    // Used again after CloseDumps for the record count, so closing must leave the dump object in
    // place.
    const PacketDump* dump = m_Set.GetAdapter(0)->GetChannel()->GetDump();
    EXPECT_FALSE(dump->IsOpen());
    EXPECT_TRUE(dump->HasWriteError());
    m_Set.CloseDumps();

    const auto& reports = m_Reports.Take();
    const auto failures = std::count_if(reports.begin(), reports.end(), [](const auto& report) {
        return report.m_Text.starts_with("capture file cannot be written");
    });
    EXPECT_EQ(failures, 1);
    const SnoopFile file = ReadSnoopFile(settings.m_Folder / "office.snoop");
    EXPECT_EQ(file.m_Error, "");
    // Compared with the dump's own count and not with written, since a frame accepted into the
    // write buffer may still fail to reach the disk.
    EXPECT_EQ(file.m_Records.size(), dump->GetRecordCount());
    for (std::size_t i = 0; i < file.m_Records.size(); ++i)
        EXPECT_EQ(file.m_Records[i].m_Seconds, i);
}

} // namespace
