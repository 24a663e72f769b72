// Alarms in the running monitor, built and installed as the event code
// builds them, on stations sending at known rates: a rate alarm reports the
// rise over its threshold and the fall back under it, and nothing else; an
// alarm on a station in both directions measures what it sends and what it
// receives; an alarm installed part-way into a period rates what it saw.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/hosts/HostAddress.h"
#include "foundation/MacAddress.h"
#include "monitor/AlarmThreshold.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorActionPool.h"
#include "monitor/MonitorAlarm.h"
#include "monitor/MonitorAlarmReply.h"
#include "tests/monitor/MonitorHarness.h"
#include "tests/monitor/StationRates.h"

using namespace monitor_harness;

namespace {

constexpr std::uint64_t kSecondUs = 1'000'000;
constexpr std::uint32_t kSeconds = 10;

// One crossing as the application reads it from an update.
struct Crossing {
    std::uint64_t m_Alarm = 0;
    std::int32_t m_Value = 0;
    bool m_Rising = false;
    std::int64_t m_Packets = -1; // the row's packets in the period

    friend bool operator==(const Crossing&, const Crossing&) = default;
};

void PrintTo(const Crossing& c, std::ostream* out)
{
    *out << "{alarm " << c.m_Alarm << ", value " << c.m_Value << (c.m_Rising ? ", rising" : ", falling")
         << ", packets " << c.m_Packets << "}";
}

// A monitor on a capture of stations sending at known rates, its clock
// starting where the capture does; collects the crossings of the alarms.
class AlarmHarnessFixture {
protected:
    void StartOn(const std::vector<pcapgen::Frame>& frames, std::uint64_t clockStartUs)
    {
        const std::string path = m_Folder.Write("rates.pcap", frames);
        ASSERT_FALSE(path.empty());
        m_Harness = std::make_unique<MonitorHarness>(std::vector<std::string>{"file:" + path},
                                                     FromMicroseconds(clockStartUs));
        m_Harness->m_OnMessage = [this](ThreadMessage& message) {
            if (message.m_Number != WM_Alarm_Triggered)
                return;
            const auto* reply = dynamic_cast<const MonitorAlarmReply*>(
                static_cast<MonitorActionReplyMessage&>(message).GetReply());
            ASSERT_NE(reply, nullptr);
            for (std::size_t i = 0; i < reply->GetThresholdCount(); ++i) {
                const AlarmThreshold* threshold = reply->GetThreshold(i);
                Crossing crossing;
                crossing.m_Alarm = reply->GetIdentifier();
                crossing.m_Value = threshold->GetCurrentValueAsInt();
                crossing.m_Rising = threshold->IsUpperRising();
                if (const StatisticElement* row = reply->GetArray()->GetAt(0))
                    crossing.m_Packets = row->GetStatistic().GetPackets();
                m_Crossings.push_back(crossing);
            }
        };
        ASSERT_TRUE(m_Harness->Start());
        ASSERT_NE(m_Harness->WaitForMessage(WM_State_Adapters), nullptr);
    }

    // An alarm as the event code builds it for an event measuring packets
    // as a rate per second over samples of `seconds`, with the threshold as
    // a crossing upper level; installed by message.
    void InstallAlarm(std::uint64_t identifier, std::vector<std::unique_ptr<Tuple>> selections, double threshold,
                      std::int64_t seconds = 1, std::uint32_t repetitions = 0)
    {
        auto alarm = std::make_unique<MonitorAlarm>(identifier, 3, 2, MonitorData::TARGET_CURRENT,
                                                    TimeSpan(seconds, TimeUnitSeconds), repetitions,
                                                    m_Harness->Clock());
        alarm->SetStatisticParameters(MonitorDataStatistic::MODE_PACKETS, MonitorDataStatistic::EVALUATE_RATE,
                                      1000.0, 0.0);
        for (auto& selection : selections)
            alarm->AddSelection(std::move(selection));
        ASSERT_TRUE(alarm->SelectMerged());
        ASSERT_TRUE(alarm->AddThreshold(std::make_unique<AlarmThreshold>(
            threshold, AlarmThreshold::MODE_CROSSING, AlarmThreshold::kUnsetLevel, AlarmThreshold::MODE_UNSET)));
        ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorAlarmRequestMessage>(std::move(alarm), false, true)));
        ASSERT_TRUE(m_Harness->WaitFor(
            [&] { return !m_Harness->Updates(WM_Alarm_Initialize, identifier).empty(); }));
    }

    // Runs the capture, then the clock on to `untilUs`.
    void RunUntil(std::uint64_t untilUs)
    {
        ASSERT_TRUE(m_Harness->SendStart());
        ASSERT_TRUE(m_Harness->WaitForFileEnd());
        ASSERT_TRUE(m_Harness->AdvanceTo(FromMicroseconds(untilUs)));
        ASSERT_TRUE(m_Harness->Settle());
    }

    std::vector<Crossing> CrossingsOf(std::uint64_t alarm) const
    {
        std::vector<Crossing> of;
        for (const Crossing& crossing : m_Crossings)
            if (crossing.m_Alarm == alarm)
                of.push_back(crossing);
        return of;
    }

    ScratchFolder m_Folder;
    std::unique_ptr<MonitorHarness> m_Harness;
    std::vector<Crossing> m_Crossings;
};

class AlarmThreadTest : public ::testing::Test, protected AlarmHarnessFixture {
protected:
    void SetUp() override { StartOn(RateScene(kBoundaryUs, kSeconds, 4).Frames(), kBoundaryUs); }

    // Runs the capture, then two quiet seconds after it.
    void Run() { RunUntil(kBoundaryUs + (kSeconds + 2) * kSecondUs); }
};

TEST_F(AlarmThreadTest, ARateAlarmReportsTheRiseAndTheFallOnly)
{
    // A sends 100 frames a second, 200 for three seconds, then 100 again.
    std::vector<std::unique_ptr<Tuple>> a;
    a.push_back(StationSelection(RateScene::kA, KEY_Source));
    InstallAlarm(1, std::move(a), 150.0);
    Run();
    EXPECT_EQ(CrossingsOf(1), (std::vector<Crossing>{{1, 200, true, 200}, {1, 100, false, 100}}));
    EXPECT_EQ(m_Harness->Count(WM_Alarm_Triggered), 2);
    EXPECT_EQ(g_AlarmPool.GetCount(), 1u);
}

TEST_F(AlarmThreadTest, AStationInBothDirectionsMeasuresWhatItSendsAndReceives)
{
    // B sends 50 a second and receives 100 (200 in the burst) from A and 10
    // from C: 160 a second, 260 in the burst. As a source alone it would
    // read 50 and never reach the threshold.
    std::vector<std::unique_ptr<Tuple>> both;
    both.push_back(StationSelection(RateScene::kB, KEY_Source));
    both.push_back(StationSelection(RateScene::kB, KEY_Destination));
    InstallAlarm(2, std::move(both), 200.0);
    // B as a destination alone: 110 a second, 210 in the burst.
    std::vector<std::unique_ptr<Tuple>> received;
    received.push_back(StationSelection(RateScene::kB, KEY_Destination));
    InstallAlarm(3, std::move(received), 200.0);
    Run();
    EXPECT_EQ(CrossingsOf(2), (std::vector<Crossing>{{2, 260, true, 260}, {2, 160, false, 160}}));
    EXPECT_EQ(CrossingsOf(3), (std::vector<Crossing>{{3, 210, true, 210}, {3, 110, false, 110}}));
}

// An event with a sample of a minute and a threshold of 90 frames a second,
// on a station that sends a steady 100 frames a second from the moment the
// alarm is installed, some way into a period of the minute grid. The alarm
// of an interval-scheduled event (repetitions 1) evaluates once: it reports
// the rate of the traffic it saw, and so fires. An unlimited alarm's first
// evaluation is of the rest of the period, taken over the whole period; it
// fires one period later.
struct SampleCase {
    const char* m_Name;
    std::uint64_t m_IntoPeriodMs; // when the alarm is installed
    std::uint32_t m_Repetitions;
    std::int64_t m_Packets; // the frames of the evaluation that fires
    bool m_Stays;           // still installed at the end
};

void PrintTo(const SampleCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class AlarmSampleTest : public ::testing::TestWithParam<SampleCase>, protected AlarmHarnessFixture {
protected:
    static constexpr std::int64_t kPeriodSeconds = 60;
    static constexpr std::uint64_t kPeriodUs = kPeriodSeconds * kSecondUs;
    // The first minute boundary after the usual start: the alarm is
    // installed in the period that it opens.
    static constexpr std::uint64_t kMinuteUs = (kBoundaryUs / kPeriodUs + 1) * kPeriodUs;
    // The end of the next whole period, and of the traffic.
    static constexpr std::uint64_t kEndUs = kMinuteUs + 2 * kPeriodUs;
};

TEST_P(AlarmSampleTest, FiresWithTheRateOfTheTrafficItMeasured)
{
    const SampleCase& c = GetParam();
    const std::uint64_t installUs = kMinuteUs + c.m_IntoPeriodMs * 1000;
    const StationStream steady{RateScene::kA, RateScene::kB, {{installUs, kEndUs, 100}}, 1029, 53};
    StartOn(StationRateFrames({steady}), installUs);
    if (HasFatalFailure())
        return;
    std::vector<std::unique_ptr<Tuple>> a;
    a.push_back(StationSelection(RateScene::kA, KEY_Source));
    InstallAlarm(1, std::move(a), 90.0, kPeriodSeconds, c.m_Repetitions);
    RunUntil(kEndUs + kSecondUs);
    EXPECT_EQ(CrossingsOf(1), (std::vector<Crossing>{{1, 100, true, c.m_Packets}}));
    EXPECT_EQ(g_AlarmPool.GetCount(), c.m_Stays ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Installed, AlarmSampleTest,
    ::testing::Values(
        // The rest of the period, 43 s: 4300 frames over 43 s, not over 60.
        SampleCase{"AOneShot17SecondsIntoThePeriodMeasuresTheRestOfIt", 17'000, 1, 4300, false},
        SampleCase{"AOneShotOnTheBoundaryMeasuresTheWholePeriod", 0, 1, 6000, false},
        // Half a second left is too little: it measures that and the whole
        // next period.
        SampleCase{"AOneShotHalfASecondBeforeTheBoundaryMeasuresOnToTheNextOne", 59'500, 1, 6050, false},
        // The rest of the period reads 71; the next whole period 100.
        SampleCase{"AnUnlimitedAlarm17SecondsIntoThePeriodFiresOnTheNextWholeOne", 17'000, 0, 6000, true}),
    [](const ::testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.m_Name); });

} // namespace
