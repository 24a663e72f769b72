// The notifications of a reported event: the popup (modeless or modal, never
// holding the log back, closed by acknowledgement and by hand), the mail
// handed to the application, the sound and the program with its parameters,
// each as its level's switch asks and in that order.
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/CCfgDevice.h"
#include "config/CCfgEvent.h"
#include "config/CCfgLogGroupLevel.h"
#include "config/EventInfo.h"
#include "events/LogDoc.h"
#include "events/LogPopup.h"
#include "tests/events/EventLogFakeHost.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScopedUserLocale.h"
#include "tests/support/TempHome.h"
#include "tests/support/TextFiles.h"

namespace {

namespace fs = std::filesystem;

// One fixed time goes into both Initialize and RaiseEvent, so the expected texts do not depend on
// the clock.
const platform::OleDateTime kRaised(2002, 12, 13, 14, 5, 9);
// kRaised as the popup, the mail and the program get it: the year and the seconds are left out.
const std::string kRaisedText = "Fri 13 Dec 14:05";

// Deletes what closed windows left for later (the popup frees itself so).
void FlushDeletes()
{
    // deleteLater takes effect only when an event loop handles the DeferredDelete event, and these
    // tests run no loop. This call handles those events for all objects at once; the next one
    // takes what else is waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Waits for a file a started process writes (it renames it into place once
// written); false when it has not come within 20 s.
bool WaitForFile(const fs::path& file)
{
    // 10000 rounds of 2 ms make the 20 s, or somewhat more, as a sleep may last longer than asked.
    for (int i = 0; i < 10000 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Asks once more, so a file that came during the last sleep still counts.
    return fs::exists(file);
}

// Only text closed by a newline makes a line: "a\nb\n" gives two, while in "a\nb" the "b" is
// dropped. Empty lines are kept.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

// A device "srv" with a "High Traffic Volume" event of group "Ops", level
// "High", reported at its first raise; the level has every switch off.
class NotificationsTest : public ::testing::Test {
protected:
    NotificationsTest()
    {
        m_Device.SetName("srv");
        m_Device.SetDescription("core switch");
        m_Record.SetKind(EVENT_HIGH_TRAFFIC_VOLUME);
        m_Record.SetPrimaryGroup("Ops");
        m_Record.SetPrimaryLevel("High");
        m_Record.SetCount(0);
        m_Record.SetMessageText("Check the uplink");
        m_Event.SetKind(EVENT_HIGH_TRAFFIC_VOLUME);
        m_Event.SetObjectType(EventInfo::kObjectDevice);
        // Device and record are passed by address, so a test may still change them after this
        // constructor and Raise works with the new values.
        m_Event.SetConfigObject(&m_Device);
        m_Event.SetEventRecord(&m_Record);
        // The host holds each level by unique_ptr in its map, so this pointer stays valid when
        // more levels are added.
        m_Level = &m_Host.Level("Ops", "High");
        m_Level->SetDescription("pager");
        m_Level->SetEmailAddress("ops@example.net");
        m_Log->Initialize(m_Host, kRaised);
    }
    ~NotificationsTest() override
    {
        // The log goes first, while the event, the record, the device and the host it worked with
        // still live. Left to the order of the members, the first three would be gone before it.
        m_Log.reset();
        // Frees popups that the log only marked for deletion, so that none is left over for the
        // next test.
        FlushDeletes();
    }

    // Popup and mail are there when this returns, whereas a started sound or program runs on
    // beside the test. The reference is the log's own entry and is good only as long as the log
    // keeps that row.
    EventActive& Raise()
    {
        m_Log->RaiseEvent(m_Event, kRaised);
        // An ASSERT cannot stand here, as it needs a function that returns void.
        EXPECT_NE(m_Event.GetActive(), nullptr);
        return *m_Event.GetActive();
    }
    // The type decides between a modeless popup, a modal one and, for a number the log does not
    // know, none at all.
    void PopupLevel(int type)
    {
        m_Level->SetReportViaDialog(true);
        m_Level->SetDialogType(type);
        m_Level->SetDialogMessage("Call the network desk");
    }
    // A script that writes its arguments one per line into "arguments".
    std::string RecordingScript()
    {
        const fs::path script = m_Folder.Path("record.sh");
        const fs::path out = m_Folder.Path("arguments");
        // printf repeats its format for each argument, so one with blanks in it stays on one line.
        // mv is called by its full path because NotificationSwitchTest replaces PATH, while printf
        // is built into the shell. Renaming within a folder happens in one step, so WaitForFile
        // cannot find half a file.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out.string() << ".tmp'\n/bin/mv '"
                              << out.string() << ".tmp' '" << out.string() << "'\n";
        // The stream above is a temporary and is closed by now. That matters, as Linux refuses to
        // execute a file that is still open for writing.
        fs::permissions(script, fs::perms::owner_all);
        return script.string();
    }

    // Declared before m_Host, whose initializer reads its path, and so also destroyed after it.
    TempFolder m_Folder{"korvane-notify"};
    FakeHost m_Host{m_Folder.Path().string()};
    // Held by pointer so that a test can delete the log early and look at what is left.
    std::unique_ptr<LogDoc> m_Log = std::make_unique<LogDoc>();
    CCfgDevice m_Device;
    CCfgEvent m_Record;
    EventInfo m_Event;
    CCfgLogGroupLevel* m_Level = nullptr;
};

// ---- Popup ------------------------------------------------------------------------

TEST_F(NotificationsTest, AnInfoLevelShowsAModelessPopupWithTheEventsTexts)
{
    PopupLevel(CCfgLogGroupLevel::kDialogInfo);
    EventActive& entry = Raise();
    ASSERT_NE(entry.m_Popup, nullptr);
    LogPopup& popup = *entry.m_Popup;
    EXPECT_TRUE(popup.isVisible());
    EXPECT_FALSE(popup.isModal());
    // No parent window owns the popup, so it has to be freed by its own closing or by the log.
    EXPECT_EQ(popup.parent(), nullptr);
    EXPECT_EQ(popup.windowTitle(), "Event Report");
    EXPECT_EQ(popup.GetControlText(LogPopup::IDC_DATETIME), QString::fromStdString(kRaisedText));
    EXPECT_EQ(popup.GetControlText(LogPopup::IDC_OBJECT), "srv");
    EXPECT_EQ(popup.GetControlText(LogPopup::IDC_EVENT), "High Traffic Volume");
    EXPECT_EQ(popup.GetControlText(LogPopup::IDC_USER_EVENT_TEXT), "Check the uplink");
    EXPECT_EQ(popup.GetControlText(LogPopup::IDC_LEVEL_TEXT), "Call the network desk");
    EXPECT_EQ(popup.GetTexts().m_Title, "srv : High Traffic Volume");
    SaveScreenshot(popup, QStringLiteral("event-report-info"));
}

TEST_F(NotificationsTest, AConfirmLevelShowsAModalPopupAndGoesOnToTheMailAtOnce)
{
    PopupLevel(CCfgLogGroupLevel::kDialogConfirm);
    m_Level->SetReportViaEmail(true);
    EventActive& entry = Raise();
    ASSERT_NE(entry.m_Popup, nullptr);
    EXPECT_TRUE(entry.m_Popup->isVisible());
    EXPECT_TRUE(entry.m_Popup->isModal());
    // RunNotifications came back with the popup still open, the mail queued.
    EXPECT_EQ(m_Host.m_Mails.size(), 1u);
    SaveScreenshot(*entry.m_Popup, QStringLiteral("event-report-confirm"));
}

TEST_F(NotificationsTest, ALevelWithAnotherDialogTypeShowsNoPopup)
{
    // 7 is neither of the two dialog types that have a popup.
    PopupLevel(7);
    EXPECT_EQ(Raise().m_Popup, nullptr);
    // A null m_Popup alone would not rule out a window that was opened and then forgotten, so all
    // top-level windows are searched too.
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(windows.begin(), windows.end(),
                             [](QWidget* w) { return qobject_cast<LogPopup*>(w) != nullptr; }));
}

TEST_F(NotificationsTest, NamesFromTheNetworkAreShownAsPlainText)
{
    m_Device.SetName("<b>srv");
    PopupLevel(CCfgLogGroupLevel::kDialogInfo);
    EventActive& entry = Raise();
    ASSERT_NE(entry.m_Popup, nullptr);
    auto* object = entry.m_Popup->findChild<QLabel*>(QString::number(LogPopup::IDC_OBJECT));
    ASSERT_NE(object, nullptr);
    // QLabel's default format guesses, and would show "<b>srv" as a bold "srv". text() returns the
    // string as it was set in either case, so it is the format that has to be checked.
    EXPECT_EQ(object->textFormat(), Qt::PlainText);
    EXPECT_EQ(object->text(), "<b>srv");
    // The labels with an object name are the ones filled by control number; unnamed ones are
    // passed over.
    for (QLabel* label : entry.m_Popup->findChildren<QLabel*>())
        if (!label->objectName().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
}

// How a popup goes: each way frees it and leaves its row without it.
struct CloseCase {
    const char* name;
    int dialogType;
    // A plain function pointer, so the lambdas below can capture nothing and get all they need as
    // arguments.
    void (*close)(LogDoc& log, EventActive& entry, LogPopup& popup);
};

// NotificationsTest is already a gtest fixture without a parameter, so WithParamInterface adds the
// parameter without a second Test base.
class PopupCloseTest : public NotificationsTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(PopupCloseTest, FreesThePopupAndTheRowForgetsIt)
{
    PopupLevel(GetParam().dialogType);
    EventActive& entry = Raise();
    ASSERT_NE(entry.m_Popup, nullptr);
    // QPointer turns null when its object is deleted, so the test can see the deletion without
    // touching freed memory.
    QPointer<LogPopup> popup = entry.m_Popup;
    // Taken before the close, because clearing may remove the row and leave the reference
    // dangling. Afterwards the row is looked up again by this id.
    const std::uint64_t id = entry.GetId();
    GetParam().close(*m_Log, entry, *popup);
    FlushDeletes();
    EXPECT_TRUE(popup.isNull());
    // Some ways keep the row active and others may remove it. Where it is still found, it must no
    // longer point to the popup.
    if (EventActive* row = m_Log->FindActiveEvent(id)) {
        EXPECT_EQ(row->m_Popup, nullptr);
    }
}

// Acknowledging and clearing start at the log and have to reach the window; closing and OK start
// at the window and have to reach the row. Both directions are tried with modeless and modal
// popups.
INSTANTIATE_TEST_SUITE_P(
    Ways, PopupCloseTest,
    ::testing::Values(
        CloseCase{"AcknowledgingTheRow", CCfgLogGroupLevel::kDialogInfo,
                  [](LogDoc& log, EventActive& entry, LogPopup&) { log.AcknowledgeEvent(entry); }},
        CloseCase{"AcknowledgingTheRowOfAConfirmPopup", CCfgLogGroupLevel::kDialogConfirm,
                  [](LogDoc& log, EventActive& entry, LogPopup&) { log.AcknowledgeEvent(entry); }},
        CloseCase{"ClearingTheRow", CCfgLogGroupLevel::kDialogInfo,
                  [](LogDoc& log, EventActive& entry, LogPopup&) { log.ClearActiveEvent(entry); }},
        CloseCase{"ClosingTheWindowByHand", CCfgLogGroupLevel::kDialogInfo,
                  [](LogDoc&, EventActive&, LogPopup& popup) { popup.close(); }},
        CloseCase{"ClosingAConfirmWindowByHand", CCfgLogGroupLevel::kDialogConfirm,
                  [](LogDoc&, EventActive&, LogPopup& popup) { popup.close(); }},
        CloseCase{"PressingOk", CCfgLogGroupLevel::kDialogInfo,
                  [](LogDoc&, EventActive&, LogPopup& popup) {
                      popup.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                  }},
        CloseCase{"PressingOkOnAConfirmPopup", CCfgLogGroupLevel::kDialogConfirm,
                  [](LogDoc&, EventActive&, LogPopup& popup) {
                      popup.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                  }}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(NotificationsTest, ClosingThePopupByHandLeavesTheRowActive)
{
    PopupLevel(CCfgLogGroupLevel::kDialogInfo);
    EventActive& entry = Raise();
    ASSERT_NE(entry.m_Popup, nullptr);
    entry.m_Popup->close();
    // Checked before FlushDeletes: the row lets go of the popup as the window closes, not only
    // when the object is deleted later.
    EXPECT_EQ(entry.m_Popup, nullptr);
    // Closing the window is not an acknowledgement: the same entry is still the event's active
    // one.
    EXPECT_EQ(m_Event.GetActive(), &entry);
    FlushDeletes();
}

TEST_F(NotificationsTest, ALogDeletedWithItsPopupOpenFreesThePopup)
{
    PopupLevel(CCfgLogGroupLevel::kDialogConfirm);
    QPointer<LogPopup> popup = Raise().m_Popup;
    ASSERT_FALSE(popup.isNull());
    // The fixture's destructor resets the pointer again, which does nothing on null.
    m_Log.reset();
    FlushDeletes();
    EXPECT_TRUE(popup.isNull());
}

// ---- Mail -------------------------------------------------------------------------

TEST_F(NotificationsTest, TheMailNamesTheEventTheObjectTheLevelAndTheDatabase)
{
    m_Level->SetReportViaEmail(true);
    Raise();
    ASSERT_EQ(m_Host.m_Mails.size(), 1u);
    const platform::mail::MailMessage& mail = m_Host.m_Mails[0];
    EXPECT_EQ(mail.recipient, "ops@example.net");
    EXPECT_EQ(mail.subject, "Korvane High Traffic Volume srv");
    // The lines are parted by CR LF, with none after the last. The third line ends with the
    // level's description "pager", and the database is the host's folder and name joined by a
    // slash.
    EXPECT_EQ(mail.body, "Korvane reports: High Traffic Volume @ " + kRaisedText +
                             "\r\nDevice srv core switch\r\nLog Group: Ops High pager\r\nDatabase: " +
                             m_Folder.Path().string() + "/net.kvt\r\nSent by Korvane, the network traffic monitor.");
}

TEST_F(NotificationsTest, WithoutMailAvailableNothingIsSentAndNothingRaised)
{
    m_Level->SetReportViaEmail(true);
    m_Host.m_MailAvailable = false;
    EventActive& entry = Raise();
    // Called directly as well, since Raise does not show what became of the mail.
    EXPECT_FALSE(m_Log->SendMailNotice(entry, *m_Level));
    EXPECT_TRUE(m_Host.m_Mails.empty());
    // A refused mail is passed over silently, unlike a program that cannot start, which posts a
    // system event.
    EXPECT_TRUE(m_Host.TakePosted().empty());
}

TEST_F(NotificationsTest, AnEventWithoutALevelRecordNotifiesNothing)
{
    m_Level->SetReportViaEmail(true);
    // FakeHost knows only the level "High" of "Ops" and returns null for this one. The event still
    // becomes active, as Raise checks, but no switch can be read for it.
    m_Record.SetPrimaryLevel("Nowhere");
    Raise();
    EXPECT_TRUE(m_Host.m_Mails.empty());
}

// ---- Program ----------------------------------------------------------------------

TEST_F(NotificationsTest, TheProgramGetsEachPlaceholderValueAsOneWordAndNoShellRunsIt)
{
    const fs::path oldFolder = fs::current_path();
    // Were a shell to run the line, its "touch marker" would create the file in the working
    // folder, so that is moved into the test's own folder for the time of the start.
    fs::current_path(m_Folder.Path());
    // In a shell the semicolon would end the command and start a second one.
    m_Device.SetName("Server 1; touch marker");
    m_Level->SetReportViaProgram(true);
    m_Level->SetProgramName(RecordingScript());
    m_Level->SetProgramParameters("-n [NM] -t [TM] [OT] [LG]/[LL] [ET]");
    Raise();
    const bool written = WaitForFile(m_Folder.Path("arguments"));
    // Restored before the ASSERT, which leaves the test at once when it fails and would otherwise
    // leave later tests in a deleted folder.
    fs::current_path(oldFolder);
    ASSERT_TRUE(written);
    // The parameters are divided into words before the values go in: the name stays one word
    // despite its blanks, and "[LG]/[LL]" becomes the single word "Ops/High".
    EXPECT_EQ(Lines(ReadFile(m_Folder.Path("arguments"))),
              (std::vector<std::string>{"-n", "Server 1; touch marker", "-t", kRaisedText, "Device", "Ops/High",
                                        "High Traffic Volume"}));
    EXPECT_FALSE(fs::exists(m_Folder.Path("marker")));
    EXPECT_FALSE(fs::exists(oldFolder / "marker"));
    EXPECT_TRUE(m_Host.TakePosted().empty());
}

// A mail reader or a program may not read the user's language: under a
// German locale the event's time in the mail, in the program's [TM] and in
// the event log's file keeps its English day and month names.
TEST_F(NotificationsTest, UnderAGermanLocaleTheMailTheProgramAndTheLogFileGetEnglishNames)
{
    ScopedUserLocale german(kDecimalCommaLocale);
    if (!german.IsActive())
        GTEST_SKIP() << german.MissingText();
    m_Level->SetReportViaEmail(true);
    m_Level->SetReportViaProgram(true);
    m_Level->SetProgramName(RecordingScript());
    m_Level->SetProgramParameters("[TM]");
    Raise();

    ASSERT_EQ(m_Host.m_Mails.size(), 1u);
    const std::string& body = m_Host.m_Mails[0].body;
    // The part up to the first CR LF is the line with the event's time.
    EXPECT_EQ(body.substr(0, body.find("\r\n")), "Korvane reports: High Traffic Volume @ " + kRaisedText);
    ASSERT_TRUE(WaitForFile(m_Folder.Path("arguments")));
    EXPECT_EQ(Lines(ReadFile(m_Folder.Path("arguments"))), std::vector<std::string>{kRaisedText});
    // The log's line is dated when it is written: today, in English.
    const std::vector<std::string> log = Lines(ReadFile(m_Log->GetLogFile().GetPath()));
    // The event's own line is the second one, log[1].
    ASSERT_EQ(log.size(), 2u);
    const std::vector<std::string> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The day cannot be known beforehand, so only the form is checked: the line has to begin with
    // the short English name of a month.
    EXPECT_NE(std::find(months.begin(), months.end(), log[1].substr(0, 3)), months.end()) << log[1];
    EXPECT_NE(log[1].find(",\"srv\",\"High Traffic Volume\",\"Active\","), std::string::npos) << log[1];
}

TEST_F(NotificationsTest, AProgramThatCannotStartPostsASystemEventWithTheSystemsText)
{
    m_Level->SetReportViaProgram(true);
    m_Level->SetProgramName(m_Folder.Path("missing-program").string());
    Raise();
    // Already there when Raise returns, with no waiting: the log learns of the failed start while
    // it is still handling the event.
    auto posted = m_Host.TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, LogDoc::WM_Log_SystemEvent);
    const SystemEventInfo& info = *posted[0].second;
    EXPECT_EQ(info.m_MessageId, LogDoc::kStringProgramNotStarted);
    // m_Text holds only the system's words. SystemEventText adds the part in front, chosen by
    // m_MessageId.
    EXPECT_EQ(info.m_Text, "No such file or directory");
    EXPECT_EQ(LogDoc::SystemEventText(info), "Cannot start program: No such file or directory");
}

TEST_F(NotificationsTest, AnEmptyProgramNameStartsNothing)
{
    // The switch is on but no name is set: this is passed over and not reported as a failed start.
    m_Level->SetReportViaProgram(true);
    m_Level->SetProgramParameters("-n [NM]");
    Raise();
    EXPECT_TRUE(m_Host.TakePosted().empty());
}

// ---- Switches -----------------------------------------------------------------------

// Which notifications a level's switches give, and that the popup is open
// before the mail is handed over while neither sound nor program has started.
struct SwitchCase {
    // Each flag below serves twice: it sets the level's switch, and it is the result the test
    // expects.
    const char* name;
    bool popup;
    bool mail;
    bool sound;
    bool program;
};

class NotificationSwitchTest : public NotificationsTest, public ::testing::WithParamInterface<SwitchCase> {
protected:
    // The base class has made m_Folder by the time this initializer runs. The folder "bin" itself
    // is created only in the body, which is early enough, as PATH is just text until something is
    // looked up.
    NotificationSwitchTest() : m_Path("PATH", m_Folder.Path("bin").string())
    {
        // A fake sound player writes "played" once it has run.
        fs::create_directory(m_Folder.Path("bin"));
        // PATH holds nothing but this folder, so a player looked up by the name paplay is this
        // script and no sound is heard.
        const fs::path player = m_Folder.Path("bin") / "paplay";
        const std::string played = m_Folder.Path("played").string();
        // echo is built into the shell, but mv needs its full path, since PATH no longer leads to
        // it.
        std::ofstream(player) << "#!/bin/sh\necho \"$@\" > '" << played << ".tmp'\n/bin/mv '" << played << ".tmp' '"
                              << played << "'\n";
        fs::permissions(player, fs::perms::owner_all);
        // Not a playable clip, but the fake player only prints its arguments and never opens the
        // file.
        WriteFile(m_Folder.Path("clip.wav"), "RIFF");
    }
    ScopedEnvironment m_Path;
};

TEST_P(NotificationSwitchTest, GivesTheSwitchedNotificationsInOrder)
{
    const SwitchCase& c = GetParam();
    if (c.popup)
        PopupLevel(CCfgLogGroupLevel::kDialogInfo);
    m_Level->SetReportViaEmail(c.mail);
    m_Level->SetReportViaMultimedia(c.sound);
    // Clip, program and parameters are set in every case, so the switches alone decide what runs.
    m_Level->SetMultimediaClip(m_Folder.Path("clip.wav").string());
    m_Level->SetReportViaProgram(c.program);
    m_Level->SetProgramName(RecordingScript());
    m_Level->SetProgramParameters("[NM]");
    bool popupAtMail = false;
    // Starts as true, so that a callback that never ran makes the check below fail and cannot pass
    // unnoticed.
    bool startedAtMail = true;
    // Captures local variables by reference, so it may run only while this test does; the mail is
    // handed over within Raise.
    m_Host.m_OnMail = [&] {
        // By the time of the mail the event should already have its active entry, with the popup
        // in it if that is switched on.
        const EventActive* entry = m_Event.GetActive();
        popupAtMail = entry != nullptr && entry->m_Popup != nullptr;
        // Sound and program come after the mail: neither process was started.
        startedAtMail = fs::exists(m_Folder.Path("played")) || fs::exists(m_Folder.Path("arguments"));
    };
    EventActive& entry = Raise();

    EXPECT_EQ(entry.m_Popup != nullptr, c.popup);
    EXPECT_EQ(m_Host.m_Mails.size(), c.mail ? 1u : 0u);
    if (c.mail) {
        EXPECT_EQ(popupAtMail, c.popup);
        EXPECT_FALSE(startedAtMail);
    }
    if (c.sound) {
        // The player runs as a process of its own and may finish well after Raise has returned,
        // hence the wait.
        EXPECT_TRUE(WaitForFile(m_Folder.Path("played")));
    }
    if (c.program) {
        EXPECT_TRUE(WaitForFile(m_Folder.Path("arguments")));
    }
    // What was switched off has not run once the switched ones have.
    EXPECT_EQ(fs::exists(m_Folder.Path("played")), c.sound);
    EXPECT_EQ(fs::exists(m_Folder.Path("arguments")), c.program);
    EXPECT_TRUE(m_Host.TakePosted().empty());
}

// Each switch on its own shows that it triggers nothing but its own notification; all four
// together show the order.
INSTANTIATE_TEST_SUITE_P(Levels, NotificationSwitchTest,
                         ::testing::Values(SwitchCase{"AllFourSwitches", true, true, true, true},
                                           SwitchCase{"PopupAlone", true, false, false, false},
                                           SwitchCase{"MailAlone", false, true, false, false},
                                           SwitchCase{"SoundAlone", false, false, true, false},
                                           SwitchCase{"ProgramAlone", false, false, false, true},
                                           SwitchCase{"NoSwitch", false, false, false, false}),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

} // namespace
