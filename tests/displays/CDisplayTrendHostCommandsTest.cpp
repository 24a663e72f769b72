// The trend view's commands on the host of the legend's selected item, in a
// device window opened through view administration: active test and trace
// of a host without an IP address are refused with its first address,
// address details list the configured devices of the host's addresses, and
// a quick view or "Add Device" makes a device named and addressed by the
// trend's name type and opens its display or configuration window. Commands
// on a branch or a class item do nothing.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "config/CCfgDevice.h"
#include "config/CCfgWardline.h"
#include "config/CConfig.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/CTrendTreeCtrl.h"
#include "displays/DeviceFrm.h"
#include "displays/DeviceTrend.h"
#include "displays/DisplayTemplates.h"
#include "foundation/IpAddress.h"
#include "foundation/MacAddress.h"
#include "shell/CDlgNames.h"
#include "shell/ViewAdmin.h"
#include "tests/capture/NameTableTestSupport.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/shell/WindowFactories.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/DialogScript.h"
#include "tests/support/RefusingTrigger.h"

namespace {

using App = CWardlineApp;

// Serves both as the address of the configured device "peer" and as the MAC of test hosts, so that
// those hosts match a configured device.
constexpr const char* kPeerMac = "02:4B:56:00:00:01";

// Fixture that runs the application on a small database and opens the display window of "srv" to
// reach its trend tab. A test makes a host, puts it in the trend with SelectHost, sends a command
// to m_Trend, and then looks at the message boxes seen, the device map, the display windows and
// the configuration documents.
class TrendHostCommandsTest : public shelltest::MonitorControlTest, protected TestHosts {
protected:
    void SetUp() override
    {
        // "srv" by IP in class "web", "peer" by MAC; new devices go to "web".
        m_File = MakeConfiguredDatabase(
            {}, [](CCfgWardline& settings) { settings.SetNewDeviceClass("web"); },
            {{"srv", "10.0.0.2", false, "web"}});
        {
            // The inner block closes this store before the application opens the same file. Both
            // devices have to be in it by then, because they are expected in the device map from
            // the start.
            CConfig store;
            ASSERT_TRUE(store.Open(std::filesystem::path(m_File)));
            CCfgDevice peer;
            peer.SetName("peer");
            peer.SetAddressType(CCfgDevice::kAddressMac);
            peer.SetAddress(kPeerMac);
            ASSERT_TRUE(store.SaveDevice(peer)) << store.GetErrorText();
        }
        StartApp(m_File);
        // A fatal failure inside StartApp returns from that function alone; without this check
        // SetUp would go on with an application that did not start.
        ASSERT_FALSE(HasFatalFailure());
        InstallDisplayTemplates(*m_App, *m_App);
        // Display windows are the real ones, while configuration windows are test windows, whose
        // documents the tests read through TestDocumentsOf.
        shelltest::InstallTestWindows(*m_App, App::TEMPLATE_DEVICE_CONFIG);

        ExplorerInfo& srv = *m_App->GetDeviceMap().at("srv");
        // Has to be set before the window opens, or it would have no trend tab for the search
        // below to find.
        srv.SetTrendViewEnabled(true);
        srv.SetViewSettingsLoaded(true);
        ASSERT_TRUE(Admin().OpenDeviceView(srv));
        const std::vector<DeviceFrm*> frames = DeviceFrames();
        ASSERT_EQ(frames.size(), 1u);
        QTabWidget* tabs = frames.front()->GetTabWindow();
        // Takes the first tab that is a DeviceTrend. If there is no tab window, m_Trend stays null
        // and the assertion below stops the setup.
        for (int i = 0; tabs != nullptr && i < tabs->count() && m_Trend == nullptr; ++i)
            m_Trend = dynamic_cast<DeviceTrend*>(tabs->widget(i));
        ASSERT_NE(m_Trend, nullptr);
        ASSERT_NE(m_Trend->GetLegend(), nullptr);
        // Taken after the setup is complete, so the tests can compare with it: unchanged means
        // that no device was made, one more means exactly one.
        m_DevicesBefore = m_App->GetDeviceMap().size();
    }

    ViewAdmin& Admin() { return m_App->GetViewAdministration(); }
    TrendSettings& Settings() { return *m_Trend->GetTrendSettings(); }
    CTrendTreeCtrl& Legend() { return *m_Trend->GetLegend(); }

    // Walks from the display template to its documents and their frames, and keeps the frames that
    // are device windows. The list is made on each call, so take it again after a command that may
    // open a window.
    std::vector<DeviceFrm*> DeviceFrames()
    {
        std::vector<DeviceFrm*> frames;
        for (ui::Document* document : m_App->GetTemplate(App::TEMPLATE_DEVICE_DISPLAY)->GetDocuments())
            for (ui::Frame* frame : document->GetFrames())
                if (auto* device = dynamic_cast<DeviceFrm*>(frame))
                    frames.push_back(device);
        return frames;
    }
    // The display windows showing the item.
    std::size_t DisplaysOf(const ExplorerInfo* item)
    {
        // Compares item pointers, not names. A frame without a document is skipped.
        std::size_t count = 0;
        for (DeviceFrm* frame : DeviceFrames())
            count += frame->GetDocument() != nullptr && frame->GetDocument()->GetExplorerItem() == item ? 1 : 0;
        return count;
    }
    // Null if no device has the name, so a test can check for absence as well; at() would throw.
    ExplorerInfo* Device(const std::string& name)
    {
        const auto found = m_App->GetDeviceMap().find(name);
        return found != m_App->GetDeviceMap().end() ? found->second : nullptr;
    }

    // A host with these addresses (either may be null) and a resolved name
    // of its IP address (null: none).
    HostAddress* MakeHost(const char* mac, const char* ip, const char* ipName = nullptr)
    {
        HostAddress* host = Host(mac, ip);
        // The name is kept on the IP address, so a host given a name must be given an IP address
        // too.
        if (ipName != nullptr)
            host->GetIp()->SetName(ipName);
        return host;
    }

    // The host becomes an item of the trend named by `nameType`, and its
    // legend row is selected.
    void SelectHost(HostAddress* host, int nameType)
    {
        // Host items exist in view type 1. View type and name type must both be set before
        // SyncItems, which names the new item by them.
        Settings().m_ViewType = 1;
        Settings().m_NameType = nameType;
        Settings().m_Elements.Append().ReplaceHost(host);
        // Turns the appended element into an item with a legend row; before this call there is no
        // row to select.
        m_Trend->SyncItems(false, false);
        TrendTreeItem* devices = Legend().GetDevicesNode();
        ASSERT_NE(devices, nullptr);
        ASSERT_GT(devices->childCount(), 0);
        // The host was appended last, so its row is taken to be the last one.
        QTreeWidgetItem* row = devices->child(devices->childCount() - 1);
        Legend().setCurrentItem(row);
        // A failed assertion here leaves the helper, not the calling test, which then runs on with
        // a failure already recorded.
        ASSERT_NE(m_Trend->GetSelectedHost(), nullptr);
    }

    // The window shown on its trend tab, so that the legend takes the mouse.
    void ShowTrendTab()
    {
        QTabWidget* tabs = DeviceFrames().front()->GetTabWindow();
        tabs->setCurrentWidget(m_Trend);
        m_Trend->window()->resize(900, 600);
        m_Trend->window()->show();
        // Mouse positions come from the legend's layout, which is reliable once the window is on
        // the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_Trend->window()));
        // A row under a collapsed branch has no visible rectangle to click on.
        Legend().expandAll();
    }

    // A double click as a mouse gives it: press, release, then the second
    // press arrives as a double click.
    void DoubleClick(const QPoint& at)
    {
        // No answers are scripted, since a double click should raise no message box.
        DialogScript noBoxes;
        QTest::mouseClick(Legend().viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(Legend().viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // The open "Name Detail" windows.
    static std::vector<CDlgNames*> AddressDetailWindows()
    {
        // These windows are not modal and are reached through the application's list of top-level
        // widgets. Hidden ones are left out, as a closed dialog may exist for a while before it is
        // deleted.
        std::vector<CDlgNames*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<CDlgNames*>(widget); dialog != nullptr && dialog->isVisible())
                found.push_back(dialog);
        return found;
    }

    std::string m_File;
    // Belongs to the device window's tabs and is valid as long as that window is open.
    DeviceTrend* m_Trend = nullptr;
    std::size_t m_DevicesBefore = 0;
};

// ---- Active test, trace, address details --------------------------------------------------

struct RefusedCase {
    std::string name;
    unsigned command;
};

// Lets the test framework print a case by its name in failure messages instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const RefusedCase& c) { return out << c.name; }

class HostWithoutIpTest : public TrendHostCommandsTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(HostWithoutIpTest, IsRefusedNamingTheHostsFirstAddress)
{
    // MAC address alone, so the first address the host can be named by is the MAC.
    HostAddress* host = MakeHost(kPeerMac, nullptr);
    SelectHost(host, NAME_MAC);
    // Takes the host's own text form, so the expected message does not depend on how the constant
    // above is written.
    const std::string macText = host->GetMac()->GetAddressText();

    DialogScript script;
    script.ExpectBox(modal::PressOk);
    EXPECT_TRUE(m_Trend->OnCommand(GetParam().command));
    // One box exactly: the refusal comes once, and no second message follows it.
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text.toStdString(), "Cannot resove IP address for " + macText + ".");
    EXPECT_EQ(m_App->GetDeviceMap().size(), m_DevicesBefore);
}

INSTANTIATE_TEST_SUITE_P(Commands, HostWithoutIpTest,
                         ::testing::Values(RefusedCase{"ActiveTest", CDisplayTrend::ID_ACTIVE_TEST},
                                           RefusedCase{"Trace", CDisplayTrend::ID_TRACE}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// With an IP address the trace goes to view administration, which refuses
// it while the monitor is not running.
TEST_F(TrendHostCommandsTest, TraceOfAHostWithAnIpAddressIsHandedToViewAdministration)
{
    SelectHost(MakeHost(kPeerMac, "10.0.0.1"), NAME_ADDRESS);
    DialogScript script;
    script.ExpectBox(modal::PressOk);
    EXPECT_TRUE(m_Trend->OnCommand(CDisplayTrend::ID_TRACE));
    ASSERT_EQ(script.GetSeen().size(), 1u);
    // A different message from the one for a host without an IP address, which shows that the
    // trend's own check was passed.
    EXPECT_EQ(script.GetSeen()[0].text.toStdString(), "This feature is not available.");
}

TEST_F(TrendHostCommandsTest, AddressDetailsOfAHostListTheDeviceConfiguredByItsMac)
{
    HostAddress* host = MakeHost(kPeerMac, "10.0.0.1", "files.example.lan");
    SelectHost(host, NAME_ADDRESS);
    DialogScript noBoxes;
    EXPECT_TRUE(m_Trend->OnCommand(CDisplayTrend::ID_ADDRESS_DETAILS));

    const std::vector<CDlgNames*> windows = AddressDetailWindows();
    ASSERT_EQ(windows.size(), 1u);
    // Becomes null by itself if the dialog is deleted.
    QPointer<CDlgNames> dialog = windows.front();
    EXPECT_EQ(dialog->DnsEdit()->text(), QStringLiteral("files.example.lan"));
    EXPECT_EQ(dialog->IpEdit()->text(), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(dialog->IpxEdit()->text(), QString());
    EXPECT_EQ(dialog->MacEdit()->text().toStdString(), host->GetMac()->GetAddressText());
    ASSERT_EQ(dialog->DeviceList()->count(), 1);
    EXPECT_EQ(dialog->DeviceList()->item(0)->text(), QStringLiteral("peer"));
    // A window left open would be counted by a later call of AddressDetailWindows.
    dialog->close();
}

// An IP address that is its own name has no DNS name.
TEST_F(TrendHostCommandsTest, AddressDetailsOfAnUnresolvedHostShowNoDnsName)
{
    // The addresses match two devices: the IP is that of "srv", the MAC that of "peer".
    SelectHost(MakeHost(kPeerMac, "10.0.0.2"), NAME_ADDRESS);
    EXPECT_TRUE(m_Trend->OnCommand(CDisplayTrend::ID_ADDRESS_DETAILS));
    const std::vector<CDlgNames*> windows = AddressDetailWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows.front()->DnsEdit()->text(), QString());
    EXPECT_EQ(windows.front()->IpEdit()->text(), QStringLiteral("10.0.0.2"));
    std::vector<std::string> listed;
    for (int row = 0; row < windows.front()->DeviceList()->count(); ++row)
        listed.push_back(windows.front()->DeviceList()->item(row)->text().toStdString());
    // Comparing whole vectors also fixes the order: the device found by IP comes before the one
    // found by MAC.
    EXPECT_EQ(listed, (std::vector<std::string>{"srv", "peer"}));
    windows.front()->close();
}

// ---- Nothing selected that has a host -------------------------------------------------------

struct NoHostCase {
    // Used as the test's name and in the printed case.
    std::string name;
    // The legend node selected.
    QTreeWidgetItem* (*node)(CTrendTreeCtrl&);
};

std::ostream& operator<<(std::ostream& out, const NoHostCase& c) { return out << c.name; }

class NoHostSelectedTest : public TrendHostCommandsTest, public ::testing::WithParamInterface<NoHostCase> {};

TEST_P(NoHostSelectedTest, EveryHostCommandDoesNothing)
{
    // A host item exists, but another node is selected.
    SelectHost(MakeHost(kPeerMac, "10.0.0.1", "files.example.lan"), NAME_DOMAIN_DETAIL);
    // Takes the selection away from the host row. Its item stays in the trend, so a command that
    // fell back to some existing host would be noticed.
    Legend().setCurrentItem(GetParam().node(Legend()));
    ASSERT_EQ(m_Trend->GetSelectedHost(), nullptr);
    const std::size_t displays = DeviceFrames().size();

    DialogScript noBoxes;
    // Each command still returns true: it counts as handled even when there is no host to act on.
    // The checks after the loop cover what the five could leave behind: a device, a display, a
    // configuration window or a details window.
    for (const unsigned command : {CDisplayTrend::ID_ACTIVE_TEST, CDisplayTrend::ID_TRACE,
                                   CDisplayTrend::ID_ADDRESS_DETAILS, CDisplayTrend::ID_QUICK_VIEW,
                                   CDisplayTrend::ID_ADD_DEVICE})
        EXPECT_TRUE(m_Trend->OnCommand(command)) << command;
    EXPECT_EQ(m_App->GetDeviceMap().size(), m_DevicesBefore);
    EXPECT_EQ(DeviceFrames().size(), displays);
    EXPECT_TRUE(shelltest::TestDocumentsOf(*m_App, App::TEMPLATE_DEVICE_CONFIG).empty());
    EXPECT_TRUE(AddressDetailWindows().empty());
}

// The nodes do not exist when the cases are made, so each case holds a function that picks its
// node from the running legend. The lambdas capture nothing and so convert to a plain function
// pointer; for the devices branch the return type is written out because the deduced one would be
// the derived TrendTreeItem.
INSTANTIATE_TEST_SUITE_P(
    Nodes, NoHostSelectedTest,
    ::testing::Values(
        NoHostCase{"AClassItem", [](CTrendTreeCtrl& legend) -> QTreeWidgetItem* {
                       return legend.GetClassesNode()->child(2);
                   }},
        NoHostCase{"TheDevicesBranch",
                   [](CTrendTreeCtrl& legend) -> QTreeWidgetItem* { return legend.GetDevicesNode(); }},
        NoHostCase{"TheRoot", [](CTrendTreeCtrl& legend) { return legend.GetRootNode(); }}),
    [](const ::testing::TestParamInfo<NoHostCase>& info) { return info.param.name; });

// ---- Quick view and "Add Device" ---------------------------------------------------------

struct OpenDeviceCase {
    std::string name;
    const char* mac;
    // Null for a host known by its MAC alone.
    const char* ip;
    const char* ipName;
    // Decides which of the host's names or addresses the new device gets.
    int nameType;
    // True sends the quick view command, false "Add Device".
    bool quickView;
    // The device made ("<mac>": the MAC address text) and its address type.
    std::string device;
    int addressType;
};

std::ostream& operator<<(std::ostream& out, const OpenDeviceCase& c) { return out << c.name; }

class OpenDeviceForItemTest : public TrendHostCommandsTest, public ::testing::WithParamInterface<OpenDeviceCase> {};

TEST_P(OpenDeviceForItemTest, MakesTheDeviceAndOpensItsWindow)
{
    const OpenDeviceCase& c = GetParam();
    HostAddress* host = MakeHost(c.mac, c.ip, c.ipName);
    SelectHost(host, c.nameType);
    // The MAC cases take the text from the host itself, so the expectation follows the
    // application's own format.
    const std::string name = c.device == "<mac>" ? host->GetMac()->GetAddressText() : c.device;
    const std::size_t displays = DeviceFrames().size();

    DialogScript noBoxes;
    EXPECT_TRUE(m_Trend->OnCommand(c.quickView ? CDisplayTrend::ID_QUICK_VIEW : CDisplayTrend::ID_ADD_DEVICE));

    ExplorerInfo* item = Device(name);
    ASSERT_NE(item, nullptr) << name;
    ASSERT_NE(item->GetDevice(), nullptr);
    // One new entry, so the device is neither made twice nor put in place of a configured one.
    EXPECT_EQ(m_App->GetDeviceMap().size(), m_DevicesBefore + 1);
    // The device is named by its address, so one string is expected in both places.
    EXPECT_EQ(item->GetDevice()->GetAddress(), name);
    EXPECT_EQ(item->GetDevice()->GetAddressType(), c.addressType);
    // A quick view makes a temporary device, while an added one is permanent and must be found in
    // the database below.
    EXPECT_EQ(item->IsTemporary(), c.quickView);
    const auto configurations = shelltest::TestDocumentsOf(*m_App, App::TEMPLATE_DEVICE_CONFIG);
    if (c.quickView) {
        EXPECT_EQ(DisplaysOf(item), 1u);
        EXPECT_TRUE(configurations.empty());
    } else {
        // The class comes from SetNewDeviceClass in SetUp.
        EXPECT_EQ(item->GetDevice()->GetDeviceClass(), "web");
        // Adding opens the configuration window and no display.
        EXPECT_EQ(DeviceFrames().size(), displays);
        ASSERT_EQ(configurations.size(), 1u);
        EXPECT_EQ(configurations.front()->m_Item, item);
        // Stored with its address.
        CConfig store;
        // Reads the file through a second store, so a device that exists just in the application's
        // memory would not pass.
        ASSERT_TRUE(store.Open(std::filesystem::path(m_File)));
        std::vector<std::unique_ptr<CCfgDevice>> stored;
        ASSERT_TRUE(store.LoadDevices(stored));
        // Without this flag the loop would pass when the device is missing from the store.
        bool found = false;
        for (const auto& device : stored)
            if (device->GetName() == name) {
                found = true;
                EXPECT_EQ(device->GetAddress(), name);
                EXPECT_EQ(device->GetAddressType(), c.addressType);
            }
        EXPECT_TRUE(found);
    }
}

INSTANTIATE_TEST_SUITE_P(
    NameTypes, OpenDeviceForItemTest,
    ::testing::Values(
        OpenDeviceCase{"QuickViewOfANamedHostShowsADeviceNamedByItsDnsName", "00:00:00:00:00:0a", "10.0.0.10",
                       "files.example.lan", NAME_DOMAIN_DETAIL, true, "files.example.lan",
                       CCfgDevice::kAddressDomain},
        OpenDeviceCase{"QuickViewOfAnUnresolvedHostShowsADeviceByItsIpAddress", "00:00:00:00:00:0a", "10.0.0.10",
                       nullptr, NAME_DEVICE, true, "10.0.0.10", CCfgDevice::kAddressIp},
        OpenDeviceCase{"QuickViewUnderNameTypeMacShowsADeviceByTheMac", "00:00:00:00:00:0a", "10.0.0.10",
                       "files.example.lan", NAME_MAC, true, "<mac>", CCfgDevice::kAddressMac},
        OpenDeviceCase{"QuickViewUnderNameTypeAddressShowsADeviceByTheIpEvenWhenResolved", "00:00:00:00:00:0a",
                       "10.0.0.10", "files.example.lan", NAME_ADDRESS, true, "10.0.0.10",
                       CCfgDevice::kAddressIp},
        OpenDeviceCase{"QuickViewOfAMacOnlyHostUnderNameTypeAddressUsesTheMac", "00:00:00:00:00:0b", nullptr, nullptr,
                       NAME_ADDRESS, true, "<mac>", CCfgDevice::kAddressMac},
        OpenDeviceCase{"AddingStoresADeviceInTheNewDeviceClassAndOpensItsConfiguration", "00:00:00:00:00:0a",
                       "10.0.0.10", "files.example.lan", NAME_DOMAIN_DETAIL, false, "files.example.lan",
                       CCfgDevice::kAddressDomain}),
    [](const ::testing::TestParamInfo<OpenDeviceCase>& info) { return info.param.name; });

TEST_F(TrendHostCommandsTest, AddDeviceUnderDomainSummaryNamesIsRefusedAndChangesNothing)
{
    // A summary name such as example.lan stands for a whole domain and not for one host, so no
    // device can be addressed by it.
    SelectHost(MakeHost(kPeerMac, "10.0.0.10", "files.example.lan"), NAME_DOMAIN_SUMMARY);
    const std::size_t displays = DeviceFrames().size();
    DialogScript script;
    script.ExpectBox(modal::PressOk);
    EXPECT_TRUE(m_Trend->OnCommand(CDisplayTrend::ID_ADD_DEVICE));
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text.toStdString(), "Cannot use Domain summary names.");
    // The refusal comes before anything is made: no device, no display and no configuration
    // window.
    EXPECT_EQ(m_App->GetDeviceMap().size(), m_DevicesBefore);
    EXPECT_EQ(DeviceFrames().size(), displays);
    EXPECT_TRUE(shelltest::TestDocumentsOf(*m_App, App::TEMPLATE_DEVICE_CONFIG).empty());
}

// The store refuses the new device: its database-error box is the one
// message; nothing is made and no window opens.
TEST_F(TrendHostCommandsTest, AddDeviceRefusedByTheStoreSaysSoOnceAndMakesNothing)
{
    // The trigger is put in after SetUp, which has to insert devices itself. From here on an
    // insert into CFGDEVICE fails, while the application goes on reading the file.
    ASSERT_EQ(Sqlite(m_File, RefusingTrigger("INSERT", "CFGDEVICE")).status, 0);
    SelectHost(MakeHost("00:00:00:00:00:0a", "10.0.0.10", "files.example.lan"), NAME_DOMAIN_DETAIL);
    DialogScript script;
    script.ExpectBox(modal::PressOk);
    EXPECT_TRUE(m_Trend->OnCommand(CDisplayTrend::ID_ADD_DEVICE));
    ASSERT_EQ(script.GetSeen().size(), 1u);
    // Searching backwards from position 0 finds the text just at the start, so this tests the
    // beginning of the message and leaves the database's own wording open.
    EXPECT_EQ(script.GetSeen()[0].text.toStdString().rfind("Database access error.", 0), 0u)
        << script.GetSeen()[0].text.toStdString();
    EXPECT_EQ(m_App->GetDeviceMap().size(), m_DevicesBefore);
    EXPECT_TRUE(shelltest::TestDocumentsOf(*m_App, App::TEMPLATE_DEVICE_CONFIG).empty());
}

TEST_F(TrendHostCommandsTest, AHostWithoutTheAddressTheNameTypeNeedsCannotBeIdentified)
{
    // Under the MAC name type a host with just an IP address has nothing to be named by. The other
    // way round there is a way out: a MAC-only host under the address type uses its MAC.
    SelectHost(MakeHost(nullptr, "10.0.0.10"), NAME_MAC);
    DialogScript script;
    script.ExpectBox(modal::PressOk);
    EXPECT_TRUE(m_Trend->OnCommand(CDisplayTrend::ID_QUICK_VIEW));
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text.toStdString(),
              "Could not identify address - add this device using the Configure menu option.");
    EXPECT_EQ(m_App->GetDeviceMap().size(), m_DevicesBefore);
}

struct NameInUseCase {
    std::string name;
    // The button pressed in the question box.
    QMessageBox::StandardButton answer;
    // Counted on top of the displays already open, because SetUp has opened one of "srv".
    std::size_t displaysOpened;
};

std::ostream& operator<<(std::ostream& out, const NameInUseCase& c) { return out << c.name; }

class NameInUseTest : public TrendHostCommandsTest, public ::testing::WithParamInterface<NameInUseCase> {};

// The host resolves to the name of a configured device: the user may view
// that device instead; no device is made.
TEST_P(NameInUseTest, OffersTheConfiguredDevicesDisplay)
{
    SelectHost(MakeHost("00:00:00:00:00:0a", "10.0.0.10", "srv"), NAME_DOMAIN_DETAIL);
    const std::size_t before = DisplaysOf(Device("srv"));
    DialogScript script;
    // The answer is copied into the lambda, which runs later, while the command is waiting for the
    // box.
    script.ExpectBox([answer = GetParam().answer](QWidget* box) { modal::PressStandardButton(box, answer); });
    EXPECT_TRUE(m_Trend->OnCommand(CDisplayTrend::ID_QUICK_VIEW));
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text.toStdString(), "Name srv is already in use. Do you want to view it?");
    // With one display of "srv" open beforehand, Yes leads to two and No leaves one.
    EXPECT_EQ(DisplaysOf(Device("srv")), before + GetParam().displaysOpened);
    EXPECT_EQ(m_App->GetDeviceMap().size(), m_DevicesBefore);
}

INSTANTIATE_TEST_SUITE_P(Answers, NameInUseTest,
                         ::testing::Values(NameInUseCase{"YesOpensIt", QMessageBox::Yes, 1u},
                                           NameInUseCase{"NoOpensNothing", QMessageBox::No, 0u}),
                         [](const ::testing::TestParamInfo<NameInUseCase>& info) { return info.param.name; });

// A name from the network is shown as it is, not read as markup.
TEST_F(TrendHostCommandsTest, ANameFromTheNetworkIsShownAsPlainText)
{
    const char* const name = "<b>lab</b>";
    // Configured under the name the host resolves to.
    SelectHost(MakeHost("00:00:00:00:00:0c", "10.0.0.12", name), NAME_DOMAIN_DETAIL);
    // Puts the name in use without storing a device, so that the question with the name in it
    // comes up.
    ASSERT_NE(m_App->GetSystemDoc().CreateUnsavedDevice(name), nullptr);
    DialogScript script;
    // Starts at the message box's default format, so the check at the end passes only if the box
    // was seen and had been set to plain text.
    Qt::TextFormat format = Qt::AutoText;
    // Capturing by reference is sound because the lambda runs inside OnCommand, while these locals
    // still exist.
    script.ExpectBox([&](QWidget* box) {
        format = qobject_cast<QMessageBox*>(box)->textFormat();
        modal::PressStandardButton(box, QMessageBox::No);
    });
    EXPECT_TRUE(m_Trend->OnCommand(CDisplayTrend::ID_QUICK_VIEW));
    ASSERT_EQ(script.GetSeen().size(), 1u);
    // The tags are part of the text; together with the plain text format they appear as typed.
    EXPECT_EQ(script.GetSeen()[0].text.toStdString(), "Name <b>lab</b> is already in use. Do you want to view it?");
    EXPECT_EQ(format, Qt::PlainText);
}

TEST_F(TrendHostCommandsTest, DoubleClickingAHostsLegendRowOpensAQuickViewOfIt)
{
    // The window is shown before the host is added, so that the new row is laid out in a visible
    // legend and has a rectangle.
    ShowTrendTab();
    SelectHost(MakeHost("00:00:00:00:00:0d", "10.0.0.13", "print.example.lan"), NAME_DOMAIN_DETAIL);
    QTreeWidgetItem* row = Legend().currentItem();
    ASSERT_NE(row, nullptr);
    const QRect place = Legend().visualItemRect(row);
    // An invalid rectangle would put the click outside the row and test nothing.
    ASSERT_TRUE(place.isValid());

    DoubleClick(place.center());

    ExplorerInfo* item = Device("print.example.lan");
    ASSERT_NE(item, nullptr);
    // The double click does the same as the quick view command: a temporary device and one display
    // of it.
    EXPECT_TRUE(item->IsTemporary());
    EXPECT_EQ(DisplaysOf(item), 1u);
}

TEST_F(TrendHostCommandsTest, DoubleClickingABranchOpensNothing)
{
    ShowTrendTab();
    // A host that could be opened is present, so that opening nothing is due to the row clicked.
    SelectHost(MakeHost("00:00:00:00:00:0e", "10.0.0.14", "scan.example.lan"), NAME_DOMAIN_DETAIL);
    QTreeWidgetItem* branch = Legend().GetDevicesNode();
    Legend().setCurrentItem(branch);
    const QRect place = Legend().visualItemRect(branch);
    ASSERT_TRUE(place.isValid());

    DoubleClick(place.center());

    // Looks for the host's own name, in case the double click had acted on the host selected
    // before the branch.
    EXPECT_EQ(Device("scan.example.lan"), nullptr);
    EXPECT_EQ(m_App->GetDeviceMap().size(), m_DevicesBefore);
}

} // namespace
