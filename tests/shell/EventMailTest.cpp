// Notification mails through the application's mail service, against an
// SMTP server on loopback (STARTTLS with a certificate made for the test, a
// login): a reported event's mail reaches the level's address while a
// "Confirm" popup is open; what is refused or not sent comes back as a
// system event; the messaging password ends up in no file the program wrote;
// a mail server typed on the settings window's "Log" page is the one the
// next mail goes to.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "config/CCfgDevice.h"
#include "config/CCfgEvent.h"
#include "config/CConfig.h"
#include "config/EventInfo.h"
#include "editors/CCfgWardlinePSLog.h"
#include "editors/WardlineConfigView.h"
#include "events/LogDoc.h"
#include "events/LogPopup.h"
#include "platform/ui/Frame.h"
#include "shell/CMainFrame.h"
#include "shell/SettingsTemplates.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogScript.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/SystemEvents.h"

namespace {

using namespace shelltest;

const QString kInitialization = QStringLiteral("Korvane Initialization");
constexpr const char* kPassword = "HunterTwo-Mail";

// Runs the application's event loop until `done` holds; false when it has
// not within 30 s.
bool WaitUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 15000 && !done(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// The system events of the mail service's three messages.
std::vector<LoggedSystemEvent> MailEvents(const LogDoc& log)
{
    std::vector<LoggedSystemEvent> events;
    for (const LoggedSystemEvent& event : SystemEventsOf(log))
        if (event.id == LogDoc::kStringMailLogonFailed || event.id == LogDoc::kStringMailRecipientNotValid ||
            event.id == LogDoc::kStringMailNotSent)
            events.push_back(event);
    return events;
}

std::string DisplayText(const LoggedSystemEvent& event)
{
    SystemEventInfo info;
    info.m_MessageId = event.id;
    info.m_Text = event.text;
    return LogDoc::SystemEventText(info);
}

// A database whose settings name the sink as mail server (STARTTLS, login
// "ops" with the password, stored sealed) and whose level "Ops"/"High"
// mails ops@example.net and shows a "Confirm" popup; the event file is on.
// With m_MailServerInDatabase false the settings name no mail server and
// no logon (the default one is used), and the event file is written at a
// frequency that asks nothing when the settings window saves.
class EventMailTest : public ShellTest {
protected:
    bool m_MailServerInDatabase = true;
    std::string m_Database;

    void SetUp() override
    {
        if (SmtpSink::Python().empty() || !SmtpSink::HaveOpenssl())
            GTEST_SKIP() << "Python's aiosmtpd (python3-aiosmtpd) or the openssl tool is not installed";
        m_Sink = std::make_unique<SmtpSink>(m_SinkFolder.Path(), "starttls", "ops", kPassword);
        ASSERT_TRUE(m_Sink->Ready()) << m_Sink->Log();
        m_Database = MakeDatabase(m_Root / "Nets" / "Office.kvt");
        const std::string& database = m_Database;
        {
            CConfig config;
            ASSERT_TRUE(config.Open(database)) << config.GetErrorText();
            auto settings = config.LoadSystemSettings();
            ASSERT_NE(settings, nullptr) << config.GetErrorText();
            if (m_MailServerInDatabase) {
                settings->SetSmtpServer("127.0.0.1");
                settings->SetSmtpPort(m_Sink->Port());
                settings->SetSmtpSender("korvane@example.net");
                settings->SetSmtpTlsMode(CCfgWardline::kSmtpTlsStartTls);
                settings->SetUseDefaultMessagingLogon(false);
                settings->SetMessagingUserName("ops");
                ASSERT_TRUE(settings->SetMessagingPassword(kPassword));
            } else {
                settings->SetSmtpServer("");
                settings->SetSmtpSender("");
                settings->SetSmtpTlsMode(CCfgWardline::kSmtpTlsNone);
                settings->SetUseDefaultMessagingLogon(true);
                settings->SetMessagingUserName("");
                ASSERT_TRUE(settings->SetMessagingPassword(""));
                settings->SetCsvLoggingFrequency(CCfgWardlinePSLog::kCsvFrequencyNoWarning);
            }
            settings->SetCsvLoggingEnabled(true);
            settings->SetSaveEventStatus(true);
            ASSERT_TRUE(config.SaveSystemSettings(*settings)) << config.GetErrorText();
        }
        ASSERT_EQ(Sqlite(database, "INSERT INTO CFGLOGGROUP (LOGGROUP_NAME) VALUES ('Ops');"
                                   "INSERT INTO CFGLOGGROUP_LEVEL (LOGGROUPNAME, LevelName, ReportViaEmail, "
                                   "EmailAddress, ReportViaDialog, DialogType, DialogMessage) VALUES ('Ops', "
                                   "'High', 1, 'ops@example.net', 1, 1, 'Call the network desk');")
                      .status,
                  0);
        {
            // Only the start: the popups of the tests are theirs.
            DialogScript script;
            script.Expect(kInitialization, PressContinue);
            m_App.SetCommandLine(Root() + "/Nets/Office");
            ASSERT_TRUE(m_App.InitInstance());
        }
        m_App.SetMailCertificateFile(m_Sink->CertificateFile());

        m_Device.SetName("srv");
        m_Record.SetKind(EVENT_HIGH_TRAFFIC_VOLUME);
        m_Record.SetPrimaryGroup("Ops");
        m_Record.SetPrimaryLevel("High");
        m_Event.SetKind(EVENT_HIGH_TRAFFIC_VOLUME);
        m_Event.SetObjectType(EventInfo::kObjectDevice);
        m_Event.SetConfigObject(&m_Device);
        m_Event.SetEventRecord(&m_Record);
    }
    void TearDown() override
    {
        if (LogDoc* log = m_App.GetLogDoc())
            log->WithdrawEvent(m_Event);
        if (m_App.GetLogDoc() != nullptr)
            m_App.ExitInstance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    LogDoc& Log() { return *m_App.GetLogDoc(); }

    TempFolder m_SinkFolder{"korvane-mail"};
    std::unique_ptr<SmtpSink> m_Sink;
    TestApp m_App;
    CCfgDevice m_Device;
    CCfgEvent m_Record;
    EventInfo m_Event;
};

TEST_F(EventMailTest, AReportedEventMailsTheLevelsAddressWhileItsConfirmPopupIsOpen)
{
    Log().RaiseEvent(m_Event, platform::OleDateTime::GetCurrentTime());
    ASSERT_NE(m_Event.GetActive(), nullptr);
    LogPopup* popup = m_Event.GetActive()->m_Popup;
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isModal());

    ASSERT_TRUE(WaitUntil([&] { return m_Sink->Mails().size() == 1; })) << m_Sink->Log();
    // The popup is still open: it held nothing back.
    EXPECT_EQ(m_Event.GetActive()->m_Popup, popup);
    EXPECT_TRUE(popup->isVisible());
    const std::string mail = m_Sink->Mails()[0];
    EXPECT_NE(mail.find("Subject: Korvane High Traffic Volume srv\r\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find("\r\n\r\nKorvane reports: High Traffic Volume @ "), std::string::npos) << mail;
    EXPECT_NE(m_Sink->Recipients(1).find("ops@example.net"), std::string::npos);
    EXPECT_EQ(m_Sink->Mails().size(), 1u);
    EXPECT_TRUE(MailEvents(Log()).empty());
}

// A mail that is refused or not sent: the system event it gives, as the log
// shows it, and whether the server saw a connection.
struct FailureCase {
    const char* name;
    void (*prepare)(CCfgWardline& settings, platform::mail::MailMessage& message);
    int messageId;
    const char* shown;
    bool connects;
};

class EventMailFailureTest : public EventMailTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EventMailFailureTest, RaisesItsSystemEventAndSendsNothing)
{
    platform::mail::MailMessage message{"ops@example.net", "Korvane High Traffic Volume srv", "body\r\n"};
    ASSERT_NE(m_App.GetSystemSettings(), nullptr);
    GetParam().prepare(*m_App.GetSystemSettings(), message);
    ASSERT_TRUE(m_App.SendEventLogMail(message));
    ASSERT_TRUE(WaitUntil([&] { return !MailEvents(Log()).empty(); }));
    const std::vector<LoggedSystemEvent> events = MailEvents(Log());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, GetParam().messageId);
    EXPECT_EQ(DisplayText(events[0]), GetParam().shown);
    EXPECT_TRUE(m_Sink->Mails().empty());
    if (!GetParam().connects) {
        EXPECT_EQ(m_Sink->Connections(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mails, EventMailFailureTest,
    ::testing::Values(
        FailureCase{"ARecipientWithALineBreakIsRefusedBeforeAnyConnection",
                    [](CCfgWardline&, platform::mail::MailMessage& m) { m.recipient = "a\r\nb@x"; },
                    LogDoc::kStringMailRecipientNotValid, "Mail recipient not valid: a\r\nb@x", false},
        FailureCase{"ASubjectWithALineBreakIsRefusedBeforeAnyConnection",
                    [](CCfgWardline&, platform::mail::MailMessage& m) { m.subject = "Korvane x\r\nBcc: y@x"; },
                    LogDoc::kStringMailNotSent,
                    "Mail not sent: the subject holds a line break or control character", false},
        FailureCase{"AWrongPasswordIsALogonFailure",
                    [](CCfgWardline& s, platform::mail::MailMessage&) { s.SetMessagingPassword("wrong-one"); },
                    LogDoc::kStringMailLogonFailed, "Mail logon failed", true},
        FailureCase{"ALoginWithoutEncryptionIsNeverSent",
                    [](CCfgWardline& s, platform::mail::MailMessage&) {
                        s.SetSmtpTlsMode(CCfgWardline::kSmtpTlsNone);
                    },
                    LogDoc::kStringMailNotSent,
                    "Mail not sent: a login is sent only over an encrypted connection (STARTTLS or TLS)", false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(EventMailTest, ThePasswordIsInNoFileTheProgramWrote)
{
    Log().RaiseEvent(m_Event, platform::OleDateTime::GetCurrentTime());
    ASSERT_TRUE(WaitUntil([&] { return m_Sink->Mails().size() == 1; })) << m_Sink->Log();
    // A refused login is logged too (its event names no password).
    m_App.GetSystemSettings()->SetMessagingPassword("wrong-one");
    ASSERT_TRUE(m_App.SendEventLogMail({"ops@example.net", "Korvane test", "body\r\n"}));
    ASSERT_TRUE(WaitUntil([&] { return !MailEvents(Log()).empty(); }));
    Log().WithdrawEvent(m_Event);
    m_App.ExitInstance();

    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Root)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        EXPECT_EQ(ReadFile(entry.path()).find(kPassword), std::string::npos) << entry.path();
    }
    // The database, its event file and the program settings at least.
    EXPECT_GE(files, 3);
}

// ---- The mail server typed on the settings window ---------------------------------------

class EventMailSettingsPageTest : public EventMailTest {
protected:
    EventMailSettingsPageTest() { m_MailServerInDatabase = false; }

    // The settings window the application opened in its workbook (with the
    // window's template the program installs at start).
    WardlineConfigView* OpenSettingsWindow()
    {
        InstallSettingsTemplates(m_App);
        m_App.GetViewAdministration().OpenSystemSettings();
        CMainFrame* frame = m_App.GetMainFrame();
        if (frame == nullptr || frame->Workbook() == nullptr)
            return nullptr;
        for (QMdiSubWindow* window : frame->Workbook()->subWindowList())
            if (auto* child = dynamic_cast<ui::Frame*>(window))
                for (ui::View* view : child->GetViews())
                    if (auto* settings = qobject_cast<WardlineConfigView*>(view))
                        return settings;
        return nullptr;
    }

    template <class Control>
    static Control* Find(QWidget* page, const char* name)
    {
        Control* control = page->findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    static void Type(QWidget* page, const char* name, const QString& text)
    {
        if (auto* edit = Find<QLineEdit>(page, name)) {
            edit->clear();
            QTest::keyClicks(edit, text);
        }
    }
};

TEST_F(EventMailSettingsPageTest, TheMailServerTypedOnTheLogPageGetsTheNextMailAndIsStored)
{
    ASSERT_NE(m_App.GetSystemSettings(), nullptr);
    ASSERT_TRUE(m_App.GetSystemSettings()->GetSmtpServer().empty());
    WardlineConfigView* view = OpenSettingsWindow();
    ASSERT_NE(view, nullptr);
    QTabWidget* tabs = view->GetTabs();
    ASSERT_NE(tabs, nullptr);
    int logTab = -1;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == QStringLiteral("Log"))
            logTab = i;
    ASSERT_GE(logTab, 0);
    tabs->setCurrentIndex(logTab);
    QWidget* page = tabs->currentWidget();
    ASSERT_EQ(page, view->GetLogPage());

    const QString port = QString::number(m_Sink->Port());
    Type(page, "smtpServer", QStringLiteral("127.0.0.1"));
    Type(page, "smtpPort", port);
    Type(page, "smtpSender", QStringLiteral("korvane@example.net"));
    auto* security = Find<QComboBox>(page, "smtpTlsMode");
    ASSERT_NE(security, nullptr);
    security->setCurrentIndex(security->findData(CCfgWardline::kSmtpTlsStartTls));
    ASSERT_EQ(security->currentText(), QStringLiteral("STARTTLS"));
    Type(page, "1171", QStringLiteral("ops"));
    Type(page, "1172", QString::fromUtf8(kPassword));
    auto* defaultLogon = Find<QCheckBox>(page, "1203");
    ASSERT_NE(defaultLogon, nullptr);
    ASSERT_TRUE(defaultLogon->isChecked());
    defaultLogon->setChecked(false);
    ASSERT_EQ(Find<QLineEdit>(page, "smtpPort")->text(), port);
    {
        // OK asks nothing: any box fails the test instead of waiting.
        DialogScript script;
        ASSERT_TRUE(view->OnOK());
    }

    Log().RaiseEvent(m_Event, platform::OleDateTime::GetCurrentTime());
    ASSERT_TRUE(WaitUntil([&] { return m_Sink->Mails().size() == 1; })) << m_Sink->Log();
    EXPECT_NE(m_Sink->Mails()[0].find("Subject: Korvane High Traffic Volume srv\r\n"), std::string::npos)
        << m_Sink->Mails()[0];
    EXPECT_NE(m_Sink->Recipients(1).find("ops@example.net"), std::string::npos);
    EXPECT_TRUE(MailEvents(Log()).empty());

    // The settings row holds what was typed; the password only sealed.
    EXPECT_EQ(SqliteOutput(m_Database, "SELECT SmtpServer, SmtpPort, SmtpSender, SmtpTlsMode, MessagingUserName, "
                                       "UseDefaultMessagingLogon FROM CFGWARDLINE;"),
              "127.0.0.1|" + port.toStdString() + "|korvane@example.net|1|ops|0\n");
    const std::string stored = SqliteOutput(m_Database, "SELECT MessagingPassword FROM CFGWARDLINE;");
    EXPECT_EQ(stored.rfind("$kvs1$", 0), 0u) << stored;
    EXPECT_EQ(stored.find(kPassword), std::string::npos) << stored;
}

} // namespace
