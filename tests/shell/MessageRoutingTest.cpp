// The user-interface thread's messages: every number reaches its handler;
// the monitor's display and alarm replies reach the owner their request id
// names while it is registered, and are dropped (and still freed) once it
// has gone or while a restart is being answered.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Left undefined in other builds; the later #if reads an undefined name as 0 and so picks the
// malloc.h branch.
#define KORVANE_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test sits in an #if of its own because a preprocessor without __has_feature could
// not parse the call, even behind a defined() check in the same expression.
#define KORVANE_SANITIZER_HEAP 1
#endif
#endif
#if KORVANE_SANITIZER_HEAP
// The sanitizer runtime's count of the bytes allocated and not yet freed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "config/CWardlineSystemDoc.h"
#include "config/EventInfo.h"
#include "events/ActiveTestManager.h"
#include "events/ActiveTestResult.h"
#include "events/LogDoc.h"
#include "events/TraceExec.h"
#include "events/TraceResult.h"
#include "monitor/AlarmThreshold.h"
#include "monitor/AlarmThresholds.h"
#include "monitor/ConversationArray.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorAlarmReply.h"
#include "monitor/MonitorClock.h"
#include "monitor/MonitorControlMessage.h"
#include "monitor/MonitorConversationReply.h"
#include "monitor/MonitorSummaryReply.h"
#include "monitor/MonitorTrend.h"
#include "monitor/MonitorTrendReply.h"
#include "monitor/StatisticArray.h"
#include "monitor/SummaryArray.h"
#include "shell/DisplayReplyTarget.h"
#include "shell/EventEvaluation.h"
#include "tests/support/DialogScript.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/SystemEvents.h"

namespace {

using namespace shelltest;

// A display document: records which entry point got which kind.
class FakeDocument : public DisplayReplyTarget {
public:
    explicit FakeDocument(bool deviceOrNetwork) : m_TakesUpdates(deviceOrNetwork) {}

    // Fixed per document at construction. The routing test expects false to hold back trend and
    // conversation updates only; initialise replies and summary updates still arrive.
    bool TakesTrafficUpdates() const override { return m_TakesUpdates; }
    void OnTrendInitialize(const MonitorTrendReply&, int kind) override { Seen("trend-init", kind); }
    void OnTrendUpdate(const MonitorTrendReply&, int kind) override { Seen("trend-update", kind); }
    void OnConversationInitialize(const MonitorConversationReply&, int kind) override { Seen("conv-init", kind); }
    void OnConversationUpdate(const MonitorConversationReply&, int kind) override { Seen("conv-update", kind); }
    void OnSummaryInitialize(const MonitorSummaryReply&, int kind) override { Seen("summary-init", kind); }
    void OnSummaryUpdate(const MonitorSummaryReply&, int kind) override { Seen("summary-update", kind); }
    void RefreshAllViews() override {}

    // One entry per call in order of arrival, as "what:kind", for instance "trend-init:5", so a
    // comparison with a list checks handler, kind and number of calls together.
    std::vector<std::string> m_Calls;

private:
    void Seen(const char* what, int kind) { m_Calls.push_back(std::string(what) + ":" + std::to_string(kind)); }
    bool m_TakesUpdates;
};

// Keeps the event's address, not a copy, so that a test can check that the very same object was
// passed. The event has to outlive the record.
struct Evaluation {
    EventInfo* event;
    int value;
    bool crossedUpward;
};

// Stands in for the application's evaluation: it keeps the arguments of each call and can run a
// hook from inside the call, which lets a test change the registry while a reply is still being
// worked through.
class RecordingEvaluation : public EventEvaluation {
public:
    void EvaluateEvent(EventInfo& event, int value, bool crossedUpward) override
    {
        // Recorded before the hook runs, so a call whose hook withdraws the event still counts.
        m_Seen.push_back({&event, value, crossedUpward});
        // The hook is optional, and calling an empty std::function would throw.
        if (m_OnEvaluate)
            m_OnEvaluate();
    }
    std::vector<Evaluation> m_Seen;
    std::function<void()> m_OnEvaluate;
};

// The reply message of a display number for the request id.
std::unique_ptr<ThreadMessage> DisplayReply(std::uint32_t number, std::uint64_t id)
{
    const TimeRange range;
    // Each message owns its reply, so freeing the message frees both. The default branch serves
    // WM_Summary_Update, but any unlisted number would also silently become a summary update.
    switch (number) {
    case WM_Trend_Initialize:
        return std::make_unique<MonitorTrendInitializeMessage>(
            std::make_unique<MonitorTrendReply>(id, StatisticArray(), 0, range), false, true);
    case WM_Trend_Update:
        return std::make_unique<MonitorTrendUpdateMessage>(
            std::make_unique<MonitorTrendReply>(id, StatisticArray(), 0, range), false, true);
    case WM_Conversation_Initialize:
        return std::make_unique<MonitorConversationInitializeMessage>(
            std::make_unique<MonitorConversationReply>(id, ConversationArray(), 0, range), false, true);
    case WM_Conversation_Update:
        return std::make_unique<MonitorConversationUpdateMessage>(
            std::make_unique<MonitorConversationReply>(id, ConversationArray(), 0, range), false, true);
    case WM_Summary_Initialize:
        return std::make_unique<MonitorSummaryInitializeMessage>(
            std::make_unique<MonitorSummaryReply>(id, SummaryArray(), 0, range), false, true);
    default:
        return std::make_unique<MonitorSummaryUpdateMessage>(
            std::make_unique<MonitorSummaryReply>(id, SummaryArray(), 0, range), false, true);
    }
}

// An alarm reply whose thresholds (levels 5 and 10, both directions) saw
// the values in turn; the reply carries those that fired on the last one.
std::unique_ptr<ThreadMessage> AlarmReply(std::uint64_t id, const std::vector<double>& values)
{
    AlarmThresholds thresholds;
    thresholds.Add(std::make_unique<AlarmThreshold>(5.0, AlarmThreshold::MODE_CROSSING));
    thresholds.Add(std::make_unique<AlarmThreshold>(10.0, AlarmThreshold::MODE_CROSSING));
    // The order of the values matters, as a crossing needs a value on each side of the level. With
    // 0.0 then 12.7 both 5 and 10 are crossed rising; a further -3.9 crosses both falling, and the
    // reply then tells of the fall alone.
    for (double value : values)
        thresholds.EvaluateValue(value);
    return std::make_unique<MonitorAlarmUpdateMessage>(
        std::make_unique<MonitorAlarmReply>(id, StatisticArray(), thresholds, 0, TimeRange()), false, true);
}

class MessageRoutingTest : public MonitorControlTest {};

TEST_F(MessageRoutingTest, DisplayRepliesReachTheRegisteredDocumentWithTheKind)
{
    StartApp();
    FakeDocument device(true);
    FakeDocument deviceClass(false);
    RequestRegistry& registry = m_App->GetRequestRegistry();
    // The kinds 5 and 2 are given only here. The replies carry just the id, so a kind seen by a
    // document must have come from its registration.
    const std::uint64_t deviceId = registry.Register(device, 5);
    const std::uint64_t classId = registry.Register(deviceClass, 2);
    EXPECT_NE(deviceId, classId);

    // One row per display number, with the single call expected at each of the two documents.
    struct Case {
        std::uint32_t number;
        const char* device;
        const char* deviceClass; // nullptr: a class document does not take it
    };
    const Case cases[] = {
        {WM_Trend_Initialize, "trend-init:5", "trend-init:2"},
        {WM_Trend_Update, "trend-update:5", nullptr},
        {WM_Conversation_Initialize, "conv-init:5", "conv-init:2"},
        {WM_Conversation_Update, "conv-update:5", nullptr},
        {WM_Summary_Initialize, "summary-init:5", "summary-init:2"},
        {WM_Summary_Update, "summary-update:5", "summary-update:2"},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so the comparisons below see this row's calls alone and would also
        // catch a reply handled twice.
        device.m_Calls.clear();
        deviceClass.m_Calls.clear();
        // Taken before the two messages are made, so that a message left over from this row shows
        // as a higher count.
        const std::size_t before = g_ThreadMessagePool.GetCount();
        // Deliver posts and then empties the queue, so the handlers have finished when it returns.
        Deliver(DisplayReply(c.number, deviceId));
        Deliver(DisplayReply(c.number, classId));
        EXPECT_EQ(device.m_Calls, std::vector<std::string>{c.device}) << std::hex << c.number;
        // The null case needs its own branch, because a std::string must not be built from a null
        // pointer.
        EXPECT_EQ(deviceClass.m_Calls,
                  c.deviceClass != nullptr ? std::vector<std::string>{c.deviceClass} : std::vector<std::string>{})
            << std::hex << c.number;
        // Both messages, replies with them, are freed.
        EXPECT_EQ(g_ThreadMessagePool.GetCount(), before) << std::hex << c.number;
    }
}

TEST_F(MessageRoutingTest, AReplyForAClosedDocumentIsDroppedAndFreed)
{
    StartApp();
    RequestRegistry& registry = m_App->GetRequestRegistry();
    // Held by pointer so that it can be destroyed in the middle of the test, while replies for its
    // ids are still to come.
    auto document = std::make_unique<FakeDocument>(true);
    // One document may hold several requests at once, each with its own id and kind;
    // UnregisterOwner has to remove them all and returns how many there were, here 2.
    const std::uint64_t trend = registry.Register(*document, 0);
    const std::uint64_t summary = registry.Register(*document, 3);
    EXPECT_EQ(registry.IdsOf(*document).size(), 2u);
    // The document closes: its ids go, then the document.
    EXPECT_EQ(registry.UnregisterOwner(*document), 2u);
    // The order is essential: the registry was given the document by reference, so an id still
    // registered after this would lead a late reply to a destroyed object.
    document.reset();

    const std::size_t before = g_ThreadMessagePool.GetCount();
    Deliver(DisplayReply(WM_Trend_Update, trend));
    Deliver(DisplayReply(WM_Summary_Update, summary));
    Deliver(DisplayReply(WM_Trend_Initialize, 999999)); // never registered
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), before);
    EXPECT_EQ(registry.Find(trend), nullptr);
    // A new registration never takes an old id.
    FakeDocument other(true);
    // Ids must keep growing. If an old one were given out again, a late reply for the closed
    // document would reach the new one.
    EXPECT_GT(registry.Register(other, 0), summary);
}

TEST_F(MessageRoutingTest, NoDisplayReplyArrivesWhileARestartIsAnswered)
{
    StartApp();
    FakeDocument device(true);
    const std::uint64_t id = m_App->GetRequestRegistry().Register(device, 1);
    // StartApp keeps the messages meant for the monitor instead of sending them, so the restart
    // stays unanswered until the test delivers the answer itself.
    m_App->RestartMonitor();
    ASSERT_TRUE(m_App->IsIgnoringReplies());
    ASSERT_EQ(m_App->Posted<MonitorControlRestartMessage>().size(), 1u);
    // The document is registered and takes updates, so each of these would reach it at any other
    // time; only the pending restart explains the empty list.
    for (std::uint32_t number : {WM_Trend_Initialize, WM_Trend_Update, WM_Conversation_Update, WM_Summary_Update})
        Deliver(DisplayReply(number, id));
    EXPECT_TRUE(device.m_Calls.empty());

    // The monitor's answer ends it.
    Deliver(std::make_unique<MonitorControlRestartMessage>(false, true));
    EXPECT_FALSE(m_App->IsIgnoringReplies());
    // The same id still works, so a restart does not drop registrations. The list holds one call
    // only, which shows that the replies ignored earlier were discarded rather than held back for
    // later.
    Deliver(DisplayReply(WM_Trend_Update, id));
    EXPECT_EQ(device.m_Calls, std::vector<std::string>{"trend-update:1"});
}

TEST_F(MessageRoutingTest, AlarmThresholdsAreEvaluatedTruncatedTowardZeroWithTheirDirection)
{
    StartApp();
    RecordingEvaluation evaluation;
    // The application is handed a pointer to a local object. It is set back to null at the end of
    // the test because the fixture shuts the application down after the test's locals are gone.
    m_App->SetEventEvaluation(&evaluation);
    EventInfo event;
    // The registered owner is this request, not the event itself; it ties the id to the event the
    // evaluation is given.
    EventAlarmRequest alarm(event);
    const std::uint64_t id = m_App->GetRequestRegistry().Register(alarm, 0);

    Deliver(AlarmReply(id, {0.0, 12.7}));        // both levels crossed rising
    Deliver(AlarmReply(id, {0.0, 12.7, -3.9}));  // both crossed falling
    // Two replies with two fired levels each make four calls. It is an ASSERT because the loop
    // below indexes all four entries.
    ASSERT_EQ(evaluation.m_Seen.size(), 4u);
    // The value passed is the one that crossed, not the level: 12.7 becomes 12 and -3.9 becomes
    // -3. Rounding down would give -4, so the negative value tells the two apart.
    const std::pair<int, bool> expected[] = {{12, true}, {12, true}, {-3, false}, {-3, false}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(evaluation.m_Seen[i].event, &event) << i;
        EXPECT_EQ(evaluation.m_Seen[i].value, expected[i].first) << i;
        EXPECT_EQ(evaluation.m_Seen[i].crossedUpward, expected[i].second) << i;
    }

    // An evaluation that withdraws the event ends the walk over the reply.
    evaluation.m_Seen.clear();
    // Runs inside the first of the two evaluations this reply would cause. The walk must notice
    // that the id has gone, so one call is expected instead of two.
    evaluation.m_OnEvaluate = [&] { m_App->GetRequestRegistry().Unregister(id); };
    Deliver(AlarmReply(id, {0.0, 12.7}));
    EXPECT_EQ(evaluation.m_Seen.size(), 1u);
    // A withdrawn event's replies are dropped; the initialise reply is only
    // freed.
    const std::size_t before = g_ThreadMessagePool.GetCount();
    Deliver(AlarmReply(id, {0.0, 12.7}));
    Deliver(std::make_unique<MonitorAlarmInitializeMessage>(
        std::make_unique<MonitorAlarmReply>(id, StatisticArray(), AlarmThresholds(), 0, TimeRange()), false, true));
    // Still the one call from before: neither the alarm reply for the withdrawn id nor the
    // initialise reply added another.
    EXPECT_EQ(evaluation.m_Seen.size(), 1u);
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), before);
    m_App->SetEventEvaluation(nullptr);
}

TEST_F(MessageRoutingTest, AnActiveTestEventIsEvaluatedRisingOnlyWhereItsDeviceHasThatEventAtThatPlace)
{
    StartApp();
    RecordingEvaluation evaluation;
    m_App->SetEventEvaluation(&evaluation);
    // The device comes from the fixture's default database, which also gives it the one event used
    // here.
    ExplorerInfo* server = m_App->GetSystemDoc().FindDeviceInfo("Server");
    ASSERT_NE(server, nullptr);
    ASSERT_GT(server->GetEventCount(), 0);
    EventInfo* event = server->GetEvent(0);
    // Read from the event rather than written out, so that kind + 1 below is sure to differ from
    // it.
    const int kind = event->GetKind();
    // Builds a raised event and posts it as a raw address. After release() the receiving thread
    // owns it; the lambda must not touch it again.
    const auto post = [this](std::string device, int place, int eventKind) {
        auto raised = std::make_unique<ActiveTestManager::RaisedEvent>();
        raised->deviceName = std::move(device);
        raised->eventIndex = place;
        raised->kind = eventKind;
        // The second argument is no real address: it carries the number 256 in a pointer's width,
        // and the handler passes it on as the evaluated value.
        PostUi(CWardlineApp::WM_ActiveTest_EventRaised, reinterpret_cast<std::uintptr_t>(raised.release()),
               reinterpret_cast<void*>(std::intptr_t{256}));
    };
    // Only this one matches. The next has the wrong kind, the third a place one past the last
    // event, since places count from 0, and the fourth names an unknown device.
    post("Server", 0, kind);
    post("Server", 0, kind + 1);
    post("Server", server->GetEventCount(), kind);
    post("Nobody", 0, kind);
    Pump();
    // All four were queued before the pump, so a single entry means that the other three were
    // turned away without an evaluation.
    ASSERT_EQ(evaluation.m_Seen.size(), 1u);
    EXPECT_EQ(evaluation.m_Seen[0].event, event);
    EXPECT_EQ(evaluation.m_Seen[0].value, 256);
    EXPECT_TRUE(evaluation.m_Seen[0].crossedUpward);
    m_App->SetEventEvaluation(nullptr);
}

TEST_F(MessageRoutingTest, AnInstallRequestThatReachedThisThreadIsReportedAndFreedWithItsAction)
{
    StartApp();
    const std::size_t before = g_ThreadMessagePool.GetCount();
    // Declared outside the call so that the clock is still alive while the message holding the
    // trend is handled and freed.
    auto clock = std::make_shared<SteadyMonitorClock>();
    // A message meant for the monitor is put on the application's own queue. Pump runs until the
    // queue is empty, so the notification this causes is handled within the same Deliver.
    Deliver(std::make_unique<MonitorTrendRequestMessage>(
        std::make_unique<MonitorTrend>(7, 3, 2, MonitorData::TARGET_CURRENT, MonitorData::DATA_CUMULATIVE,
                                       TimeSpan(1, TimeUnitSeconds), 0, *clock),
        false, true));
    // The notification came back to this thread and was freed in turn.
    EXPECT_EQ(m_Notifications, std::vector<std::string>{"Mishandled message that should be forwarded to the monitor"});
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), before);
}

TEST_F(MessageRoutingTest, SystemEventsAreLoggedOnlyOnceTheSettingsAreLoaded)
{
    {
        // No settings yet: discarded (and freed).
        TestApp app;
        auto event = std::make_unique<SystemEventInfo>();
        event->m_MessageId = 493;
        ASSERT_TRUE(app.GetQueue().Post(CWardlineApp::WM_Log_SystemEvent,
                                        reinterpret_cast<std::uintptr_t>(event.release()), nullptr));
        // The queue is drained by hand, since the fixture's Pump works on m_App, which does not
        // exist yet.
        while (const auto entry = app.GetQueue().Get())
            app.DispatchQueueEntry(*entry);
        // The direct call has to cope with the absent log just as the posted message does.
        app.AddSystemEvent(494, "");
        EXPECT_EQ(app.GetLogDoc(), nullptr);
    }
    StartApp();
    // Start-up may log events of its own, so the test counts from here instead of from zero.
    const std::size_t logged = SystemEventsOf(*m_App->GetLogDoc()).size();
    auto event = std::make_unique<SystemEventInfo>();
    event->m_MessageId = 802;
    event->m_Text = "from another thread";
    PostUi(CWardlineApp::WM_Log_SystemEvent, reinterpret_cast<std::uintptr_t>(event.release()), nullptr);
    PostUi(CWardlineApp::WM_Log_SystemEvent, 0, nullptr); // null: nothing
    Pump();
    const auto& events = SystemEventsOf(*m_App->GetLogDoc());
    // Exactly one more for two posts: the null one must not leave an empty entry.
    ASSERT_EQ(events.size(), logged + 1);
    EXPECT_EQ(events.back().id, 802);
    EXPECT_EQ(events.back().text, "from another thread");
}

TEST_F(MessageRoutingTest, AnActiveTestResultIsCopiedIntoItsDeviceItem)
{
    StartApp();
    ExplorerInfo* server = m_App->GetSystemDoc().FindDeviceInfo("Server");
    ASSERT_NE(server, nullptr);
    // A fixed time, so the check below proves that the result's own time was stored and not the
    // time at which it was handled.
    const platform::OleDateTime tested(2026, 3, 4, 5, 6, 7);
    auto result = std::make_unique<ActiveTestResult>();
    result->deviceName = "Server";
    result->status = ActiveTestResult::kStatusFailed;
    result->roundTrip = 17;
    result->testTime = tested;
    result->text = "Request timed out";
    PostUi(CWardlineApp::WM_ActiveTest_Result, reinterpret_cast<std::uintptr_t>(result.release()), nullptr);
    // A device that is gone: the result is only freed.
    auto stray = std::make_unique<ActiveTestResult>();
    stray->deviceName = "Deleted meanwhile";
    PostUi(CWardlineApp::WM_ActiveTest_Result, reinterpret_cast<std::uintptr_t>(stray.release()), nullptr);
    Pump();
    EXPECT_EQ(server->GetLastTestStatus(), ActiveTestResult::kStatusFailed);
    EXPECT_EQ(server->GetLastRoundTrip(), 17);
    EXPECT_EQ(server->GetLastTestText(), "Request timed out");
    // The status is compared as well as the date, because the number alone does not say whether
    // the time is valid.
    EXPECT_EQ(server->GetLastTestTime().GetStatus(), tested.GetStatus());
    EXPECT_DOUBLE_EQ(server->GetLastTestTime().GetDate(), tested.GetDate());
}

// The bytes the program's heap holds now.
std::size_t HeapInUse()
{
#if KORVANE_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    // Large blocks are mapped on their own and counted apart.
    const struct mallinfo2 info = mallinfo2();
    // The kText blocks used below may be mapped separately or come from the arena, depending on
    // malloc's current threshold. Adding both figures counts them either way.
    return info.uordblks + info.hblkhd;
#endif
}

// A trace dialog: records which handler got which result.
class RecordingTraceDialog : public TraceResultTarget {
public:
    // Each handler writes its own word before the result's text, so an entry shows both the
    // handler chosen and the result it was given.
    void OnHopResult(const TraceResult& result) override { m_Calls.push_back("hop " + result.text); }
    void OnTraceDone(const TraceResult& result) override { m_Calls.push_back("done " + result.text); }
    void OnTraceInitFailed(const TraceResult& result) override { m_Calls.push_back("failed " + result.text); }
    void OnTraceError(const TraceResult& result) override { m_Calls.push_back("error " + result.text); }
    void OnTraceCancelled(const TraceResult& result) override { m_Calls.push_back("cancelled " + result.text); }

    std::vector<std::string> m_Calls;
};

TEST_F(MessageRoutingTest, TraceResultsReachTheHandlerOfTheirNumberAtTheDialogTheirOwnerNames)
{
    StartApp();
    RecordingTraceDialog dialog;
    RecordingTraceDialog closed;
    const std::uint64_t id = m_App->GetRequestRegistry().Register(dialog, 0);
    const std::uint64_t closedId = m_App->GetRequestRegistry().Register(closed, 0);
    // Only the registration goes; the object stays alive so that its empty call list can be
    // checked at the end.
    m_App->GetRequestRegistry().Unregister(closedId);
    const std::vector<std::pair<std::uint32_t, const char*>> results = {
        {WM_Trace_Hop, "1"}, {WM_Trace_Error, "2"}, {WM_Trace_Done, "3"}, {WM_Trace_InitFailed, "4"},
        {WM_Trace_Cancelled, "5"}};
    for (const auto& [number, text] : results) {
        // Each number is posted once for the registered id and once for the withdrawn one, ten
        // results in all, so every handler is tried with and without a receiver.
        for (std::uint64_t owner : {id, closedId}) {
            auto result = std::make_unique<TraceResult>();
            result->owner = owner;
            result->text = text;
            PostUi(number, reinterpret_cast<std::uintptr_t>(result.release()), nullptr);
        }
    }
    Pump();
    // The texts number the results in posting order, so this checks that the order is kept as well
    // as that each number finds its handler.
    EXPECT_EQ(dialog.m_Calls, (std::vector<std::string>{"hop 1", "error 2", "done 3", "failed 4", "cancelled 5"}));
    EXPECT_TRUE(closed.m_Calls.empty());
}

TEST_F(MessageRoutingTest, ResultsWithoutAReceiverAreFreedAndReportRequestsDoNothing)
{
    StartApp();
    // The five trace results are owned by this thread once posted. Each
    // carries a text large enough to show in the heap.
    constexpr std::size_t kText = 1u << 20;
    // Counts both ends, which relies on the trace numbers being consecutive; the loop below relies
    // on the same.
    constexpr std::size_t kResults = CWardlineApp::WM_Trace_Cancelled - CWardlineApp::WM_Trace_Hop + 1;
    const std::size_t heapBefore = HeapInUse();
    for (std::uint32_t number = CWardlineApp::WM_Trace_Hop; number <= CWardlineApp::WM_Trace_Cancelled; ++number) {
        // No dialog is registered in this test, so nothing can take the result and the handling
        // thread has to free it.
        auto trace = std::make_unique<TraceResult>();
        trace->text.assign(kText, 'h');
        PostUi(number, reinterpret_cast<std::uintptr_t>(trace.release()), nullptr);
    }
    // Shows first that the measurement works: while queued, the five texts must add at least 5 *
    // 1048576 = 5242880 bytes. Without this the later check could pass on a count that never sees
    // them.
    ASSERT_GE(HeapInUse(), heapBefore + kResults * kText);
    // These snapshots come before the report requests are posted, so any message or log entry the
    // requests cause would show as a difference.
    const std::size_t posted = m_App->m_Posted.size();
    const std::vector<int> events = SystemEventIds();
    const std::size_t messages = g_ThreadMessagePool.GetCount();
    for (std::uintptr_t which : {0u, 1u, 2u, 7u})
        PostUi(CWardlineApp::WM_Report_Request, which, nullptr);
    Pump();
    // The margin of one text allows for small unrelated allocations, yet is narrow enough that a
    // single result left unfreed would normally exceed it.
    EXPECT_LT(HeapInUse(), heapBefore + kText) << "the results are freed";
    // The report requests ask the monitor for nothing, report nothing and
    // log nothing.
    EXPECT_EQ(m_App->m_Posted.size(), posted);
    EXPECT_TRUE(m_Notifications.empty());
    EXPECT_EQ(SystemEventIds(), events);
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), messages);
}

} // namespace
