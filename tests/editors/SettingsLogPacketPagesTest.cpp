// The log, packet capture and history pages of the system settings window:
// what they show of the settings record and the host, what they store, and
// the saves they refuse. Stored values are read back from the database
// after the host has saved the record.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <memory>
#include <string>

#include "EditorsTestSupport.h"
#include "config/CConfig.h"
#include "editors/CCfgWardlinePSLog.h"
#include "editors/CCfgWardlinePSPacket.h"
#include "editors/CCfgWardlnPSHistory.h"
#include "editors/SystemSettingsHost.h"
#include "tests/editors/SettingsHostFake.h"

namespace editors_test {
namespace {

// Both texts are compared with the whole text of the box, so they have to match the page's wording
// character for character, spelling included.
const QString kCsvWarning = QStringLiteral("CSV Logging frequncy may impact system performance!");
const QString kChangeDatabase = QStringLiteral("Changing configuration database will stop program.");

using PagesHostFake = editors_test::SettingsHostFake;


// The order of calls matters: a test first writes its rows with Sql, then Open() loads them and
// makes the host, and only then can MakePage() build a page. A page's SaveSettings() changes just
// the record in memory; Store() writes that record to the database, and Row() reads it back.
class SettingsPagesTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The level rows go in unsorted on purpose: the list test expects "Network:Only",
        // "Operations:High", "Operations:Low", which shows that the combo does not simply follow
        // the order of insertion.
        Sql("INSERT INTO CFGLOGGROUP (LOGGROUP_NAME) VALUES ('Operations'), ('Network');"
            "INSERT INTO CFGLOGGROUP_LEVEL (LOGGROUPNAME, LevelName) VALUES "
            "  ('Operations', 'Low'), ('Network', 'Only'), ('Operations', 'High');");
    }
    // Loads the document (with the settings row as SQL left it) and makes
    // the host.
    void Open()
    {
        // The ASSERT macros can be used here because the function returns void. A failure leaves
        // Open() before the host is replaced.
        ASSERT_TRUE(Load());
        ASSERT_NE(App().GetSystemSettings(), nullptr);
        // The host keeps references to the document and the application state, so a test that
        // calls MakeDocument() calls Open() again to get a host bound to the new ones.
        m_Host = std::make_unique<PagesHostFake>(Doc(), App(), DatabaseFile());
    }
    // This is a reference to the live record. A test that needs the earlier values has to take a
    // copy, as the refusal tests do with `before`.
    CCfgWardline& Settings() { return *App().GetSystemSettings(); }
    void Store()
    {
        // The host opens its own store on the database file and saves the record there, so a later
        // Row() sees what is really in the file and not the record in memory.
        std::string error;
        ASSERT_TRUE(m_Host->SaveSystemSettings(error)) << error;
    }
    // Columns of the settings row joined with "|".
    std::string Row(const std::string& columns)
    {
        // The columns go into the SELECT as they are, so an expression works as well as a list.
        // Empty values leave nothing between the bars: "100||0|" is 100, empty, 0, empty. The
        // closing newline is cut off so that tests can compare the plain row.
        std::string row = Query("SELECT " + columns + " FROM CFGWARDLINE WHERE ID = 1");
        if (!row.empty() && row.back() == '\n')
            row.pop_back();
        return row;
    }
    // OnInitialUpdate() is called here because the tests expect the controls to be filled as soon
    // as they get the page. Values meant to be shown must therefore be in the record or the host
    // beforehand; later changes to them are not what the tests look at.
    template <typename Page>
    std::unique_ptr<Page> MakePage()
    {
        auto page = std::make_unique<Page>(*m_Host);
        page->OnInitialUpdate();
        return page;
    }
    // The child must have both the object name and the widget type. EXPECT is used since ASSERT
    // cannot stand in a function that returns a value, so after a failure the caller gets null.
    template <typename Widget>
    static Widget* Control(QWidget& page, const char* name)
    {
        auto* widget = page.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The page refuses its values with one box saying `text`; the record
    // stays as `before`.
    template <typename Page>
    void ExpectRefused(Page& page, const std::string& text, const CCfgWardline& before)
    {
        // The script has to exist before SaveSettings(), because the box opens inside that call
        // and needs its answer there. The number of boxes is asserted before the first one is
        // read, so a missing box ends the check instead of indexing an empty list.
        DialogScript script;
        script.ExpectBox(PressOk);
        EXPECT_FALSE(page.SaveSettings());
        EXPECT_TRUE(script.Done());
        ASSERT_EQ(script.GetSeen().size(), 1u);
        EXPECT_EQ(script.GetSeen()[0].text.toStdString(), text);
        EXPECT_TRUE(Settings() == before);
    }

    std::unique_ptr<PagesHostFake> m_Host;
};

// ---- Log page -------------------------------------------------------------

class LogPageTest : public SettingsPagesTest {
protected:
    // The numeric names are unique within one page only: "1172" is the password edit here, but the
    // packet size on the packet page and the database name on the history page. That is why these
    // helpers belong to this fixture and not to the shared one.
    static QComboBox* GroupLevel(QWidget& page) { return Control<QComboBox>(page, "1076"); }
    static QCheckBox* CsvOn(QWidget& page) { return Control<QCheckBox>(page, "1204"); }
    static QComboBox* Frequency(QWidget& page) { return Control<QComboBox>(page, "1077"); }
    static QLineEdit* Password(QWidget& page) { return Control<QLineEdit>(page, "1172"); }
    static void SetText(QWidget& page, const char* name, const QString& text)
    {
        Control<QLineEdit>(page, name)->setText(text);
    }
};

TEST_F(LogPageTest, ShowsTheRecordsEventMessagingCsvAndMailSettings)
{
    Sql("UPDATE CFGWARDLINE SET DefaultLogGroup = 'Operations', DefaultLogLevel = 'High', "
        "UseDefaultLogGroupLevel = 1, EventClearMinutes = 45, SaveEventStatus = 1, EventStatusEntries = 750, "
        "EventMonitorDisabled = 1, MessagingUserName = 'ops', UseDefaultMessagingLogon = 0, "
        "CsvLoggingEnabled = 1, CsvLoggingFrequency = 9, SmtpServer = 'mail.example.org', SmtpPort = 2525, "
        "SmtpSender = 'korvane@example.org', SmtpTlsMode = 2 WHERE ID = 1;");
    Open();
    auto page = MakePage<CCfgWardlinePSLog>();
    EXPECT_EQ(page->windowTitle(), "Log");

    QComboBox* levels = GroupLevel(*page);
    QStringList texts;
    for (int i = 0; i < levels->count(); ++i)
        texts << levels->itemText(i);
    // The joined text starts with "|" because the first entry is empty; that entry stands for no
    // default group and level.
    EXPECT_EQ(texts.join("|"), "|Network:Only|Operations:High|Operations:Low");
    EXPECT_EQ(levels->currentText(), "Operations:High");

    EXPECT_TRUE(Control<QCheckBox>(*page, "1198")->isChecked());
    EXPECT_EQ(Control<QSpinBox>(*page, "1199")->value(), 45);
    EXPECT_EQ(Control<QSpinBox>(*page, "1199")->maximum(), 60);
    EXPECT_TRUE(Control<QCheckBox>(*page, "1200")->isChecked());
    EXPECT_EQ(Control<QSpinBox>(*page, "1201")->value(), 750);
    EXPECT_EQ(Control<QSpinBox>(*page, "1201")->maximum(), 1000);
    EXPECT_TRUE(Control<QCheckBox>(*page, "1202")->isChecked());
    EXPECT_EQ(Control<QLineEdit>(*page, "1171")->text(), "ops");
    EXPECT_FALSE(Control<QCheckBox>(*page, "1203")->isChecked());
    EXPECT_EQ(Password(*page)->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(CsvOn(*page)->isChecked());
    EXPECT_EQ(CsvOn(*page)->text(), "Enable CSV file logging. Frequency");
    // With 15 entries the valid indexes run from 0 to 14, and the stored index 9 is "1 Hour". The
    // database holds the index, so inserting or reordering entries would change the meaning of
    // rows already stored.
    EXPECT_EQ(Frequency(*page)->count(), 15);
    EXPECT_EQ(Frequency(*page)->itemText(0), "1 Second");
    EXPECT_EQ(Frequency(*page)->itemText(14), "12 Hours");
    EXPECT_EQ(Frequency(*page)->currentText(), "1 Hour");
    EXPECT_EQ(Control<QLineEdit>(*page, "smtpServer")->text(), "mail.example.org");
    EXPECT_EQ(Control<QLineEdit>(*page, "smtpPort")->text(), "2525");
    EXPECT_EQ(Control<QLineEdit>(*page, "smtpSender")->text(), "korvane@example.org");
    // The mode is read from the entry's data and not from its position, so the check holds even if
    // the entries are reordered.
    EXPECT_EQ(Control<QComboBox>(*page, "smtpTlsMode")->currentData().toInt(), CCfgWardline::kSmtpTlsImplicit);
}

// The CSV warning comes for frequencies shorter than five minutes only;
// answered OK, the page is saved with the switch and the index.
TEST_F(LogPageTest, CsvFrequencyBelowFiveMinutesWarnsAndOkSavesTheSwitchAndIndex)
{
    struct Case {
        int index;
        bool asks;
    };
    // Index 4 is the last that warns and index 5, "5 Minutes", the first that does not; 0 and 14
    // are the two ends of the list.
    const Case cases[] = {{0, true}, {4, true}, {5, false}, {14, false}};
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The case before left logging switched on. Clearing it makes sure that the check after
        // saving sees what this page stored.
        Settings().SetCsvLoggingEnabled(false);
        auto page = MakePage<CCfgWardlinePSLog>();
        CsvOn(*page)->setChecked(true);
        Frequency(*page)->setCurrentIndex(c.index);
        DialogScript script;
        if (c.asks)
            script.ExpectBox(PressOk);
        EXPECT_TRUE(page->SaveSettings());
        EXPECT_TRUE(script.Done());
        if (c.asks) {
            ASSERT_EQ(script.GetSeen().size(), 1u);
            EXPECT_EQ(script.GetSeen()[0].text, kCsvWarning);
        }
        EXPECT_TRUE(Settings().IsCsvLoggingEnabled());
        EXPECT_EQ(Settings().GetCsvLoggingFrequency(), c.index);
    }
    // Switched off, even the shortest frequency saves without a question.
    auto page = MakePage<CCfgWardlinePSLog>();
    CsvOn(*page)->setChecked(false);
    Frequency(*page)->setCurrentIndex(0);
    DialogScript none;
    EXPECT_TRUE(page->SaveSettings());
    EXPECT_FALSE(Settings().IsCsvLoggingEnabled());
}

TEST_F(LogPageTest, CsvOnAtFiveMinutesIsStoredAndShownAgain)
{
    DialogScript noBoxes; // a box here fails the test instead of waiting
    Open();
    auto page = MakePage<CCfgWardlinePSLog>();
    EXPECT_FALSE(CsvOn(*page)->isChecked());
    CsvOn(*page)->setChecked(true);
    Frequency(*page)->setCurrentIndex(5);
    ASSERT_TRUE(page->SaveSettings());
    Store();
    EXPECT_EQ(Row("CsvLoggingEnabled, CsvLoggingFrequency"), "1|5");

    // A new document is loaded from the database, so what the second page shows comes from the
    // stored row and not from the record that the first page changed.
    MakeDocument();
    Open();
    auto reopened = MakePage<CCfgWardlinePSLog>();
    EXPECT_TRUE(CsvOn(*reopened)->isChecked());
    EXPECT_EQ(Frequency(*reopened)->currentText(), "5 Minutes");
}

// A stored index beyond the list (it means five minutes) shows as
// "5 Minutes".
TEST_F(LogPageTest, FrequencyIndexBeyondTheListShowsFiveMinutes)
{
    // 15 is the first index past the end, as the list stops at 14.
    Sql("UPDATE CFGWARDLINE SET CsvLoggingFrequency = 15 WHERE ID = 1;");
    Open();
    auto page = MakePage<CCfgWardlinePSLog>();
    EXPECT_EQ(Frequency(*page)->currentIndex(), 5);
}

// Cancel on the CSV warning keeps every setting of the page as it was.
TEST_F(LogPageTest, CancelledCsvWarningSavesNothingOfThePage)
{
    Open();
    // The copy is taken before anything is edited. The edits that follow touch several unrelated
    // groups of the page, so a save that wrote some of them before asking about the CSV frequency
    // would make the comparison fail.
    const CCfgWardline before = Settings();
    auto page = MakePage<CCfgWardlinePSLog>();
    Control<QSpinBox>(*page, "1201")->setValue(250);
    SetText(*page, "1171", "someone");
    SetText(*page, "smtpServer", "mail.example.org");
    GroupLevel(*page)->setCurrentIndex(1);
    CsvOn(*page)->setChecked(true);
    Frequency(*page)->setCurrentIndex(4);
    DialogScript script;
    script.ExpectBox(PressCancel);
    EXPECT_FALSE(page->SaveSettings());
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(Settings() == before);
    EXPECT_EQ(Settings().GetEventStatusEntries(), 100);
    // The record is written out even though the save was cancelled: the row must still hold 100
    // entries and not the 250 set in the spin box, and the names typed must be missing too.
    Store();
    EXPECT_EQ(Row("EventStatusEntries, MessagingUserName, CsvLoggingEnabled, SmtpServer"), "100||0|");
}

// A typed messaging password is kept only sealed and never shown again; an
// empty edit keeps it.
TEST_F(LogPageTest, MessagingPasswordIsSealedNeverShownAndKeptWhenLeftEmpty)
{
    DialogScript noBoxes; // a box here fails the test instead of waiting
    Open();
    auto page = MakePage<CCfgWardlinePSLog>();
    Password(*page)->setText("Abc-secret");
    ASSERT_TRUE(page->SaveSettings());
    const std::string sealed = Settings().GetMessagingPasswordProtected();
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // sealed text begins with the prefix.
    EXPECT_EQ(sealed.rfind("$kvs1$", 0), 0u) << sealed;
    EXPECT_EQ(Settings().GetMessagingPassword(), "Abc-secret");
    Store();
    EXPECT_EQ(Row("MessagingPassword"), sealed);
    EXPECT_EQ(Query("SELECT count(*) FROM CFGWARDLINE WHERE MessagingPassword LIKE '%Abc-secret%'"), "0\n");

    MakeDocument();
    Open();
    auto reopened = MakePage<CCfgWardlinePSLog>();
    EXPECT_TRUE(Password(*reopened)->text().isEmpty());
    // Saving with the edit left empty must leave the very same sealed text in the record; an empty
    // edit does not mean an empty password. Only the typed text further down replaces it.
    ASSERT_TRUE(reopened->SaveSettings());
    EXPECT_EQ(Settings().GetMessagingPasswordProtected(), sealed);

    Password(*reopened)->setText("other");
    ASSERT_TRUE(reopened->SaveSettings());
    EXPECT_EQ(Settings().GetMessagingPassword(), "other");
}

TEST_F(LogPageTest, EventAndMailSettingsAreStored)
{
    DialogScript noBoxes; // a box here fails the test instead of waiting
    Open();
    auto page = MakePage<CCfgWardlinePSLog>();
    GroupLevel(*page)->setCurrentText("Network:Only");
    Control<QCheckBox>(*page, "1198")->setChecked(true);
    Control<QSpinBox>(*page, "1199")->setValue(30);
    Control<QCheckBox>(*page, "1200")->setChecked(true);
    Control<QSpinBox>(*page, "1201")->setValue(500);
    Control<QCheckBox>(*page, "1202")->setChecked(true);
    SetText(*page, "1171", "notifier");
    Control<QCheckBox>(*page, "1203")->setChecked(false);
    SetText(*page, "smtpServer", "smtp.example.org");
    SetText(*page, "smtpPort", "465");
    SetText(*page, "smtpSender", "korvane@example.org");
    QComboBox* tls = Control<QComboBox>(*page, "smtpTlsMode");
    // The entry is looked up by its data because the row stores the mode's value, here 2, whatever
    // position the entry has in the list.
    tls->setCurrentIndex(tls->findData(CCfgWardline::kSmtpTlsImplicit));
    ASSERT_TRUE(page->SaveSettings());
    Store();
    // The one combo entry "Network:Only" is stored as two columns, the group "Network" and the
    // level "Only".
    EXPECT_EQ(Row("DefaultLogGroup, DefaultLogLevel, UseDefaultLogGroupLevel, EventClearMinutes, SaveEventStatus, "
                  "EventStatusEntries, EventMonitorDisabled, MessagingUserName, UseDefaultMessagingLogon"),
              "Network|Only|1|30|1|500|1|notifier|0");
    EXPECT_EQ(Row("SmtpServer, SmtpPort, SmtpSender, SmtpTlsMode"), "smtp.example.org|465|korvane@example.org|2");
}

// A port outside 1 to 65535 or a sender without "@" is refused with a box;
// nothing of the page is stored.
TEST_F(LogPageTest, InvalidMailSettingsAreRefused)
{
    struct Case {
        const char* port;
        const char* sender;
        const char* text;
    };
    // Each row has just one thing wrong, so the text shows which check refused it. The port rows
    // have an empty sender, which is accepted, and the sender row has the usable port 25.
    const Case cases[] = {
        {"0", "", "The mail server port must be a number from 1 to 65535."},
        {"70000", "", "The mail server port must be a number from 1 to 65535."},
        {"", "", "The mail server port must be a number from 1 to 65535."},
        {"25", "korvane.example.org", "The mail sender address must contain \"@\"."},
    };
    Open();
    const CCfgWardline before = Settings();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + c.sender);
        auto page = MakePage<CCfgWardlinePSLog>();
        // This edit is valid by itself. It is there so that a page which stored its other fields
        // before checking the mail settings would change the record and be noticed.
        SetText(*page, "1171", "changed");
        SetText(*page, "smtpPort", c.port);
        SetText(*page, "smtpSender", c.sender);
        ExpectRefused(*page, c.text, before);
    }
    // The edge values and an empty sender are accepted.
    DialogScript noBoxes;
    for (const char* port : {"1", "65535"}) {
        auto page = MakePage<CCfgWardlinePSLog>();
        SetText(*page, "smtpPort", port);
        SetText(*page, "smtpSender", "");
        EXPECT_TRUE(page->SaveSettings()) << port;
        EXPECT_EQ(Settings().GetSmtpPort(), std::stoi(port));
    }
}

// No level record for the stored default: the empty entry is selected and
// saving stores an empty group and level.
TEST_F(LogPageTest, DefaultWithoutLevelRecordSelectsTheEmptyEntryAndStoresEmpty)
{
    DialogScript noBoxes; // a box here fails the test instead of waiting
    Sql("UPDATE CFGWARDLINE SET DefaultLogGroup = 'Gone', DefaultLogLevel = 'High' WHERE ID = 1;");
    Open();
    auto page = MakePage<CCfgWardlinePSLog>();
    EXPECT_EQ(GroupLevel(*page)->currentIndex(), 0);
    EXPECT_EQ(GroupLevel(*page)->currentText(), "");
    ASSERT_TRUE(page->SaveSettings());
    Store();
    // Joining with "/" tells empty texts from NULL: two empty columns give "/", while a NULL in
    // either would make the whole expression NULL and the row would print empty.
    EXPECT_EQ(Row("DefaultLogGroup || '/' || DefaultLogLevel"), "/");
}

// ---- Packet page ----------------------------------------------------------

class PacketPageTest : public SettingsPagesTest {
protected:
    // The pointers belong to the page and are valid only while it lives.
    struct Controls {
        QCheckBox* capture;
        QCheckBox* fixed;
        QPushButton* interfaces;
        QLineEdit* packetSize;
        QLineEdit* fileSize;
        QSpinBox* packetSpin;
        QSpinBox* fileSpin;
    };
    static Controls Find(QWidget& page)
    {
        // The values must follow the order of the struct's members. The two edits share one type,
        // as do the two spin boxes, so the compiler would not notice a swap: "1172" and "1283" are
        // the packet size, "1171" and "1282" the file size.
        return {Control<QCheckBox>(page, "1047"),  Control<QCheckBox>(page, "648"), Control<QPushButton>(page, "1099"),
                Control<QLineEdit>(page, "1172"), Control<QLineEdit>(page, "1171"), Control<QSpinBox>(page, "1283"),
                Control<QSpinBox>(page, "1282")};
    }
    // "fixed interfaces edits spins": which can be used.
    static std::string Usable(const Controls& c)
    {
        // The last two words each cover a pair and are "on" only when both controls of the pair
        // can be used. "on on off off" thus means that the two buttons work while the sizes can be
        // neither typed nor stepped.
        auto flag = [](bool on) { return on ? std::string("on") : std::string("off"); };
        return flag(c.fixed->isEnabled()) + " " + flag(c.interfaces->isEnabled()) + " " +
               flag(!c.packetSize->isReadOnly() && !c.fileSize->isReadOnly()) + " " +
               flag(c.packetSpin->isEnabled() && c.fileSpin->isEnabled());
    }
    void StoreCapture(bool capture, bool fixed)
    {
        // This changes only the row, so it must run before the document is loaded; a record
        // already in memory does not see it.
        Sql("UPDATE CFGWARDLINE SET PacketCaptureEnabled = " + std::to_string(capture ? 1 : 0) +
            ", FixedLengthCaptureFile = " + std::to_string(fixed ? 1 : 0) + " WHERE ID = 1;");
    }
};

TEST_F(PacketPageTest, SizesShowInHundredKUnitsAndAreStoredBack)
{
    DialogScript noBoxes; // a box here fails the test instead of waiting
    Sql("UPDATE CFGWARDLINE SET CaptureFileSize = 1000000, MaxPacketSize = 1514, PacketCaptureEnabled = 1, "
        "FixedLengthCaptureFile = 1 WHERE ID = 1;");
    Open();
    auto page = MakePage<CCfgWardlinePSPacket>();
    EXPECT_EQ(page->windowTitle(), "Packet Capture");
    Controls c = Find(*page);
    // One unit is 102400 bytes and the fraction is dropped: 1000000 / 102400 is about 9.77 and
    // shows as 9.
    EXPECT_EQ(c.fileSize->text(), "9");
    EXPECT_EQ(c.packetSize->text(), "1514");
    EXPECT_TRUE(c.capture->isChecked());
    EXPECT_TRUE(c.fixed->isChecked());
    EXPECT_EQ(c.fileSpin->minimum(), 1);
    EXPECT_EQ(c.fileSpin->maximum(), 10000);
    EXPECT_EQ(c.packetSpin->minimum(), 1);
    EXPECT_EQ(c.packetSpin->maximum(), 1000);

    ASSERT_TRUE(page->SaveSettings());
    Store();
    // Saving an untouched page can change the stored size, since the number shown is multiplied
    // back: 9 * 102400 = 921600, not the 1000000 that was in the row.
    EXPECT_EQ(Row("CaptureFileSize, MaxPacketSize, PacketCaptureEnabled, FixedLengthCaptureFile"), "921600|1514|1|1");

    // The arrows step the number in the edit.
    c.fileSpin->stepBy(1);
    EXPECT_EQ(c.fileSize->text(), "10");
    // The order matters: click() does nothing on a disabled button, and switching capture off
    // disables the fixed length box. Clicked the other way round, fixed length would stay on. The
    // size can still be set afterwards because setText() works on a read-only edit.
    c.fixed->click();
    c.capture->click();
    c.packetSize->setText("64");
    ASSERT_TRUE(page->SaveSettings());
    EXPECT_EQ(Settings().GetCaptureFileSize(), 1024000);
    EXPECT_EQ(Settings().GetMaxPacketSize(), 64);
    EXPECT_FALSE(Settings().IsPacketCaptureEnabled());
    EXPECT_FALSE(Settings().IsFixedLengthCaptureFile());
}

// With capture off, "Fixed lenth file" and "Interfaces" are disabled and the
// sizes read-only whatever fixed length says; the sizes can be typed only
// with both on.
TEST_F(PacketPageTest, OpeningEnablesTheControlsByCaptureAndFixedLength)
{
    struct Case {
        bool capture;
        bool fixed;
        const char* usable;
    };
    // The second row is the telling one: a stored fixed length enables nothing while capture is
    // off.
    const Case cases[] = {
        {false, false, "off off off off"},
        {false, true, "off off off off"},
        {true, false, "on on off off"},
        {true, true, "on on on on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.capture) + std::to_string(c.fixed));
        StoreCapture(c.capture, c.fixed);
        MakeDocument();
        Open();
        auto page = MakePage<CCfgWardlinePSPacket>();
        EXPECT_EQ(Usable(Find(*page)), c.usable);
    }
}

TEST_F(PacketPageTest, ClicksOnCaptureAndFixedLengthFollowTheRules)
{
    StoreCapture(false, false);
    Open();
    auto page = MakePage<CCfgWardlinePSPacket>();
    Controls c = Find(*page);
    c.capture->click();
    EXPECT_EQ(Usable(c), "on on off off");
    c.fixed->click();
    EXPECT_EQ(Usable(c), "on on on on");
    c.fixed->click();
    EXPECT_EQ(Usable(c), "on on off off");
    // Switching capture off disables the fixed length box but leaves it checked, so switching
    // capture on again brings back all the controls at once, without another click on fixed
    // length.
    c.fixed->click();
    c.capture->click();
    EXPECT_TRUE(c.fixed->isChecked());
    EXPECT_EQ(Usable(c), "off off off off");
    c.capture->click();
    EXPECT_EQ(Usable(c), "on on on on");
}

// An empty, non-numeric or too large size is refused with a box and nothing
// of the page is stored.
TEST_F(PacketPageTest, SizeThatIsNotAWholeNumberIsRefused)
{
    struct Case {
        const char* fileSize;
        const char* packetSize;
        const char* text;
    };
    // The file size limit keeps the byte count within a 32-bit int: 20971 * 102400 = 2147430400
    // still fits, while 20972 * 102400 = 2147532800 is above 2147483647. The packet size is stored
    // in bytes as typed, so its limit is 2147483647 itself.
    const char* fileText = "File size (100K bytes) must be a whole number from 0 to 20971.";
    const char* packetText = "Max packet size (bytes) must be a whole number from 0 to 2147483647.";
    const Case cases[] = {
        {"", "1514", fileText},          {"abc", "1514", fileText},   {"-3", "1514", fileText},
        {"20972", "1514", fileText},     {"9", "", packetText},       {"9", "15x", packetText},
        {"9", "2147483648", packetText},
    };
    StoreCapture(true, true);
    Open();
    const CCfgWardline before = Settings();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fileSize) + " / " + c.packetSize);
        auto page = MakePage<CCfgWardlinePSPacket>();
        Controls controls = Find(*page);
        // This switches capture off, a valid change that must not reach the record when a size is
        // refused. It also shows that the sizes are checked even while capture is off.
        controls.capture->click();
        controls.fileSize->setText(c.fileSize);
        controls.packetSize->setText(c.packetSize);
        ExpectRefused(*page, c.text, before);
    }
    // The largest file size that can be stored is taken.
    DialogScript noBoxes;
    auto page = MakePage<CCfgWardlinePSPacket>();
    Find(*page).fileSize->setText("20971");
    EXPECT_TRUE(page->SaveSettings());
    EXPECT_EQ(Settings().GetCaptureFileSize(), 20971 * 102400);
}

// The stored format is shown; only "Sun Snoop", the format capture files
// are written in, can be chosen.
TEST_F(PacketPageTest, StoredFormatIsShownAndOnlySnoopCanBeChosen)
{
    DialogScript noBoxes; // a box here fails the test instead of waiting
    struct Case {
        int stored;
        bool snoop;
        bool shomiti;
    };
    // 0 is Sun Snoop and 1 is Shomiti. 7 matches neither, so no button is checked, and the page
    // must cope with having no choice at all.
    const Case cases[] = {{0, true, false}, {1, false, true}, {7, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Sql("UPDATE CFGWARDLINE SET CaptureFileFormat = " + std::to_string(c.stored) + " WHERE ID = 1;");
        MakeDocument();
        Open();
        auto page = MakePage<CCfgWardlinePSPacket>();
        auto* snoop = Control<QRadioButton>(*page, "1048");
        auto* shomiti = Control<QRadioButton>(*page, "1049");
        EXPECT_EQ(snoop->text(), "Sun Snoop");
        EXPECT_EQ(shomiti->text(), "Shomiti");
        EXPECT_EQ(snoop->isChecked(), c.snoop);
        EXPECT_EQ(shomiti->isChecked(), c.shomiti);
        EXPECT_TRUE(snoop->isEnabled());
        EXPECT_FALSE(shomiti->isEnabled());
        // Saved untouched, the stored format stays.
        ASSERT_TRUE(page->SaveSettings());
        // A stored 1 or 7 survives a save although neither can be chosen here. Only the click that
        // follows turns it into 0.
        EXPECT_EQ(Settings().GetCaptureFileFormat(), c.stored);
        snoop->click();
        ASSERT_TRUE(page->SaveSettings());
        Store();
        EXPECT_EQ(Row("CaptureFileFormat"), "0");
    }
}

TEST_F(PacketPageTest, InterfacesOpensTheCaptureInterfaceDialog)
{
    StoreCapture(true, false);
    LoadNetworks("('Office', '', 1)");
    // The host is made by hand because this test loads its document through LoadNetworks() and not
    // through Open().
    m_Host = std::make_unique<PagesHostFake>(Doc(), App(), DatabaseFile());
    auto page = MakePage<CCfgWardlinePSPacket>();
    DialogScript script;
    QString list;
    // The list is read while the dialog is open and kept in a local variable, to be checked once
    // the click has returned. If no tree is found the text stays empty and the last check fails.
    script.Expect(QStringLiteral("Capture Interface "), [&](QWidget* dialog) {
        if (auto* tree = dialog->findChild<QTreeWidget*>())
            list = QString::fromStdString(ListText(*tree));
        PressCancel(dialog);
    });
    Find(*page).interfaces->click();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(list, "Office|Enabled\n");
}

// ---- History page ---------------------------------------------------------

TEST_F(SettingsPagesTest, HistoryPageShowsTheFolderNameAndFlag)
{
    Open();
    // These are set after Open(), which makes a new host, and before MakePage(), which reads them
    // into the controls.
    m_Host->m_HistoryName = "trend.mdb";
    m_Host->m_OpenHistory = true;
    auto page = MakePage<CCfgWardlnPSHistory>();
    auto* folder = Control<QLineEdit>(*page, "1171");
    EXPECT_EQ(folder->text().toStdString(), m_Folder.string());
    EXPECT_TRUE(folder->isReadOnly());
    EXPECT_EQ(Control<QLineEdit>(*page, "1172")->text(), "trend.mdb");
    EXPECT_TRUE(Control<QCheckBox>(*page, "1288")->isChecked());
}

// A changed name (".mdb" added when it has no dot) is asked about and kept
// only on OK; an unchanged one returns false without a question. The flag is
// stored in every case.
TEST_F(SettingsPagesTest, HistoryPageStoresAChangedNameOnlyWhenConfirmed)
{
    struct Case {
        const char* name;
        const char* typed;
        bool asks;
        bool ok;
        bool result;
        const char* stored;
    };
    // The typed name is completed first and compared afterwards: "old" becomes "old.mdb", equals
    // the stored name and asks nothing. The comparison respects case, so "Old.mdb" counts as a
    // change. "trend.db" already has a dot and gets no second extension.
    const Case cases[] = {
        {"without a dot gets .mdb", "history", true, true, true, "history.mdb"},
        {"with a dot is kept", "trend.db", true, true, true, "trend.db"},
        {"cancelled", "other", true, false, false, "old.mdb"},
        {"unchanged", "old.mdb", false, false, false, "old.mdb"},
        {"unchanged once .mdb is added", "old", false, false, false, "old.mdb"},
        {"differs in case", "Old.mdb", true, true, true, "Old.mdb"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are put back for each case, as the case before may have stored another name
        // and has set the flag.
        m_Host->m_HistoryName = "old.mdb";
        m_Host->m_OpenHistory = false;
        auto page = MakePage<CCfgWardlnPSHistory>();
        Control<QLineEdit>(*page, "1172")->setText(c.typed);
        Control<QCheckBox>(*page, "1288")->setChecked(true);
        DialogScript script;
        if (c.asks)
            script.ExpectBox(c.ok ? PressOk : PressCancel);
        // True means that a new name was confirmed and stored. False covers both a cancelled
        // question and an unchanged name, so it does not mean that nothing was saved: the flag is
        // stored even then.
        EXPECT_EQ(page->SaveSettings(), c.result);
        EXPECT_TRUE(script.Done());
        if (c.asks) {
            ASSERT_EQ(script.GetSeen().size(), 1u);
            EXPECT_EQ(script.GetSeen()[0].text, kChangeDatabase);
        }
        EXPECT_EQ(m_Host->m_HistoryName, c.stored);
        EXPECT_TRUE(m_Host->m_OpenHistory);
    }
}

} // namespace
} // namespace editors_test
