// The daily text log: its file name, appending, the periodic reopen, the
// release after a line, the header of an empty file, refused links and
// FIFOs, write errors and a full disk (whole lines only, tried again at the
// next line, said once), a broken last line left by an earlier run; the
// field helpers and the log folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "events/CLogBaseFile.h"
#include "tests/support/ScopedFileSizeLimit.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempHome.h"
#include "tests/support/TextFiles.h"

namespace {

namespace fs = std::filesystem;

// Checks the daily log file by its bytes on disk, using one fixed day so that the file's name is
// known. OpenDaily picks the path, WriteHeaderIfEmpty may follow, and WriteLine appends;
// CloseAfterWrite then gives up the descriptor but keeps path and header, so the next line can
// open the file again. Many tests change the file behind the object's back between these calls, by
// moving, emptying or replacing it, and look at what the next line does. Failures are collected
// through a handler to show how often they are reported. The field and folder helpers are plain
// functions, tested mostly from tables.
const platform::OleDateTime kDay(2002, 12, 13, 14, 5, 9);

class CLogBaseFileTest : public ::testing::Test {
protected:
    // The path without day and extension; OpenDaily appends "_2002_12_13.txt" for kDay, which
    // gives DayFile.
    std::string Base() const { return m_Folder.Path("data").string(); }
    fs::path DayFile() const { return m_Folder.Path("data_2002_12_13.txt"); }

    // How many of this process's descriptors are open on the path.
    static int DescriptorsOn(const fs::path& path)
    {
        int count = 0;
        // Descriptors can vanish while the folder is being walked, so errors go in here and do not
        // throw.
        std::error_code ignored;
        // Each entry is a link to the file its descriptor is open on. A removed file's link no
        // longer equals the path, so the count has to be taken before a test removes the file.
        for (const auto& entry : fs::directory_iterator("/proc/self/fd", ignored))
            if (fs::read_symlink(entry.path(), ignored) == path)
                ++count;
        return count;
    }

    TempFolder m_Folder{"korvane-logfile"};
};

TEST_F(CLogBaseFileTest, OpenDailyNamesTheFileAfterTheDayAndAppendsToWhatIsThere)
{
    WriteFile(DayFile(), "earlier\r\n");
    CLogBaseFile file;
    ASSERT_TRUE(file.OpenDaily(Base(), kDay));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetPath(), DayFile().string());
    file.WriteLine("one");
    file.WriteLine("two");
    EXPECT_EQ(ReadFile(DayFile()), "earlier\r\none\r\ntwo\r\n");
}

TEST_F(CLogBaseFileTest, ANewFileIsReadableByItsOwnerAndGroupOnly)
{
    // With a mask of 0 the file shows the permissions that were asked for, not what the
    // environment's mask leaves of them. The mask belongs to the whole process, so it is put back
    // before the first check that could end the test.
    const mode_t previous = ::umask(0);
    CLogBaseFile file;
    const bool opened = file.OpenDaily(Base(), kDay);
    ::umask(previous);
    ASSERT_TRUE(opened);
    EXPECT_EQ(fs::status(DayFile()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(CLogBaseFileTest, TheKeptPathIsOpenedAgainEveryFiveLines)
{
    CLogBaseFile file;
    ASSERT_TRUE(file.OpenDaily(Base(), kDay));
    for (int line = 1; line <= 4; ++line)
        file.WriteLine("line " + std::to_string(line));
    // Taken away (as by a rotation) while open: the fifth line still goes
    // to the open file, then the path is opened again and gets the rest.
    const fs::path moved = m_Folder.Path("moved.txt");
    // A rename does not disturb an open descriptor, which goes on writing to the same file under
    // its new name.
    fs::rename(DayFile(), moved);
    for (int line = 5; line <= 12; ++line)
        file.WriteLine("line " + std::to_string(line));
    EXPECT_EQ(ReadFile(moved), "line 1\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\n");
    EXPECT_EQ(ReadFile(DayFile()),
              "line 6\r\nline 7\r\nline 8\r\nline 9\r\nline 10\r\nline 11\r\nline 12\r\n");
    EXPECT_TRUE(file.IsOpen());
}

TEST_F(CLogBaseFileTest, AReleasedFileIsClosedAndOpensAgainAtTheNextLine)
{
    CLogBaseFile file;
    EXPECT_FALSE(file.CloseAfterWrite()) << "nothing to release before an open";
    ASSERT_TRUE(file.OpenDaily(Base(), kDay));
    file.WriteLine("first");
    EXPECT_TRUE(file.CloseAfterWrite());
    EXPECT_TRUE(file.IsReleased());
    EXPECT_TRUE(file.IsOpen()) << "a released file is still usable";
    EXPECT_EQ(DescriptorsOn(DayFile()), 0);
    // Possible to tell apart only because the descriptor is gone: "second" then creates a new
    // file, which holds that line alone.
    fs::remove(DayFile());
    file.WriteLine("second");
    EXPECT_FALSE(file.IsReleased());
    EXPECT_EQ(ReadFile(DayFile()), "second\r\n");
}

TEST_F(CLogBaseFileTest, AFileThatIsEmptyWhenOpenedAgainGetsTheKeptHeader)
{
    CLogBaseFile file;
    ASSERT_TRUE(file.OpenDaily(Base(), kDay));
    file.WriteHeaderIfEmpty("Head");
    // The first call has made the file non-empty, so this one writes nothing and the header
    // appears once.
    file.WriteHeaderIfEmpty("Head");
    file.WriteLine("one");
    file.CloseAfterWrite();
    EXPECT_EQ(ReadFile(DayFile()), "Head\r\none\r\n");
    // Emptied by someone else while released.
    WriteFile(DayFile(), "");
    // Nobody asks for the header again here: the object remembered "Head", finds the file empty on
    // reopening it, and writes the header before the line.
    file.WriteLine("two");
    EXPECT_EQ(ReadFile(DayFile()), "Head\r\ntwo\r\n");
}

TEST_F(CLogBaseFileTest, TheHeaderIsNotWrittenIntoAFileThatHasLines)
{
    WriteFile(DayFile(), "old\r\n");
    CLogBaseFile file;
    ASSERT_TRUE(file.OpenDaily(Base(), kDay));
    file.WriteHeaderIfEmpty("Head");
    // The header is remembered even though it was not written, ready for a later reopen that finds
    // the file empty.
    EXPECT_EQ(file.GetHeader(), "Head");
    file.WriteLine("new");
    EXPECT_EQ(ReadFile(DayFile()), "old\r\nnew\r\n");
}

TEST_F(CLogBaseFileTest, TheDestructorClosesAnOpenFile)
{
    {
        CLogBaseFile file;
        ASSERT_TRUE(file.OpenDaily(Base(), kDay));
        // Shows that the count does see an open file, so the 0 after the scope is a real result.
        EXPECT_EQ(DescriptorsOn(DayFile()), 1);
    }
    EXPECT_EQ(DescriptorsOn(DayFile()), 0);
}

TEST_F(CLogBaseFileTest, ALinkAtTheFilesPathIsRefusedAndItsTargetLeftAlone)
{
    const fs::path target = m_Folder.Path("target.txt");
    WriteFile(target, "keep");
    fs::create_symlink(target, DayFile());
    CLogBaseFile file;
    EXPECT_FALSE(file.OpenDaily(Base(), kDay));
    EXPECT_FALSE(file.IsOpen());
    // Writing without an open file must do nothing, and above all must not reach the link's
    // target.
    file.WriteLine("line");
    EXPECT_EQ(ReadFile(target), "keep");
}

TEST_F(CLogBaseFileTest, ALinkPutInPlaceWhileReleasedIsRefusedAtTheNextLine)
{
    const fs::path target = m_Folder.Path("target.txt");
    WriteFile(target, "keep");
    CLogBaseFile file;
    ASSERT_TRUE(file.OpenDaily(Base(), kDay));
    file.WriteLine("one");
    file.CloseAfterWrite();
    // The link can only be created once the name is free; the released object notices nothing
    // until its next line.
    fs::remove(DayFile());
    fs::create_symlink(target, DayFile());
    file.WriteLine("two");
    // A refused path ends the logging, unlike a failed write, after which the file still counts as
    // open and the next line tries again.
    EXPECT_FALSE(file.IsOpen());
    file.WriteLine("three");
    EXPECT_EQ(ReadFile(target), "keep");
}

TEST_F(CLogBaseFileTest, AFifoAtTheFilesPathIsRefusedWithoutWaitingForAReader)
{
    // Opening a FIFO for writing normally waits until someone reads from it, and no one does here,
    // so a plain open would hang the test.
    ASSERT_EQ(::mkfifo(DayFile().c_str(), 0600), 0);
    CLogBaseFile file;
    EXPECT_FALSE(file.OpenDaily(Base(), kDay));
}

// The failures a file's handler heard of: path and reason.
struct HeardFailures {
    // The handler keeps a pointer to this object, so the object has to outlive the file that calls
    // it; it is therefore declared before the file wherever it is used.
    CLogBaseFile::FailureHandler Handler()
    {
        return [this](const std::string& path, const std::string& reason) { m_Said.push_back({path, reason}); };
    }
    std::vector<std::pair<std::string, std::string>> m_Said;
};

// Two bytes of the line would fit under the limit: the file is cut back to
// its last whole line, the line is lost, and the next line tries again.
TEST_F(CLogBaseFileTest, AFailedWriteLosesItsLineWholeAndTheNextLineTriesAgain)
{
    HeardFailures failures;
    CLogBaseFile file;
    file.SetFailureHandler(failures.Handler());
    ASSERT_TRUE(file.OpenDaily(Base(), kDay));
    file.WriteLine("fits");
    {
        // "fits" and its line end take 6 bytes, which leaves 2 of the 8 for the next line.
        ScopedFileSizeLimit limit(8);
        file.WriteLine("does not fit");
        // Without the cut the file would end in "do", and the next line that succeeds would be
        // joined to it.
        EXPECT_EQ(ReadFile(DayFile()), "fits\r\n");
        file.WriteLine("nor this");
        EXPECT_TRUE(file.IsOpen());
        EXPECT_EQ(DescriptorsOn(DayFile()), 0) << "closed until the next line";
    }
    file.WriteLine("room again");
    EXPECT_TRUE(file.CloseAfterWrite());
    EXPECT_EQ(ReadFile(DayFile()), "fits\r\nroom again\r\n");
    // Two lines failed, but the handler heard of the file once.
    ASSERT_EQ(failures.m_Said.size(), 1u) << "said once for the file";
    EXPECT_EQ(failures.m_Said[0].first, DayFile().string());
    // The reason is the system's text for a file that has grown past its size limit.
    EXPECT_EQ(failures.m_Said[0].second, std::strerror(EFBIG));
}

// An earlier run that ended in the middle of a line left part of it: the
// part goes before the first line of this run.
TEST_F(CLogBaseFileTest, AFileEndingInPartOfALineIsCutBackToItsLastWholeLine)
{
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    // The lengths make the search for the last line end go back a long way: in the second case it
    // lies 10000 bytes before the end, and in the third there is none, so the file is cut to
    // nothing. The last case shows that whole lines are left as they are.
    const Case cases[] = {
        {"a broken last line", "one\r\ntwo\r\nthr", "one\r\ntwo\r\nnext\r\n"},
        {"a broken line longer than a block", "one\r\n" + std::string(10000, 'x'), "one\r\nnext\r\n"},
        {"no whole line at all", std::string(5000, 'x'), "next\r\n"},
        {"whole lines only", "one\r\n", "one\r\nnext\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces what the round before left, so each case starts from its own content alone.
        WriteFile(DayFile(), c.before);
        CLogBaseFile file;
        ASSERT_TRUE(file.OpenDaily(Base(), kDay));
        file.WriteLine("next");
        EXPECT_EQ(ReadFile(DayFile()), c.after);
    }
}

// A disk that fills up (a 64 KiB tmpfs, root only), and has room again
// once the test frees it.
class CLogBaseFileFullDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The disk is mounted when the member is built, before SetUp; where that is not possible
        // the test is skipped with the reason.
        if (!m_Disk.Mounted())
            GTEST_SKIP() << m_Disk.Reason();
        m_File.SetFailureHandler(m_Failures.Handler());
    }
    std::string Base() const { return m_Disk.Path("data"); }
    std::string DayFile() const { return m_Disk.Path("data_2002_12_13.txt"); }

    // The order of these three matters: they are destroyed from the last to the first, so the file
    // is closed before its disk goes and its handler's object is still there.
    SmallFileSystem m_Disk{64 * 1024};
    HeardFailures m_Failures;
    CLogBaseFile m_File;
};

TEST_F(CLogBaseFileFullDiskTest, ALineThatDoesNotFitIsCutOffAndLoggingGoesOnWhenThereIsRoom)
{
    ASSERT_TRUE(m_File.OpenDaily(Base(), kDay));
    m_File.WriteHeaderIfEmpty("Header");
    m_File.CloseAfterWrite();
    m_File.WriteLine("first");
    m_File.CloseAfterWrite();
    // Filled only after the first lines are in, so the file already has a block with room left in
    // it and part of the next line can be written.
    ASSERT_TRUE(m_Disk.Fill());
    // Part of it fits in the file's last block; the rest finds no room.
    const std::string large(6000, 'L');
    // Each round must cut its own part off again. If one did not, the file would have grown by the
    // time of the check below.
    for (int i = 0; i < 3; ++i) {
        m_File.WriteLine(large);
        m_File.CloseAfterWrite();
    }
    EXPECT_EQ(ReadFile(DayFile()), "Header\r\nfirst\r\n");
    m_Disk.Free();
    m_File.WriteLine(large);
    m_File.CloseAfterWrite();
    EXPECT_EQ(ReadFile(DayFile()), "Header\r\nfirst\r\n" + large + "\r\n");
    // Three lines failed and one succeeded afterwards, still with a single message.
    ASSERT_EQ(m_Failures.m_Said.size(), 1u);
    EXPECT_EQ(m_Failures.m_Said[0].first, DayFile());
    EXPECT_EQ(m_Failures.m_Said[0].second, std::strerror(ENOSPC));
}

TEST_F(CLogBaseFileFullDiskTest, AFileOpenedOnAFullDiskGetsItsHeaderFirstWhenThereIsRoom)
{
    ASSERT_TRUE(m_Disk.Fill());
    // Creating an empty file works even on the full disk; it is the header, the first content,
    // that finds no room.
    ASSERT_TRUE(m_File.OpenDaily(Base(), kDay));
    m_File.WriteHeaderIfEmpty("Header");
    m_File.CloseAfterWrite();
    m_File.WriteLine("lost");
    m_File.CloseAfterWrite();
    EXPECT_EQ(ReadFile(DayFile()), "");
    EXPECT_TRUE(m_File.IsOpen());
    m_Disk.Free();
    // The header failed earlier but was remembered, and the file is still empty, so it goes in
    // before this line. Without that the file would have lines but no header.
    m_File.WriteLine("kept");
    m_File.CloseAfterWrite();
    EXPECT_EQ(ReadFile(DayFile()), "Header\r\nkept\r\n");
    // The header and "lost" both failed on the same file, which makes one message.
    EXPECT_EQ(m_Failures.m_Said.size(), 1u);
}

// ---- The date and time fields --------------------------------------------------

TEST(FormatLogDateTimeTest, GivesTheDateAndTimeFieldsWithTheirCommas)
{
    // The comma after the time is part of the result, so a caller can append the next field
    // directly. Day and time are padded with zeros, as the second case shows.
    EXPECT_EQ(FormatLogDateTime(kDay), "Dec-13-2002,14:05:09,");
    EXPECT_EQ(FormatLogDateTime(platform::OleDateTime(2024, 1, 2, 0, 0, 1)), "Jan-02-2024,00:00:01,");
}

TEST(ReplaceCommasTest, ReplacesEveryComma)
{
    // Commas are replaced one by one: two in a row give two underscores, and those at the ends are
    // not dropped.
    EXPECT_EQ(ReplaceCommas(",a,,b,"), "_a__b_");
    EXPECT_EQ(ReplaceCommas("plain"), "plain");
}

// ---- Cleaning a field ------------------------------------------------------------

struct CleanCase {
    const char* name;
    // A std::string and not a plain pointer, because one case holds a zero byte in the middle.
    std::string text;
    std::string expected;
};

class CleanLogFieldTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanLogFieldTest, MakesTheFieldSafeForASpreadsheet)
{
    EXPECT_EQ(CleanLogField(GetParam().text), GetParam().expected);
}

// Spreadsheets take a field beginning with =, +, - or @ for a formula, so such a field gets an
// apostrophe in front. The sign is looked for after the cleaning: "\t=x" first becomes "=x" and
// then "'=x". In the case of the control characters the length 10 is given because the text holds
// a zero byte, and the literal is split so that the "d" is not read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Fields, CleanLogFieldTest,
    ::testing::Values(CleanCase{"PlainTextIsKept", "Server 1", "Server 1"},
                      CleanCase{"CommasBecomeUnderscores", "a,b,c", "a_b_c"},
                      CleanCase{"QuotesAreTakenOut", "say \"hi\"", "say hi"},
                      CleanCase{"ControlCharactersAreTakenOut", std::string("a\r\nb\tc\x7f" "d\0e", 10), "abcde"},
                      CleanCase{"ALeadingEqualsSignIsQuoted", "=a,b\"c", "'=a_bc"},
                      CleanCase{"ALeadingPlusIsQuoted", "+1", "'+1"},
                      CleanCase{"ALeadingMinusIsQuoted", "-1", "'-1"},
                      CleanCase{"ALeadingAtSignIsQuoted", "@SUM(A1)", "'@SUM(A1)"},
                      CleanCase{"ASignRevealedByCleaningIsQuoted", "\t=x", "'=x"},
                      CleanCase{"ASignInsideIsKept", "a=b-c", "a=b-c"},
                      CleanCase{"NonAsciiTextIsKept", "Zürich", "Zürich"},
                      CleanCase{"EmptyStaysEmpty", "", ""}),
    [](const ::testing::TestParamInfo<CleanCase>& info) { return std::string(info.param.name); });

// ---- The log folder -------------------------------------------------------------

struct FolderCase {
    const char* name;
    std::string folder;
    std::string database;
    // The whole path, or empty where there is nothing to build one from.
    std::string expected;
};

class LogFolderPathTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(LogFolderPathTest, NamesTheFolderAfterTheDatabase)
{
    EXPECT_EQ(LogFolderPath(GetParam().folder, GetParam().database), GetParam().expected);
}

// Only what follows the last dot is dropped: "a.b.kvt" becomes "a.b" and then "a.b_log". A dot in
// first place does not count, so ".kvt" keeps its name and does not end up as a bare "_log".
// Without a folder or a name the result is empty, which PrepareLogFolder refuses.
INSTANTIATE_TEST_SUITE_P(
    Databases, LogFolderPathTest,
    ::testing::Values(FolderCase{"TheExtensionIsDropped", "/data", "net.kvt", "/data/net_log"},
                      FolderCase{"OnlyTheLastExtensionIsDropped", "/data", "a.b.kvt", "/data/a.b_log"},
                      FolderCase{"ANameWithoutExtensionIsKept", "/data", "noext", "/data/noext_log"},
                      FolderCase{"AShortExtensionIsDroppedWhole", "/data", "net.db", "/data/net_log"},
                      FolderCase{"ALeadingDotIsNoExtension", "/data", ".kvt", "/data/.kvt_log"},
                      FolderCase{"AFolderEndingInASlashGetsNoSecond", "/data/", "net.kvt", "/data/net_log"},
                      FolderCase{"NoFolderGivesNoPath", "", "net.kvt", ""},
                      FolderCase{"NoNameGivesNoPath", "/data", "", ""}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

class PrepareLogFolderTest : public ::testing::Test {
protected:
    TempFolder m_Folder{"korvane-logfolder"};
};

TEST_F(PrepareLogFolderTest, AMissingFolderIsMadeForItsOwnerAndGroup)
{
    // A mask of 0 again, so that the folder shows the permissions it was created with.
    const mode_t previous = ::umask(0);
    const fs::path folder = m_Folder.Path("net_log");
    const bool prepared = PrepareLogFolder(folder.string());
    ::umask(previous);
    EXPECT_TRUE(prepared);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_TRUE(PrepareLogFolder(folder.string())) << "an existing folder is used";
}

TEST_F(PrepareLogFolderTest, APlainFileALinkOrAMissingParentIsRefused)
{
    const fs::path plain = m_Folder.Path("plain_log");
    WriteFile(plain, "not a folder");
    EXPECT_FALSE(PrepareLogFolder(plain.string()));
    // The refusal must leave the file that stands in the way as it was.
    EXPECT_EQ(ReadFile(plain), "not a folder");

    const fs::path real = m_Folder.Path("real");
    fs::create_directory(real);
    const fs::path link = m_Folder.Path("link_log");
    // The link leads to a real folder, so a check that follows links would accept it; the path
    // itself has to be a folder.
    fs::create_directory_symlink(real, link);
    EXPECT_FALSE(PrepareLogFolder(link.string()));

    // Only the last part of the path is created, so a missing parent is a failure and is not made
    // on the way.
    EXPECT_FALSE(PrepareLogFolder(m_Folder.Path("missing/net_log").string()));
    EXPECT_FALSE(PrepareLogFolder(""));
}

} // namespace
