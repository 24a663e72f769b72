// The application on live data at the test's pace, for the display windows:
// the application object with its real monitor reading a capture file of
// station streams (tests/monitor/StationRates.h) on a clock that follows
// the frames, the frames let out step by step as the test moves the capture
// on. That clock is the application's monitor clock, so the actions of the
// display documents and the event handler run on it too: an action made
// after ReleaseUntil(t) is made at t. Nothing here reads the wall clock but
// the limit that catches a hung monitor. The configuration has one network
// bound to the capture-file adapter and the devices the test names. The
// test thread is the application's thread: it pumps the application's
// queue, where the monitor's replies arrive, while it waits for the monitor.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "displays/DisplayTemplates.h"
#include "foundation/RunFlags.h"
#include "monitor/Monitor.h"
#include "monitor/MonitorClock.h"
#include "platform/Poller.h"
#include "tests/monitor/MonitorHarness.h"
#include "tests/monitor/PacedReplay.h"
#include "tests/monitor/StationRates.h"
#include "tests/shell/MonitorControlSupport.h"

namespace paced_display {

using monitor_harness::FromMicroseconds;
using monitor_harness::Microseconds;
using monitor_harness::PacedStreams;
using monitor_harness::StationStream;

inline constexpr std::uint64_t kSecondUs = 1'000'000;
// A display's update period.
inline constexpr std::uint64_t kDisplayPeriodUs = 10 * kSecondUs;
// Where the tests' captures lie: 2026-01-05 08:00:00 UTC, a whole hour, so
// on every 10-second, minute and 5-minute boundary. The time is the
// capture's own; nothing compares it with the wall clock.
inline constexpr std::uint64_t kEpochUs = 1'767'600'000 * kSecondUs;
// A capture file adapter has no hardware address: all zeros.
inline constexpr const char* kFileAdapterMac = "00:00:00:00:00:00";

// `us` rounded down to a multiple of `stepUs`.
constexpr std::uint64_t FloorTo(std::uint64_t us, std::uint64_t stepUs)
{
    return us / stepUs * stepUs;
}
// `us` rounded up to a multiple of `stepUs`.
constexpr std::uint64_t CeilTo(std::uint64_t us, std::uint64_t stepUs)
{
    return FloorTo(us + stepUs - 1, stepUs);
}

class PacedDisplayTest : public shelltest::MonitorControlTest {
protected:
    // The monitor's thread calls back into the fixture: it stops before
    // the fixture's members go.
    void TearDown() override
    {
        if (m_App) {
            m_App->ExitInstance();
            m_App.reset();
        }
    }

    // Writes the capture of the streams, whose first frames come after
    // `startUs` (a 500 ms boundary, where the monitor's clock starts), and
    // starts the application on it: the network `network` bound to the
    // capture-file adapter, the devices. With `beforeLayout` the start-up
    // dialog stays open, as it does for a user, until the monitor runs;
    // `beforeLayout` is called then, before the main window opens its
    // windows. Returns once the monitor runs and has accounted the
    // capture's first frames.
    void StartOnCapture(std::vector<StationStream> streams, std::uint64_t startUs,
                        const std::vector<shelltest::DeviceRow>& devices, const std::string& network = "Paced",
                        const std::function<void()>& beforeLayout = {})
    {
        g_RunFlags.m_ShuttingDown.store(false);
        m_Paced = std::make_unique<PacedStreams>(std::move(streams));
        const std::string capture = (m_Root / "paced.pcap").string();
        std::string error;
        ASSERT_TRUE(pcapgen::WritePcapFile(capture, m_Paced->Frames(), error)) << error;
        m_Clock = std::make_shared<FrameMonitorClock>(FromMicroseconds(startUs));
        const std::string database = MakeConfiguredDatabase({{network, kFileAdapterMac}}, {}, devices);
        {
            // The adapter takes the release clock when it opens, before the
            // monitor reports its adapters.
            monitor_harness::PacedReplay paced(m_Paced->Clock());
            const auto prepare = [&](shelltest::TestApp& app) {
                app.m_RealMonitor = true;
                app.m_MonitorDevices = {"file:" + capture};
                EXPECT_TRUE(app.SetMonitorClock(m_Clock));
                app.m_ConfigureMonitor = [this](Monitor& monitor) {
                    monitor.SetTickHandler(
                        [this](const Timestamp& now, const ActiveDataSet&) { m_LastTick.store(now.GetFileTime()); });
                };
            };
            if (!beforeLayout) {
                StartApp(database, prepare);
            } else {
                StartApp(database, prepare, [&](QWidget* dialog) {
                    EXPECT_TRUE(PumpUntil([&] { return m_App->GetMonitorState() == 1; }))
                        << "the monitor did not start";
                    beforeLayout();
                    shelltest::PressContinue(dialog);
                });
            }
            ASSERT_TRUE(m_App->IsMonitorThreadStarted());
            ASSERT_TRUE(PumpUntil([&] { return m_App->GetAdapterSnapshot() != nullptr; }));
        }
        ASSERT_TRUE(PumpUntil([&] { return m_App->GetMonitorState() == 1; })) << "the file adapter was not bound";
        ASSERT_TRUE(PumpUntil([&] { return RunningMonitor().GetFramesAccounted() == m_Paced->FirstFrames(); }));
    }

    // Lets out every frame before `us` (a 500 ms boundary after the first
    // frame), waits until the monitor has accounted them and ticked at `us`,
    // and handles what it posted up to then. The monitor's clock stays at
    // `us` until the next release.
    void ReleaseUntil(std::uint64_t us)
    {
        const std::uint64_t expected = m_Paced->ReleaseBefore(us);
        ASSERT_TRUE(PumpUntil([&] { return RunningMonitor().GetFramesAccounted() == expected; }))
            << RunningMonitor().GetFramesAccounted() << " of " << expected << " frames accounted";
        const Timestamp tick = FromMicroseconds(us);
        m_Clock->AdvanceTo(tick);
        ASSERT_TRUE(PumpUntil([&] { return m_LastTick.load() >= tick.GetFileTime(); }))
            << "no tick at " << us;
        // What a tick posts is queued before the tick is noted.
        Pump();
    }

    // The display windows' templates installed and the capture let out up
    // to `openUs`, where a test opens its window; RunTo goes on from there.
    void ReleaseForDisplaysAt(std::uint64_t openUs)
    {
        InstallDisplayTemplates(*m_App, *m_App);
        m_LastRunUs = openUs;
        ReleaseUntil(openUs);
    }

    // Moves the capture on by whole periods of `stepUs` up to `us`; `each`
    // is called after every period with the period's end.
    void RunTo(std::uint64_t us, const std::function<void(std::uint64_t)>& each = {},
               std::uint64_t stepUs = kDisplayPeriodUs)
    {
        for (std::uint64_t t = m_LastRunUs + stepUs; t <= us && !HasFatalFailure(); t += stepUs) {
            ReleaseUntil(t);
            m_LastRunUs = t;
            if (each && !HasFatalFailure())
                each(t);
        }
    }

    // Handles the application's queue until the condition holds (checked
    // after every round); false after `timeoutMs`, a limit that only
    // catches a hung monitor.
    bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 60000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            Pump();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            platform::WaitReadable(m_App->GetQueue().fd(), 5);
        }
    }

    static Monitor& RunningMonitor() { return *g_MonitorThread.load(); }
    const PacedStreams& Paced() const { return *m_Paced; }

    // The configured item of a device.
    ExplorerInfo* DeviceItem(const std::string& name)
    {
        auto& map = m_App->GetDeviceMap();
        const auto found = map.find(name);
        return found != map.end() ? found->second : nullptr;
    }

    // The end of the last period RunTo let out.
    std::uint64_t m_LastRunUs = 0;

private:
    std::unique_ptr<PacedStreams> m_Paced;
    std::shared_ptr<FrameMonitorClock> m_Clock;
    // File time of the monitor's last tick.
    std::atomic<std::uint64_t> m_LastTick{0};
};

} // namespace paced_display
