// The event handler: configured events become alarm requests for the
// monitor (selections by direction, protocol filter and network adapter;
// sampling, statistic and threshold from the event), named by ids of the
// application's request registry, and alarm values raise or clear them in
// the event log by their kind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/accounting/Tuple.h"
#include "config/CCfgEvent.h"
#include "config/CWardlineSystemDoc.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "events/LogDoc.h"
#include "events/LogTransaction.h"
#include "monitor/AlarmThreshold.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorAlarm.h"
#include "monitor/MonitorControlMessage.h"
#include "monitor/MonitorDataStatistic.h"
#include "shell/CEventHandler.h"
#include "tests/shell/EventHandlerSupport.h"

namespace {

using namespace shelltest;

// ---- Alarm requests ---------------------------------------------------------------

struct SelectionCase {
    const char* name;
    int direction;
    // The keys expected, one for each selection and in the order the alarm holds them, since the
    // test compares them by position.
    std::vector<std::uint32_t> keys;
};

// EventHandlerTest already derives from the gtest base class, so the parameter is mixed in through
// WithParamInterface; TestWithParam would bring in a second base.
class AlarmSelectionTest : public EventHandlerTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(AlarmSelectionTest, TheDirectionGivesTheSelectionsEachWithEveryFilteredProtocol)
{
    StartMonitoring();
    EventInfo& event = DeviceEvent();
    CCfgEvent& record = *event.GetEventRecord();
    record.SetDirection(GetParam().direction);
    // The two filter bits do not make two selections. They fill the network and transport parts of
    // the same tuple, so each direction's tuple is checked for 0x0800 (IP) and 17 (UDP).
    record.SetFilterBit(kIpGroup, kIpBit, true);
    record.SetFilterBit(kUdpGroup, kUdpBit, true);
    record.SetMeasure(CCfgEvent::kMeasureBytes);
    record.SetThreshold(50);
    // Only the time of day matters: 0:00:05 becomes a sample period of five seconds. The date is
    // just a carrier.
    record.SetSampleTime(platform::OleDateTime(1899, 1, 1, 0, 0, 5));
    // Starting the monitor has already registered the configured events, so the new request is
    // counted from here and not from zero.
    const std::size_t before = Alarms().size();
    ASSERT_TRUE(Handler().RegisterEvent(event, false));
    ASSERT_EQ(Alarms().size(), before + 1);

    const MonitorAlarm& alarm = LastAlarm();
    EXPECT_EQ(alarm.GetIdentifier(), Handler().GetAlarmId(event));
    const TupleSet& selections = alarm.GetCriteria().GetSelections();
    ASSERT_EQ(selections.GetSize(), GetParam().keys.size());
    for (std::size_t i = 0; i < selections.GetSize(); ++i) {
        const Tuple& tuple = *selections.GetAt(i);
        EXPECT_EQ(tuple.GetKey(), GetParam().keys[i]) << i;
        EXPECT_NE(tuple.GetKeyHost(GetParam().keys[i]), nullptr) << i;
        EXPECT_EQ(tuple.GetNetwork(), 0x0800) << i;
        EXPECT_EQ(tuple.GetTransport(), 17) << i;
    }
    // Packets or octets per second over each sample period, one threshold.
    EXPECT_EQ(alarm.GetPeriod(), TimeSpan(5, TimeUnitSeconds));
    // No repetition limit is expected as 0, in contrast to the interval event further down, whose
    // alarm measures once and has 1.
    EXPECT_EQ(alarm.GetRepetitions(), 0u);
    EXPECT_EQ(alarm.GetAttachMode(), 3);
    EXPECT_EQ(alarm.GetScope(), 2);
    EXPECT_EQ(alarm.GetTarget(), MonitorData::TARGET_CURRENT);
    EXPECT_EQ(alarm.GetSelectionType(), MonitorAction::SELECTION_MERGED);
    EXPECT_EQ(alarm.GetStatisticMode(), MonitorDataStatistic::MODE_OCTETS);
    EXPECT_EQ(alarm.GetStatisticEvaluation(), MonitorDataStatistic::EVALUATE_RATE);
    EXPECT_EQ(alarm.GetRateBase(), 1000.0);
    ASSERT_EQ(alarm.GetThresholds().GetSize(), 1u);
    const AlarmThreshold& threshold = *alarm.GetThresholds().GetAt(0);
    EXPECT_EQ(threshold.GetUpperLevel().GetLevel(), 50.0);
    EXPECT_EQ(threshold.GetUpperLevel().GetMode(), AlarmThreshold::MODE_CROSSING);
}

// An event for both directions needs two selections, because a device is matched either as
// destination or as source. The other two directions need one each.
INSTANTIATE_TEST_SUITE_P(
    Directions, AlarmSelectionTest,
    ::testing::Values(SelectionCase{"BothSelectsTheDeviceAsDestinationThenAsSource", CCfgEvent::kDirectionBoth,
                                    {KEY_Destination, KEY_Source}},
                      SelectionCase{"ReceivedSelectsTheDeviceAsDestination", CCfgEvent::kDirectionReceived,
                                    {KEY_Destination}},
                      SelectionCase{"TransmittedSelectsTheDeviceAsSource", CCfgEvent::kDirectionTransmitted,
                                    {KEY_Source}}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

TEST_F(EventHandlerTest, ANetworkEventSelectsItsAdapterAndAnIntervalEventMeasuresOnePeriod)
{
    StartMonitoring();
    EventInfo& event = NetworkEvent();
    // A frequency of one minute makes this an interval event: its alarm measures a single period,
    // and the handler has to arm it again when the next one is due.
    event.GetEventRecord()->SetFrequency(platform::OleDateTime(1899, 1, 1, 0, 1, 0));
    ASSERT_TRUE(Handler().RegisterEvent(event, false));
    const MonitorAlarm& alarm = LastAlarm();
    EXPECT_EQ(alarm.GetIdentifier(), Handler().GetAlarmId(event));
    const TupleSet& selections = alarm.GetCriteria().GetSelections();
    ASSERT_EQ(selections.GetSize(), 1u);
    EXPECT_EQ(selections.GetAt(0)->GetKey(), KEY_Interface);
    // StartMonitoring reports one adapter, with the MAC the network "LAN" is configured with, so
    // the network resolves to adapter index 0.
    EXPECT_EQ(selections.GetAt(0)->GetInterface(), 0);
    // A sample of no length measures one second.
    EXPECT_EQ(alarm.GetPeriod(), TimeSpan(1, TimeUnitSeconds));
    EXPECT_EQ(alarm.GetRepetitions(), 1u);
    EXPECT_EQ(alarm.GetStatisticMode(), MonitorDataStatistic::MODE_PACKETS);
    // An alarm with one repetition ends by itself, so the event must also be on the handler's
    // schedule to be measured again.
    EXPECT_TRUE(Handler().IsScheduled(event));
}

// An alarm runs on the clock the application gives its monitor, so that its
// sample periods fall on the monitor's ticks.
TEST_F(EventHandlerTest, AnAlarmRunsOnTheApplicationsMonitorClock)
{
    StartMonitoring();
    ASSERT_TRUE(Handler().RegisterEvent(DeviceEvent(), false));
    // Compares addresses: it must be the application's own clock object, since another clock with
    // the same time could tick apart from the monitor.
    EXPECT_EQ(&LastAlarm().GetClock(), &m_App->GetMonitorClock());
}

TEST_F(EventHandlerTest, ActiveTestKindsGetAnIdButNoAlarmAndReportAtTheSchedulersRaise)
{
    StartMonitoring();
    EventInfo& event = DeviceEvent();
    // For these kinds the false result means that no alarm was sent, not that the event was
    // refused: it still gets an id. The loop leaves the event at EVENT_DEVICE_RESPONDS, the kind
    // the raises below depend on.
    for (const int kind : {EVENT_SLOW_RESPONSE, EVENT_DEVICE_NO_RESPONSE, EVENT_DEVICE_RESPONDS}) {
        event.SetKind(kind);
        const std::size_t before = Alarms().size();
        EXPECT_FALSE(Handler().RegisterEvent(event, false)) << kind;
        EXPECT_EQ(Alarms().size(), before) << kind;
        EXPECT_NE(Handler().GetAlarmId(event), 0u) << kind;
    }
    // "Report after" counts the scheduler's failures already: the first
    // result reports. The scheduler names the event by its device and
    // place.
    event.GetEventRecord()->SetCount(3);
    const ActiveTestManager::RaisedEvent raised{"Server", 0, EVENT_DEVICE_RESPONDS};
    // For active tests 256 is the value that reports; 255 is taken as a result that raises
    // nothing, even though device, place and kind all match.
    m_App->OnActiveTestEventRaised(raised, 255);
    EXPECT_EQ(ActiveLines(), 0);
    // A place that holds another kind (the device was edited since) or none.
    m_App->OnActiveTestEventRaised({"Server", 0, EVENT_SLOW_RESPONSE}, 256);
    m_App->OnActiveTestEventRaised({"Server", 5, EVENT_DEVICE_RESPONDS}, 256);
    m_App->OnActiveTestEventRaised({"Nobody", 0, EVENT_DEVICE_RESPONDS}, 256);
    EXPECT_EQ(ActiveLines(), 0);
    m_App->OnActiveTestEventRaised(raised, 256);
    EXPECT_EQ(ActiveLines(), 1);

    // Withdrawn: a result that comes later raises nothing.
    const std::uint64_t id = Handler().GetAlarmId(event);
    Handler().UnregisterEvent(event);
    EXPECT_EQ(m_App->GetRequestRegistry().Find(id), nullptr);
    EXPECT_EQ(event.GetActive(), nullptr);
    m_App->OnActiveTestEventRaised(raised, 256);
    EXPECT_EQ(ActiveLines(), 1);
    EXPECT_EQ(event.GetActive(), nullptr);
}

// The application is started but the monitor's answers are not delivered, so its state stays 0.
// Registering must then fail without leaving either an entry in the handler or a request for the
// monitor.
TEST_F(EventHandlerTest, WithTheMonitorNotStartedNothingIsRegistered)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kHandlerLanMac}}));
    ASSERT_EQ(m_App->GetMonitorState(), 0);
    EXPECT_FALSE(Handler().RegisterEvent(DeviceEvent(), true));
    EXPECT_FALSE(Handler().IsRegistered(DeviceEvent()));
    EXPECT_TRUE(Alarms().empty());
}

TEST_F(EventHandlerTest, RegisteringTwiceCancelsTheFirstAlarmAndKeepsTheRaisedRow)
{
    StartMonitoring();
    EventInfo& event = DeviceEvent();
    // With this set a normal value may clear the event, so a row that survives was kept by the
    // registration itself and not because the event cannot reset.
    event.GetEventRecord()->SetResetWhenNormal(true);
    const std::uint64_t first = Handler().GetAlarmId(event);
    ASSERT_NE(first, 0u);
    Handler().EvaluateEvent(event, 10, true);
    ASSERT_NE(event.GetActive(), nullptr);
    // Kept to compare identity: a row that was cleared and raised again could look the same but
    // would add another line to the log.
    EventActive* row = event.GetActive();

    ASSERT_TRUE(Handler().RegisterEvent(event, false));
    // The cancel has to carry the old id, because the event already answers with its new one. The
    // old id must also leave the registry, or late values of the cancelled alarm could still find
    // the event.
    const auto cancels = m_App->Posted<MonitorAlarmCancelMessage>();
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0]->GetIdentifier(), first);
    EXPECT_EQ(m_App->GetRequestRegistry().Find(first), nullptr);
    EXPECT_NE(Handler().GetAlarmId(event), first);
    EXPECT_EQ(LastAlarm().GetIdentifier(), Handler().GetAlarmId(event));
    EXPECT_EQ(event.GetActive(), row);
    EXPECT_EQ(ActiveLines(), 1);
}

// Each round plays one minute of an interval event: the value 100 against the threshold 90 keeps
// it raised, then RearmDueEvents sends exactly one new alarm. The single ACTIVE line after five
// rounds shows that arming again does not pass through a clear.
TEST_F(EventHandlerTest, ReArmingAnIntervalEventKeepsItsRaisedRow)
{
    StartMonitoring();
    EventInfo& event = DeviceEvent();
    CCfgEvent& record = *event.GetEventRecord();
    record.SetResetWhenNormal(true);
    record.SetThreshold(90);
    record.SetFrequency(platform::OleDateTime(1899, 1, 1, 0, 1, 0));
    ASSERT_TRUE(Handler().RegisterEvent(event, false));
    for (int minute = 0; minute < 5; ++minute) {
        const std::size_t before = Alarms().size();
        Handler().EvaluateEvent(event, 100, true);
        Handler().RearmDueEvents();
        EXPECT_EQ(Alarms().size(), before + 1) << minute;
    }
    // One raised row all along: never cleared and raised anew.
    EXPECT_EQ(ActiveLines(), 1);
    EXPECT_NE(event.GetActive(), nullptr);
}

TEST_F(EventHandlerTest, AnEntryTheStoreDeletesTakesItsRowAlongEvenAfterTheMonitorStopped)
{
    StartMonitoring();
    EventInfo& event = DeviceEvent();
    Handler().EvaluateEvent(event, 10, true);
    ExplorerInfo* item = m_App->GetDeviceMap().at("Server");
    ASSERT_NE(event.GetActive(), nullptr);
    const std::size_t rows = m_App->GetLogDoc()->GetActiveEvents().size();

    // The monitor stops: the row of an event that does not reset when
    // normal stays; the handler keeps nothing.
    m_App->StopMonitor();
    EXPECT_EQ(Handler().GetRegisteredCount(), 0u);
    EXPECT_NE(event.GetActive(), nullptr);
    // Counted again because stopping the monitor may itself add active rows. The deletion below is
    // measured against this number, so only the device's row can account for the difference.
    const std::size_t stopped = m_App->GetLogDoc()->GetActiveEvents().size();
    EXPECT_GE(stopped, rows);

    // The device goes, its entry with it: so does the row.
    ASSERT_TRUE(m_App->GetSystemDoc().DeleteDevice(*item->GetDevice()));
    EXPECT_EQ(m_App->GetLogDoc()->GetActiveEvents().size(), stopped - 1);
}

TEST_F(EventHandlerTest, UnregisterAllLeavesNoIdRegistered)
{
    StartMonitoring();
    // The registry also holds ids that do not belong to the handler. Taking the handler's share
    // off leaves the number that must remain once it has withdrawn all of its own.
    const std::size_t baseline = m_App->GetRequestRegistry().GetCount() - Handler().GetRegisteredCount();
    std::vector<std::unique_ptr<EventInfo>> copies = CopiesOf(DeviceEvent(), 198);
    for (const auto& copy : copies)
        ASSERT_TRUE(Handler().RegisterEvent(*copy, false));
    // The 198 copies join the device event and the network event registered at the start, which
    // makes 200.
    ASSERT_EQ(Handler().GetRegisteredCount(), 200u);
    Handler().UnregisterAll();
    EXPECT_EQ(Handler().GetRegisteredCount(), 0u);
    EXPECT_EQ(m_App->GetRequestRegistry().GetCount(), baseline);
    // Equal totals mean that the alarms sent at the start were cancelled too, not only those of
    // the copies.
    EXPECT_EQ(m_App->Posted<MonitorAlarmCancelMessage>().size(), Alarms().size());
    // Withdrawing an entry the handler no longer holds has to be accepted, since an owner may do
    // so for its events after everything was unregistered.
    for (const auto& copy : copies)
        Handler().UnregisterEvent(*copy);
}

// ---- Evaluation ------------------------------------------------------------------

struct EvaluationCase {
    const char* name;
    int kind;
    int value;
    // Whether the threshold was crossed on the way up. It decides the outcome only where the value
    // equals the threshold.
    bool crossedUpward;
    bool raised;
};

// IsRaised is static and needs no handler, so these cases run without starting the application.
class EvaluationTest : public ::testing::TestWithParam<EvaluationCase> {};

TEST_P(EvaluationTest, TheKindDecidesWhetherTheValueRaises)
{
    const EvaluationCase& c = GetParam();
    // The threshold is 100 in every case, which is why the volume rows use 99, 100 and 101.
    EXPECT_EQ(CEventHandler::IsRaised(c.kind, c.value, 100, c.crossedUpward), c.raised);
}

// High kinds raise above the threshold and low kinds below it. At exactly 100 the direction
// decides, in opposite ways: a high kind raises when crossed rising, a low kind when not. The
// response kinds 13 to 15 go by the value 256 and not by the threshold, so 255 and 257 do not
// raise although both exceed 100.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EvaluationTest,
    ::testing::Values(EvaluationCase{"HighVolumeAboveRaises", 1, 101, false, true},
                      EvaluationCase{"HighVolumeBelowDoesNot", 1, 99, true, false},
                      EvaluationCase{"HighVolumeEqualRaisesWhenCrossedRising", 1, 100, true, true},
                      EvaluationCase{"HighVolumeEqualDoesNotWhenNotCrossedRising", 1, 100, false, false},
                      EvaluationCase{"NetworkHighUtilizationAboveRaises", 1005, 150, false, true},
                      EvaluationCase{"LowVolumeBelowRaises", 2, 99, true, true},
                      EvaluationCase{"LowVolumeAboveDoesNot", 2, 101, false, false},
                      EvaluationCase{"LowVolumeEqualRaisesWhenNotCrossedRising", 2, 100, false, true},
                      EvaluationCase{"LowVolumeEqualDoesNotWhenCrossedRising", 2, 100, true, false},
                      EvaluationCase{"NetworkLowBaselineBelowRaises", 1012, 0, true, true},
                      EvaluationCase{"SlowResponseAt256Raises", 13, 256, true, true},
                      EvaluationCase{"NoResponseAt255DoesNot", 14, 255, true, false},
                      EvaluationCase{"ResponseRestoredAt257DoesNot", 15, 257, true, false},
                      EvaluationCase{"ResponseRestoredAt256Raises", 15, 256, true, true},
                      EvaluationCase{"ErrorLimitNeverRaises", 1013, 1000, true, false},
                      EvaluationCase{"DeviceDiscoveryNeverRaises", 1014, 1000, true, false},
                      EvaluationCase{"AnUnknownKindNeverRaises", 16, 1000, true, false}),
    [](const ::testing::TestParamInfo<EvaluationCase>& info) { return std::string(info.param.name); });

// With the threshold at 50, the value 60 raises the event and 40 is normal. The first 40 leaves
// the row because the event does not reset; the same value clears it once the record says so. The
// record is changed without registering again, so the setting is read at evaluation.
TEST_F(EventHandlerTest, ANormalValueClearsOnlyAnEventThatResetsWhenNormal)
{
    StartMonitoring();
    EventInfo& event = DeviceEvent();
    CCfgEvent& record = *event.GetEventRecord();
    record.SetThreshold(50);
    Handler().EvaluateEvent(event, 60, false);
    ASSERT_NE(event.GetActive(), nullptr);
    Handler().EvaluateEvent(event, 40, false);
    EXPECT_NE(event.GetActive(), nullptr);
    record.SetResetWhenNormal(true);
    Handler().EvaluateEvent(event, 40, false);
    EXPECT_EQ(event.GetActive(), nullptr);

    // An event the handler does not hold is not evaluated.
    Handler().UnregisterAll();
    Handler().EvaluateEvent(event, 60, false);
    // The one line is from the first raise: clearing does not take it out of the count, and the
    // last 60, which is above the threshold, adds none because the handler has let the event go.
    EXPECT_EQ(ActiveLines(), 1);
}

} // namespace
