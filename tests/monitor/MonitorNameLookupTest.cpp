// Host-name look-ups of the running monitor, counted at a resolver of the
// test's own: each station is asked about once, a name that does not exist
// is never asked again, a passing failure is asked again on the first tick
// at least five seconds later on the monitor's own clock, and with look-ups
// switched off no station is asked at all.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capture/accounting/Environment.h"
#include "monitor/MonitorControlMessage.h"
#include "tests/capture/NameLookupTestSupport.h"
#include "tests/monitor/MonitorHarness.h"

namespace monitor_name_lookups {

using namespace monitor_harness;

constexpr std::uint64_t kFirstUs = kBoundaryUs + 5'000;
constexpr std::uint64_t kGapUs = 10'000;
constexpr std::uint32_t kStations = 7;

Timestamp After(const Timestamp& time, std::int64_t milliseconds)
{
    return Timestamp(time, TimeSpan(milliseconds, TimeUnitMilliseconds));
}

class MonitorLookups : public ::testing::Test {
protected:
    // Replays a capture of a few stations on a monitor with look-ups
    // switched on or off, and waits until every look-up it started has
    // been answered. The answers are held until the capture has ended, so
    // that every failure is noted at the same time of the monitor's clock.
    void Replay(bool lookupsOn)
    {
        m_Resolver.Hold();
        const std::string path = m_Folder.Write("stations.pcap", EvenFrames(200, kFirstUs, kGapUs, kStations));
        ASSERT_FALSE(path.empty());
        m_Harness = std::make_unique<MonitorHarness>(std::vector<std::string>{"file:" + path},
                                                     FromMicroseconds(kBoundaryUs));
        m_Harness->m_OnTick = [this](const Timestamp&, const ActiveDataSet&) {
            m_Addresses.store(g_Environment.GetIpTable().GetCount());
        };
        ASSERT_TRUE(m_Harness->Start());
        ASSERT_NE(m_Harness->WaitForMessage(WM_State_Adapters), nullptr);
        ASSERT_TRUE(m_Harness->Send(
            std::make_unique<MonitorControlLookupMessage>(lookupsOn, Environment::LookupAll, false, true)));
        ASSERT_TRUE(m_Harness->SendStart({0}));
        ASSERT_TRUE(m_Harness->WaitForFileEnd());
        m_EndOfCapture = m_Harness->Clock().Now();
        m_Resolver.ReleaseAll();
        ASSERT_TRUE(Quiet());
        ASSERT_EQ(m_Harness->Clock().Now(), m_EndOfCapture);
    }

    // Waits until no look-up runs or waits: every worker has ended and the
    // monitor has handled its reply (and with it started the next queued
    // one). A worker that ends quickly can post its reply behind the
    // settling message, so quiet means a whole round in which no worker was
    // running at its end and the resolver was not asked again.
    bool Quiet()
    {
        for (int round = 0; round < 1000; ++round) {
            const int calls = m_Resolver.Calls();
            if (!WaitForWorkersToEnd() || !m_Harness->Settle())
                return false;
            if (WinSockIf::GetActiveWorkers() == 0 && m_Resolver.Calls() == calls)
                return true;
        }
        return false;
    }

    // Moves the monitor's clock on and waits for its ticks and the look-ups
    // they start.
    void AdvanceTo(const Timestamp& time)
    {
        ASSERT_TRUE(m_Harness->AdvanceTo(time));
        ASSERT_TRUE(Quiet());
    }

    // How often each address was asked about.
    std::map<std::string, int> Questions() const
    {
        std::map<std::string, int> counts;
        for (const std::string& address : m_Resolver.CallOrder())
            ++counts[address];
        return counts;
    }

    void TearDown() override
    {
        if (!m_Harness)
            return;
        // The environment outlives the monitor: the next one starts with
        // look-ups on, as the program's does.
        m_Harness->Send(std::make_unique<MonitorControlLookupMessage>(true, Environment::LookupAll, false, true));
        EXPECT_TRUE(m_Harness->Settle());
        m_Harness->Stop();
    }

    FakeResolver m_Resolver;
    ScopedSocketInterface m_Socket{m_Resolver};
    ScratchFolder m_Folder;
    std::unique_ptr<MonitorHarness> m_Harness;
    std::atomic<std::size_t> m_Addresses{0};
    Timestamp m_EndOfCapture;
};

TEST_F(MonitorLookups, EachStationIsAskedOnceAndAgainOnlyAfterAPassingFailure)
{
    m_Resolver.SetDefault({WSATRY_AGAIN, {}});
    Replay(true);
    const std::map<std::string, int> first = Questions();
    ASSERT_GE(first.size(), 2u);
    for (const auto& [address, count] : first)
        EXPECT_EQ(count, 1) << "an address was asked " << count << " times";

    // Not before five seconds have passed on the monitor's clock.
    AdvanceTo(After(m_EndOfCapture, 4'500));
    EXPECT_EQ(Questions(), first);
    // Every address the monitor learnt was asked about.
    EXPECT_EQ(first.size(), m_Addresses.load());

    // Then once more each; this time the name does not exist.
    m_Resolver.SetDefault({WSAHOST_NOT_FOUND, {}});
    AdvanceTo(After(m_EndOfCapture, 5'500));
    std::map<std::string, int> twice = first;
    for (auto& [address, count] : twice)
        count = 2;
    EXPECT_EQ(Questions(), twice);

    // And never again.
    AdvanceTo(After(m_EndOfCapture, 60'000));
    EXPECT_EQ(Questions(), twice);
}

TEST_F(MonitorLookups, WithLookUpsSwitchedOffNoStationIsAsked)
{
    Replay(false);
    AdvanceTo(After(m_EndOfCapture, 30'000));
    EXPECT_GE(m_Addresses.load(), 2u);
    EXPECT_EQ(m_Resolver.Calls(), 0);
}

} // namespace monitor_name_lookups
