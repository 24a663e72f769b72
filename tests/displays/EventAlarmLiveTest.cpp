// Configured events on live data: the application's real monitor reads a
// capture in which station 1 sends the server "srv" (10.0.0.2) a steady
// stream; srv's traffic event, registered by the event handler, raises its
// row in the event log once when the stream is above the threshold, and
// not at all when the event's protocol filter leaves the stream out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/CCfgEvent.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "events/LogDoc.h"
#include "events/LogTransaction.h"
#include "shell/CEventHandler.h"
#include "shell/CWardlineApp.h"
#include "tests/displays/PacedDisplayFixture.h"
#include "tests/shell/EventHandlerSupport.h"

namespace {

using namespace paced_display;

constexpr std::uint64_t kMinuteUs = 60 * kSecondUs;

struct StreamScene {
    // Frames a second from station 1 to srv.
    std::uint32_t m_PerSecond = 200;
    // -1 UDP; 8 ICMP echo requests.
    int m_IcmpType = -1;
};

struct EventSettings {
    int m_Threshold = 50;
    int m_SampleSeconds = 5;
    // "Every 00:mm" when above 0.
    int m_EveryMinutes = 0;
    bool m_ResetWhenNormal = false;
    bool m_UdpOnly = false;
};

class EventAlarmLiveTest : public PacedDisplayTest {
protected:
    // The application on a capture of the scene's stream, 20 s of it
    // released before the wall clock's present.
    void Start(const StreamScene& scene)
    {
        const std::uint64_t wallUs = WallNowUs();
        const std::uint64_t startUs = FloorTo(wallUs - 20 * kSecondUs, kSecondUs);
        StationStream stream{1, 2, {{startUs, startUs + 20 * kMinuteUs, scene.m_PerSecond}}, 1029, 53, 100};
        stream.m_IcmpType = scene.m_IcmpType;
        StartOnCapture({stream}, startUs, {{"srv", "10.0.0.2"}});
    }

    EventInfo& ServerEvent() { return *DeviceItem("srv")->GetEvent(0); }

    // srv's event set up anew (its first registration, at the monitor's
    // start, measured with the stored defaults: it is withdrawn, and its
    // row with it) and registered once the capture is released up to the
    // last whole second of the wall clock; the event log's lines counted
    // from then on.
    void Install(const EventSettings& settings)
    {
        EventInfo& event = ServerEvent();
        m_App->GetEventHandler().UnregisterEvent(event);
        CCfgEvent& record = *event.GetEventRecord();
        record.SetKind(EVENT_HIGH_TRAFFIC_VOLUME);
        record.SetMeasure(CCfgEvent::kMeasurePackets);
        record.SetDirection(CCfgEvent::kDirectionReceived);
        record.SetThreshold(settings.m_Threshold);
        record.SetSampleTime(platform::OleDateTime(1899, 1, 1, 0, settings.m_SampleSeconds / 60,
                                                   settings.m_SampleSeconds % 60));
        record.SetFrequency(platform::OleDateTime(1899, 1, 1, 0, settings.m_EveryMinutes, 0));
        record.SetResetWhenNormal(settings.m_ResetWhenNormal);
        if (settings.m_UdpOnly)
            record.SetFilterBit(shelltest::kUdpGroup, shelltest::kUdpBit, true);
        m_ReleasedUs = FloorTo(WallNowUs(), kSecondUs);
        ReleaseUntil(m_ReleasedUs);
        m_LinesBefore = ServerLines();
        ASSERT_TRUE(m_App->GetEventHandler().RegisterEvent(event, false));
    }

    void ReleaseSeconds(std::uint64_t seconds)
    {
        m_ReleasedUs += seconds * kSecondUs;
        ReleaseUntil(m_ReleasedUs);
    }

    // srv's "Active" lines since the event was installed.
    int NewActiveLines() { return ServerLines() - m_LinesBefore; }

    std::uint64_t m_ReleasedUs = 0;

private:
    int ServerLines() { return shelltest::CountLines(*m_App->GetLogDoc(), LogTransaction::ACTION_ACTIVE, "srv"); }

    int m_LinesBefore = 0;
};

TEST_F(EventAlarmLiveTest, AReceivedStreamAboveTheThresholdRaisesTheEventOnce)
{
    Start({});
    ASSERT_FALSE(HasFatalFailure());
    Install({});
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 4 && !HasFatalFailure(); ++i)
        ReleaseSeconds(5);
    EXPECT_EQ(NewActiveLines(), 1);
    EXPECT_NE(ServerEvent().GetActive(), nullptr);
}

TEST_F(EventAlarmLiveTest, AProtocolFilterThatLeavesTheStreamOutRaisesNothing)
{
    Start({200, 8});
    ASSERT_FALSE(HasFatalFailure());
    Install({.m_UdpOnly = true});
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 4 && !HasFatalFailure(); ++i)
        ReleaseSeconds(5);
    EXPECT_EQ(NewActiveLines(), 0);
    EXPECT_EQ(ServerEvent().GetActive(), nullptr);
}

// An interval event measures one whole sample period each time it is
// armed, wherever in the monitor's period it was installed.
TEST_F(EventAlarmLiveTest, AnIntervalEventInstalledWithinAPeriodMeasuresAWholeSample)
{
    Start({100});
    ASSERT_FALSE(HasFatalFailure());
    // 17 s into the wall clock's minute.
    ASSERT_TRUE(PumpUntil([] { return WallNowUs() % kMinuteUs >= 17 * kSecondUs
                                   && WallNowUs() % kMinuteUs < 18 * kSecondUs; },
                          90000));
    Install({.m_Threshold = 90, .m_SampleSeconds = 60, .m_EveryMinutes = 1});
    ASSERT_FALSE(HasFatalFailure());
    ReleaseSeconds(61);
    ReleaseSeconds(60);
    EXPECT_EQ(NewActiveLines(), 1);
}

// Re-armed each minute, an interval event that stays high keeps its one
// raised row (each alarm measures one 2 s sample, installed at the start of
// the monitor's period, with the capture kept level with the wall clock the
// alarm's periods follow).
TEST_F(EventAlarmLiveTest, AnIntervalEventHighForFiveMinutesStaysOneRaisedRow)
{
    constexpr std::uint64_t kSampleUs = 2 * kSecondUs;
    Start({100});
    ASSERT_FALSE(HasFatalFailure());
    Install({.m_Threshold = 90, .m_SampleSeconds = 2, .m_EveryMinutes = 1, .m_ResetWhenNormal = true});
    ASSERT_FALSE(HasFatalFailure());
    // The first alarm started within a period: it goes, and the next one is
    // installed on a period's start.
    const auto toNextSample = [&] {
        ASSERT_TRUE(PumpUntil([&] {
            return WallNowUs() % kSampleUs < kSampleUs / 20 && WallNowUs() >= m_ReleasedUs + kSampleUs;
        }));
        m_ReleasedUs = FloorTo(WallNowUs(), kSampleUs);
        ReleaseUntil(m_ReleasedUs);
    };
    for (int minute = 0; minute < 5 && !HasFatalFailure(); ++minute) {
        toNextSample();
        m_App->GetEventHandler().RearmDueEvents();
    }
    toNextSample();
    EXPECT_EQ(NewActiveLines(), 1);
    EXPECT_NE(ServerEvent().GetActive(), nullptr);
}

} // namespace
