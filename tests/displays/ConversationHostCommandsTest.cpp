// The conversation tab's commands on the host of a line, in a device window
// opened through view administration: active test and trace of a host
// without an IP address are refused naming the line, address details show
// the host's addresses, a quick view or "Add Device" makes a device named
// as the line and addressed by the host's first address, and a line named
// as a configured device is refused.
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QAbstractItemModel>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "config/CCfgDevice.h"
#include "config/CCfgWardline.h"
#include "config/CConfig.h"
#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/DeviceConversation.h"
#include "displays/DeviceFrm.h"
#include "displays/DisplayTemplates.h"
#include "foundation/IpAddress.h"
#include "foundation/MacAddress.h"
#include "shell/CDlgNames.h"
#include "shell/ViewAdmin.h"
#include "tests/displays/ReplyBuilders.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/shell/WindowFactories.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/DialogScript.h"
#include "tests/support/RefusingTrigger.h"

namespace {

using App = CWardlineApp;
using displays_test::ConversationReplyBuilder;

// Drives the conversation tab's host commands in a running application whose database holds one
// device, srv. SetUp opens srv's device window and keeps its conversation tab in m_Tab. A test
// then calls ChooseHost, which feeds the table one hand-built row and selects its line, sends a
// command through OnCommand and checks the message box, the opened window or the device map.
// ChooseHost has to come first, since the command acts on the selected line. Its name type decides
// the line's text, and with it the name a new device gets or a refusal quotes.
class ConversationHostCommandsTest : public shelltest::MonitorControlTest, protected TestHosts {
protected:
    void SetUp() override
    {
        m_File = MakeConfiguredDatabase(
            {}, [](CCfgWardline& settings) { settings.SetNewDeviceClass("web"); },
            {{"srv", "10.0.0.2", false, "web"}});
        StartApp(m_File);
        // A fatal assertion inside StartApp would only leave StartApp, so the failure is checked
        // here before m_App is used.
        ASSERT_FALSE(HasFatalFailure());
        InstallDisplayTemplates(*m_App, *m_App);
        // Device configurations open as test documents from here on, so the tests can count them
        // with TestDocumentsOf.
        shelltest::InstallTestWindows(*m_App, App::TEMPLATE_DEVICE_CONFIG);
        ASSERT_TRUE(m_App->GetViewAdministration().OpenDeviceView(*m_App->GetDeviceMap().at("srv")));
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* tab = dynamic_cast<DeviceConversation*>(widget))
                m_Tab = tab;
        ASSERT_NE(m_Tab, nullptr);
        ASSERT_TRUE(m_Tab->IsInitialised());
        // Taken once srv is loaded, so a test can tell a new device, one more entry, from a
        // refusal, which leaves the count alone.
        m_DevicesBefore = m_App->GetDeviceMap().size();
    }

    // The host is the only partner, its line named by `nameType` and chosen.
    void ChooseHost(HostAddress* host, int nameType)
    {
        DisplayTable& table = *m_Tab->GetTable();
        table.m_NameType = nameType;
        table.m_Rows.UpdateHostConversations(
            *ConversationReplyBuilder().Station(m_Station, {{host, {10, 1}, {}}}).Build()->GetArray());
        m_Tab->FillList(HINT_HOSTS, false);
        ASSERT_EQ(m_Tab->GetList()->model()->rowCount(), 1);
        m_Tab->GetList()->setCurrentIndex(m_Tab->GetList()->model()->index(0, 0));
    }
    std::string LineName() const
    {
        return m_Tab->GetList()->model()->index(0, 0).data().toString().toStdString();
    }
    ExplorerInfo* Device(const std::string& name)
    {
        const auto found = m_App->GetDeviceMap().find(name);
        return found != m_App->GetDeviceMap().end() ? found->second : nullptr;
    }
    // Collects only visible dialogs, so one that is closed but not yet destroyed is not counted.
    static std::vector<CDlgNames*> AddressDetailWindows()
    {
        std::vector<CDlgNames*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<CDlgNames*>(widget); dialog != nullptr && dialog->isVisible())
                found.push_back(dialog);
        return found;
    }

    std::string m_File;
    // Has srv's IP address, so the rows built from it belong to the device whose window is open.
    HostAddress* m_Station = Host("00:00:00:00:00:02", "10.0.0.2");
    DeviceConversation* m_Tab = nullptr;
    std::size_t m_DevicesBefore = 0;
};

struct RefusedCase {
    std::string name;
    unsigned command;
};

// Lets the test framework print a case by its name in place of its raw bytes.
std::ostream& operator<<(std::ostream& out, const RefusedCase& c) { return out << c.name; }

class ConversationHostWithoutIpTest : public ConversationHostCommandsTest,
                                      public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ConversationHostWithoutIpTest, IsRefusedNamingTheLine)
{
    ChooseHost(Host("02:4B:56:00:00:01"), NAME_MAC);
    DialogScript script;
    script.ExpectBox(modal::PressOk);
    EXPECT_TRUE(m_Tab->OnCommand(GetParam().command));
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text.toStdString(), "Cannot resove IP address for " + LineName() + ".");
}

// The case name ends the test name, as in
// Commands/ConversationHostWithoutIpTest.IsRefusedNamingTheLine/Trace, so it must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(Commands, ConversationHostWithoutIpTest,
                         ::testing::Values(RefusedCase{"ActiveTest", CDisplayConversations::ID_ACTIVE_TEST},
                                           RefusedCase{"Trace", CDisplayConversations::ID_TRACE}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST_F(ConversationHostCommandsTest, AddressDetailsShowTheHostsAddressesAndDnsName)
{
    HostAddress* host = Host("00:00:00:00:00:0a", "10.0.0.10");
    // The DNS name differs from the line's text, which is the IP address here, so the DNS field
    // cannot have been filled from the line.
    host->GetIp()->SetName("files.example.lan");
    ChooseHost(host, NAME_ADDRESS);
    EXPECT_TRUE(m_Tab->OnCommand(CDisplayConversations::ID_ADDRESS_DETAILS));
    const std::vector<CDlgNames*> windows = AddressDetailWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows.front()->DnsEdit()->text(), QStringLiteral("files.example.lan"));
    EXPECT_EQ(windows.front()->IpEdit()->text(), QStringLiteral("10.0.0.10"));
    EXPECT_EQ(windows.front()->MacEdit()->text().toStdString(), host->GetMac()->GetAddressText());
    windows.front()->close();
}

TEST_F(ConversationHostCommandsTest, QuickViewShowsADeviceNamedAsTheLineAtTheHostsIpAddress)
{
    ChooseHost(Host("00:00:00:00:00:0a", "10.0.0.10"), NAME_ADDRESS);
    DialogScript noBoxes;
    EXPECT_TRUE(m_Tab->OnCommand(CDisplayConversations::ID_QUICK_VIEW));
    ExplorerInfo* item = Device("10.0.0.10");
    ASSERT_NE(item, nullptr);
    // Being temporary and opening no configuration window are what set a quick view apart from
    // "Add Device".
    EXPECT_TRUE(item->IsTemporary());
    EXPECT_EQ(item->GetDevice()->GetAddress(), "10.0.0.10");
    EXPECT_EQ(item->GetDevice()->GetAddressType(), CCfgDevice::kAddressIp);
    EXPECT_TRUE(shelltest::TestDocumentsOf(*m_App, App::TEMPLATE_DEVICE_CONFIG).empty());
}

TEST_F(ConversationHostCommandsTest, AddDeviceStoresAMacOnlyHostByItsMacAndOpensItsConfiguration)
{
    HostAddress* host = Host("00:00:00:00:00:0b");
    ChooseHost(host, NAME_ADDRESS);
    const std::string mac = host->GetMac()->GetAddressText();
    // Without an IP address the address name type falls back to the MAC, so line, device name and
    // device address share one text.
    ASSERT_EQ(LineName(), mac);
    DialogScript noBoxes;
    EXPECT_TRUE(m_Tab->OnCommand(CDisplayConversations::ID_ADD_DEVICE));
    ExplorerInfo* item = Device(mac);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->IsTemporary());
    EXPECT_EQ(m_App->GetDeviceMap().size(), m_DevicesBefore + 1);
    const auto configurations = shelltest::TestDocumentsOf(*m_App, App::TEMPLATE_DEVICE_CONFIG);
    ASSERT_EQ(configurations.size(), 1u);
    EXPECT_EQ(configurations.front()->m_Item, item);
    // Opens the database file a second time, so the checks read what was stored and not the
    // application's own copy.
    CConfig store;
    ASSERT_TRUE(store.Open(std::filesystem::path(m_File)));
    std::vector<std::unique_ptr<CCfgDevice>> stored;
    ASSERT_TRUE(store.LoadDevices(stored));
    // Without this flag the loop would pass when no stored device has the name.
    bool found = false;
    for (const auto& device : stored)
        if (device->GetName() == mac) {
            found = true;
            EXPECT_EQ(device->GetAddress(), mac);
            EXPECT_EQ(device->GetAddressType(), CCfgDevice::kAddressMac);
        }
    EXPECT_TRUE(found);
}

// The store refuses the new device: its database-error box is the one
// message; nothing is made and no window opens.
TEST_F(ConversationHostCommandsTest, AddDeviceRefusedByTheStoreSaysSoOnceAndMakesNothing)
{
    // The trigger goes in after SetUp, when srv is already stored, so it meets only the new
    // device's insert; status 0 shows that the trigger itself was created.
    ASSERT_EQ(Sqlite(m_File, RefusingTrigger("INSERT", "CFGDEVICE")).status, 0);
    ChooseHost(Host("00:00:00:00:00:0b"), NAME_ADDRESS);
    DialogScript script;
    script.ExpectBox(modal::PressOk);
    EXPECT_TRUE(m_Tab->OnCommand(CDisplayConversations::ID_ADD_DEVICE));
    ASSERT_EQ(script.GetSeen().size(), 1u);
    // With position 0, rfind can match only at the start, so this checks the prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(script.GetSeen()[0].text.toStdString().rfind("Database access error.", 0), 0u)
        << script.GetSeen()[0].text.toStdString();
    EXPECT_EQ(m_App->GetDeviceMap().size(), m_DevicesBefore);
    EXPECT_TRUE(shelltest::TestDocumentsOf(*m_App, App::TEMPLATE_DEVICE_CONFIG).empty());
}

// Under device names the server's own line is named as its configured device.
TEST_F(ConversationHostCommandsTest, ALineNamedAsAConfiguredDeviceIsRefused)
{
    // This host has a MAC of its own but srv's IP address, which is enough to give the line the
    // device's name.
    ChooseHost(Host("00:00:00:00:00:0c", "10.0.0.2"), NAME_DEVICE);
    ASSERT_EQ(LineName(), "srv");
    DialogScript script;
    script.ExpectBox(modal::PressOk);
    EXPECT_TRUE(m_Tab->OnCommand(CDisplayConversations::ID_QUICK_VIEW));
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text.toStdString(), "Name srv is already in use.");
    EXPECT_EQ(m_App->GetDeviceMap().size(), m_DevicesBefore);
}

} // namespace
