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
    // The application on a capture of the scene's stream from the start of
    // a minute.
    void Start(const StreamScene& scene)
    {
        StationStream stream{1, 2, {{kStartUs, kStartUs + 20 * kMinuteUs, scene.m_PerSecond}}, 1029, 53, 100};
        stream.m_IcmpType = scene.m_IcmpType;
        StartOnCapture({stream}, kStartUs, {{"srv", "10.0.0.2"}});
    }

    EventInfo& ServerEvent() { return *DeviceItem("srv")->GetEvent(0); }

    // srv's event set up anew (its first registration, at the monitor's
    // start, measured with the stored defaults: it is withdrawn, and its
    // row with it) and registered once the capture is released up to
    // `atUs`, where the alarm is made; the event log's lines counted from
    // then on.
    void Install(const EventSettings& settings, std::uint64_t atUs)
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
        m_ReleasedUs = atUs;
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

    static constexpr std::uint64_t kStartUs = kEpochUs;
    std::uint64_t m_ReleasedUs = 0;

private:
    int ServerLines() { return shelltest::CountLines(*m_App->GetLogDoc(), LogTransaction::ACTION_ACTIVE, "srv"); }

    int m_LinesBefore = 0;
};

TEST_F(EventAlarmLiveTest, AReceivedStreamAboveTheThresholdRaisesTheEventOnce)
{
    Start({});
    ASSERT_FALSE(HasFatalFailure());
    // 20 s into the capture, on a boundary of the 5-s sample.
    Install({}, kStartUs + 20 * kSecondUs);
    ASSERT_FALSE(HasFatalFailure());
    // Raised by the first sample's end, and not again.
    for (int i = 0; i < 4 && !HasFatalFailure(); ++i) {
        ReleaseSeconds(5);
        EXPECT_EQ(NewActiveLines(), 1) << "after sample " << i + 1;
    }
    EXPECT_NE(ServerEvent().GetActive(), nullptr);
}

TEST_F(EventAlarmLiveTest, AProtocolFilterThatLeavesTheStreamOutRaisesNothing)
{
    Start({200, 8});
    ASSERT_FALSE(HasFatalFailure());
    Install({.m_UdpOnly = true}, kStartUs + 20 * kSecondUs);
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 4 && !HasFatalFailure(); ++i)
        ReleaseSeconds(5);
    EXPECT_EQ(NewActiveLines(), 0);
    EXPECT_EQ(ServerEvent().GetActive(), nullptr);
}

// An interval event measures one whole sample period each time it is
// armed, wherever in the monitor's period it was installed: installed 17 s
// into a minute, its one-minute alarm counts 43 s of 100 frames a second
// and reads 100 a second, not the 72 that the whole minute would give.
TEST_F(EventAlarmLiveTest, AnIntervalEventInstalledWithinAPeriodMeasuresAWholeSample)
{
    Start({100});
    ASSERT_FALSE(HasFatalFailure());
    Install({.m_Threshold = 90, .m_SampleSeconds = 60, .m_EveryMinutes = 1}, kStartUs + kMinuteUs + 17 * kSecondUs);
    ASSERT_FALSE(HasFatalFailure());
    ReleaseSeconds(42);
    EXPECT_EQ(NewActiveLines(), 0) << "raised before the minute's end";
    ReleaseSeconds(1);
    EXPECT_EQ(NewActiveLines(), 1) << "not raised at the minute's end";
    ReleaseSeconds(60);
    EXPECT_EQ(NewActiveLines(), 1);
}

// Re-armed each minute, an interval event that stays high keeps its one
// raised row (each alarm measures one 2 s sample, installed at the start of
// the monitor's period).
TEST_F(EventAlarmLiveTest, AnIntervalEventHighForFiveMinutesStaysOneRaisedRow)
{
    constexpr std::uint64_t kSampleUs = 2 * kSecondUs;
    Start({100});
    ASSERT_FALSE(HasFatalFailure());
    // Within a period: the first alarm measures the second that is left.
    Install({.m_Threshold = 90, .m_SampleSeconds = 2, .m_EveryMinutes = 1, .m_ResetWhenNormal = true},
            kStartUs + 21 * kSecondUs);
    ASSERT_FALSE(HasFatalFailure());
    // The first alarm goes at its period's end; each next one is installed
    // on a period's start and goes at the next.
    const auto toNextSample = [&] {
        m_ReleasedUs = CeilTo(m_ReleasedUs + kSampleUs, kSampleUs);
        ReleaseUntil(m_ReleasedUs);
    };
    for (int minute = 0; minute < 5 && !HasFatalFailure(); ++minute) {
        toNextSample();
        EXPECT_EQ(NewActiveLines(), 1) << "minute " << minute;
        EXPECT_NE(ServerEvent().GetActive(), nullptr) << "minute " << minute;
        m_App->GetEventHandler().RearmDueEvents();
    }
    toNextSample();
    EXPECT_EQ(NewActiveLines(), 1);
    EXPECT_NE(ServerEvent().GetActive(), nullptr);
}

} // namespace
