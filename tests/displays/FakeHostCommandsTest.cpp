// The host commands of a trend view on a document that works for a fake
// host: what the commands ask of the host's windows and configuration, with
// no application object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/hosts/HostAddress.h"
#include "config/CCfgDevice.h"
#include "displays/CTrendTreeCtrl.h"
#include "displays/DeviceTrend.h"
#include "displays/HostCommands.h"
#include "foundation/IpAddress.h"
#include "tests/displays/FakeDisplayHost.h"
#include "tests/displays/TrendViewFixture.h"

namespace {

using namespace displays_test;

// The members build on each other in declaration order: the document takes the object and the
// host, the settings are a reference into the document, and the view takes the settings.
// Destruction runs backwards, so the view goes before the document and the document before its
// host.
class FakeHostTrendTest : public ::testing::Test, protected TestHosts {
protected:
    // The document is a member and not made with new, so its automatic deletion must be off before
    // a view is attached.
    FakeHostTrendTest()
    {
        m_Doc.m_bAutoDelete = false;
        m_Doc.AddView(&m_View);
    }

    // The host becomes the trend's one item, named by `nameType`, and its
    // legend row is selected.
    void SelectHost(HostAddress* host, int nameType)
    {
        // The settings and the element are filled in before Start, so that the view starts with
        // the host already in its trend.
        m_Settings.m_ViewType = 1;
        m_Settings.m_NameType = nameType;
        m_Settings.m_UpdateRate = 1;
        m_Settings.m_SampleSize = 60;
        m_Settings.m_PlottedPoints = 60;
        m_Settings.m_Elements.Append().ReplaceHost(host);
        m_View.Start();
        TrendTreeItem* devices = m_View.GetLegend()->GetDevicesNode();
        ASSERT_NE(devices, nullptr);
        ASSERT_GT(devices->childCount(), 0);
        // Takes the last row under the devices node, so rows that may stand before it do not
        // matter. The check below makes sure that the view really sees a selected host, without
        // which a command test would say little.
        m_View.GetLegend()->setCurrentItem(devices->child(devices->childCount() - 1));
        ASSERT_NE(m_View.GetSelectedHost(), nullptr);
    }

    FakeDisplayHost m_Host;
    ExplorerInfo m_Object;
    TestDisplayDoc m_Doc{&m_Object, &m_Host};
    TrendSettings& m_Settings = *m_Doc.GetTrendSettings();
    TestTrend m_View{&m_Settings};
};

// One command with the single line it must leave in FakeDisplayWindows; the name becomes the end
// of the test's name.
struct WindowCase {
    const char* name;
    unsigned command;
    const char* call;
};

const WindowCase kWindowCases[] = {
    {"ActiveTest", CDisplayTrend::ID_ACTIVE_TEST, "active test 10.0.0.7 files.example.lan"},
    {"TraceRoute", CDisplayTrend::ID_TRACE, "trace 10.0.0.7 files.example.lan"},
    {"AddressDetails", CDisplayTrend::ID_ADDRESS_DETAILS, "details files.example.lan||10.0.0.7|"},
    {"QuickView", CDisplayTrend::ID_QUICK_VIEW, "view 10.0.0.7"},
};

class FakeHostTrendWindowTest : public FakeHostTrendTest, public ::testing::WithParamInterface<WindowCase> {};

// The IP entry gets its name before the host is selected and the command sent. The call travels
// from the view through its document to m_Host, and comparing with a vector of one line fails on a
// missing, different or additional call.
TEST_P(FakeHostTrendWindowTest, TheCommandOnTheSelectedHostOpensItsWindowThroughTheDocumentsHost)
{
    HostAddress* host = Host(nullptr, "10.0.0.7");
    host->GetIp()->SetName("files.example.lan");
    SelectHost(host, NAME_ADDRESS);
    EXPECT_TRUE(m_View.OnCommand(GetParam().command));
    EXPECT_EQ(m_Host.m_Windows.m_Calls, std::vector<std::string>{GetParam().call});
}

// The case's name replaces the default index in the test name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Commands, FakeHostTrendWindowTest, ::testing::ValuesIn(kWindowCases),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

// No name is given to the IP entry here. The device is looked up in the fake host's own
// configuration, and must be temporary and carry the address with the IP address type.
TEST_F(FakeHostTrendTest, AQuickViewMakesAnUnsavedDeviceInTheHostsConfiguration)
{
    SelectHost(Host(nullptr, "10.0.0.7"), NAME_ADDRESS);
    EXPECT_TRUE(m_View.OnCommand(CDisplayTrend::ID_QUICK_VIEW));
    ExplorerInfo* item = FindDeviceNamed(m_Host, "10.0.0.7");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsTemporary());
    ASSERT_NE(item->GetDevice(), nullptr);
    EXPECT_EQ(item->GetDevice()->GetAddress(), "10.0.0.7");
    EXPECT_EQ(item->GetDevice()->GetAddressType(), CCfgDevice::kAddressIp);
}

// Needs a document of its own, because the fixture's m_Doc received its host when it was built.
// The document is declared before the view, so the view is destroyed first.
TEST_F(FakeHostTrendTest, WithoutAHostTheCommandsOpenNothing)
{
    TestDisplayDoc hostless(&m_Object);
    TrendSettings& settings = *hostless.GetTrendSettings();
    TestTrend view(&settings);
    hostless.m_bAutoDelete = false;
    hostless.AddView(&view);
    settings.m_ViewType = 1;
    settings.m_NameType = NAME_ADDRESS;
    settings.m_UpdateRate = 1;
    settings.m_SampleSize = 60;
    settings.m_PlottedPoints = 60;
    settings.m_Elements.Append().ReplaceHost(Host(nullptr, "10.0.0.7"));
    view.Start();
    TrendTreeItem* devices = view.GetLegend()->GetDevicesNode();
    ASSERT_NE(devices, nullptr);
    ASSERT_GT(devices->childCount(), 0);
    view.GetLegend()->setCurrentItem(devices->child(0));
    // The results are not checked: what counts is that each command, sent with a row selected,
    // returns without a host to turn to.
    for (const unsigned command : {CDisplayTrend::ID_ACTIVE_TEST, CDisplayTrend::ID_TRACE,
                                   CDisplayTrend::ID_ADDRESS_DETAILS, CDisplayTrend::ID_QUICK_VIEW})
        view.OnCommand(command);
    // The document was never given m_Host, so an empty call list and no new device show that the
    // commands did not reach it by another way.
    EXPECT_TRUE(m_Host.m_Windows.m_Calls.empty());
    EXPECT_EQ(FindDeviceNamed(m_Host, "10.0.0.7"), nullptr);
}

} // namespace
