// Host-name look-ups of the running program, counted at a resolver of the
// test's own (no name server is asked): a device window that shows its
// stations by name reads the names the monitor has and never makes it ask,
// however often it is painted; every station is asked about once; and with
// "Disable DNS Lookups" not one is asked, from the first frame on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemModel>
#include <QTreeView>
#include <QWidget>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "displays/DeviceConversation.h"
#include "displays/DisplayTemplates.h"
#include "shell/CMainFrame.h"
#include "shell/CWardlineApp.h"
#include "tests/capture/NameLookupTestSupport.h"
#include "tests/displays/PacedDisplayFixture.h"

namespace name_lookup_live {

using namespace paced_display;

constexpr std::uint64_t kPeriodUs = 10 * kSecondUs;
constexpr std::uint64_t kStartUs = kEpochUs;
constexpr std::uint64_t kOpenUs = kStartUs + 2 * kPeriodUs;
constexpr std::uint64_t kEndUs = kStartUs + 120 * kSecondUs;
// The server and the stations that talk to it: 10.0.0.2 and 10.0.0.1,
// .3 ... .7.
constexpr std::uint8_t kServer = 2;
const std::vector<std::uint8_t> kClients = {1, 3, 4, 5, 6, 7};

class NameLookupLiveTest : public PacedDisplayTest {
protected:
    // The application on a capture of the clients talking to the server,
    // look-ups disabled or not; the server's window opened at kOpenUs,
    // showing its stations by their looked-up names.
    void Start(bool lookupsDisabled)
    {
        std::vector<StationStream> streams;
        for (const std::uint8_t client : kClients)
            streams.push_back({client, kServer, {{kStartUs, kEndUs, 10}}});
        Profile().WriteProfileInt("Configuration", "DisableDNS", lookupsDisabled ? 1 : 0);
        StartOnCapture(streams, kStartUs, {{"srv", "10.0.0.2"}});
        if (HasFatalFailure())
            return;
        ASSERT_EQ(m_App->IsDnsDisabled(), lookupsDisabled);
        InstallDisplayTemplates(*m_App, *m_App);
        ASSERT_TRUE(m_App->GetProfile().WriteProfileInt("Device\\srv", "Conversation Name Type",
                                                        NAME_DOMAIN_DETAIL));
        ReleaseUntil(kOpenUs);
        ASSERT_TRUE(m_App->GetViewAdministration().OpenDeviceView(*DeviceItem("srv")));
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* tab = dynamic_cast<DeviceConversation*>(widget))
                m_Tab = tab;
        ASSERT_NE(m_Tab, nullptr);
    }

    // Moves the capture on period by period to `us`, then waits until no
    // look-up worker runs.
    void RunTo(std::uint64_t us)
    {
        for (std::uint64_t t = m_LastRunUs + kPeriodUs; t <= us && !HasFatalFailure(); t += kPeriodUs) {
            ReleaseUntil(t);
            m_LastRunUs = t;
        }
        ASSERT_TRUE(WaitForWorkersToEnd());
    }

    // How often each address was asked about.
    std::map<std::string, int> Questions() const
    {
        std::map<std::string, int> counts;
        for (const std::string& address : m_Resolver.CallOrder())
            ++counts[address];
        return counts;
    }

    FakeResolver m_Resolver;
    ScopedSocketInterface m_Socket{m_Resolver};
    DeviceConversation* m_Tab = nullptr;
    std::uint64_t m_LastRunUs = kOpenUs;
};

TEST_F(NameLookupLiveTest, PaintingTheStationsNamesAsksNothingAndEachStationIsAskedOnce)
{
    Start(false);
    ASSERT_FALSE(HasFatalFailure());
    RunTo(kOpenUs + 3 * kPeriodUs);
    std::map<std::string, int> once;
    once[FakeResolver::Key(std::vector<std::uint8_t>{10, 0, 0, kServer})] = 1;
    for (const std::uint8_t client : kClients)
        once[FakeResolver::Key(std::vector<std::uint8_t>{10, 0, 0, client})] = 1;
    ASSERT_EQ(Questions(), once);
    ASSERT_GT(m_Tab->GetList()->model()->rowCount(), 0);

    // Sixteen resizes of the main window and of the tab, each painted.
    QWidget* main = m_App->GetMainFrame();
    ASSERT_NE(main, nullptr);
    for (int i = 0; i < 16; ++i) {
        main->resize(700 + 20 * i, 500 + 10 * i);
        m_Tab->resize(600 + 15 * i, 400 + 10 * i);
        main->repaint();
        m_Tab->repaint();
        QApplication::processEvents();
        Pump();
    }
    RunTo(kOpenUs + 6 * kPeriodUs);
    EXPECT_EQ(Questions(), once);
}

TEST_F(NameLookupLiveTest, WithLookUpsDisabledNoStationIsAskedFromTheFirstFrameOn)
{
    Start(true);
    ASSERT_FALSE(HasFatalFailure());
    RunTo(kOpenUs + 3 * kPeriodUs);
    EXPECT_EQ(m_Resolver.Calls(), 0);
}

} // namespace name_lookup_live
