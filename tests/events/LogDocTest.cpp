// The event log's daily file: where it is made and when, its header and
// lines byte for byte, the day it keeps, logging switched off (once) when
// the folder or the file cannot be used, and a write that fails (said once,
// tried again at the next line).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/CCfgWardline.h"
#include "events/EventLogHost.h"
#include "tests/events/EventLogFakeHost.h"
#include "events/LogDoc.h"
#include "tests/support/ScopedFileSizeLimit.h"
#include "tests/support/TempHome.h"
#include "tests/support/TextFiles.h"
#include "tests/support/SystemEvents.h"

namespace {

namespace fs = std::filesystem;

// The six column names. A new file gets this line once, and it ends in CR LF like the lines after
// it.
const std::string kHeader = "Date,Time,Object,Event,Action,Message\r\n";
// A fixed moment, so that whole lines can be compared: it appears as "Dec-13-2002,14:05:09" and
// gives the file name Event_2002_12_13.txt. The one-digit minute and second also show the padding
// with zeros.
const platform::OleDateTime kDay(2002, 12, 13, 14, 5, 9);
constexpr int kHighTrafficVolume = 1;

// Here the object type comes before the kind, while LogDoc::AddTransaction takes the kind first.
// Both are plain int in this helper, so the compiler does not notice when they are swapped.
LogTransaction Transaction(const platform::OleDateTime& time, const std::string& object, int objectType, int kind,
                           int action, int messageId = 0, const std::string& text = std::string())
{
    LogTransaction transaction;
    transaction.m_Time = time;
    transaction.m_ObjectName = object;
    transaction.m_ObjectType = objectType;
    transaction.m_Kind = kind;
    transaction.m_Action = action;
    transaction.m_MessageId = messageId;
    transaction.m_MessageText = text;
    return transaction;
}

LogTransaction SystemTransaction(const platform::OleDateTime& time, int messageId, const std::string& text = {})
{
    return Transaction(time, "System", LogTransaction::OBJECT_SYSTEM, LogTransaction::KIND_SYSTEM,
                       LogTransaction::ACTION_ACTIVE, messageId, text);
}

// Unlike the rows fixture, this one does not start a log. Each test makes its own after preparing
// the folder and the settings, because Initialize is what opens the file. A log made in a test is
// also gone before the host it uses.
class LogDocTest : public ::testing::Test {
protected:
    // Where the log is expected to make its folder, below the host's own. Tests also use the path
    // to put something in the way.
    fs::path LogFolder() const { return m_Folder.Path("net_log"); }
    fs::path DayFile() const { return LogFolder() / "Event_2002_12_13.txt"; }

    // An event log started on kDay.
    void Open(LogDoc& log) { log.Initialize(m_Host, kDay); }

    TempFolder m_Folder{"korvane-eventlog"};
    FakeHost m_Host{m_Folder.Path().string()};
};

// Compares the whole file, so an extra line or a wrong line end fails too. The comma in "a,b"
// becomes an underscore, which keeps the object in one column.
TEST_F(LogDocTest, TheEventFileHoldsTheHeaderAndOneCleanedLinePerTransaction)
{
    LogDoc log;
    Open(log);
    ASSERT_TRUE(log.GetLogFile().IsOpen());
    log.WriteTransaction(Transaction(kDay, "a,b", LogTransaction::OBJECT_DEVICE, kHighTrafficVolume,
                                     LogTransaction::ACTION_ACTIVE));
    log.WriteTransaction(SystemTransaction(kDay, 492));
    EXPECT_EQ(ReadFile(DayFile()), kHeader +
                                       "Dec-13-2002,14:05:09,\"a_b\",\"High Traffic Volume\",\"Active\",\"\"\r\n"
                                       "Dec-13-2002,14:05:09,\"System\",\"Monitor has been reset\",\"Active\",\"\"\r\n");
    // The host is told the full path of the file once it has been opened.
    EXPECT_EQ(m_Host.m_EventLogSetting, DayFile().string());
    EXPECT_TRUE(m_Host.m_Raised.empty());
    EXPECT_TRUE(m_Host.m_Settings.IsSaveEventStatus());
}

// Each pass destroys its log before the next one opens the same file, as two runs of the program
// on one day would. The second finds the file there, adds its line and writes no header.
TEST_F(LogDocTest, ASecondOpenOfTheSameDayAppendsWithoutASecondHeader)
{
    const std::string line = "Dec-13-2002,14:05:09,\"System\",\"Monitor has been reset\",\"Active\",\"\"\r\n";
    for (int run = 0; run < 2; ++run) {
        LogDoc log;
        Open(log);
        log.WriteTransaction(SystemTransaction(kDay, 492));
    }
    EXPECT_EQ(ReadFile(DayFile()), kHeader + line + line);
}

TEST_F(LogDocTest, TheFileOfTheStartDayIsKeptPastMidnight)
{
    LogDoc log;
    // The day given here fixes the file name for the life of the log. The second transaction, two
    // seconds later and past midnight, goes into the same file but carries its own date.
    log.Initialize(m_Host, platform::OleDateTime(2002, 12, 13, 23, 0, 0));
    ASSERT_TRUE(log.GetLogFile().IsOpen());
    log.WriteTransaction(SystemTransaction(platform::OleDateTime(2002, 12, 13, 23, 59, 59), 492));
    log.WriteTransaction(SystemTransaction(platform::OleDateTime(2002, 12, 14, 0, 0, 1), 492));
    // The whole folder is listed, so a second file for the 14th would be noticed.
    EXPECT_EQ(FolderEntries(LogFolder()), std::vector<std::string>{"Event_2002_12_13.txt"});
    EXPECT_EQ(ReadFile(DayFile()),
              kHeader + "Dec-13-2002,23:59:59,\"System\",\"Monitor has been reset\",\"Active\",\"\"\r\n" +
                  "Dec-14-2002,00:00:01,\"System\",\"Monitor has been reset\",\"Active\",\"\"\r\n");
}

TEST_F(LogDocTest, InitializeOpensTheFileOfTodayAndSystemEventsAreLoggedWithTheirText)
{
    LogDoc log;
    // Without a day given, the current one names the file.
    log.Initialize(m_Host);
    EXPECT_TRUE(log.IsInitialized());
    ASSERT_TRUE(log.GetLogFile().IsOpen());
    const fs::path file = log.GetLogFile().GetPath();
    EXPECT_EQ(file.parent_path(), LogFolder());
    EXPECT_EQ(file.filename().string(), platform::OleDateTime::GetCurrentTime().Format("Event_%Y_%m_%d.txt"));

    // The text turns up twice in the line: behind the message in the event column, and alone in
    // the message column.
    log.AddSystemEvent(492, "on eth0");
    ASSERT_EQ(SystemEventsOf(log).size(), 1u);
    EXPECT_EQ(SystemEventsOf(log)[0].text, "on eth0");
    const std::string text = ReadFile(file);
    const std::string tail = ",\"System\",\"Monitor has been reset on eth0\",\"Active\",\"on eth0\"\r\n";
    // Fatal, because with a shorter text the subtraction below would wrap around and substr would
    // throw.
    ASSERT_GE(text.size(), kHeader.size() + tail.size());
    EXPECT_EQ(text.substr(0, kHeader.size()), kHeader);
    // The date and time between header and tail are those of the run, so only the two ends are
    // compared.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// Needs no log and no host, since the text is put together by a static function from the id and
// the text alone. Message 492 has no blank at its end and gets one, while 484 brings its own and
// must not end up with two. With an empty text no blank is left hanging.
TEST(SystemEventText, PutsOneBlankBetweenTheMessageAndItsText)
{
    struct Case {
        int id;
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {492, "on eth0", "Monitor has been reset on eth0"},
        {492, "", "Monitor has been reset"},
        // Messages that end in a blank of their own.
        {484, "02:00:00:00:00:77", "New Local Device 02:00:00:00:00:77"},
        {411, "02:00:00:00:00:77", "Device added for MAC address 02:00:00:00:00:77"},
    };
    for (const Case& c : cases) {
        SystemEventInfo info;
        info.m_MessageId = c.id;
        info.m_Text = c.text;
        EXPECT_EQ(LogDoc::SystemEventText(info), c.shown);
    }
}

TEST_F(LogDocTest, AddTransactionKeepsAMessageTextOnlyWithAMessage)
{
    LogDoc log;
    log.Initialize(m_Host);
    // The message id is 0, meaning there is no message, so "stray" must be dropped and the last
    // column stays empty.
    log.AddTransaction("Server1", kHighTrafficVolume, LogTransaction::OBJECT_DEVICE, LogTransaction::ACTION_ACK, 0,
                       "stray");
    const std::string text = ReadFile(log.GetLogFile().GetPath());
    const std::string tail = ",\"Server1\",\"High Traffic Volume\",\"Ack\",\"\"\r\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// ---- The six fields by object type and action ------------------------------------

struct LineCase {
    const char* name;
    LogTransaction transaction;
    // Without a line end: CR LF is not part of what FormatTransaction returns, though each line in
    // the file has it.
    std::string expected;
};

class EventLineTest : public ::testing::TestWithParam<LineCase> {};

// Checks the formatting by itself, with no file involved.
TEST_P(EventLineTest, FormatsTheSixFields)
{
    EXPECT_EQ(LogDoc::CLogFile::FormatTransaction(GetParam().transaction), GetParam().expected);
}

// Object types and actions are partly given as bare numbers to reach values beyond the usual ones.
// Type 2 empties the object and event columns but keeps time and action, and action 9 falls back
// to "Other". In the last case the leading equals sign gets an apostrophe so that a spreadsheet
// takes it as text, quotes and line breaks are dropped, and the comma becomes an underscore. The
// name thus stays within one field of one line.
INSTANTIATE_TEST_SUITE_P(
    Transactions, EventLineTest,
    ::testing::Values(
        LineCase{"ADeviceRaiseNamesTheDeviceAndTheKind",
                 Transaction(kDay, "Server1", LogTransaction::OBJECT_DEVICE, kHighTrafficVolume, 0),
                 "Dec-13-2002,14:05:09,\"Server1\",\"High Traffic Volume\",\"Active\",\"\""},
        LineCase{"ANetworkAcknowledgementNamesTheNetworkAndTheKind",
                 Transaction(kDay, "lab", LogTransaction::OBJECT_NETWORK, kHighTrafficVolume, 1),
                 "Dec-13-2002,14:05:09,\"lab\",\"High Traffic Volume\",\"Ack\",\"\""},
        LineCase{"ASystemEventAddsItsTextToTheMessage", SystemTransaction(kDay, 492, "by user"),
                 "Dec-13-2002,14:05:09,\"System\",\"Monitor has been reset by user\",\"Active\",\"by user\""},
        LineCase{"AnotherObjectTypeLeavesObjectAndEventEmpty", Transaction(kDay, "x", 2, kHighTrafficVolume, 0),
                 "Dec-13-2002,14:05:09,\"\",\"\",\"Active\",\"\""},
        LineCase{"TheOtherActionsHaveTheirNames", Transaction(kDay, "d", 1, kHighTrafficVolume, 5),
                 "Dec-13-2002,14:05:09,\"d\",\"High Traffic Volume\",\"System Stopped\",\"\""},
        LineCase{"AnUnknownActionIsOther", Transaction(kDay, "d", 1, kHighTrafficVolume, 9),
                 "Dec-13-2002,14:05:09,\"d\",\"High Traffic Volume\",\"Other\",\"\""},
        LineCase{"NamesFromTheNetworkAreCleaned",
                 Transaction(kDay, "=HYPERLINK(\"x\")\r\nfake,line", LogTransaction::OBJECT_DEVICE,
                             kHighTrafficVolume, 0),
                 "Dec-13-2002,14:05:09,\"'=HYPERLINK(x)fake_line\",\"High Traffic Volume\",\"Active\",\"\""}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// ---- When no file is made --------------------------------------------------------

struct SwitchCase {
    const char* name;
    bool csvLogging;
    // The cap on the transaction list. With 0 nothing is kept, and no file is made either.
    int entries;
};

class LogDocSwitchTest : public LogDocTest, public ::testing::WithParamInterface<SwitchCase> {};

// Not logging by choice is no failure: nothing is raised, and the save setting stays on, unlike in
// the tests below where the file cannot be used.
TEST_P(LogDocSwitchTest, MakesNoFileAndRaisesNothing)
{
    // Both settings must be in place before Open, which is where the file would be made.
    m_Host.m_Settings.SetCsvLoggingEnabled(GetParam().csvLogging);
    m_Host.m_Settings.SetEventStatusEntries(GetParam().entries);
    LogDoc log;
    Open(log);
    log.AddSystemEvent(492, "");
    EXPECT_FALSE(log.GetLogFile().IsOpen());
    // Looks at the host's folder itself, so even an empty log folder would fail the test.
    EXPECT_TRUE(FolderEntries(m_Folder.Path()).empty());
    EXPECT_TRUE(m_Host.m_Raised.empty());
    EXPECT_TRUE(m_Host.m_EventLogSetting.empty());
    EXPECT_TRUE(m_Host.m_Settings.IsSaveEventStatus());
}

INSTANTIATE_TEST_SUITE_P(Settings, LogDocSwitchTest,
                         ::testing::Values(SwitchCase{"WhenFileLoggingIsOff", false, 100},
                                           SwitchCase{"WhenEntriesIsZero", true, 0}),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

// ---- Logging switched off ------------------------------------------------------------

TEST_F(LogDocTest, ALogFolderTakenByAPlainFileSwitchesLoggingOffOnce)
{
    // A plain file under the folder's name keeps the folder from being made.
    WriteFile(LogFolder(), "mine");
    LogDoc log;
    Open(log);
    // Together with the system event below, four transactions follow the failed start. None of
    // them may raise the notice again or try to replace the file.
    for (int i = 0; i < 3; ++i)
        log.AddTransaction("Server1", kHighTrafficVolume, LogTransaction::OBJECT_DEVICE,
                           LogTransaction::ACTION_ACTIVE, 0, "");
    log.AddSystemEvent(492, "");
    EXPECT_FALSE(log.GetLogFile().IsOpen());
    EXPECT_FALSE(m_Host.m_Settings.IsSaveEventStatus());
    // Exactly one notice, although the failure at the start was followed by four more
    // transactions.
    EXPECT_EQ(m_Host.m_Raised, std::vector<int>{LogDoc::kStringLoggingDisabled});
    EXPECT_EQ(ReadFile(LogFolder()), "mine");
    EXPECT_EQ(FolderEntries(m_Folder.Path()), std::vector<std::string>{"net_log"});
    EXPECT_TRUE(m_Host.m_EventLogSetting.empty());
}

TEST_F(LogDocTest, ADayFileThatCannotBeOpenedSwitchesLoggingOff)
{
    // Makes the log folder and, inside it, a directory with the day file's name. The folder can
    // therefore be used, and only opening the file fails.
    fs::create_directories(DayFile());
    LogDoc log;
    Open(log);
    EXPECT_FALSE(log.GetLogFile().IsOpen());
    EXPECT_EQ(m_Host.m_Raised, std::vector<int>{LogDoc::kStringLoggingDisabled});
    EXPECT_FALSE(m_Host.m_Settings.IsSaveEventStatus());
}

TEST_F(LogDocTest, AFailedWriteSwitchesLoggingOffOnce)
{
    LogDoc log;
    Open(log);
    // A first line that gets in shows that the log was working, so the notice expected below comes
    // from the later write.
    log.WriteTransaction(SystemTransaction(kDay, 492));
    ASSERT_TRUE(m_Host.m_Raised.empty());
    // The released file's path is taken: the next line cannot be written.
    fs::remove(DayFile());
    // The file is not held between lines, so the log has to open the path again for the next one,
    // and a directory cannot be opened for writing. This switches logging off, whereas a mere lack
    // of room, tested next, does not.
    fs::create_directory(DayFile());
    // Three attempts, but only the first may raise the notice.
    for (int i = 0; i < 3; ++i)
        log.WriteTransaction(SystemTransaction(kDay, 492));
    EXPECT_FALSE(log.GetLogFile().IsOpen());
    EXPECT_EQ(m_Host.m_Raised, std::vector<int>{LogDoc::kStringLoggingDisabled});
    EXPECT_FALSE(m_Host.m_Settings.IsSaveEventStatus());
}

// A line that does not fit (a full disk, here the file-size limit) leaves
// the file as it was and is said once, as system event 3289 naming the
// file and the reason; the next transaction tries again and gets in.
TEST_F(LogDocTest, AFailedWriteIsSaidOnceAndTheNextTransactionGetsInWhenThereIsRoom)
{
    LogDoc log;
    Open(log);
    log.WriteTransaction(SystemTransaction(kDay, 492));
    const std::string before = ReadFile(DayFile());
    {
        // Leaves ten bytes of room, far less than one line needs. A part of the line could still
        // get in, so the unchanged file below shows that no fragment is left behind. The limit
        // ends with this block, which gives the next write its room back.
        ScopedFileSizeLimit limit(before.size() + 10);
        // Three failures in a row, of which only the first may be reported.
        for (int i = 0; i < 3; ++i)
            log.WriteTransaction(SystemTransaction(kDay, 492, "lost"));
        EXPECT_EQ(ReadFile(DayFile()), before);
    }
    log.WriteTransaction(SystemTransaction(kDay, 492, "kept"));
    const std::string after = ReadFile(DayFile());
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(after.substr(0, before.size()), before);
    // Searches from the old end of the file on, so the match has to be in what was added after the
    // limit was lifted.
    EXPECT_NE(after.find("\"kept\"\r\n", before.size()), std::string::npos) << after;
    // The lines that failed are given up and not written later, once there is room again.
    EXPECT_EQ(after.find("lost"), std::string::npos);

    EXPECT_TRUE(log.GetLogFile().IsOpen());
    EXPECT_TRUE(m_Host.m_Raised.empty()) << "logging is not switched off";
    EXPECT_TRUE(m_Host.m_Settings.IsSaveEventStatus());
    // The report waits at the host as a posted message. Nothing in this test passes it on to the
    // log, so it is not among the lines read above.
    const auto posted = m_Host.TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, LogDoc::WM_Log_SystemEvent);
    EXPECT_EQ(posted[0].second->m_MessageId, LogDoc::kStringLogLineNotWritten);
    // The reason is the system's own text for EFBIG, the error a write past the file-size limit
    // gives.
    EXPECT_EQ(posted[0].second->m_Text, DayFile().string() + ": " + std::strerror(EFBIG));
}

} // namespace
