// MonitorSummary: windows, back-fill, the window step at interval ends and
// the records of the history.
#include "monitor/MonitorSummary.h"

#include <algorithm>
#include <new>
#include <utility>

#include "capture/accounting/ActiveDataSet.h"
#include "capture/accounting/HistoryBuffer.h"
#include "capture/accounting/IntervalData.h"
#include "capture/accounting/Tuple.h"
#include "monitor/IntervalSummary.h"
#include "monitor/IntervalSummarySet.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorActionPool.h"
#include "monitor/MonitorSummaryReply.h"

// Keeps sums over sliding windows of the data set's intervals. Traffic is counted into the
// action's record in the current interval as well as by the base class; LoadHistory fills the
// windows from past records, and StepWindows subtracts the record that leaves a window at an
// interval's end. m_HistoryReach links the two: before loading it is the number of intervals
// wanted, afterwards zero or a negative offset to the oldest interval taken in. With split
// selections the sub-actions do this work, each with its own rows, record and reach.
SummaryHistoryShape SummaryHistoryShape::Monitor()
{
    // The monitor's data set: the default interval and eight hours of
    // history, whose ring holds (8 h + 5 min) / 5 min entries.
    SummaryHistoryShape shape;
    shape.m_Interval = TimeSpan(300'000, TimeUnitMilliseconds);
    // 29,100,000 / 300,000 gives 97: 96 five-minute intervals for the eight hours and one more.
    shape.m_Depth = static_cast<std::int32_t>((28'800'000 + 300'000) / 300'000);
    return shape;
}

MonitorSummary::MonitorSummary(std::uint64_t identifier, std::int32_t attachMode, std::int32_t scope,
                               const TimeSpan& period, std::uint32_t repetitions, const DataSetClock& clock,
                               const SummaryHistoryShape& history)
    : MonitorAction(identifier, attachMode, scope, TARGET_LATEST, DATA_PERIODIC, period, repetitions, clock)
    , m_TemplateWindows(std::make_unique<SummaryList>())
    , m_Interval(history.m_Interval)
    , m_HistoryDepth(history.m_Depth)
{
    m_Data = std::make_unique<SummaryArray>();
}

// The sub-action takes over the reach that the parent has at this moment, so windows must be added
// before the selections are split. The template windows themselves stay with the parent.
MonitorSummary::MonitorSummary(MonitorSummary& parent, int selectionIndex)
    : MonitorAction(parent, selectionIndex)
    , m_HistoryReach(parent.m_HistoryReach)
    , m_Interval(parent.m_Interval)
    , m_HistoryDepth(parent.m_HistoryDepth)
{
    m_Data = std::make_unique<SummaryArray>();
}

MonitorSummary::~MonitorSummary() = default;

std::int32_t MonitorSummary::AddWindow(const TimeSpan& length)
{
    const std::int32_t previous = m_HistoryReach;
    if (!m_TemplateWindows)
        return previous;
    auto window = std::make_unique<SummaryItem>(length, m_Interval, m_HistoryDepth);
    // Read before the move below, which leaves the pointer null.
    const auto period = static_cast<std::int32_t>(window->m_Period);
    m_TemplateWindows->Add(std::move(window));
    // The reach follows the longest window: adding one of 3 intervals while it stands at 12 leaves
    // it at 12.
    m_HistoryReach = std::max(m_HistoryReach, period);
    return previous;
}

std::int32_t MonitorSummary::GetLargestPeriod() const
{
    // Worked out from the windows and not from m_HistoryReach, which no longer holds the wanted
    // depth once the history has been loaded.
    std::int32_t largest = 0;
    if (m_TemplateWindows) {
        for (std::size_t i = 0; i < m_TemplateWindows->GetCount(); ++i)
            largest = std::max(largest, static_cast<std::int32_t>(m_TemplateWindows->GetAt(i)->m_Period));
    }
    return largest;
}

std::unique_ptr<SummaryElement> MonitorSummary::MakeTemplateElement() const
{
    // The element gets a list object of its own, an empty one if there are no template windows, so
    // its list is not null when the windows are filled and stepped.
    return std::make_unique<SummaryElement>(m_TemplateWindows ? std::make_unique<SummaryList>(*m_TemplateWindows)
                                                              : std::make_unique<SummaryList>());
}

bool MonitorSummary::SelectMerged()
{
    const std::size_t selections = m_Criteria.GetSelections().GetSize();
    // Two or more selections are split into sub-actions even when a merged result is asked for.
    // The flag keeps that wish, and MakeReply passes it on to the reply; with one selection it is
    // cleared.
    m_MergeReplies = selections > 1;
    if (selections > 1)
        return SelectDiscrete();
    return AddMergedElement(MakeTemplateElement(), -1);
}

bool MonitorSummary::SelectDiscrete()
{
    return SplitSelections(MakeTemplateElement());
}

std::unique_ptr<MonitorAction> MonitorSummary::CloneForSelection(int selectionIndex)
{
    return std::make_unique<MonitorSummary>(*this, selectionIndex);
}

std::unique_ptr<MonitorActionElement> MonitorSummary::CreateElement(const MonitorActionElement& templateElement) const
{
    // The template must be a SummaryElement, since the cast does not check it.
    return std::make_unique<SummaryElement>(static_cast<const SummaryElement&>(templateElement),
                                            SafeObject::ShallowCopy);
}

MonitorElementKey MonitorSummary::GetElementKey(int position) const
{
    MonitorElementKey value;
    // Testing the position before the cast keeps a negative one from becoming a huge index;
    // without an element or a selector the key stays as constructed.
    const MonitorActionElement* element =
        m_Data && position >= 0 ? m_Data->GetAt(static_cast<std::size_t>(position)) : nullptr;
    const Tuple* selector = element != nullptr ? element->GetSelector() : nullptr;
    if (selector == nullptr)
        return value;
    if (m_Key == KEY_Source || m_Key == KEY_Destination)
        value.m_Host = selector->GetKeyHost(m_Key);
    else
        value.m_Value = selector->GetKeyValue(m_Key);
    return value;
}

template <class Work>
void MonitorSummary::ForEachCounting(Work&& work)
{
    // A merged action does its own counting. For any other selection type only the sub-actions
    // count, so the work is not done on the parent.
    if (m_SelectionType == SELECTION_MERGED) {
        work(*this);
        return;
    }
    for (std::size_t i = 0; i < GetSubActionCount(); ++i)
        if (auto* sub = dynamic_cast<MonitorSummary*>(GetSubAction(i)))
            work(*sub);
}

// ---------------------------------------------------------------------------
// Frames

void MonitorSummary::AccountPacket(const Packet& packet, TAO* conversation)
{
    // The record holds this interval's share alone, which is what StepWindows needs to subtract
    // later; the base class does its own counting below. The record is null until LoadHistory has
    // found one. The qualified call fixes the MonitorDataStatistic version, whatever the record's
    // statistic class overrides.
    if (m_CurrentRecord != nullptr)
        m_CurrentRecord->GetStatistic().MonitorDataStatistic::AccountPacket(packet, conversation, *this);
    MonitorAction::AccountPacket(packet, conversation);
}

void MonitorSummary::AccountSample(const TrafficData& traffic, TAO* conversation)
{
    if (m_CurrentRecord != nullptr)
        m_CurrentRecord->GetStatistic().MonitorDataStatistic::AccountSample(traffic, conversation, *this);
    MonitorAction::AccountSample(traffic, conversation);
}

// ---------------------------------------------------------------------------
// Attachment and back-fill

void MonitorSummary::AttachToDataSet(ActiveDataSet& dataSet)
{
    // Set here and in the sub-actions before the base class attaches, so that whatever runs during
    // the attachment already finds the data set.
    m_DataSet = &dataSet;
    for (std::size_t i = 0; i < GetSubActionCount(); ++i)
        if (auto* sub = dynamic_cast<MonitorSummary*>(GetSubAction(i)))
            sub->m_DataSet = &dataSet;
    MonitorAction::AttachToDataSet(dataSet);
    if (m_Scope != 2)
        return;
    // Updates fall on the ends of the data set's intervals.
    const Timestamp end = dataSet.GetHistory().GetIntervalEnd();
    // Replaces any update time set during the base class's attachment, so it has to come after
    // that call.
    m_UpdateTime = end;
    for (std::size_t i = 0; i < GetSubActionCount(); ++i)
        if (auto* sub = dynamic_cast<MonitorSummary*>(GetSubAction(i)))
            sub->m_UpdateTime = end;
}

void MonitorSummary::LoadCumulative(ActiveDataSet&, const Traffic&)
{
}

void MonitorSummary::LoadHistory(ActiveDataSet& dataSet)
{
    // Each sub-action loads its own windows and sets its own reach; the parent's reach is left
    // alone.
    if (m_SelectionType != SELECTION_MERGED) {
        for (std::size_t i = 0; i < GetSubActionCount(); ++i)
            if (auto* sub = dynamic_cast<MonitorSummary*>(GetSubAction(i)))
                sub->LoadHistory(dataSet);
        return;
    }
    m_DataSet = &dataSet;
    // The wanted depth is taken out and the member zeroed before the early returns, so an action
    // that could not be filled counts as having taken in the current interval only.
    const std::int32_t reach = m_HistoryReach;
    m_HistoryReach = 0;
    HistoryBuffer& history = dataSet.GetHistory();
    IntervalData* current = history.GetCurrentInterval();
    if (current == nullptr)
        return;

    MonitorActionElement* element = nullptr;
    // With dynamic rows the row to fill is created here, for a tuple built from the wildcard key
    // alone; otherwise the first existing row is used.
    if (m_DynamicDataArray) {
        Tuple keyOnly(static_cast<TupleKey>(m_WildcardKey));
        element = CreateDynamicElement(keyOnly);
    } else if (m_Data) {
        element = m_Data->GetAt(0);
    }
    auto* filled = dynamic_cast<SummaryElement*>(element);

    // The action's record of the current interval: the one it has there
    // already (a reset re-attaches an action whose record the interval
    // kept), else a new one with the interval's traffic so far.
    m_CurrentRecord = current->FindOrCreateSummary(this);
    // If only the element is missing, the record stays set and traffic is still counted into the
    // interval.
    if (m_CurrentRecord == nullptr || filled == nullptr)
        return;
    SummaryList& windows = *filled->GetList();
    // The windows start with the current interval's traffic so far; the loop below adds the past.
    windows.CopyStatistics(m_CurrentRecord->GetStatistic(), true);

    std::int32_t visited = 0;
    // When the oldest entry is the current one there is no past to add.
    if (history.GetOldestIndex() != history.GetCurrentIndex()) {
        // The current interval is one of the window's intervals, so a reach of 12 visits the
        // offsets -1 to -11.
        for (std::int32_t back = 1; back < reach; ++back) {
            IntervalData* interval = history.GetEntryByCountFromCurrent(-back);
            // An entry that was never used, or a walk that has come round to the current interval,
            // ends the back-fill.
            if (interval == nullptr || interval == current || interval->GetTime().IsNull())
                break;
            // A past interval without a record gets one now, because StepWindows must find the
            // same figures there when the interval leaves a window.
            IntervalSummary* record = interval->FindOrCreateSummary(this);
            // Counted even if no record could be had, since m_HistoryReach measures intervals and
            // not records.
            ++visited;
            if (record == nullptr)
                continue;
            for (std::size_t w = 0; w < windows.GetCount(); ++w) {
                SummaryItem* window = windows.GetAt(w);
                // A window takes in at most its period less one past intervals: with a period of 3
                // it accepts at counters 0 and 1 and is full at 2. Longer windows go on filling
                // after shorter ones have stopped.
                if (window->m_Counter + 1 < window->m_Period) {
                    window->Add(record->GetStatistic());
                    window->Advance();
                }
            }
            // Tested after the interval has been added, so that the oldest one is still included.
            if (history.GetEntryByCountFromCurrent(-back) == history.GetOldestInterval())
                break;
        }
    }
    // Turned from a count into an offset: four visited intervals give -4, the form that
    // StepWindows compares with.
    m_HistoryReach = -visited;
}

// ---------------------------------------------------------------------------
// Periods

void MonitorSummary::ScheduleNextUpdate()
{
    // Steps on from the last update time and not from the present, so a late update does not shift
    // the later ones: 10:05 becomes 10:10 with a five-minute interval, however late the first one
    // ran.
    m_UpdateTime.Add(m_Interval);
}

void MonitorSummary::FollowCurrentInterval()
{
    // An action without a record is not given one here; only LoadHistory starts the counting.
    if (m_DataSet == nullptr || m_CurrentRecord == nullptr)
        return;
    IntervalData* current = m_DataSet->GetCurrentInterval();
    if (current == nullptr) {
        m_CurrentRecord = nullptr;
        return;
    }
    // Asked at every tick: while no set has changed since the record was
    // found here, it is still the one the look-up finds.
    if (current == m_FollowedInterval && m_CurrentRecord == m_FollowedRecord
        && IntervalSummarySet::GetEdits() == m_FollowedEdits)
        return;
    if (current->FindSummary(this) != m_CurrentRecord) {
        // The record the action counted into is not in the current interval
        // (an interval change it was not told of, or a lost copy): counting
        // on there would add to a closed interval whose entry the ring
        // reuses.
        try {
            m_CurrentRecord = current->FindOrCreateSummary(this);
        } catch (const std::bad_alloc&) {
            // A null record stops the counting into intervals until LoadHistory runs again,
            // whereas the old pointer would go on adding to the wrong interval.
            m_CurrentRecord = nullptr;
        }
    }
    m_FollowedInterval = current;
    m_FollowedRecord = m_CurrentRecord;
    // Read after the look-up, because making a record may itself count as an edit; an earlier
    // value would force another search at the next tick.
    m_FollowedEdits = IntervalSummarySet::GetEdits();
}

void MonitorSummary::BeginTick()
{
    ForEachCounting([](MonitorSummary& counting) { counting.FollowCurrentInterval(); });
}

void MonitorSummary::OnNewInterval(IntervalSummarySet& set)
{
    // A return inside the lambda ends the turn of one action only; the remaining sub-actions are
    // still visited.
    ForEachCounting([&set](MonitorSummary& counting) {
        if (counting.m_CurrentRecord == nullptr)
            return; // never attached
        if (IntervalSummary* record = set.FindAction(&counting)) {
            counting.m_CurrentRecord = record;
            return;
        }
        // The new interval has no record of the action (its copy was lost):
        // make one there rather than go on counting into the closed
        // interval's.
        counting.FollowCurrentInterval();
    });
}

// Must run before the history advances, while offsets still count from the interval that is
// closing. Afterwards the reach goes one step further back, for instance from -4 to -5, unless it
// already points at the ring's oldest entry.
void MonitorSummary::StepWindows()
{
    if (m_DataSet == nullptr || !m_Data)
        return;
    const HistoryBuffer& history = m_DataSet->GetHistory();
    for (std::size_t e = 0; e < m_Data->GetSize(); ++e) {
        auto* element = dynamic_cast<SummaryElement*>(m_Data->GetAt(e));
        if (element == nullptr)
            continue;
        SummaryList& windows = *element->GetList();
        for (std::size_t w = 0; w < windows.GetCount(); ++w) {
            SummaryItem* window = windows.GetAt(w);
            // The interval that leaves the window: P - 1 steps back from
            // the current one (the current one itself for P = 1), when the
            // window has taken it in.
            const std::int64_t leaving = 1 - static_cast<std::int64_t>(window->m_Period);
            // With a reach of -4, a window of period 3 has its leaving interval at -2 and gives it
            // up; one of period 12 would have it at -11, which it has not taken in, so it is still
            // filling and nothing is subtracted.
            if (leaving < m_HistoryReach)
                continue;
            const IntervalData* interval = history.GetEntryByCountFromCurrent(static_cast<int>(leaving));
            // Only looked up, not created: an interval without a record has nothing to subtract.
            const IntervalSummary* record = interval != nullptr ? interval->FindSummary(this) : nullptr;
            if (record != nullptr)
                window->Subtract(record->GetStatistic());
        }
    }
    // The coming advance moves every interval one step into the past, except
    // that the oldest one leaves a full ring.
    if (history.GetEntryByCountFromCurrent(m_HistoryReach) != history.GetOldestInterval())
        --m_HistoryReach;
}

void MonitorSummary::FinishPeriod()
{
    ForEachCounting([](MonitorSummary& counting) { counting.StepWindows(); });
}

std::unique_ptr<MonitorSummaryReply> MonitorSummary::MakeReply(std::int32_t mode) const
{
    std::unique_ptr<MonitorSummaryReply> reply;
    // A merged action replies from its own rows. Otherwise the reply is built from the set of
    // sub-actions, and the merge flag goes with it.
    if (m_SelectionType == SELECTION_MERGED)
        reply = std::make_unique<MonitorSummaryReply>(GetIdentifier(), *GetSummaryArray(), mode, g_EmptyTimeRange);
    else
        reply = std::make_unique<MonitorSummaryReply>(GetIdentifier(), m_SubAction.get(), m_MergeReplies, mode,
                                                      g_EmptyTimeRange);
    // Each window's capacity covers its whole length.
    reply->GetArray()->SetCapacity(m_Capacity);
    return reply;
}

void MonitorSummary::SendUpdate()
{
    try {
        auto message = std::make_unique<MonitorSummaryUpdateMessage>(MakeReply(MonitorDataReply::MODE_UPDATE),
                                                                     false, true);
        SendOwned(message, m_ReplyThread);
    } catch (const std::bad_alloc&) {
        // This update is lost; the next one comes at the next interval end.
    }
}

void MonitorSummary::SendInitialize()
{
    // Unlike in SendUpdate, a failed allocation is passed on to the caller.
    auto message = std::make_unique<MonitorSummaryInitializeMessage>(MakeReply(MonitorDataReply::MODE_INITIALIZE),
                                                                     false, true);
    SendOwned(message, m_ReplyThread);
}

// ---------------------------------------------------------------------------
// Reset and end

bool MonitorSummary::Reset(bool)
{
    // Loading has replaced the wanted depth by an offset, so the depth is worked out again;
    // without it Activate would back-fill nothing.
    const std::int32_t reach = GetLargestPeriod();
    m_HistoryReach = reach;
    if (m_TemplateWindows)
        m_TemplateWindows->Clear();
    if (m_SelectionType == SELECTION_MERGED) {
        if (m_Data)
            m_Data->Clear();
    } else {
        for (std::size_t i = 0; i < GetSubActionCount(); ++i) {
            auto* sub = dynamic_cast<MonitorSummary*>(GetSubAction(i));
            if (sub == nullptr)
                continue;
            // The sub-actions get the parent's value, since the template windows it is worked out
            // from are kept by the parent.
            sub->m_HistoryReach = reach;
            if (sub->m_Data)
                sub->m_Data->Clear();
        }
    }
    // Attached again: the current record is found (or made) anew, the
    // windows back-filled and a new initial reply sent.
    Activate(m_DataSet);
    // The argument is ignored: the windows are cleared and filled again whether or not the reset
    // is forced.
    return true;
}

void MonitorSummary::RemoveRecords(ActiveDataSet& dataSet)
{
    const HistoryBuffer& history = dataSet.GetHistory();
    // Goes through the ring by index and not by offset from the current interval, so intervals
    // beyond m_HistoryReach are covered too. An interval may hold several records of the action,
    // hence the inner loop; it gives up when a removal fails and the record is still there, as it
    // would otherwise never end.
    for (int index = 0; index < history.GetEntryCount(); ++index) {
        IntervalData* interval = history.GetEntry(index);
        if (interval == nullptr)
            continue;
        // Every record: none may outlive the action.
        while (interval->FindSummary(this) != nullptr)
            if (!interval->RemoveSummary(this) && interval->FindSummary(this) != nullptr)
                break;
    }
    // A pointer kept past this point could refer to a removed record; null also makes the
    // accounting and the tick checks skip the action.
    ForEachCounting([](MonitorSummary& counting) { counting.m_CurrentRecord = nullptr; });
}

void MonitorSummary::RemoveRecords()
{
    // An action that was never attached has no data set of its own, so the pool's is used if there
    // is one.
    ActiveDataSet* dataSet = m_DataSet != nullptr ? m_DataSet : (m_Pool != nullptr ? m_Pool->GetDataSet() : nullptr);
    if (dataSet != nullptr)
        RemoveRecords(*dataSet);
}

void MonitorSummary::Uninstall()
{
    // Done before the base class uninstalls the action, because the way to the data set leads
    // through m_DataSet or m_Pool.
    RemoveRecords();
    MonitorAction::Uninstall();
}

// ---------------------------------------------------------------------------
// Dumps

std::string MonitorSummary::FormatClassName(std::uint32_t flags, int) const
{
    return FormatClassNameOf<MonitorSummary>(flags);
}

std::string MonitorSummary::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    // The base part ends with a separator because this class's members follow; the caller's
    // trailing flag governs only the end of the whole.
    return MonitorAction::FormatMembers(flags, level, true)
           + FormatMembersOf<MonitorSummary>(this, flags, level, trailing);
}

std::string MonitorSummary::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    return MonitorAction::FormatMemberHeader(flags, level, true)
           + FormatMemberHeaderOf<MonitorSummary>(flags, level, trailing);
}

namespace {

const MemberDumpRow<MonitorSummary> s_SummaryRows[] = {
    {"SummaryArray*", "Array", 50, nullptr,
     [](const MonitorSummary& s, const char*, std::uint32_t flags, int level) {
         // Without an array the row shows an empty string.
         const SummaryArray* array = s.GetSummaryArray();
         return array != nullptr ? array->FormatDumpWithAddress(flags, level) : std::string();
     }},
};

} // namespace

const MemberDumpTable<MonitorSummary> MonitorSummary::s_MemberTable{
    {"MonitorSummary", "MonitorSummary", "MonitorSummary"}, s_SummaryRows};
