// The "Configuration" and "Monitor" pages of the system settings window, on
// a real configuration database: what they show, what they put into the
// settings record and the registry settings, the rows the record makes in
// CFGWARDLINE, and the questions they ask.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "EditorsTestSupport.h"
#include "config/CCfgWardline.h"
#include "config/CConfig.h"
#include "editors/CCfgWardlinePSConfig.h"
#include "editors/CCfgWardlinePSMonitor.h"
#include "editors/SystemSettingsHost.h"
#include "tests/editors/SettingsHostFake.h"

namespace settings_pages_test {

using editors_test::PressCancel;
using editors_test::PressOk;

using FakeSettingsHost = editors_test::SettingsHostFake;


// The page's control with that id.
template <typename T>
T* Control(QWidget& page, int id)
{
    T* control = page.findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << "no control " << id;
    return control;
}

class SettingsPageTest : public editors_test::EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        Sql("INSERT INTO CFGCLASS (CLASSNAME, IconName) VALUES ('Servers', 'Server'), ('Printers', 'Printer');");
        ASSERT_TRUE(Load());
        ASSERT_NE(App().GetSystemSettings(), nullptr);
        m_Host = std::make_unique<FakeSettingsHost>(Doc(), App(), DatabaseFile());
    }
    CCfgWardline& Settings() { return *App().GetSystemSettings(); }
    // Stores the record as OK does and takes it back from the database, so
    // that what a page shows next comes from the row.
    void StoreAndReload()
    {
        std::string error;
        ASSERT_TRUE(m_Host->SaveSystemSettings(error)) << error;
        CConfig store;
        ASSERT_TRUE(store.Open(DatabaseFile()));
        std::unique_ptr<CCfgWardline> loaded = store.LoadSystemSettings();
        ASSERT_NE(loaded, nullptr) << store.GetErrorText();
        App().SetSystemSettings(std::move(loaded));
    }
    // One column of the settings row as the sqlite3 tool prints it.
    std::string Column(const std::string& name) { return Query("SELECT " + name + " FROM CFGWARDLINE WHERE ID = 1"); }

    std::unique_ptr<FakeSettingsHost> m_Host;
};

// ---- The "Monitor" page ---------------------------------------------------------------

class MonitorPageTest : public SettingsPageTest {
protected:
    std::unique_ptr<CCfgWardlinePSMonitor> OpenPage()
    {
        auto page = std::make_unique<CCfgWardlinePSMonitor>(*m_Host);
        page->OnInitialUpdate();
        return page;
    }
    static void ChooseKind(CCfgWardlinePSMonitor& page, int kind)
    {
        QComboBox* combo = Control<QComboBox>(page, 1194);
        combo->setCurrentIndex(kind);
        Q_EMIT combo->activated(kind);
    }
    static QString ShownTime(CCfgWardlinePSMonitor& page)
    {
        return Control<QDateTimeEdit>(page, 1193)->time().toString(QStringLiteral("HH:mm"));
    }
};

struct ScheduleCase {
    const char* name;
    platform::OleDateTime stored; // the schedule before the page opens
    bool reset;                   // "Reset monitor totals" when saved
    int kind;                     // the kind chosen (when reset)
    int hour, minute;             // the time set (when reset)
    double column;                // ResetTotalsTime in the row
};

void PrintTo(const ScheduleCase& c, std::ostream* os)
{
    *os << c.name;
}

class MonitorScheduleTest : public MonitorPageTest, public ::testing::WithParamInterface<ScheduleCase> {};

// The kind and the time the user sets become the OLE value of the row, and
// a page opened on the row shows them again.
TEST_P(MonitorScheduleTest, StoresTheChosenScheduleAndShowsItAgain)
{
    const ScheduleCase& c = GetParam();
    Settings().SetResetTotalsTime(c.stored);
    {
        auto page = OpenPage();
        QCheckBox* reset = Control<QCheckBox>(*page, 1190);
        if (reset->isChecked() != c.reset)
            reset->click();
        if (c.reset) {
            ChooseKind(*page, c.kind);
            Control<QDateTimeEdit>(*page, 1193)->setTime(QTime(c.hour, c.minute));
        }
        page->SaveSettings();
    }
    StoreAndReload();
    // The tool prints 15 significant digits.
    EXPECT_NEAR(std::stod(Column("ResetTotalsTime")), c.column, 1e-9);

    auto page = OpenPage();
    EXPECT_EQ(Control<QCheckBox>(*page, 1190)->isChecked(), c.reset);
    EXPECT_EQ(Control<QComboBox>(*page, 1194)->currentIndex(), c.reset ? c.kind : 0);
    EXPECT_EQ(ShownTime(*page), c.reset ? QTime(c.hour, c.minute).toString(QStringLiteral("HH:mm"))
                                        : QStringLiteral("00:00"));
    // Whatever the kind, the time reads as a 24-hour clock.
    EXPECT_EQ(Control<QDateTimeEdit>(*page, 1193)->displayFormat(), QStringLiteral("HH:mm"));
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, MonitorScheduleTest,
    ::testing::Values(
        // 1900-01-01 is day 2 of the OLE calendar; 03:00 is 0.125 of a day.
        ScheduleCase{"DailyAt0300FromOff", platform::OleDateTime(1910, 1, 1, 0, 0, 0), true, 1, 3, 0, 2.125},
        // 1899-01-01 lies 363 days before day 0, the time of day still added.
        ScheduleCase{"Every0130FromDaily", platform::OleDateTime(1900, 1, 1, 7, 45, 0), true, 0, 1, 30, -363.0625},
        ScheduleCase{"DailyAt2359FromEvery", platform::OleDateTime(1899, 1, 1, 2, 0, 0), true, 1, 23, 59,
                     2.0 + (23 * 60 + 59) / 1440.0},
        // 1910-01-01: ten years after 1900-01-01, two of them leap years.
        ScheduleCase{"ClearedFromEvery0200", platform::OleDateTime(1899, 1, 1, 2, 0, 0), false, 0, 0, 0, 3654.0},
        ScheduleCase{"ClearedFromDaily0745", platform::OleDateTime(1900, 1, 1, 7, 45, 0), false, 0, 0, 0,
                     3654.0}),
    [](const ::testing::TestParamInfo<ScheduleCase>& info) { return std::string(info.param.name); });

// Choosing a kind starts its schedule over at 00:00 and switches the reset
// on; the running timer is told of the saved schedule once, after the record
// holds it.
TEST_F(MonitorPageTest, ChoosingAKindShowsMidnightAndTheTimerFollowsTheSavedSchedule)
{
    Settings().SetResetTotalsTime(platform::OleDateTime(1910, 1, 1, 0, 0, 0));
    auto page = OpenPage();
    EXPECT_FALSE(Control<QCheckBox>(*page, 1190)->isChecked());
    EXPECT_EQ(Control<QComboBox>(*page, 1194)->itemText(0), QStringLiteral("Every hh:mm"));
    EXPECT_EQ(Control<QComboBox>(*page, 1194)->itemText(1), QStringLiteral("Daily at"));

    Control<QDateTimeEdit>(*page, 1193)->setTime(QTime(5, 20));
    ChooseKind(*page, 1);
    EXPECT_EQ(ShownTime(*page), QStringLiteral("00:00"));
    EXPECT_TRUE(Control<QCheckBox>(*page, 1190)->isChecked());
    EXPECT_EQ(page->GetResetSchedule().GetDate(), platform::OleDateTime(1900, 1, 1, 0, 0, 0).GetDate());

    Control<QDateTimeEdit>(*page, 1193)->setTime(QTime(6, 10));
    ChooseKind(*page, 0);
    EXPECT_EQ(ShownTime(*page), QStringLiteral("00:00"));

    EXPECT_TRUE(m_Host->m_ScheduleLoads.empty());
    Control<QDateTimeEdit>(*page, 1193)->setTime(QTime(0, 45));
    page->SaveSettings();
    ASSERT_EQ(m_Host->m_ScheduleLoads.size(), 1u);
    EXPECT_EQ(m_Host->m_ScheduleLoads[0], platform::OleDateTime(1899, 1, 1, 0, 45, 0).GetDate());
}

// The hours shown are kept to 1 ... 8, and what is shown is what is saved.
TEST_F(MonitorPageTest, HoursAreKeptBetweenOneAndEight)
{
    const std::pair<int, int> cases[] = {{0, 1}, {-3, 1}, {1, 1}, {5, 5}, {8, 8}, {12, 8}};
    for (const auto& [stored, shown] : cases) {
        SCOPED_TRACE(stored);
        m_Host->m_Hours = stored;
        auto page = OpenPage();
        QSpinBox* hours = Control<QSpinBox>(*page, 1171);
        EXPECT_EQ(hours->value(), shown);
        EXPECT_EQ(hours->minimum(), 1);
        EXPECT_EQ(hours->maximum(), 8);
        page->SaveSettings();
        EXPECT_EQ(m_Host->m_Hours, shown);
    }
}

// The class combo offers "- none -" and the classes; the stored class is
// selected when it exists; "- none -" stores an empty class.
TEST_F(MonitorPageTest, NewDeviceClassComboSelectsAndStoresTheClass)
{
    struct Case {
        const char* stored;
        const char* shown;
        const char* choose;
        const char* column;
    };
    const Case cases[] = {
        {"Printers", "Printers", "- none -", ""},
        {"", "- none -", "Servers", "Servers"},
        {"Gone", "- none -", nullptr, ""},
        {"servers", "- none -", "Printers", "Printers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Settings().SetNewDeviceClass(c.stored);
        auto page = OpenPage();
        QComboBox* classes = Control<QComboBox>(*page, 1196);
        EXPECT_EQ(classes->count(), 3);
        EXPECT_EQ(classes->itemText(0), QStringLiteral("- none -"));
        EXPECT_EQ(classes->currentText(), QString::fromLatin1(c.shown));
        if (c.choose != nullptr)
            classes->setCurrentIndex(classes->findText(QString::fromLatin1(c.choose)));
        page->SaveSettings();
        StoreAndReload();
        EXPECT_EQ(Settings().GetNewDeviceClass(), c.column);
        EXPECT_EQ(Column("NewDeviceClass"), std::string(c.column) + "\n");
    }
}

// Each check box shows its own setting and a click changes that setting
// alone.
TEST_F(MonitorPageTest, EachCheckBoxLoadsAndSavesItsOwnSetting)
{
    struct Case {
        int id;
        const char* text;
        std::function<bool(CCfgWardline&, FakeSettingsHost&)> read;
        std::function<void(CCfgWardline&, FakeSettingsHost&, bool)> write;
    };
    const Case cases[] = {
        {1191, "Disable Data Monitor", [](CCfgWardline& s, FakeSettingsHost&) { return s.IsDataMonitorDisabled(); },
         [](CCfgWardline& s, FakeSettingsHost&, bool on) { s.SetDataMonitorDisabled(on); }},
        {1195, "Assign new devices to class", [](CCfgWardline& s, FakeSettingsHost&) { return s.IsAssignNewDevices(); },
         [](CCfgWardline& s, FakeSettingsHost&, bool on) { s.SetAssignNewDevices(on); }},
        {1197, "Trigger event when routing errors occur",
         [](CCfgWardline& s, FakeSettingsHost&) { return s.IsRoutingErrorEvents(); },
         [](CCfgWardline& s, FakeSettingsHost&, bool on) { s.SetRoutingErrorEvents(on); }},
        {1198, "Create Korvane device when new local device found",
         [](CCfgWardline& s, FakeSettingsHost&) { return s.IsCreateLocalDevices(); },
         [](CCfgWardline& s, FakeSettingsHost&, bool on) { s.SetCreateLocalDevices(on); }},
        {1199, "Enable MAC Only Reporting", [](CCfgWardline&, FakeSettingsHost& h) { return h.m_MacOnly; },
         [](CCfgWardline&, FakeSettingsHost& h, bool on) { h.m_MacOnly = on; }},
        {1200, "Reverse", [](CCfgWardline&, FakeSettingsHost& h) { return h.m_Reverse; },
         [](CCfgWardline&, FakeSettingsHost& h, bool on) { h.m_Reverse = on; }},
        {1201, "Disable DNS Lookups", [](CCfgWardline&, FakeSettingsHost& h) { return h.m_DnsDisabled; },
         [](CCfgWardline&, FakeSettingsHost& h, bool on) { h.m_DnsDisabled = on; }},
    };
    for (bool initial : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            for (const Case& other : cases)
                other.write(Settings(), *m_Host, initial);
            auto page = OpenPage();
            QCheckBox* check = Control<QCheckBox>(*page, c.id);
            ASSERT_NE(check, nullptr);
            EXPECT_EQ(check->text(), QString::fromLatin1(c.text));
            EXPECT_EQ(check->isChecked(), initial);
            check->click();
            page->SaveSettings();
            for (const Case& other : cases)
                EXPECT_EQ(other.read(Settings(), *m_Host), other.id == c.id ? !initial : initial) << other.text;
        }
    }
}

// "View Adapters" shows the assignment dialog on the latest snapshot, and
// nothing before the monitor has reported one.
TEST_F(MonitorPageTest, ViewAdaptersNeedsASnapshot)
{
    LoadNetworks("('LAN', '', 0)");
    auto page = OpenPage();
    {
        DialogScript script; // no window at all
        Control<QPushButton>(*page, 1235)->click();
    }
    m_Host->m_Snapshot = editors_test::ThreeAdapters();
    DialogScript script;
    script.Expect(QStringLiteral("Network Interface Assignment"), PressCancel);
    Control<QPushButton>(*page, 1235)->click();
    EXPECT_TRUE(script.Done());
    // With an adapter new since the start the application opens the
    // adapters anew and shows the dialog itself: the page shows none.
    m_Host->m_RescanAnswer = true;
    {
        DialogScript none;
        Control<QPushButton>(*page, 1235)->click();
    }
    EXPECT_EQ(m_Host->m_Rescans, 3);
}

// ---- The "Configuration" page ----------------------------------------------------------

class ConfigPageTest : public SettingsPageTest {
protected:
    std::unique_ptr<CCfgWardlinePSConfig> OpenPage()
    {
        auto page = std::make_unique<CCfgWardlinePSConfig>(*m_Host);
        page->OnInitialUpdate();
        return page;
    }
    std::string Folder() const { return m_Folder.string(); }
    std::string OpeningPath() const { return Folder() + "/config.kvt"; }
    // The document's database as "folder|name".
    std::string DocDatabase() { return Doc().GetDatabasePath() + "|" + Doc().GetDatabaseName(); }
    // The texts of the boxes a script saw.
    static std::vector<std::string> Texts(const DialogScript& script)
    {
        std::vector<std::string> texts;
        for (const DialogScript::Seen& seen : script.GetSeen())
            texts.push_back(seen.text.toStdString());
        return texts;
    }
};

// The path shown joins the document's folder and name with one "/" and
// adds ".kvt" to a name without a dot, whatever dots the folder has.
TEST_F(ConfigPageTest, ShowsTheDatabasePathMadeFromFolderAndName)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"/srv/korvane", "config.kvt", "/srv/korvane/config.kvt"},
        {"/srv/korvane/", "config.kvt", "/srv/korvane/config.kvt"},
        {"/srv/korvane", "site", "/srv/korvane/site.kvt"},
        {"/srv/kor.vane", "site", "/srv/kor.vane/site.kvt"},
        {"/srv", "site.db", "/srv/site.db"},
    };
    for (const Case& c : cases) {
        Doc().SetDatabasePath(c.folder);
        Doc().SetDatabaseName(c.name);
        auto page = OpenPage();
        EXPECT_EQ(Control<QLineEdit>(*page, 1202)->text(), QString::fromLatin1(c.shown)) << c.folder << c.name;
        EXPECT_EQ(page->GetOpeningPath(), QString::fromLatin1(c.shown));
    }
}

// The check boxes show the record's and the registry's settings and save
// them back.
TEST_F(ConfigPageTest, CheckBoxesLoadAndSaveTheirSettings)
{
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        Settings().SetActiveTestingDisabled(on);
        m_Host->m_UseWorkspace = !on;
        auto page = OpenPage();
        QCheckBox* activeTesting = Control<QCheckBox>(*page, 1224);
        QCheckBox* workspace = Control<QCheckBox>(*page, 1046);
        EXPECT_EQ(activeTesting->text(), QStringLiteral("Disable Active Testing"));
        EXPECT_EQ(workspace->text(), QStringLiteral("Use Workspaces to save user settings"));
        EXPECT_EQ(activeTesting->isChecked(), on);
        EXPECT_EQ(workspace->isChecked(), !on);
        activeTesting->click();
        workspace->click();
        EXPECT_EQ(page->SaveSettings(), CCfgWardlinePSConfig::SaveResult::Saved);
        EXPECT_EQ(Settings().IsActiveTestingDisabled(), !on);
        EXPECT_EQ(m_Host->m_UseWorkspace, on);
    }
}

struct PasswordCase {
    const char* name;
    const char* stored;    // the configuration password before
    bool storedProtection; // protection before
    bool protect;          // the check box when saved
    const char* typed;     // the password edit when saved
    bool refused;
    const char* password; // the password that matches afterwards
};

void PrintTo(const PasswordCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfigPasswordTest : public ConfigPageTest, public ::testing::WithParamInterface<PasswordCase> {};

// The password is never shown; an empty edit keeps the stored one, a typed
// one replaces it; protection without any password is refused and changes
// nothing of the page.
TEST_P(ConfigPasswordTest, PasswordEditOpensEmptyAndOnlyTypingReplacesThePassword)
{
    const PasswordCase& c = GetParam();
    ASSERT_TRUE(Settings().SetConfigPassword(c.stored));
    Settings().SetPasswordProtected(c.storedProtection);
    Settings().SetActiveTestingDisabled(false);
    const std::string storedHash = Settings().GetConfigPassword();

    auto page = OpenPage();
    QLineEdit* password = Control<QLineEdit>(*page, 1204);
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QCheckBox>(*page, 1203)->isChecked(), c.storedProtection);
    Control<QCheckBox>(*page, 1203)->setChecked(c.protect);
    Control<QCheckBox>(*page, 1224)->setChecked(true);
    password->setText(QString::fromLatin1(c.typed));

    DialogScript script;
    if (c.refused)
        script.ExpectBox(PressOk);
    const CCfgWardlinePSConfig::SaveResult result = page->SaveSettings();
    EXPECT_TRUE(script.Done());

    if (c.refused) {
        EXPECT_EQ(result, CCfgWardlinePSConfig::SaveResult::Refused);
        ASSERT_EQ(script.GetSeen().size(), 1u);
        EXPECT_NE(script.GetSeen()[0].text.indexOf(QStringLiteral("password")), -1)
            << script.GetSeen()[0].text.toStdString();
        EXPECT_EQ(Settings().IsPasswordProtected(), c.storedProtection);
        EXPECT_FALSE(Settings().IsActiveTestingDisabled());
        EXPECT_EQ(Settings().GetConfigPassword(), storedHash);
        return;
    }
    EXPECT_EQ(result, CCfgWardlinePSConfig::SaveResult::Saved);
    EXPECT_EQ(Settings().IsPasswordProtected(), c.protect);
    EXPECT_TRUE(Settings().IsActiveTestingDisabled());
    EXPECT_TRUE(Settings().CheckConfigPassword(c.password));
    if (std::string(c.typed).empty())
        EXPECT_EQ(Settings().GetConfigPassword(), storedHash);
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, ConfigPasswordTest,
    ::testing::Values(PasswordCase{"TypedPasswordProtects", "", false, true, "Abc", false, "Abc"},
                      PasswordCase{"EmptyEditKeepsThePassword", "Old", true, true, "", false, "Old"},
                      PasswordCase{"ProtectionOffKeepsThePassword", "Old", true, false, "", false, "Old"},
                      PasswordCase{"TypingReplacesThePassword", "Old", true, true, "New", false, "New"},
                      PasswordCase{"ProtectionOnStoredPasswordKept", "Old", false, true, "", false, "Old"},
                      PasswordCase{"NoProtectionNoPassword", "", false, false, "", false, ""},
                      PasswordCase{"ProtectionWithoutAnyPasswordIsRefused", "", false, true, "", true, ""},
                      PasswordCase{"ProtectionKeptWithoutAnyPasswordIsRefused", "", true, true, "", true, ""}),
    [](const ::testing::TestParamInfo<PasswordCase>& info) { return std::string(info.param.name); });

// The row holds a salted hash, never the password, and a page opened on
// the row shows nothing of it; saving that page keeps the hash.
TEST_F(ConfigPageTest, StoredPasswordIsAHashThatThePageNeverShows)
{
    {
        auto page = OpenPage();
        Control<QCheckBox>(*page, 1203)->setChecked(true);
        Control<QLineEdit>(*page, 1204)->setText(QStringLiteral("Abc"));
        ASSERT_EQ(page->SaveSettings(), CCfgWardlinePSConfig::SaveResult::Saved);
    }
    StoreAndReload();
    const std::string row = Column("ConfigPassword");
    EXPECT_EQ(row.rfind("$y$", 0), 0u) << row;
    EXPECT_EQ(row.find("Abc"), std::string::npos) << row;
    EXPECT_EQ(Column("ConfigProtected"), "1\n");

    auto page = OpenPage();
    EXPECT_TRUE(Control<QLineEdit>(*page, 1204)->text().isEmpty());
    EXPECT_TRUE(Control<QCheckBox>(*page, 1203)->isChecked());
    ASSERT_EQ(page->SaveSettings(), CCfgWardlinePSConfig::SaveResult::Saved);
    StoreAndReload();
    EXPECT_EQ(Column("ConfigPassword"), row);
    EXPECT_TRUE(Settings().CheckConfigPassword("Abc"));
}

// Another path asks 338; OK splits it at the last "/" into the document's
// folder and name (as typed, no ".kvt" added), Cancel keeps the database.
TEST_F(ConfigPageTest, ChangedPathAsksAndOnOkNamesTheDatabaseOfTheNextStart)
{
    struct Case {
        const char* typed;
        bool ok;
        const char* database; // the document's "folder|name" afterwards; null: unchanged
    };
    const Case cases[] = {
        {"/srv/other/site.kvt", true, "/srv/other/|site.kvt"},
        {"/srv/other/site", true, "/srv/other/|site"},
        {"/srv/other/", true, "/srv/other/|"},
        {"site.kvt", true, "|site.kvt"},
        {"/srv/other/site.kvt", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Doc().SetDatabasePath(Folder());
        Doc().SetDatabaseName("config.kvt");
        auto page = OpenPage();
        Control<QCheckBox>(*page, 1224)->setChecked(true);
        Settings().SetActiveTestingDisabled(false);
        Control<QLineEdit>(*page, 1202)->setText(QString::fromLatin1(c.typed));
        DialogScript script;
        script.ExpectBox(c.ok ? PressOk : PressCancel);
        const CCfgWardlinePSConfig::SaveResult result = page->SaveSettings();
        EXPECT_EQ(Texts(script), std::vector<std::string>{"Changing configuration database will stop program."});
        EXPECT_EQ(result, c.ok ? CCfgWardlinePSConfig::SaveResult::DatabaseChanged
                               : CCfgWardlinePSConfig::SaveResult::Saved);
        EXPECT_EQ(DocDatabase(), c.database != nullptr ? std::string(c.database) : Folder() + "|config.kvt");
        // The page's other settings are saved either way.
        EXPECT_TRUE(Settings().IsActiveTestingDisabled());
    }
}

TEST_F(ConfigPageTest, UnchangedPathAsksNothing)
{
    auto page = OpenPage();
    EXPECT_EQ(Control<QLineEdit>(*page, 1202)->text(), QString::fromStdString(OpeningPath()));
    DialogScript script; // no window at all
    EXPECT_EQ(page->SaveSettings(), CCfgWardlinePSConfig::SaveResult::Saved);
    EXPECT_EQ(DocDatabase(), Folder() + "|config.kvt");
}

struct NewDatabaseCase {
    const char* name;
    const char* typed; // under the test's folder
    const char* answer;  // "" no question, "ok" or "cancel" to 337
    bool creates;        // CreateDatabase succeeds
    const char* created; // the name CreateDatabase was given; null: not called
    bool changes;        // the document names the new database and the main window closes
    const char* box;     // the text of the one box
};

void PrintTo(const NewDatabaseCase& c, std::ostream* os)
{
    *os << c.name;
}

class NewDatabaseTest : public ConfigPageTest, public ::testing::WithParamInterface<NewDatabaseCase> {};

TEST_P(NewDatabaseTest, NewDatabaseIsMadeOnlyForANewFileAndEndsTheProgram)
{
    const NewDatabaseCase& c = GetParam();
    auto page = OpenPage();
    Control<QLineEdit>(*page, 1202)->setText(QString::fromStdString(Folder() + "/" + c.typed));
    m_Host->m_CreateSucceeds = c.creates;
    DialogScript script;
    // The one box: 334 (OK only) or 337 answered as the case says.
    script.ExpectBox(std::string(c.answer) == "cancel" ? PressCancel : PressOk);
    Control<QPushButton>(*page, 1208)->click();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(Texts(script), std::vector<std::string>{c.box});

    if (c.created == nullptr) {
        EXPECT_TRUE(m_Host->m_Created.empty());
    } else {
        ASSERT_EQ(m_Host->m_Created.size(), 1u);
        EXPECT_EQ(m_Host->m_Created[0].first, Folder() + "/");
        EXPECT_EQ(m_Host->m_Created[0].second, c.created);
    }
    EXPECT_EQ(DocDatabase(), c.changes ? Folder() + "/|" + c.created : Folder() + "|config.kvt");
    EXPECT_EQ(m_Host->m_MainWindowCloses, c.changes ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    NewDatabases, NewDatabaseTest,
    ::testing::Values(
        NewDatabaseCase{"ExistingFileIsRefused", "config.kvt", "", true, nullptr, false, "Database already exists."},
        NewDatabaseCase{"ExistingFileWithoutExtensionIsRefused", "config", "", true, nullptr, false,
                        "Database already exists."},
        NewDatabaseCase{"NewFileAfterOkIsCreated", "fresh.kvt", "ok", true, "fresh.kvt", true,
                        "System must stop to change configuration database."},
        NewDatabaseCase{"NameWithoutDotGetsTheExtension", "fresh", "ok", true, "fresh.kvt", true,
                        "System must stop to change configuration database."},
        NewDatabaseCase{"NameWithAnotherExtensionKeepsIt", "fresh.db", "ok", true, "fresh.db", true,
                        "System must stop to change configuration database."},
        NewDatabaseCase{"CancelMakesNothing", "fresh.kvt", "cancel", true, nullptr, false,
                        "System must stop to change configuration database."},
        NewDatabaseCase{"FailedCreationKeepsTheDatabaseAndTheProgram", "fresh.kvt", "ok", false, "fresh.kvt",
                        false, "System must stop to change configuration database."}),
    [](const ::testing::TestParamInfo<NewDatabaseCase>& info) { return std::string(info.param.name); });

// A folder whose name has a dot: ".kvt" still goes to a file name without one.
TEST_F(ConfigPageTest, NewDatabaseLooksForTheDotInTheFileNameOnly)
{
    std::filesystem::create_directory(m_Folder / "kor.vane");
    auto page = OpenPage();
    Control<QLineEdit>(*page, 1202)->setText(QString::fromStdString(Folder() + "/kor.vane/fresh"));
    DialogScript script;
    script.ExpectBox(PressOk);
    page->OnNewDatabase();
    ASSERT_EQ(m_Host->m_Created.size(), 1u);
    EXPECT_EQ(m_Host->m_Created[0], std::make_pair(Folder() + "/kor.vane/", std::string("fresh.kvt")));
}

} // namespace settings_pages_test
