// The main window's selection dialogs ("Select Device ", "Select Class",
// "Select Network Interface", "Select Log View"): their sorted lists, what
// "OK" and "Apply" open and when the dialog stays, the refusals (no
// device, a deleted device, an unknown network name), "Test" and "Trace
// Route", and the main window's commands that run them. What a dialog opened
// is read from the windows view administration made (stand-in windows).
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "config/CCfgDevice.h"
#include "config/CCfgNet.h"
#include "config/CWardlineSystemDoc.h"
#include "platform/ui/CommandTarget.h"
#include "platform/ui/MainWindowBase.h"
#include "shell/CDlg_ClassSelect.h"
#include "shell/CDlg_DeviceSelect.h"
#include "shell/CDlg_LogSelect.h"
#include "shell/CDlg_Network_Select.h"
#include "shell/CMainFrame.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/shell/WindowFactories.h"
#include "tests/support/DialogScript.h"

namespace shelltest {
namespace {

// Names whose byte order differs from their alphabetical order.
constexpr const char* kSelectionSql =
    "INSERT INTO CFGNETWORK (NETWORKNAME, AdapterAddress) VALUES ('lan', '00:a0:24:5b:1c:0f'),"
    "  ('Backbone', '00:a0:24:5b:1c:10');"
    "INSERT INTO CFGCLASS (CLASSNAME, IconName) VALUES ('web', 'Server'), ('Routers', 'Server');"
    "INSERT INTO CFGDEVICE (DEVName, ClassName, IconName, AddressType, Address) VALUES "
    "  ('srv', 'web', 'Server', 2, '10.0.0.5'), ('box', '', 'Server', 1, '02:00:00:00:00:07'),"
    "  ('Zeta', '', 'Server', 3, 'zeta.example'), ('alpha', '', 'Server', 4, '0000000a:020000000008');"
    "INSERT INTO CFGLOGGROUP (LOGGROUP_NAME) VALUES ('Operations'), ('Alarms');";

// Adds one network but no device, class or log group, so the device and class lists come up empty
// and the log list holds nothing except "All".
constexpr const char* kNoDevicesSql =
    "INSERT INTO CFGNETWORK (NETWORKNAME, AdapterAddress) VALUES ('lan', '00:a0:24:5b:1c:0f');";

// Box texts are compared whole, so they must match the shown wording to the last character. This
// one answers a trace on a MAC or IPX address, the other a request that got as far as view
// administration.
const QString kNotTraceable = QStringLiteral("Cannot perform trace for this type of address.");
const QString kNotAvailable = QStringLiteral("This feature is not available.");

enum class Selection { Device, Class, Network, Log };

// The result is typed as the common base, so the tests can drive any of the four dialogs through
// the same combo box and button labels. The caller owns it, and it refers to the given
// application.
std::unique_ptr<SelectionDialog> MakeSelectionDialog(Selection which, CWardlineApp& app)
{
    switch (which) {
    case Selection::Device: return std::make_unique<CDlg_DeviceSelect>(app);
    case Selection::Class: return std::make_unique<CDlg_ClassSelect>(app);
    case Selection::Network: return std::make_unique<CDlg_Network_Select>(app);
    case Selection::Log: return std::make_unique<CDlg_LogSelect>(app);
    }
    // Reached only by a value outside the four enumerators.
    return nullptr;
}

int TemplateOf(Selection which)
{
    switch (which) {
    case Selection::Device: return CWardlineApp::TEMPLATE_DEVICE_DISPLAY;
    case Selection::Class: return CWardlineApp::TEMPLATE_CLASS_DISPLAY;
    case Selection::Network: return CWardlineApp::TEMPLATE_NETWORK_DISPLAY;
    case Selection::Log: return CWardlineApp::TEMPLATE_LOG_VIEW;
    }
    return -1;
}

// Keeps the order and the duplicates of the list, so comparing the result checks sorting as well
// as content. An empty combo box gives an empty vector.
std::vector<std::string> EntriesOf(const QComboBox& combo)
{
    std::vector<std::string> entries;
    for (int i = 0; i < combo.count(); ++i)
        entries.push_back(combo.itemText(i).toStdString());
    return entries;
}

// The application with a loaded configuration and stand-in windows for the
// display and log templates; the frames go into a bare main window.
class SelectionDialogsTest : public ShellTest {
protected:
    // The rows the database starts with. SetUp calls this once the fixture is fully constructed,
    // so a derived fixture's override takes effect.
    virtual const char* Sql() const { return kSelectionSql; }

    void SetUp() override
    {
        const std::string file = MakeDatabase(m_Root / "db" / "site.kvt");
        // Any output from the script would be an error message, so it must be empty before the
        // test goes on.
        ASSERT_EQ(config_test::Sqlite(file, Sql()).output, "");
        m_App = std::make_unique<TestApp>();
        m_Main = std::make_unique<ui::MainWindowBase>();
        // Path and name together tell the document which file to load, so both are set before the
        // load below.
        Doc().SetDatabasePath((m_Root / "db").string());
        Doc().SetDatabaseName("site.kvt");
        ASSERT_TRUE(m_App->LoadConfigurationIfNeeded());
        ASSERT_TRUE(m_App->CreateDocumentTemplates());
        for (Selection which : {Selection::Device, Selection::Class, Selection::Network, Selection::Log})
            InstallTestWindows(*m_App, TemplateOf(which));
        // Every network is bound to an adapter, so its window may open.
        for (const auto& [name, item] : m_App->GetNetworkMap())
            item->GetNetwork()->SetAdapterIndex(0);
    }
    // The dialog was built on the application, so it goes first, and the main window that holds
    // the frames goes last. Leaving this to the members' destructors would destroy the main window
    // before the application, because members die in reverse order of declaration.
    void TearDown() override
    {
        m_Dialog.reset();
        m_App.reset();
        m_Main.reset();
    }

    CWardlineSystemDoc& Doc() { return m_App->GetSystemDoc(); }

    // Shows the dialog without running it modally, so control returns and the test can press
    // buttons itself. Choose, Type and Press work on this dialog and need Open first. A second
    // call destroys the earlier dialog.
    SelectionDialog& Open(Selection which)
    {
        m_Dialog = MakeSelectionDialog(which, *m_App);
        m_Dialog->show();
        return *m_Dialog;
    }
    // Picks an entry by its exact text, case included. With equal texts it finds the first one
    // only, so a test with duplicates has to set the index itself. A failed assertion here ends
    // this helper, not the calling test.
    void Choose(const std::string& text)
    {
        QComboBox* combo = m_Dialog->Combo();
        const int index = combo->findText(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_GE(index, 0) << text;
        combo->setCurrentIndex(index);
    }
    // Works only on an editable combo box, since others have no line edit; the cases use it for
    // networks alone. The preselected name is cleared first, as the keys would otherwise add to
    // it.
    void Type(const std::string& text)
    {
        QLineEdit* edit = m_Dialog->Combo()->lineEdit();
        ASSERT_NE(edit, nullptr);
        edit->clear();
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
    void Press(const QString& button) { modal::PressButton(m_Dialog.get(), button); }

    // What the windows of `which` were opened on: the object's name, or for
    // log views the filter name.
    std::vector<std::string> Opened(Selection which)
    {
        std::vector<std::string> opened;
        // A window opened without an object is reported as "<no item>", so it fails the comparison
        // readably instead of dereferencing null. For a log view an empty string is a real result:
        // the view of all events, with no group as filter.
        for (TestWindowDocument* document : TestDocumentsOf(*m_App, TemplateOf(which)))
            opened.push_back(which == Selection::Log ? document->m_OpenedWith
                             : document->m_Item != nullptr ? document->m_Item->GetName()
                                                           : "<no item>");
        return opened;
    }

    std::unique_ptr<TestApp> m_App;
    std::unique_ptr<ui::MainWindowBase> m_Main;
    std::unique_ptr<SelectionDialog> m_Dialog;
};

// ---- Lists ------------------------------------------------------------------------------

struct SelectionListCase {
    const char* name;
    Selection which;
    // Compared exactly, so the trailing blank in "Select Device " counts.
    const char* title;
    // In the order the list must show them.
    std::vector<std::string> entries;
};

// GoogleTest finds this by the parameter's type and prints the case name on failure instead of the
// raw bytes. The other case types have one for the same reason.
void PrintTo(const SelectionListCase& param, std::ostream* out)
{
    *out << param.name;
}

class SelectionListTest : public SelectionDialogsTest, public ::testing::WithParamInterface<SelectionListCase> {};

// Showing the dialog is what fills the list, so the checks come after Open, without any further
// step.
TEST_P(SelectionListTest, ListsTheNamesAlphabeticallyWithTheFirstSelected)
{
    const SelectionListCase& c = GetParam();
    SelectionDialog& dialog = Open(c.which);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(EntriesOf(*dialog.Combo()), c.entries);
    EXPECT_EQ(dialog.Combo()->currentIndex(), 0);
    EXPECT_TRUE(dialog.Combo()->isEnabled());
}

// The devices tell alphabetical order from byte order: by bytes "Zeta" would come first, as
// capital letters precede small ones, yet it must come last. In the log list "All" is sorted in
// among the groups, after "Alarms", rather than pinned to the top.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, SelectionListTest,
    ::testing::Values(
        SelectionListCase{"Devices", Selection::Device, "Select Device ", {"alpha", "box", "srv", "Zeta"}},
        SelectionListCase{"Classes", Selection::Class, "Select Class", {"Routers", "web"}},
        SelectionListCase{"Networks", Selection::Network, "Select Network Interface", {"Backbone", "lan"}},
        SelectionListCase{"LogGroupsWithAll", Selection::Log, "Select Log View", {"Alarms", "All", "Operations"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses its own dialog, because Open would make a new one and so could not show that the same
// dialog refills its list.
TEST_F(SelectionDialogsTest, OpeningAgainListsTheNamesAsTheyAreThen)
{
    CDlg_DeviceSelect dialog(*m_App);
    dialog.show();
    // Moves the selection to "srv", away from the first entry. Otherwise the final check of index
    // 0 would pass even if the second showing left the selection alone.
    dialog.Combo()->setCurrentIndex(2);
    dialog.hide();
    // Deleted while the dialog is hidden: a list kept from the first showing would still have
    // "box" in it.
    ASSERT_TRUE(Doc().DeleteDevice(*m_App->GetDeviceMap().at("box")->GetDevice()));
    dialog.show();
    EXPECT_EQ(EntriesOf(*dialog.Combo()), (std::vector<std::string>{"alpha", "srv", "Zeta"}));
    EXPECT_EQ(dialog.Combo()->currentIndex(), 0);
}

// ---- OK and Apply ------------------------------------------------------------------------

struct SelectionOpenCase {
    const char* name;
    Selection which;
    // Picked from the list, or typed when `typed`.
    std::string text;
    // Typing matters for the network dialog, where the text can be a name that is not in the list.
    bool typed;
    const char* button;
    // What Opened must return after the press; empty when no window may open.
    std::vector<std::string> opened;
    // True after "Apply", and also after an "OK" that found nothing to open.
    bool staysOpen;
};

void PrintTo(const SelectionOpenCase& param, std::ostream* out)
{
    *out << param.name;
}

class SelectionOpenTest : public SelectionDialogsTest, public ::testing::WithParamInterface<SelectionOpenCase> {};

// The window and the dialog's fate are checked together, as "OK" may close the dialog only if it
// opened something.
TEST_P(SelectionOpenTest, OpensTheChosenWindowAndClosesOnlyOnASuccessfulOk)
{
    const SelectionOpenCase& c = GetParam();
    // A box of any kind would be a fault.
    DialogScript script;
    Open(c.which);
    if (c.typed)
        Type(c.text);
    else
        Choose(c.text);
    Press(QString::fromUtf8(c.button));
    EXPECT_EQ(Opened(c.which), c.opened);
    EXPECT_EQ(m_Dialog->isVisible(), c.staysOpen);
    // The result code says something only about a dialog that has closed.
    if (!c.staysOpen) {
        EXPECT_EQ(m_Dialog->result(), QDialog::Accepted);
    }
}

// Typed network names are matched with case: "LAN" opens nothing although "lan" exists, and the
// dialog stays, just as for the unknown "wan". Picking "All" opens a log view with an empty
// filter, not one filtered by the word "All".
INSTANTIATE_TEST_SUITE_P(
    Dialogs, SelectionOpenTest,
    ::testing::Values(
        SelectionOpenCase{"DeviceOk", Selection::Device, "srv", false, "OK", {"srv"}, false},
        SelectionOpenCase{"DeviceApply", Selection::Device, "Zeta", false, "Apply", {"Zeta"}, true},
        SelectionOpenCase{"ClassOk", Selection::Class, "web", false, "OK", {"web"}, false},
        SelectionOpenCase{"ClassApply", Selection::Class, "Routers", false, "Apply", {"Routers"}, true},
        SelectionOpenCase{"NetworkOk", Selection::Network, "lan", false, "OK", {"lan"}, false},
        SelectionOpenCase{"NetworkTypedKnownNameOk", Selection::Network, "Backbone", true, "OK", {"Backbone"},
                          false},
        SelectionOpenCase{"NetworkTypedKnownNameApply", Selection::Network, "lan", true, "Apply", {"lan"}, true},
        SelectionOpenCase{"NetworkTypedUnknownNameOk", Selection::Network, "wan", true, "OK", {}, true},
        SelectionOpenCase{"NetworkNameDifferingInCaseOk", Selection::Network, "LAN", true, "OK", {}, true},
        SelectionOpenCase{"NetworkTypedUnknownNameApply", Selection::Network, "wan", true, "Apply", {}, true},
        SelectionOpenCase{"LogAllOk", Selection::Log, "All", false, "OK", {""}, false},
        SelectionOpenCase{"LogGroupOk", Selection::Log, "Operations", false, "OK", {"Operations"}, false},
        SelectionOpenCase{"LogAllApply", Selection::Log, "All", false, "Apply", {""}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The second press must use the selection of that moment and add a window, leaving the one for
// "srv" in place.
TEST_F(SelectionDialogsTest, ApplyOpensAWindowEachTimeWithoutClosing)
{
    Open(Selection::Device);
    Choose("srv");
    Press(QStringLiteral("Apply"));
    Choose("alpha");
    Press(QStringLiteral("Apply"));
    EXPECT_EQ(Opened(Selection::Device), (std::vector<std::string>{"srv", "alpha"}));
    EXPECT_TRUE(m_Dialog->isVisible());
}

// With a group of that name the list shows "All" twice. The two entries look the same, so the
// dialog has to tell them apart by something other than their text.
TEST_F(SelectionDialogsTest, ALogGroupCalledAllOpensItsOwnViewNotTheAllEventsOne)
{
    // Created before the dialog is shown, since the list is filled on showing.
    ASSERT_TRUE(Doc().CreateNewLogGroup("All"));
    Open(Selection::Log);
    ASSERT_EQ(EntriesOf(*m_Dialog->Combo()), (std::vector<std::string>{"Alarms", "All", "All", "Operations"}));
    // Selects by position, because Choose would find the first "All" both times.
    for (int index : {1, 2}) {
        m_Dialog->Combo()->setCurrentIndex(index);
        Press(QStringLiteral("Apply"));
    }
    std::vector<std::string> opened = Opened(Selection::Log);
    // Which of the two equal entries comes first is left open. Sorting puts the empty filter
    // before "All" in either case.
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"", "All"}));
}

// ---- Items deleted meanwhile -------------------------------------------------------------

struct SelectionDeletedCase {
    const char* name;
    Selection which;
    std::string object;
    // Deletes the object through the document and returns whether that worked. It gets the
    // explorer item, from which it takes the device or class record.
    std::function<bool(CWardlineSystemDoc&, ExplorerInfo&)> remove;
};

void PrintTo(const SelectionDeletedCase& param, std::ostream* out)
{
    *out << param.name;
}

class SelectionDeletedTest : public SelectionDialogsTest,
                             public ::testing::WithParamInterface<SelectionDeletedCase> {};

// The dialog stays open across the deletion and is not refilled, so its chosen entry refers to
// something that is gone. Each button must notice this and do nothing, without a box.
TEST_P(SelectionDeletedTest, AnObjectDeletedAfterTheListWasFilledIsNotOpened)
{
    const SelectionDeletedCase& c = GetParam();
    DialogScript script;
    Open(c.which);
    Choose(c.object);
    // Handles devices and classes only; any other kind would be looked up among the classes.
    const auto& map = c.which == Selection::Device ? m_App->GetDeviceMap() : m_App->GetClassMap();
    // Fetched before the deletion, while the map is sure to have the name. The item itself must
    // outlive the deletion, as IsLive is asked of it afterwards.
    ExplorerInfo* item = map.at(c.object);
    ASSERT_TRUE(c.remove(Doc(), *item));
    ASSERT_FALSE(item->IsLive());

    // "Apply" goes first; an "OK" that wrongly closed the dialog would show in the visibility
    // check at the end.
    Press(QStringLiteral("Apply"));
    Press(QStringLiteral("OK"));
    // These two buttons belong to the device dialog, so the class case skips them.
    if (c.which == Selection::Device) {
        Press(QStringLiteral("Test"));
        Press(QStringLiteral("Trace Route"));
    }
    EXPECT_TRUE(Opened(c.which).empty());
    EXPECT_TRUE(m_Dialog->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SelectionDeletedTest,
    ::testing::Values(SelectionDeletedCase{"Device", Selection::Device, "srv",
                                           [](CWardlineSystemDoc& doc, ExplorerInfo& item) {
                                               return doc.DeleteDevice(*item.GetDevice());
                                           }},
                      SelectionDeletedCase{"Class", Selection::Class, "Routers",
                                           [](CWardlineSystemDoc& doc, ExplorerInfo& item) {
                                               return doc.DeleteClass(*item.GetClass());
                                           }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Test and Trace Route ----------------------------------------------------------------

struct DeviceActionCase {
    const char* name;
    std::string device;
    const char* button;
    // The box that answers. Neither the monitor nor the active tests run,
    // so a request that reaches view administration is refused there as
    // not available.
    QString box;
};

void PrintTo(const DeviceActionCase& param, std::ostream* out)
{
    *out << param.name;
}

class DeviceActionTest : public SelectionDialogsTest, public ::testing::WithParamInterface<DeviceActionCase> {};

// The text of the box shows how far a request got: a trace on an unsuitable address is turned down
// before view administration is asked, while the others reach it and are refused there.
TEST_P(DeviceActionTest, AsksViewAdministrationOnlyForTheAddressesItCanServe)
{
    const DeviceActionCase& c = GetParam();
    DialogScript script;
    // Scripted before the press, because the box opens during the press and has to be answered for
    // the call to return.
    script.ExpectBox(PressOk);
    Open(Selection::Device);
    Choose(c.device);
    Press(QString::fromUtf8(c.button));
    // Asserted rather than expected, since the next line reads the first entry.
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text, c.box);
    EXPECT_TRUE(m_Dialog->isVisible());
    EXPECT_TRUE(Opened(Selection::Device).empty());
}

// The device "box" appears under both buttons: its MAC address cannot be traced, but "Test" on it
// still reaches view administration. IP addresses and domain names pass the address check for a
// trace.
INSTANTIATE_TEST_SUITE_P(
    Buttons, DeviceActionTest,
    ::testing::Values(DeviceActionCase{"TraceRouteOnAMacAddress", "box", "Trace Route", kNotTraceable},
                      DeviceActionCase{"TraceRouteOnAnIpxAddress", "alpha", "Trace Route", kNotTraceable},
                      DeviceActionCase{"TraceRouteOnAnIpAddress", "srv", "Trace Route", kNotAvailable},
                      DeviceActionCase{"TraceRouteOnADomainName", "Zeta", "Trace Route", kNotAvailable},
                      DeviceActionCase{"TestOnADevice", "box", "Test", kNotAvailable}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Nothing to select -------------------------------------------------------------------

class SelectionWithoutDevicesTest : public SelectionDialogsTest {
protected:
    const char* Sql() const override { return kNoDevicesSql; }
};

// With no entry there is no current device, and all four buttons must cope with that silently: no
// window, no box, and the dialog stays open even after "OK".
TEST_F(SelectionWithoutDevicesTest, DeviceDialogOpensEmptyAndNoButtonDoesAnything)
{
    DialogScript script;
    Open(Selection::Device);
    EXPECT_EQ(m_Dialog->Combo()->count(), 0);
    for (const char* button : {"OK", "Apply", "Test", "Trace Route"})
        Press(QString::fromUtf8(button));
    EXPECT_TRUE(m_Dialog->isVisible());
    EXPECT_TRUE(Opened(Selection::Device).empty());
}

TEST_F(SelectionWithoutDevicesTest, ClassDialogOpensEmptyAndOkDoesNothing)
{
    DialogScript script;
    Open(Selection::Class);
    EXPECT_EQ(m_Dialog->Combo()->count(), 0);
    Press(QStringLiteral("OK"));
    EXPECT_TRUE(m_Dialog->isVisible());
    EXPECT_TRUE(Opened(Selection::Class).empty());
}

// "All" comes from the dialog and not from the log group table, so there is an entry to open even
// in a configuration without groups. That is why "OK" closes here while the device and class
// dialogs stay open.
TEST_F(SelectionWithoutDevicesTest, LogDialogOffersAllAloneAndOkAlwaysCloses)
{
    Open(Selection::Log);
    EXPECT_EQ(EntriesOf(*m_Dialog->Combo()), (std::vector<std::string>{"All"}));
    Press(QStringLiteral("OK"));
    EXPECT_FALSE(m_Dialog->isVisible());
    EXPECT_EQ(Opened(Selection::Log), (std::vector<std::string>{""}));
}

// ---- The main window's commands ----------------------------------------------------------

constexpr const char* kCommandLanMac = "02:00:00:00:0a:bc";

// Runs the started application with its real main window, where the tests above use a bare one,
// because commands are routed through that window's targets.
class SelectionFrameTest : public MonitorControlTest {
protected:
    // Usable only after StartApp, which each test calls itself with its own database.
    CMainFrame& Frame() { return *m_App->GetMainFrame(); }
    bool Enabled(unsigned id)
    {
        ui::CmdUI state(id);
        EXPECT_TRUE(ui::RouteUpdate(state)) << "no target answers for " << id;
        // Anything but a definite "enabled" counts as disabled, including a state that no target
        // has set.
        return state.Enabled() == true;
    }
};

struct SelectionCommandCase {
    const char* name;
    unsigned command;
    // Identifies the dialog the command must open; the script waits for a window with this title.
    const char* title;
};

void PrintTo(const SelectionCommandCase& param, std::ostream* out)
{
    *out << param.name;
}

class SelectionCommandTest : public SelectionFrameTest, public ::testing::WithParamInterface<SelectionCommandCase> {};

// The command does not return until its dialog closes, so the script is set up beforehand and its
// handler runs while the command is still in progress. Modality is noted there, as the dialog is
// closed afterwards.
TEST_P(SelectionCommandTest, IsEnabledAndRunsItsDialogModally)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kCommandLanMac}}));
    EXPECT_TRUE(Enabled(GetParam().command));
    bool modal = false;
    DialogScript script;
    script.Expect(QString::fromUtf8(GetParam().title), [&modal](QWidget* dialog) {
        modal = dialog->isModal();
        // Before "::" only namespaces and types are looked up, so this names the helper namespace
        // and not the local flag of the same name.
        modal::PressButton(dialog, QStringLiteral("Cancel"));
    });
    ASSERT_TRUE(ui::RouteCommand(GetParam().command));
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(modal);
}

// Two different commands lead to the device dialog, so its title appears twice.
INSTANTIATE_TEST_SUITE_P(
    Commands, SelectionCommandTest,
    ::testing::Values(SelectionCommandCase{"SelectDevice", 32838, "Select Device "},
                      SelectionCommandCase{"SelectDeviceSummary", 32840, "Select Device "},
                      SelectionCommandCase{"SelectClass", 32975, "Select Class"},
                      SelectionCommandCase{"SelectNetwork", CMainFrame::ID_VIEW_NETWORK, "Select Network Interface"},
                      SelectionCommandCase{"SelectLog", 32801, "Select Log View"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectionFrameTest, TheNetworkCommandOpensTheChosenNetworksWindowWithOneKeptDialog)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kCommandLanMac}}));
    InstallTestWindows(*m_App, CWardlineApp::TEMPLATE_NETWORK_DISPLAY);
    // LAN has this adapter's address, so the message gives it an adapter index. Without one its
    // window could not open.
    Deliver(AdaptersMessage({kCommandLanMac}));

    // Chosen with OK the first time, cancelled the second.
    std::vector<QPointer<QWidget>> dialogs;
    // Each round has its own script, so a dialog missing in one round cannot be hidden by the
    // other. The button is captured by value, the list of dialogs by reference, as it collects
    // from both rounds.
    for (const QString& button : {QStringLiteral("OK"), QStringLiteral("Cancel")}) {
        DialogScript script;
        script.Expect(QStringLiteral("Select Network Interface"), [&dialogs, button](QWidget* dialog) {
            dialogs.emplace_back(dialog);
            modal::PressButton(dialog, button);
        });
        ASSERT_TRUE(ui::RouteCommand(CMainFrame::ID_VIEW_NETWORK));
        ASSERT_TRUE(script.Done());
    }

    const std::vector<TestWindowDocument*> networks =
        TestDocumentsOf(*m_App, CWardlineApp::TEMPLATE_NETWORK_DISPLAY);
    // One window from two uses: "OK" opened it and "Cancel" added none.
    ASSERT_EQ(networks.size(), 1u);
    ASSERT_NE(networks[0]->m_Item, nullptr);
    EXPECT_EQ(networks[0]->m_Item->GetName(), "LAN");
    // The same dialog both times, kept by the main window.
    ASSERT_EQ(dialogs.size(), 2u);
    // A QPointer turns null once its widget is deleted, so a dialog destroyed after its first use
    // would not compare equal to a live second one.
    EXPECT_EQ(dialogs[0], dialogs[1]);
    EXPECT_EQ(dialogs[0]->parentWidget(), &Frame());
}

// The opposite of the network command: no log dialog may remain among the main window's children
// once the command has returned.
TEST_F(SelectionFrameTest, TheLogCommandMakesItsDialogForEachUse)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kCommandLanMac}}));
    InstallTestWindows(*m_App, CWardlineApp::TEMPLATE_LOG_VIEW);
    DialogScript script;
    script.Expect(QStringLiteral("Select Log View"), [](QWidget* dialog) {
        modal::PressButton(dialog, QStringLiteral("OK"));
    });
    ASSERT_TRUE(ui::RouteCommand(32801));
    ASSERT_TRUE(script.Done());
    const std::vector<TestWindowDocument*> logs = TestDocumentsOf(*m_App, CWardlineApp::TEMPLATE_LOG_VIEW);
    ASSERT_EQ(logs.size(), 1u);
    // "OK" is pressed without choosing, so the preselected entry decides. An empty filter shows
    // that it was the view of all events.
    EXPECT_EQ(logs[0]->m_OpenedWith, "");
    // Searches the children at every depth, so a kept dialog would be found wherever it hung below
    // the main window.
    EXPECT_EQ(Frame().findChild<CDlg_LogSelect*>(), nullptr);
}

} // namespace
} // namespace shelltest
