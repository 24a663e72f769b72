// Alarms on a live address world, built as the event code builds them: an
// update only in a period in which a threshold fired, carrying renumbered
// copies of the fired thresholds; an initialize reply without thresholds;
// repetitions; a one-shot installed part-way into a period; discrete alarms
// whose thresholds live in their sub-actions; a station watched in both
// directions; memory running out.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "capture/accounting/ActiveDataSet.h"
#include "capture/accounting/Environment.h"
#include "capture/accounting/TuplePool.h"
#include "monitor/AlarmThreshold.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorActionPool.h"
#include "monitor/MonitorAlarm.h"
#include "monitor/MonitorAlarmReply.h"
#include "tests/capture/AccountingTestSupport.h"
#include "tests/foundation/FakeApplication.h"
#include "tests/monitor/FailingAllocation.h"
#include "tests/monitor/MonitorActionTestSupport.h"

namespace {

using monitor_test::AtSeconds;
using accounting_test::TestPacket;
using monitor_test::FailAfter;

// A time on the 10-second grid.
constexpr double kUnset = ThresholdLevel::kUnsetLevel;
// These serve both as the port of the generated frames and as the session reference of the
// selections, which is how a selection comes to count the frames of its service.
const std::uint16_t kDns = 53;
const std::uint16_t kNtp = 123;

// What the application thread received from the alarms.
struct Reply {
    std::uint32_t m_Number = 0;
    // Null when the message carried a reply of another kind.
    std::unique_ptr<MonitorAlarmReply> m_Reply;
};

// Runs the alarm pool without a monitor thread: the test sets the clock, feeds frames with
// Frames() and ticks the pool with EndOfSecond(). Nothing happens between these calls, so each
// period holds exactly the frames the test gave it. The order within a period is frames first,
// then the tick.
class AlarmTest : public monitor_test::HostFixture {
protected:
    // The data set and the pools are given the addresses of the clock and the environment, so
    // those two members must stay declared before them.
    AlarmTest()
        : m_Clock(AtSeconds(0))
        , m_Environment(false, std::make_unique<TuplePool>(true))
        , m_DataSet(TimeSpan(1, TimeUnitHours), TimeSpan(5, TimeUnitMinutes), TimeSpan(500, TimeUnitMilliseconds),
                    &m_Clock, {}, &m_Environment)
        , m_Pools(&m_Environment)
    {
        // The handler takes each reply out of its message and keeps it, because the tests read the
        // replies after the message has been handled.
        m_App.m_Handler = [this](ThreadMessage& message) {
            auto* carrier = dynamic_cast<MonitorActionReplyMessage*>(&message);
            if (carrier == nullptr)
                return;
            std::unique_ptr<MonitorActionReply> reply = carrier->TakeReply();
            Reply received;
            received.m_Number = message.m_Number;
            // The cast does not transfer ownership, so for a moment two pointers hold the same
            // object. On success the generic pointer must let go of it; on failure m_Reply stays
            // null and the generic pointer frees the reply.
            received.m_Reply.reset(dynamic_cast<MonitorAlarmReply*>(reply.get()));
            if (received.m_Reply)
                reply.release();
            m_Replies.push_back(std::move(received));
        };
        // Must come before any alarm is installed, since the alarms count the traffic of this data
        // set.
        m_Pools.SetDataSet(&m_DataSet);
    }

    // An alarm as the event code builds it: attach mode 3, scope 2, current
    // traffic, periods of one second; the statistic parameters; the
    // selections; merged; one crossing threshold per level.
    std::unique_ptr<MonitorAlarm> Make(std::uint64_t identifier, std::vector<std::unique_ptr<Tuple>> selections,
                                       const std::vector<double>& levels, std::uint32_t repetitions = 0,
                                       bool discrete = false)
    {
        auto alarm = std::make_unique<MonitorAlarm>(identifier, 3, 2, MonitorData::TARGET_CURRENT,
                                                    TimeSpan(1, TimeUnitSeconds), repetitions, m_Clock);
        alarm->SetStatisticParameters(MonitorDataStatistic::MODE_PACKETS, MonitorDataStatistic::EVALUATE_RAW,
                                      1000.0, 0.0);
        for (auto& selection : selections)
            alarm->AddSelection(std::move(selection));
        // The selection type has to be chosen before the thresholds are added: it decides whether
        // they stay in the alarm or go to its sub-actions, and an alarm without a selection
        // refuses them.
        if (discrete)
            alarm->SelectDiscrete();
        else
            alarm->SelectMerged();
        // The order of the levels gives the thresholds their indexes: {1000, 5, 2000} puts level 5
        // at index 1. The lower level is unset, so only the upper one can fire.
        for (const double level : levels)
            alarm->AddThreshold(std::make_unique<AlarmThreshold>(level, AlarmThreshold::MODE_CROSSING, kUnset,
                                                                 AlarmThreshold::MODE_UNSET));
        alarm->SetReplyThread(&m_App);
        return alarm;
    }
    // One tuple per service, which makes one row in a merged alarm's array per service and one
    // sub-action each in a discrete alarm.
    static std::vector<std::unique_ptr<Tuple>> Sessions(std::initializer_list<std::uint16_t> services)
    {
        std::vector<std::unique_ptr<Tuple>> selections;
        for (const std::uint16_t service : services)
            selections.push_back(std::make_unique<Tuple>(service, KEY_ReferenceSession));
        return selections;
    }

    // Installs and activates the alarm (the initialize reply); the pool
    // owns it afterwards.
    MonitorAlarm* Install(std::unique_ptr<MonitorAlarm> alarm)
    {
        // A refused alarm is still owned by the caller's pointer and is freed on return.
        if (!m_Pools.m_AlarmPool.Install(alarm.get()))
            return nullptr;
        // Ownership is given up only after the pool has accepted the alarm. The returned pointer
        // is valid just as long as the pool keeps the alarm; one with limited repetitions is gone
        // after its last period.
        MonitorAlarm* installed = alarm.release();
        installed->Activate(nullptr);
        m_App.Pump();
        return installed;
    }

    // `count` frames of the service from station `from` to station `to`
    // during the second that starts at `second`.
    void Frames(int count, double second, std::uint16_t service = kDns, std::uint8_t from = 1, std::uint8_t to = 2)
    {
        for (int i = 0; i < count; ++i) {
            // Frames are one millisecond apart, the first 1 ms into the second, so fewer than 1000
            // fit before the next tick. A further call for the same second starts again at 1 ms,
            // which sets the clock back a little.
            m_Clock.Set(AtSeconds(second + 0.001 * (i + 1)));
            TestPacket packet(frames::UdpFrame(from, to, 1030, service), m_Clock.Now().GetFileTime());
            // A failed assertion leaves only this helper; the calling test goes on.
            ASSERT_TRUE(m_DataSet.AddPacket(packet));
        }
        // The actions get the sample's frames when it closes: here at once.
        m_DataSet.DeliverSampleToActions();
    }
    // The tick at the end of the second that starts at `second`.
    void EndOfSecond(double second)
    {
        // The tick falls exactly on the boundary: EndOfSecond(0) ticks at 1 s and closes the
        // period from 0 to 1.
        m_Clock.Set(AtSeconds(second + 1));
        m_Pools.m_AlarmPool.Tick(m_Clock.Now());
        m_App.Pump();
    }

    // The pointers belong to m_Replies and become invalid when a test clears it. Initialize
    // replies are left out, so the size is the number of times an alarm fired.
    std::vector<const MonitorAlarmReply*> Updates() const
    {
        std::vector<const MonitorAlarmReply*> updates;
        for (const Reply& reply : m_Replies)
            if (reply.m_Number == WM_Alarm_Triggered)
                updates.push_back(reply.m_Reply.get());
        return updates;
    }

    FakeApplication m_App;
    SettableClock m_Clock;
    Environment m_Environment;
    ActiveDataSet m_DataSet;
    // Its alarms are detached and deleted while the tuples exist.
    MonitorActionPools m_Pools;
    std::vector<Reply> m_Replies;
};

TEST_F(AlarmTest, AnUpdateOnlyWhenAThresholdFiredCarryingRenumberedCopiesOfTheFiredOnes)
{
    // The level that will be crossed stands in the middle, at index 1. Its copy in the update must
    // have index 0, which tells renumbering apart from a plain copy.
    MonitorAlarm* alarm = Install(Make(1, Sessions({kDns}), {1000, 5, 2000}));
    ASSERT_NE(alarm, nullptr);

    Frames(10, 0); // 10 crosses 5 upwards
    EndOfSecond(0);
    Frames(12, 1); // stays above: nothing
    EndOfSecond(1);
    // No frames were given for this second, so the period closes with a value of 0.
    EndOfSecond(2); // 0 crosses 5 downwards
    Frames(3, 3);   // stays below: nothing
    EndOfSecond(3);

    const auto updates = Updates();
    ASSERT_EQ(updates.size(), 2u);
    for (const MonitorAlarmReply* update : updates) {
        EXPECT_EQ(update->GetIdentifier(), 1u);
        EXPECT_EQ(update->GetMode(), MonitorDataReply::MODE_UPDATE);
        ASSERT_EQ(update->GetThresholdCount(), 1u);
        EXPECT_EQ(update->GetThreshold(0)->GetIndex(), 0) << "renumbered among the copies";
        EXPECT_EQ(update->GetThreshold(0)->GetUpperLevel().GetLevel(), 5.0);
        EXPECT_EQ(update->GetThreshold(1), nullptr);
        ASSERT_EQ(update->GetArray()->GetSize(), 1u);
    }
    EXPECT_EQ(updates[0]->GetThreshold(0)->GetCurrentValueAsInt(), 10);
    EXPECT_TRUE(updates[0]->GetThreshold(0)->IsUpperRising());
    EXPECT_EQ(updates[0]->GetArray()->GetAt(0)->GetStatistic().GetPackets(), 10);
    EXPECT_EQ(updates[1]->GetThreshold(0)->GetCurrentValueAsInt(), 0);
    // The previous value is 12 and not 10: the second that sent no update was evaluated all the
    // same and became the new base for comparison.
    EXPECT_EQ(updates[1]->GetThreshold(0)->GetPreviousValue(), 12.0);
    EXPECT_FALSE(updates[1]->GetThreshold(0)->IsUpperRising());
    EXPECT_EQ(updates[1]->GetThreshold(0)->GetUpperLevel().GetDirection(), ThresholdLevel::DIRECTION_FALLING);

    // Every threshold of the alarm saw every period; the copies are apart.
    const AlarmThresholds& own = alarm->GetThresholds();
    ASSERT_EQ(own.GetSize(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(own.GetAt(i)->GetIndex(), static_cast<int>(i));
        // The last period had 3 frames. The thresholds at 1000 and 2000 show 3 as well, although
        // they never fired.
        EXPECT_EQ(own.GetAt(i)->GetCurrentValue(), 3.0);
        EXPECT_NE(own.GetAt(i), updates[1]->GetThreshold(0));
    }
}

TEST_F(AlarmTest, TheInitializeReplyCarriesNoThresholds)
{
    ASSERT_NE(Install(Make(2, Sessions({kDns}), {5, 6})), nullptr);
    // No frame and no tick has happened yet, so activation alone produced this reply.
    ASSERT_EQ(m_Replies.size(), 1u);
    EXPECT_EQ(m_Replies[0].m_Number, static_cast<std::uint32_t>(WM_Alarm_Initialize));
    ASSERT_NE(m_Replies[0].m_Reply, nullptr);
    EXPECT_EQ(m_Replies[0].m_Reply->GetMode(), MonitorDataReply::MODE_INITIALIZE);
    EXPECT_EQ(m_Replies[0].m_Reply->GetThresholdCount(), 0u);
    EXPECT_EQ(m_Replies[0].m_Reply->GetArray()->GetSize(), 1u);
}

TEST_F(AlarmTest, ACrossingThresholdReportsTheWayUpAndTheWayBack)
{
    ASSERT_NE(Install(Make(3, Sessions({kDns}), {5})), nullptr);
    // The first period is below the level and gives no update; it only sets the value that 8 is
    // compared with.
    Frames(3, 0);
    EndOfSecond(0);
    Frames(8, 1);
    EndOfSecond(1);
    Frames(3, 2);
    EndOfSecond(2);
    const auto updates = Updates();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0]->GetThreshold(0)->GetUpperLevel().GetDirection(), ThresholdLevel::DIRECTION_RISING);
    EXPECT_EQ(updates[0]->GetThreshold(0)->GetCurrentValueAsInt(), 8);
    EXPECT_EQ(updates[1]->GetThreshold(0)->GetUpperLevel().GetDirection(), ThresholdLevel::DIRECTION_FALLING);
    EXPECT_EQ(updates[1]->GetThreshold(0)->GetCurrentValueAsInt(), 3);
}

TEST_F(AlarmTest, RepetitionsOneEvaluatesOnceAgainstZeroAndLeaves)
{
    // A first evaluation has no earlier period and compares with zero: 10 crosses 5 from 0, while
    // 2 does not.
    const struct {
        const char* m_Name;
        int m_Frames;
        std::size_t m_Updates;
    } cases[] = {{"fired", 10, 1}, {"quiet", 2, 0}};
    std::uint64_t identifier = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Name);
        m_Replies.clear();
        // The cases start at 0 s and 3 s, so each begins on a fresh period after the two seconds
        // used by the one before.
        const double start = static_cast<double>(identifier - 10) * 3;
        m_Clock.Set(AtSeconds(start));
        ASSERT_NE(Install(Make(identifier, Sessions({kDns}), {5}, 1)), nullptr);
        Frames(c.m_Frames, start);
        EndOfSecond(start);
        // The single evaluation removes the alarm from the pool whether it fired or not, so the
        // pointer from Install() must not be kept here.
        EXPECT_EQ(m_Pools.m_AlarmPool.Find(identifier), nullptr);
        // In the quiet case a remaining alarm would go from 2 to 20 and fire. In the fired case it
        // would stay above the level, so there the lookup above is the check that catches it.
        Frames(20, start + 1);
        EndOfSecond(start + 1);
        EXPECT_EQ(Updates().size(), c.m_Updates);
        ++identifier;
    }
    EXPECT_TRUE(m_Pools.m_AlarmPool.IsEmpty());
}

TEST_F(AlarmTest, ADiscreteAlarmKeepsItsThresholdsInItsSubActions)
{
    // Made without levels, so that the return value of adding a threshold can be checked below.
    auto made = Make(4, Sessions({kDns, kNtp}), {}, 0, true);
    ASSERT_EQ(made->GetSelectionType(), MonitorAction::SELECTION_DISCRETE);
    ASSERT_EQ(made->GetSubActionCount(), 2u);
    // One call serves both sub-actions: each gets its own threshold at index 0, and the alarm's
    // own list stays empty.
    EXPECT_TRUE(made->AddThreshold(std::make_unique<AlarmThreshold>(5.0, AlarmThreshold::MODE_CROSSING)));
    EXPECT_TRUE(made->GetThresholds().IsEmpty());
    for (std::size_t i = 0; i < 2; ++i) {
        const auto* sub = dynamic_cast<const MonitorAlarm*>(made->GetSubAction(i));
        ASSERT_NE(sub, nullptr);
        ASSERT_EQ(sub->GetThresholds().GetSize(), 1u);
        EXPECT_EQ(sub->GetThresholds().GetAt(0)->GetIndex(), 0);
        EXPECT_EQ(sub->GetThresholds().GetAt(0)->GetUpperLevel().GetLevel(), 5.0);
    }
    MonitorAlarm* alarm = Install(std::move(made));
    ASSERT_NE(alarm, nullptr);

    // Only the second sub-action crosses: the alarm fires, and the update
    // carries that sub-action's threshold.
    Frames(2, 0, kDns);
    Frames(9, 0, kNtp);
    EndOfSecond(0);
    // The first one crosses, the second stays above; both are evaluated.
    Frames(6, 1, kDns);
    Frames(7, 1, kNtp);
    EndOfSecond(1);
    // Reads the previous and current value from the installed sub-action itself, since an update
    // shows only the thresholds that fired.
    const auto valuesOf = [&](std::size_t sub) {
        const AlarmThreshold* t = dynamic_cast<const MonitorAlarm*>(alarm->GetSubAction(sub))->GetThresholds().GetAt(0);
        return std::vector<double>{t->GetPreviousValue(), t->GetCurrentValue()};
    };
    EXPECT_EQ(valuesOf(0), (std::vector<double>{2, 6}));
    // The first sub-action has already fired in this period, yet the second moved on from 9 to 7.
    // Stopping at the first hit would leave its old value in place and falsify its next
    // comparison.
    EXPECT_EQ(valuesOf(1), (std::vector<double>{9, 7}));
    // Neither crosses.
    Frames(6, 2, kDns);
    Frames(9, 2, kNtp);
    // The first stays at 6 and the second goes from 7 to 9, both above 5, so the number of updates
    // remains two.
    EndOfSecond(2);

    const auto updates = Updates();
    ASSERT_EQ(updates.size(), 2u);
    ASSERT_EQ(updates[0]->GetThresholdCount(), 1u);
    EXPECT_EQ(updates[0]->GetThreshold(0)->GetCurrentValueAsInt(), 9);
    // The array holds the rows of both sub-actions, though only one threshold fired.
    EXPECT_EQ(updates[0]->GetArray()->GetSize(), 2u);
    ASSERT_EQ(updates[1]->GetThresholdCount(), 1u);
    EXPECT_EQ(updates[1]->GetThreshold(0)->GetCurrentValueAsInt(), 6);
    EXPECT_TRUE(alarm->GetThresholds().IsEmpty());

    // Nothing to give a threshold to: refused, and the threshold is freed.
    auto unselected = std::make_unique<MonitorAlarm>(5, 3, 2, MonitorData::TARGET_CURRENT,
                                                     TimeSpan(1, TimeUnitSeconds), 0, m_Clock);
    EXPECT_FALSE(unselected->AddThreshold(std::make_unique<AlarmThreshold>(5.0, AlarmThreshold::MODE_CROSSING)));
    EXPECT_FALSE(unselected->EvaluateThresholds());
}

TEST_F(AlarmTest, AStationInBothDirectionsCountsWhatItSendsAndWhatItReceives)
{
    HostAddress* station2 = Host("02:4b:56:00:00:02");
    // The expected counts come from the frames below: station 2 sends 4 and receives 3, so both
    // directions give 7. The 5 frames between stations 3 and 1 must never appear in a count.
    const struct {
        const char* m_Name;
        bool m_Source;
        bool m_Destination;
        std::int64_t m_Packets;
    } cases[] = {
        {"sent", true, false, 4},
        {"received", false, true, 3},
        {"both", true, true, 7},
    };
    std::uint64_t identifier = 20;
    double second = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Name);
        m_Replies.clear();
        m_Clock.Set(AtSeconds(second));
        std::vector<std::unique_ptr<Tuple>> selections;
        if (c.m_Source)
            selections.push_back(Select(station2, KEY_Source));
        if (c.m_Destination)
            selections.push_back(Select(station2, KEY_Destination));
        // With the level at 1 each expected count crosses it from zero, so every case fires in its
        // first period.
        MonitorAlarm* alarm = Install(Make(identifier, std::move(selections), {1}));
        ASSERT_NE(alarm, nullptr);
        Frames(3, second, kDns, 1, 2); // received by 2
        Frames(4, second, kDns, 2, 1); // sent by 2
        Frames(5, second, kDns, 3, 1); // neither
        EndOfSecond(second);
        const auto updates = Updates();
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0]->GetArray()->GetAt(0)->GetStatistic().GetPackets(), c.m_Packets);
        EXPECT_EQ(updates[0]->GetThreshold(0)->GetCurrentValueAsInt(), c.m_Packets);
        // An alarm left in the pool would see the next case's frames too, and its updates could
        // spoil the expected count of exactly one.
        alarm->Uninstall();
        ++identifier;
        second += 2;
    }
}

TEST_F(AlarmTest, AnAlarmWithoutRowsEvaluatesZero)
{
    // A selection that leaves the source open: one row per source station,
    // none before the first frame.
    auto dynamic = std::make_unique<MonitorAlarm>(8, 3, 2, MonitorData::TARGET_CURRENT,
                                                  TimeSpan(1, TimeUnitSeconds), 0, m_Clock);
    dynamic->AddSelection(std::make_unique<Tuple>(KEY_Source));
    ASSERT_TRUE(dynamic->SelectMerged());
    ASSERT_TRUE(dynamic->IsDynamic());
    // Only the lower level is set, the reverse of the other tests: this threshold fires when the
    // value drops below 5.
    auto threshold = std::make_unique<AlarmThreshold>(kUnset, AlarmThreshold::MODE_UNSET, 5.0,
                                                      AlarmThreshold::MODE_UNSET);
    // Gives the threshold a value of 10 before the alarm takes it. Without that it would start
    // from zero and a result of 0 would be no change.
    threshold->Evaluate(10.0);
    ASSERT_TRUE(dynamic->AddThreshold(std::move(threshold)));
    // Called directly, without pool or tick. An alarm with no rows must evaluate 0 and not skip
    // the period, or a station falling silent would go unreported.
    EXPECT_TRUE(dynamic->EvaluateThresholds()) << "10 fell to 0 over the lower level";
    EXPECT_EQ(dynamic->GetThresholds().GetAt(0)->GetCurrentValue(), 0.0);
}

TEST_F(AlarmTest, RunningOutOfMemoryLosesOneUpdateOnly)
{
    MonitorAlarm* alarm = Install(Make(9, Sessions({kDns}), {5}));
    ASSERT_NE(alarm, nullptr);
    Frames(10, 0);
    {
        // The scope covers the steps of EndOfSecond() except for the pump, so the allocation
        // failure meets the alarm's tick and not the delivery to the application.
        FailAfter failure(0);
        m_Clock.Set(AtSeconds(1));
        m_Pools.m_AlarmPool.Tick(m_Clock.Now());
    }
    m_App.Pump();
    EXPECT_TRUE(Updates().empty());
    EXPECT_EQ(alarm->GetThresholds().GetAt(0)->GetCurrentValue(), 10.0) << "the evaluation happened";
    // The failure must not cost the alarm its place in the pool.
    ASSERT_EQ(m_Pools.m_AlarmPool.Find(9), alarm);
    // The rise from 0 to 10 is not reported later. As the value 10 was recorded, the next empty
    // second is a fall through 5 and gives an update of its own.
    EndOfSecond(1); // falls back to 0
    ASSERT_EQ(Updates().size(), 1u);
    EXPECT_EQ(Updates()[0]->GetThreshold(0)->GetCurrentValueAsInt(), 0);
}

TEST_F(AlarmTest, RunningOutOfMemoryWhileGivingSubActionsTheirCopiesPassesOn)
{
    bool added = false;
    // Each round allows one more allocation, so the failure moves through every allocation of the
    // call until one round succeeds. The limit of 50 only ends the loop if that never happens.
    for (long allowed = 0; allowed < 50 && !added; ++allowed) {
        SCOPED_TRACE(allowed);
        // Made anew in each round and outside the failing scope: a failed call may have reached
        // some of the three sub-actions already, and only the allocations of AddThreshold() are to
        // be counted.
        auto alarm = Make(11, Sessions({kDns, kNtp, 161}), {}, 0, true);
        auto threshold = std::make_unique<AlarmThreshold>(5.0, AlarmThreshold::MODE_CROSSING);
        try {
            FailAfter failure(allowed);
            added = alarm->AddThreshold(std::move(threshold));
        } catch (const std::bad_alloc&) {
            EXPECT_TRUE(alarm->GetThresholds().IsEmpty());
        }
    }
    EXPECT_TRUE(added);
}

TEST_F(AlarmTest, AOneShotInstalledPartWayIntoAPeriodRatesWhatItSawInEveryShape)
{
    // Ten-second periods; the alarm is installed 4 s into one and sees 10
    // frames a second for the 6 s left: 10 a second, over the threshold of
    // 9 (over the whole period it would read 6). Merged, with an open source
    // (a row per source, made from the template) and discrete (the
    // threshold in each sub-action).
    const struct {
        const char* m_Name;
        // A function rather than a stored list, because tuples are moved into the alarm and the
        // table is constant. The lambdas capture nothing and so convert to plain function
        // pointers.
        std::vector<std::unique_ptr<Tuple>> (*m_Selections)();
        bool m_Discrete;
    } cases[] = {
        {"merged", [] { return Sessions({kDns}); }, false},
        {"open source",
         [] {
             std::vector<std::unique_ptr<Tuple>> open;
             open.push_back(std::make_unique<Tuple>(KEY_Source));
             return open;
         },
         false},
        {"discrete", [] { return Sessions({kDns, kNtp}); }, true},
    };
    std::uint64_t identifier = 30;
    double period = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Name);
        m_Replies.clear();
        // Set before the alarm is built, as its constructor is given the clock and the 4 s offset
        // has to be in effect from the start.
        m_Clock.Set(AtSeconds(period + 4));
        auto alarm = std::make_unique<MonitorAlarm>(identifier, 3, 2, MonitorData::TARGET_CURRENT,
                                                    TimeSpan(10, TimeUnitSeconds), 1, m_Clock);
        alarm->SetStatisticParameters(MonitorDataStatistic::MODE_PACKETS, MonitorDataStatistic::EVALUATE_RATE,
                                      1000.0, 0.0);
        for (auto& selection : c.m_Selections())
            alarm->AddSelection(std::move(selection));
        ASSERT_TRUE(c.m_Discrete ? alarm->SelectDiscrete() : alarm->SelectMerged());
        ASSERT_TRUE(alarm->AddThreshold(std::make_unique<AlarmThreshold>(9.0, AlarmThreshold::MODE_CROSSING, kUnset,
                                                                         AlarmThreshold::MODE_UNSET)));
        alarm->SetReplyThread(&m_App);
        alarm->PrepareAdapters(nullptr); // as the install handler does
        ASSERT_NE(Install(std::move(alarm)), nullptr);
        // Ticks come at 5 to 10 s of the period, but only the last one closes it. The earlier ones
        // must not use up the single repetition.
        for (double second = period + 4; second < period + 10; ++second) {
            Frames(10, second);
            EndOfSecond(second);
        }
        EXPECT_EQ(m_Pools.m_AlarmPool.Find(identifier), nullptr);
        const auto updates = Updates();
        ASSERT_EQ(updates.size(), 1u);
        ASSERT_EQ(updates[0]->GetThresholdCount(), 1u);
        EXPECT_EQ(updates[0]->GetThreshold(0)->GetCurrentValueAsInt(), 10);
        // 6 seconds of 10 frames make 60 packets, and 60 over the 6 s seen is the rate of 10
        // above. Over the full 10 s it would be 6, below the level of 9, with no update at all.
        EXPECT_EQ(updates[0]->GetArray()->GetAt(0)->GetStatistic().GetPackets(), 60);
        ++identifier;
        // The next case is installed 4 s into the following period, at 14 s and then at 24 s.
        period += 10;
    }
}

TEST_F(AlarmTest, DumpListsTheThresholds)
{
    auto alarm = Make(12, Sessions({kDns}), {5, 6});
    const std::string dump = alarm->FormatDump();
    EXPECT_NE(dump.find("AlarmThresholds=<AlarmThresholds (2 elements)"), std::string::npos) << dump;
    EXPECT_NE(alarm->FormatMemberHeader(DumpSeparatorPad).find("Thresholds"), std::string::npos);
    // Built directly from the alarm's two thresholds. The reply copies only fired ones, so it ends
    // up empty although the list it was given is not.
    const MonitorAlarmReply reply(12, *alarm->GetStatisticArray(), alarm->GetThresholds(),
                                  MonitorDataReply::MODE_UPDATE, g_EmptyTimeRange);
    EXPECT_EQ(reply.GetThresholdCount(), 0u) << "nothing fired yet";
    EXPECT_NE(reply.FormatDump().find("AlarmThresholds=<AlarmThresholds (empty)"), std::string::npos)
        << reply.FormatDump();
}

} // namespace
