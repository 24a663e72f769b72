// Start-up and shut-down of the application: the first start, the database
// selection and its failures, the command line, and the settings written at
// exit.
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>

#include <linux/capability.h>

#include <clocale>
#include <cstdio>
#include <fstream>

#include "config/CWardlineSystemDoc.h"
#include "events/LogDoc.h"
#include "shell/CDlg_Startup.h"
#include "shell/DatabasePaths.h"
#include "shell/CMainFrame.h"
#include "tests/support/DialogScript.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ScopedCapabilityDrop.h"
#include "tests/support/ScopedUserLocale.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SystemEvents.h"

namespace {

using namespace shelltest;

// The titles by which the scripts recognise the two dialogs of a start.
const QString kDatabaseSelection = QStringLiteral("Database Selection");
const QString kInitialization = QStringLiteral("Korvane Initialization");

// The alias below gives the same fixture a suite name ending in DeathTest, and GoogleTest runs
// such suites ahead of the others.
class StartupTest : public ShellTest {};
using StartupDeathTest = StartupTest;

// The ten tables of a configuration database.
const char* const kTables[] = {"CFGCLASS",        "CFGCLASSEVENT", "CFGDEVICE",  "CFGDEVICEEVENT",
                               "CFGLOGGROUP",     "CFGLOGGROUP_LEVEL", "CFGNETWORK", "CFGNETWORKEVENT",
                               "CFGREPORT",       "CFGWARDLINE"};

// Walks through a whole first start: the offered path, the question whether to create the file,
// the start-up dialog, the state of the running application, and what is left in the settings
// after exit.
TEST_F(StartupTest, FirstStartOffersTheDefaultDatabaseInTheSettingsFolderAndCreatesIt)
{
    const std::string expected = Home() + "/KorvaneConfig.kvt";
    QString offered;
    DialogScript script;
    script
        .Expect(kDatabaseSelection,
                [&](QWidget* dialog) {
                    // The path is read before OK is pressed, while the dialog still exists, and
                    // compared after the start has finished.
                    offered = DialogPath(dialog);
                    SaveScreenshot(*dialog, QStringLiteral("database-selection"));
                    PressOk(dialog);
                })
        .ExpectBox(PressYes)
        .Expect(kInitialization, PressContinue);

    {
        TestApp app;
        // The dialogs run modally inside InitInstance, so the script has to be complete before
        // this call.
        ASSERT_TRUE(app.InitInstance());
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(offered.toStdString(), expected);
        // The seen dialogs are numbered in the order they appeared: 0 is the database selection, 1
        // the question about creating the file.
        ASSERT_GE(script.GetSeen().size(), 2u);
        EXPECT_EQ(script.GetSeen()[1].text.toStdString(), expected + " not found. Create it?");

        // The database was made with its ten tables and is the one in use.
        const std::string tables = SqliteTables(expected);
        for (const char* table : kTables)
            EXPECT_NE(tables.find(table), std::string::npos) << table << " missing from: " << tables;
        EXPECT_TRUE(app.IsConfigurationLoaded());
        EXPECT_EQ(app.GetSystemDoc().GetDatabaseName(), "KorvaneConfig.kvt");
        EXPECT_NE(app.GetSystemSettings(), nullptr);

        // What start-up made.
        ASSERT_NE(app.GetMainFrame(), nullptr);
        EXPECT_TRUE(app.GetMainFrame()->isVisible());
        EXPECT_EQ(app.GetMainFrame()->DatabasePane()->text(), QStringLiteral("KorvaneConfig.kvt"));
        EXPECT_NE(app.GetContextMenu(0), nullptr);
        EXPECT_NE(app.GetContextMenu(1), nullptr);
        EXPECT_EQ(app.GetClipboardFormats()[0], QStringLiteral("application/x-korvane-device"));
        EXPECT_EQ(app.GetClipboardFormats()[4], QStringLiteral("application/x-korvane-log-group-level"));
        for (int index = 0; index < CWardlineApp::TEMPLATE_COUNT; ++index)
            EXPECT_NE(app.GetTemplate(index), nullptr) << index;
        EXPECT_TRUE(app.IsConfigAccessGranted());
        EXPECT_FALSE(app.IsMailAvailable());
        // Mail is available while the settings name a mail server.
        app.GetSystemSettings()->SetSmtpServer("mail.example.net");
        // The answer follows the settings at the time of the call, with no restart needed.
        EXPECT_TRUE(app.IsMailAvailable());
        // Put back to empty, so the rest of the run and the exit go on without a mail server, as
        // the start left it.
        app.GetSystemSettings()->SetSmtpServer("");
        ASSERT_NE(app.GetLogDoc(), nullptr);
        EXPECT_TRUE(app.GetLogDoc()->IsInitialized());
        // The test's monitor never starts: the start-up dialog logged that.
        ASSERT_EQ(SystemEventsOf(*app.GetLogDoc()).size(), 1u);
        // Event 494 stands for a monitor that is not working. The tests that run a real monitor
        // find 493, its start, as their first event.
        EXPECT_EQ(SystemEventsOf(*app.GetLogDoc())[0].id, 494);
        SaveScreenshot(*app.GetMainFrame(), QStringLiteral("first-window"));

        EXPECT_EQ(app.ExitInstance(), 0);
    }

    // The settings written at exit name the database (the folder as the
    // dialog's path gave it).
    AppProfile profile = Profile();
    // Folder and file name are stored as two values, and the folder keeps its closing slash.
    EXPECT_EQ(profile.GetProfileString("Configuration", "Path"), Home() + "/");
    EXPECT_EQ(profile.GetProfileString("Configuration", "Name"), "KorvaneConfig.kvt");
}

TEST_F(StartupTest, TheStoredDatabaseOpensWithoutAskingAndPromptAsksAnyway)
{
    // Lies at the default place a first start would offer, so no profile entry is needed for it to
    // be found.
    const std::string file = MakeDatabase(m_Home / "KorvaneConfig.kvt");
    {
        DialogScript script;
        // The start-up dialog is the one dialog in this script: an existing database must bring up
        // neither the selection nor the question about creating it.
        script.Expect(kInitialization, PressContinue);
        TestApp app;
        ASSERT_TRUE(app.InitInstance());
        EXPECT_TRUE(app.IsConfigurationLoaded());
        app.ExitInstance();
    }
    // The word is taken in either case, unlike a path on the command line, whose case must
    // survive.
    for (const char* word : {"PROMPT", "prompt"}) {
        QString offered;
        DialogScript script;
        script
            .Expect(kDatabaseSelection,
                    [&](QWidget* dialog) {
                        offered = DialogPath(dialog);
                        // The offered file exists, so OK is not followed by a question about
                        // creating it.
                        PressOk(dialog);
                    })
            .Expect(kInitialization, PressContinue);
        TestApp app;
        app.SetCommandLine(word);
        ASSERT_TRUE(app.InitInstance()) << word;
        EXPECT_EQ(offered.toStdString(), file) << word;
        EXPECT_TRUE(app.IsConfigurationLoaded()) << word;
        app.ExitInstance();
    }
}

// Qt's application object takes the user's locale for the C library; the
// start-up puts the numbers back to the C locale, so that whatever the
// program prints for other programs has a decimal point, and leaves the
// rest (day and month names for the windows) as the user has it.
TEST_F(StartupTest, UnderALocaleWithADecimalCommaTheStartUpKeepsTheDecimalPoint)
{
    // Must be in force before the application starts, because the start-up is what has to undo the
    // numeric part of it.
    ScopedUserLocale german(kDecimalCommaLocale);
    // A machine need not have this locale installed, and without it the test would prove nothing.
    if (!german.IsActive())
        GTEST_SKIP() << german.MissingText();
    MakeDatabase(m_Home / "KorvaneConfig.kvt");
    DialogScript script;
    script.Expect(kInitialization, PressContinue);
    TestApp app;
    ASSERT_TRUE(app.InitInstance());
    char number[16];
    // snprintf takes its decimal sign from LC_NUMERIC, so with the user's locale still in force
    // this would print "0,73".
    std::snprintf(number, sizeof number, "%.2f", 0.73);
    EXPECT_STREQ(number, "0.73");
    // setlocale with a null second argument changes nothing and returns the name of the current
    // locale.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::setlocale(LC_TIME, nullptr), kDecimalCommaLocale);
    app.ExitInstance();
}

TEST_F(StartupTest, CommandLinePathNamesTheDatabaseWithItsCaseKept)
{
    const std::string file = MakeDatabase(m_Root / "Nets" / "Office.kvt");
    DialogScript script;
    script.Expect(kInitialization, PressContinue);
    {
        TestApp app;
        // The extension is left out, so "Nets/Office" has to open "Nets/Office.kvt". File names
        // are case-sensitive on Linux, so a path turned to lower or upper case would miss the
        // file.
        app.SetCommandLine(Root() + "/Nets/Office");
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(app.GetSystemDoc().GetDatabasePath(), Root() + "/Nets/");
        EXPECT_EQ(app.GetSystemDoc().GetDatabaseName(), "Office.kvt");
        app.ExitInstance();
    }
    AppProfile profile = Profile();
    // A database named on the command line that did load becomes the stored one at exit.
    EXPECT_EQ(profile.GetProfileString("Configuration", "Path"), Root() + "/Nets/");
    EXPECT_EQ(profile.GetProfileString("Configuration", "Name"), "Office.kvt");
}

TEST_F(StartupTest, FailedLoadAsksForADatabaseAndUsesTheChoice)
{
    // The stored settings name a file that is not a configuration database.
    const std::string notes = MakeTextFile(m_Root / "notes.txt", "not a database\n");
    const std::string chosen = MakeDatabase(m_Root / "Other" / "Chosen.kvt");
    AppProfile profile = Profile();
    // This folder is written without a closing slash. It must still be joined correctly with the
    // name, since the expected message complains about the file's type and not about a missing
    // file.
    profile.WriteProfileString("Configuration", "Path", Root());
    profile.WriteProfileString("Configuration", "Name", "notes.txt");

    DialogScript script;
    script.ExpectBox(PressOk) // the store's message
        .Expect(kDatabaseSelection, [&](QWidget* dialog) { ChoosePath(dialog, chosen); })
        .Expect(kInitialization, PressContinue);
    {
        TestApp app;
        ASSERT_TRUE(app.InitInstance());
        ASSERT_GE(script.GetSeen().size(), 1u);
        // The expected words are just a part of the box's text, so they are searched for; indexOf
        // gives -1 when they are absent.
        EXPECT_NE(script.GetSeen()[0].text.indexOf(QStringLiteral("Invalid Korvane database type.")), -1)
            << script.GetSeen()[0].text.toStdString();
        EXPECT_TRUE(app.IsConfigurationLoaded());
        EXPECT_EQ(app.GetSystemDoc().GetDatabasePath(), Root() + "/Other/");
        EXPECT_EQ(app.GetSystemDoc().GetDatabaseName(), "Chosen.kvt");
        EXPECT_EQ(app.GetMainFrame()->DatabasePane()->text(), QStringLiteral("Chosen.kvt"));
        app.ExitInstance();
    }
    // This profile object was made before the start, yet it has to show the values written at
    // exit.
    EXPECT_EQ(profile.GetProfileString("Configuration", "Path"), Root() + "/Other/");
    EXPECT_EQ(profile.GetProfileString("Configuration", "Name"), "Chosen.kvt");
}

// Checks a failed start and then a plain one after it, because what the first leaves in the
// settings decides what the second opens.
TEST_F(StartupTest, FileThatIsNotADatabaseEndsStartUpWithMessage147AndTheStoredDatabaseStays)
{
    const std::string good = MakeDatabase(m_Root / "Good" / "Good.kvt");
    AppProfile profile = Profile();
    profile.WriteProfileString("Configuration", "Path", Root() + "/Good/");
    profile.WriteProfileString("Configuration", "Name", "Good.kvt");
    const std::string notes = MakeTextFile(m_Root / "Bad" / "notes.txt", "not a database\n");
    {
        DialogScript script;
        // Three steps: the message about the file that did not load, the selection dialog closed
        // with Esc, and the final message that ends the start.
        script.ExpectBox(PressOk).Expect(kDatabaseSelection, PressEscape).ExpectBox(PressOk);
        TestApp app;
        app.SetCommandLine(notes);
        // Esc after a failed load makes InitInstance return false. This differs from the fatal
        // exits further down, where Esc comes before any load was tried and the process itself
        // ends.
        EXPECT_FALSE(app.InitInstance());
        ASSERT_EQ(script.GetSeen().size(), 3u);
        EXPECT_EQ(script.GetSeen()[2].text, QStringLiteral("Korvane cannot load configuration database."));
        // A failed start ends the program with a code that says so.
        EXPECT_NE(CWardlineApp::kExitStartupFailed, 0);
        // The exit also runs after a failed start, and it is the step that must leave the stored
        // path and name alone.
        app.ExitInstance();
    }
    // The file that did not load is not remembered: the next plain start
    // opens the stored database without asking.
    EXPECT_EQ(profile.GetProfileString("Configuration", "Path"), Root() + "/Good/");
    EXPECT_EQ(profile.GetProfileString("Configuration", "Name"), "Good.kvt");
    DialogScript script;
    script.Expect(kInitialization, PressContinue);
    TestApp app;
    ASSERT_TRUE(app.InitInstance());
    // Joins the folder and the name again, to compare them with the full path that MakeDatabase
    // returned.
    EXPECT_EQ(MakeDatabasePath(app.GetSystemDoc().GetDatabasePath(), app.GetSystemDoc().GetDatabaseName()), good);
    app.ExitInstance();
}

TEST_F(StartupTest, RefusedCreationAsksAgain)
{
    const std::filesystem::path readOnly = m_Root / "ReadOnly";
    std::filesystem::create_directories(readOnly);
    // No database is made beforehand in this test, so the settings folder is created here. The
    // second choice lies in it, and the dialog refuses new files in a folder that does not exist.
    std::filesystem::create_directories(m_Home);
    // Read and execute let the folder be entered and looked into, while creating a file in it
    // fails.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root writes into a read-only folder unless it gives up that right.
    const ScopedCapabilityDrop drop({CAP_DAC_OVERRIDE});
    // If the right could not be given up, a run as root would create the file after all and the
    // refusal would not appear.
    if (!drop.Active())
        GTEST_SKIP() << "the test cannot change its own capabilities";
    const std::string refused = (readOnly / "New.kvt").string();
    const std::string second = Home() + "/Second.kvt";
    DialogScript script;
    // Two rounds: the first choice passes the dialog and the question but fails in the store,
    // which must lead back to the selection; the second choice goes through to the start-up
    // dialog.
    script.Expect(kDatabaseSelection, [&](QWidget* dialog) { ChoosePath(dialog, refused); })
        .ExpectBox(PressYes) // create it?
        .ExpectBox(PressOk)  // the store's refusal
        .Expect(kDatabaseSelection, [&](QWidget* dialog) { ChoosePath(dialog, second); })
        .ExpectBox(PressYes)
        .Expect(kInitialization, PressContinue);
    TestApp app;
    ASSERT_TRUE(app.InitInstance());
    // The failed attempt must not leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(refused));
    EXPECT_TRUE(app.IsConfigurationLoaded());
    EXPECT_EQ(app.GetSystemDoc().GetDatabaseName(), "Second.kvt");
    app.ExitInstance();
}

// What the database dialog says, and that it stays open, when OK names no
// database it could open or make.
struct RefusedPathCase {
    // Also the last part of the test's name, so it may hold nothing but letters, digits and
    // underscores.
    const char* name;
    const char* typed;   // "{root}" stands for the test's folder
    const char* message; // the box's text, likewise
};

// GoogleTest finds this function by the argument's type and uses it to show the parameter. Without
// it the struct would be printed as raw bytes.
void PrintTo(const RefusedPathCase& c, std::ostream* out)
{
    *out << c.name;
}

class DatabaseDialogRefusalTest : public StartupTest, public ::testing::WithParamInterface<RefusedPathCase> {
protected:
    // The case table is built before any test runs, when the test's folder does not exist yet, so
    // the place holder is filled in here at run time.
    std::string Expand(const char* text) const
    {
        QString expanded = QString::fromUtf8(text);
        expanded.replace(QStringLiteral("{root}"), QString::fromStdString(Root()));
        return expanded.toStdString();
    }
};

TEST_P(DatabaseDialogRefusalTest, SaysWhyAndStaysOpen)
{
    const RefusedPathCase& c = GetParam();
    std::filesystem::create_directories(m_Root / "Nets");
    // A folder that bears the database extension: "Old" is completed to "Old.kvt" and then turns
    // out not to be a file.
    std::filesystem::create_directories(m_Root / "Old.kvt");
    MakeTextFile(m_Root / "notes.txt", "not a folder\n");
    const std::string typed = Expand(c.typed);
    // Set in the second handler, so it proves that the dialog was still there after the box was
    // closed.
    bool stayed = false;
    DialogScript script;
    // The path is entered and refused with a box, then the same dialog gets its turn again and is
    // closed with Esc.
    script.Expect(kDatabaseSelection, [&](QWidget* dialog) { ChoosePath(dialog, typed); })
        .ExpectBox(PressOk)
        .ExpectAgain(kDatabaseSelection, [&](QWidget* dialog) {
            stayed = true;
            PressEscape(dialog);
        });
    std::string folder = Root();
    std::string name = "Any.kvt";
    TestApp app;
    // Called directly, without a start around it. Esc then gives false to the caller and does not
    // end the process.
    EXPECT_FALSE(app.SelectDatabase(true, folder, name, nullptr));
    EXPECT_TRUE(stayed);
    ASSERT_GE(script.GetSeen().size(), 2u);
    EXPECT_EQ(script.GetSeen()[1].text.toStdString(), Expand(c.message));
    // The refusal must not create the missing folder on the way.
    EXPECT_FALSE(std::filesystem::exists(m_Root / "missing"));
}

// The cases also fix the order of the checks. "Nets" is recognised as a folder before an extension
// is added, while "Old" matches nothing until it has become "Old.kvt". A closing slash alone makes
// a path a folder, so "missing/" gets that message although nothing of this name exists, and
// "missing/New" gets the one about the absent folder.
const RefusedPathCase kRefusedPaths[] = {
    {"AnExistingFolder", "{root}/Nets",
     "{root}/Nets is a folder, not a database. Enter the name of a database file in it, or browse for one."},
    {"APathEndingInASlash", "{root}/missing/",
     "{root}/missing/ is a folder, not a database. Enter the name of a database file in it, or browse for one."},
    {"AFolderNamedLikeADatabase", "{root}/Old",
     "{root}/Old.kvt is a folder, not a database. Enter the name of a database file in it, or browse for one."},
    {"ANewFileInAMissingFolder", "{root}/missing/New",
     "The folder {root}/missing does not exist. Create it first, or choose a database in another folder."},
    {"ANewFileUnderAFile", "{root}/notes.txt/New.kvt",
     "{root}/notes.txt is not a folder, so no database can be made in it. Choose another folder."},
    {"AnEmptyPath", "", "Enter a database name or browse disk.."},
};

INSTANTIATE_TEST_SUITE_P(OkOn, DatabaseDialogRefusalTest, ::testing::ValuesIn(kRefusedPaths),
                         [](const ::testing::TestParamInfo<RefusedPathCase>& info) { return info.param.name; });

TEST_F(StartupTest, DatabaseDialogAddsTheExtensionAndNoLeavesItOpen)
{
    const std::string typed = Root() + "/Typed";
    std::vector<QString> paths;
    DialogScript script;
    script.Expect(kDatabaseSelection, [&](QWidget* dialog) { ChoosePath(dialog, typed); })
        .ExpectBox(PressNo)
        .ExpectAgain(kDatabaseSelection,
                [&](QWidget* dialog) {
                    // Read when the dialog gets its second turn: the path now carries the
                    // extension that was added for the question.
                    paths.push_back(DialogPath(dialog));
                    PressEscape(dialog);
                });
    std::string folder = Root();
    std::string name = "Typed";
    TestApp app;
    EXPECT_FALSE(app.SelectDatabase(true, folder, name, nullptr));
    // The dialog counts twice, once for each turn, with the question between them at index 1.
    ASSERT_EQ(script.GetSeen().size(), 3u);
    EXPECT_EQ(script.GetSeen()[1].text.toStdString(), typed + ".kvt not found. Create it?");
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].toStdString(), typed + ".kvt");
}

TEST_F(StartupTest, StartUpDialogStartsTheMonitorAndExitStopsIt)
{
    MakeDatabase(m_Home / "KorvaneConfig.kvt");
    DialogScript script;
    // The checks run while the dialog is open, in the middle of InitInstance; the monitor is
    // examined after it returns.
    script.Expect(kInitialization, [](QWidget* dialog) {
        auto* startup = qobject_cast<CDlg_Startup*>(dialog);
        ASSERT_NE(startup, nullptr);
        EXPECT_EQ(startup->VersionText()->text(), QStringLiteral("Korvane Quill Mark 2.01d(S18)"));
        EXPECT_EQ(startup->StatusText()->text(), QStringLiteral("Monitor not started. Waiting for initialization...."));
        // Until the monitor reports its start the dialog waits, however
        // many seconds pass.
        const int before = startup->GetSeconds();
        // The timer's handler is called directly, so twelve seconds of waiting pass at once. Each
        // call adds one to the count as long as the dialog waits.
        for (int tick = 0; tick < 12; ++tick)
            startup->OnTimer();
        EXPECT_EQ(startup->GetSeconds(), before + 12);
        EXPECT_TRUE(startup->isVisible());
        EXPECT_EQ(startup->StatusText()->text(), QStringLiteral("Monitor not started. Waiting for initialization...."));
        // The monitor will not report a start in this test, so the dialog has to be closed from
        // here.
        PressContinue(dialog);
    });
    // A capture file without frames: the monitor has an adapter, but no
    // network is bound to it (and the assignment is refused), so the
    // monitor is never told to start.
    const std::string capture = (m_Root / "empty.pcap").string();
    {
        const unsigned char header[24] = {0xd4, 0xc3, 0xb2, 0xa1, 2, 0, 4, 0, 0, 0, 0, 0,
                                          0,    0,    0,    0,    0xff, 0xff, 0, 0, 1, 0, 0, 0};
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before the monitor opens it. Binary mode keeps the bytes as they are.
        std::ofstream(capture, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header);
    }
    TestApp app;
    app.m_RealMonitor = true;
    // The "file:" prefix names a capture file in place of a network interface, so this test needs
    // no capture rights.
    app.m_MonitorDevices = {"file:" + capture};
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(app.IsMonitorThreadStarted());
    EXPECT_NE(g_MonitorThread.load(), nullptr);
    ASSERT_FALSE(SystemEventsOf(*app.GetLogDoc()).empty());
    EXPECT_EQ(SystemEventsOf(*app.GetLogDoc())[0].id, 493);
    app.ExitInstance();
    // Checked directly after the exit with no waiting, so ExitInstance has to be finished with the
    // monitor thread when it returns.
    EXPECT_EQ(g_MonitorThread.load(), nullptr);
}

TEST_F(StartupTest, WithoutTheRightsToCaptureTheStartUpDialogAndASystemEventNameTheRemedy)
{
    MakeDatabase(m_Home / "KorvaneConfig.kvt");
    // The monitor thread starts from this thread and inherits the drop.
    const ScopedCapabilityDrop drop({CAP_NET_RAW});
    // With the right still held, the interface would open and the problem this test waits for
    // would not arise.
    if (!drop.Active())
        GTEST_SKIP() << "the test cannot change its own capabilities";
    TestApp app;
    app.m_RealMonitor = true;
    app.m_MonitorDevices = {"lo"}; // a live interface
    QString status;
    // Holds a value no real count has, until the handler stores one.
    int seconds = -1;
    DialogScript script;
    script.Expect(kInitialization, [&](QWidget* dialog) {
        auto* startup = qobject_cast<CDlg_Startup*>(dialog);
        ASSERT_NE(startup, nullptr);
        // The monitor reports the adapters it opened (none) soon after it
        // starts.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !app.GetCaptureRightsProblem().empty(); }, 30000));
        // The first tick lets the dialog take up the reported problem. The count is noted after
        // it, and the second tick must leave it unchanged, whereas a dialog that is still waiting
        // counts on.
        startup->OnTimer();
        seconds = startup->GetSeconds();
        startup->OnTimer(); // no more counting
        EXPECT_EQ(startup->GetSeconds(), seconds);
        EXPECT_TRUE(startup->isVisible());
        // Copied while the dialog is open, because the text is compared with the logged event
        // after the start is over.
        status = startup->StatusText()->text();
        SaveScreenshot(*dialog, QStringLiteral("startup-without-capture-rights"));
        PressContinue(dialog);
    });
    ASSERT_TRUE(app.InitInstance());

    // The command has to name the running program by its full path, since file capabilities are
    // set on one particular executable.
    const std::string remedy = "setcap cap_net_raw,cap_net_admin+ep " +
                               QCoreApplication::applicationFilePath().toStdString();
    EXPECT_NE(status.indexOf(QStringLiteral("no rights to capture")), -1) << status.toStdString();
    EXPECT_NE(status.indexOf(QStringLiteral("as root")), -1) << status.toStdString();
    EXPECT_NE(status.indexOf(QString::fromStdString(remedy)), -1) << status.toStdString();
    const auto& events = SystemEventsOf(*app.GetLogDoc());
    // The monitor thread did start, which gives 493; the failure to open an adapter follows as
    // 494. That second event carries the same text as the dialog, so the remedy can still be read
    // once the dialog is closed.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, 493);
    EXPECT_EQ(events[1].id, 494);
    EXPECT_EQ(QString::fromStdString(events[1].text), status);
    // Nothing to assign adapters from.
    EXPECT_EQ(app.m_AssignmentRuns, 0);
    app.ExitInstance();
}

TEST_F(StartupTest, AboutCommandShowsTheVersion)
{
    QString text;
    DialogScript script;
    script.Expect(QStringLiteral("About Korvane"), [&](QWidget* dialog) {
        // Read before OK closes the dialog and its label with it.
        text = dialog->findChild<QLabel*>()->text();
        PressOk(dialog);
    });
    TestApp app;
    // Runs without InitInstance, so showing the version must not depend on a loaded configuration.
    EXPECT_TRUE(app.OnCommand(ui::ID_APP_ABOUT));
    EXPECT_EQ(text, QStringLiteral("Korvane Quill Mark 2.01d(S18)"));
}

// ---- Fatal exits -------------------------------------------------------------------

TEST_F(StartupDeathTest, EscInTheDatabaseDialogEndsWithMessage115AndCode778)
{
    // In this style the child process starts the test program afresh and runs this test again up
    // to the statement below. A plain fork would copy just the calling thread, which is risky in a
    // program that uses threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process. The script echoes to stderr because that is the text
    // the pattern is matched against. If InitInstance returned, exit code 0 would make the test
    // fail. A parent process sees the low eight bits of an exit code, which for 778 leaves 778 - 3
    // * 256 = 10, so the expected code goes through ExitStatus.
    EXPECT_EXIT(
        {
            DialogScript script;
            script.EchoToStderr();
            script.Expect(kDatabaseSelection, PressEscape).ExpectBox(PressOk);
            TestApp app;
            app.InitInstance();
            std::exit(0);
        },
        ::testing::ExitedWithCode(ExitStatus(CWardlineApp::kExitConfiguration)), "Exiting progam\\. Cannot access configuration database\\.");
}

// A missing file on the command line leads to the selection dialog, and Esc there is as final as
// on a first start.
TEST_F(StartupDeathTest, CancelledCommandLineDatabaseEndsWithCode778)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern looks for the echoed dialog title this time, which proves that the user was
    // asked before the program ended. The square brackets are escaped because the pattern is a
    // regular expression.
    EXPECT_EXIT(
        {
            DialogScript script;
            script.EchoToStderr();
            script.Expect(kDatabaseSelection, PressEscape).ExpectBox(PressOk);
            TestApp app;
            app.SetCommandLine(Root() + "/nowhere/Missing.kvt");
            app.InitInstance();
            std::exit(0);
        },
        ::testing::ExitedWithCode(ExitStatus(CWardlineApp::kExitConfiguration)), "modal \\[Database Selection\\]");
}

} // namespace
