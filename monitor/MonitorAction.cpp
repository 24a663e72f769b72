// MonitorAction: construction, selections, element creation and packet
// routing of the standing queries.
#include "monitor/MonitorAction.h"

#include <algorithm>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "capture/accounting/ActiveDataSet.h"
#include "capture/accounting/Conversation.h"
#include "capture/accounting/Environment.h"
#include "capture/accounting/Traffic.h"
#include "capture/accounting/Tuple.h"
#include "capture/hosts/HostAddress.h"
#include "capture/source/Adapter.h"
#include "capture/source/AdapterSet.h"
#include "foundation/ThreadPool.h"
#include "monitor/DumpComposition.h"
#include "monitor/MonitorActionPool.h"
#include "monitor/MonitorActionSets.h"

// Counts captured frames into the rows of a standing query and sends the results period by period.
// Selections are added first and turned into rows by AddMergedElement or SplitSelections;
// attaching then registers the action, or its sub-actions, with matching tuples, and Activate may
// preload totals. Frames arrive through AccountPacket or AccountSample, either straight into
// elements or summed in a per-thread list that DeliverGatheredSamples empties. Tick trims the
// rows, sends an update and moves the due time on. Attachment must precede preloading, because
// LoadCumulative counts just the conversations whose tuple already carries the action.
const char* MonitorAction::GetSelectionTypeName(std::int32_t type)
{
    switch (type) {
    case SELECTION_UNSET: return "SELECTION_UNSET";
    case SELECTION_MERGED: return "SELECTION_MERGED";
    case SELECTION_DISCRETE: return "SELECTION_DISCRETE";
    default: return "selection?";
    }
}

MonitorAction::MonitorAction(std::uint64_t identifier, std::int32_t attachMode, std::int32_t scope,
                             std::int32_t target, std::int32_t dataType, const TimeSpan& period,
                             std::uint32_t repetitions, const DataSetClock& clock)
    : MonitorData(identifier, attachMode, scope, target, dataType, period, repetitions, clock)
    , m_Clock(&clock)
{
    // The first update falls on the first period boundary after creation.
    // MonitorData keeps the period at one second or more, so the remainder
    // never divides by zero.
    const auto periodTicks = m_Period.GetRaw();
    // Both values are in 100 ns ticks. With a period of 10,000,000 ticks (one second) and a time
    // of 123,456,789, the remainder is 3,456,789 and the due time becomes 120,000,000.
    const auto remainder = static_cast<std::int64_t>(m_UpdateTime.GetFileTime()) % periodTicks;
    m_UpdateTime.SubtractRaw(static_cast<std::uint64_t>(remainder));
}

// The pool pointer is not taken over from the parent, so a new sub-action has a null m_Pool. The
// selection goes straight to the criteria and not through MonitorAction::AddSelection, so
// m_DynamicDataArray stays false and the sub-action starts out with a fixed row.
MonitorAction::MonitorAction(MonitorAction& parent, int selectionIndex)
    : MonitorData(parent)
    , m_ReplyThread(parent.m_ReplyThread)
    , m_SelectionType(SELECTION_MERGED)
    , m_ParentAction(&parent)
    , m_Capacity(parent.m_Capacity)
    , m_StatisticMode(parent.m_StatisticMode)
    , m_StatisticEvaluation(parent.m_StatisticEvaluation)
    , m_RateBase(parent.m_RateBase)
    , m_DisplayWindow(parent.m_DisplayWindow)
    , m_Clock(parent.m_Clock)
{
    // A memory exception here destroys the criteria with what they hold.
    m_Criteria.CopyExceptions(parent.m_Criteria.GetExceptions());
    // A negative index, or one for which the parent has no selection, leaves the sub-action
    // without a selection; its AddMergedElement then returns false.
    if (selectionIndex >= 0) {
        if (const Tuple* selection = parent.m_Criteria.GetSelections().GetAt(static_cast<std::size_t>(selectionIndex)))
            m_Criteria.AddSelection(std::make_unique<Tuple>(*selection, SafeObject::DeepCopy));
    }
}

namespace {

// The actions with gathered samples, in the order they first gathered one
// since the last delivery. The monitor thread's own.
thread_local std::vector<MonitorAction*> t_Gathering;

} // namespace

MonitorAction::~MonitorAction()
{
    // Nothing gathered may reach it any more, and no list of actions kept
    // for new tuples may name its address.
    MonitorActionSets::DeliverSharedLayouts(this);
    // The order matters: the shared layouts hand over what they hold before they are forgotten,
    // and the entry in t_Gathering is erased after that, since a delivery may have listed this
    // action again.
    MonitorActionSets::ForgetSharedLayouts();
    if (m_GatherListed)
        std::erase(t_Gathering, this);
    // Deleted while installed (not through Uninstall or the pool): it still
    // leaves its pool and its tuples, so no tuple keeps a pointer to it.
    if (m_Pool != nullptr)
        m_Pool->Remove(this);
}

bool MonitorAction::Matches(const Tuple& tuple) const
{
    return m_Criteria.Matches(tuple);
}

// Throws std::bad_alloc when a new dynamic element cannot be made. AccountPacket and AccountSample
// catch it; AccountConversation lets it through to its caller.
template <class Count>
void MonitorAction::CountInElements(const TAO* conversation, Count&& count)
{
    // A fixed action offers the frames to all its elements and leaves any filtering to them, so
    // one frame may count in several rows.
    if (!m_DynamicDataArray) {
        for (std::size_t i = 0; i < m_Data->GetSize(); ++i)
            count(*m_Data->GetAt(i));
        return;
    }
    // A dynamic action needs the tuple to choose its row, so frames without a conversation or a
    // tuple are not counted.
    const Tuple* tuple = conversation != nullptr ? conversation->GetTuple() : nullptr;
    if (tuple == nullptr)
        return;
    // The lookup comes before creation, so a second frame with the same open key value lands in
    // the row the first one made. Without a template the result stays null and the frame is
    // skipped.
    MonitorActionElement* element = m_Data->FindBySelector(*tuple);
    if (element == nullptr)
        element = CreateDynamicElement(*tuple);
    if (element != nullptr)
        count(*element);
}

void MonitorAction::AccountPacket(const Packet& packet, TAO* conversation)
{
    if (!m_Data)
        return;
    try {
        CountInElements(conversation, [&](MonitorActionElement& element) {
            element.AccountPacket(packet, conversation, *this);
        });
    } catch (const std::bad_alloc&) {
        // The frame is lost for this action; capture goes on.
    }
}

void MonitorAction::AccountSample(const TrafficData& traffic, TAO* conversation)
{
    if (!m_Data)
        return;
    try {
        // This shortcut is valid because GathersSamples holds just for actions whose elements
        // count without looking at the tuple; the conversation can therefore be dropped here.
        // Samples of 3 and 5 frames from two tuples reach the elements as one sum of 8.
        if (GathersSamples()) {
            // The elements count any tuple's frames the same: the sum is
            // counted once, when the delivery ends.
            GatherSample(traffic);
            return;
        }
        CountInElements(conversation, [&](MonitorActionElement& element) {
            element.AccountSample(traffic, conversation, *this);
        });
    } catch (const std::bad_alloc&) {
        // The frames are lost for this action; capture goes on.
    }
}

void MonitorAction::GatherSample(const TrafficData& traffic)
{
    if (!m_GatherListed) {
        // The list entry is made before the flag and the sum change. If push_back throws, the
        // action is still unlisted with its sum untouched, and the next sample can try again.
        t_Gathering.push_back(this); // may throw: nothing gathered yet
        m_GatherListed = true;
    }
    // The sum grows by one addition per sample, while the list holds the action once however many
    // samples arrive before the delivery.
    m_GatheredSample.AddFrames(traffic);
}

void MonitorAction::DeliverGatheredSamples()
{
    // What the shared lists of actions gathered goes to their actions first.
    MonitorActionSets::DeliverSharedLayouts();
    // Taken first: counting cannot gather more, but the list is the
    // thread's and is reused.
    std::vector<MonitorAction*> gathering;
    // After the swap the thread's list is empty, so the loop walks a vector that no call to
    // GatherSample can change under it.
    gathering.swap(t_Gathering);
    for (MonitorAction* action : gathering) {
        // Flag and sum are reset before counting, so each gathered frame is counted in one
        // delivery and the action can be listed again for the next.
        action->m_GatherListed = false;
        const TrafficData sum = action->m_GatheredSample;
        action->m_GatheredSample = TrafficData();
        // A null conversation is acceptable here because the elements of a gathering action do not
        // need the tuple.
        if (action->m_Data)
            action->m_Data->AccountSample(sum, nullptr, *action);
    }
    gathering.clear();
    // Hands the emptied vector back so that its allocated capacity serves the next delivery. If
    // something was listed in the meantime, that list is kept and the old buffer is let go.
    if (t_Gathering.empty())
        t_Gathering.swap(gathering);
}

void MonitorAction::AccountConversation(const Conversation& conversation)
{
    if (!m_Data)
        return;
    // No exception is caught here, unlike in the two frame paths: a preload that runs out of
    // memory is reported to whoever started it.
    CountInElements(&conversation,
                    [&](MonitorActionElement& element) { element.AccountConversation(conversation, *this); });
}

bool MonitorAction::AddSelection(std::unique_ptr<Tuple> tuple)
{
    if (!tuple)
        return false;
    // The key is worked out before the move, because `tuple` is null afterwards. The dynamic state
    // is set after the criteria took the selection, so an exception there leaves
    // m_DynamicDataArray and m_WildcardKey as they were.
    const std::uint32_t key = GetWildcardKey(*tuple);
    m_Criteria.AddSelection(std::move(tuple));
    m_DynamicDataArray = key != 0;
    m_WildcardKey = key;
    return true;
}

bool MonitorAction::AddException(std::unique_ptr<Tuple> tuple)
{
    if (!tuple)
        return false;
    return m_Criteria.AddException(std::move(tuple));
}

MonitorElementKey MonitorAction::GetElementKey(int) const
{
    return MonitorElementKey{};
}

// Works on the key bits from KEY_Source up to KEY_ReferenceSession and stops at the first one
// whose field is empty. A tuple with both source and interface open thus yields the lower of the
// two bits, and an action opens one field at a time.
std::uint32_t MonitorAction::GetWildcardKey(const Tuple& tuple) const
{
    const std::uint32_t key = tuple.GetKey();
    for (std::uint32_t bit = KEY_Source; bit <= KEY_ReferenceSession; bit <<= 1) {
        // Fields outside the tuple's key do not count as open, even when they are empty.
        if ((key & bit) == 0)
            continue;
        bool empty = false;
        if (bit == KEY_Source || bit == KEY_Destination) {
            const HostAddress* host = tuple.GetKeyHost(bit);
            empty = host == nullptr || host->GetValidVector() == 0 || host->IsNetworkAddress();
        } else if (bit == KEY_Interface) {
            // 0xFFFF marks "no interface", because 0 is a valid adapter position; the numeric
            // fields below use 0 as their empty value.
            empty = tuple.GetInterface() == 0xFFFF;
        } else {
            empty = tuple.GetKeyValue(bit) == 0;
        }
        if (empty)
            return bit;
    }
    return 0;
}

bool MonitorAction::AddMergedElement(std::unique_ptr<MonitorActionElement> element, int index)
{
    const TupleSet& selections = m_Criteria.GetSelections();
    if (selections.IsEmpty() || !element)
        return false;
    // A dynamic action has no row yet: the element is kept as the pattern for
    // CreateDynamicElement, `index` is not used, and a second call replaces the earlier template.
    if (m_DynamicDataArray) {
        m_TemplateDataElement = std::move(element);
    } else {
        Tuple* selection = m_NextSelectionIndex >= 0
                               ? selections.GetAt(static_cast<std::size_t>(m_NextSelectionIndex))
                               : nullptr;
        // Calling once more than there are selections ends here, as GetAt finds none. With two
        // selections, calls one and two use positions 0 and 1 and the third returns false.
        if (selection == nullptr || !m_Data)
            return false;
        // The selector is passed as a pointer to the tuple inside m_Criteria. That member is
        // declared before m_Data and so is destroyed after it, an order to keep when members are
        // moved.
        m_Data->AddElement(std::move(element), selection, index, SafeObject::PointerAssignment);
    }
    ++m_NextSelectionIndex;
    m_SelectionType = SELECTION_MERGED;
    return true;
}

bool MonitorAction::SplitSelections(std::unique_ptr<MonitorActionElement> templateElement)
{
    const std::size_t count = m_Criteria.GetSelections().GetSize();
    if (count == 0 || !templateElement)
        return false;
    // A single selection needs no sub-action. This is also the path on which the action can become
    // dynamic, with the element as its template.
    if (count == 1)
        return AddMergedElement(std::move(templateElement), -1);
    // A memory exception deletes the sub-action and the element being made
    // with the template (all held here) and passes on.
    m_SubAction = std::make_unique<MonitorActionSet>(true);
    bool result = false;
    for (std::size_t i = 0; i < count; ++i) {
        // The sub-action gets selection i as its sole selection, so its own m_NextSelectionIndex
        // of 0 finds it, while i itself is handed on as the element's index.
        std::unique_ptr<MonitorAction> sub = CloneForSelection(static_cast<int>(i));
        std::unique_ptr<MonitorActionElement> element = CreateElement(*templateElement);
        result = sub->AddMergedElement(std::move(element), static_cast<int>(i));
        if (!result)
            break;
        // The set owns its members, yet release() follows Add: if Add throws, the unique_ptr still
        // deletes the sub-action. Adding comes after AddMergedElement succeeded, which for a fixed
        // sub-action means that m_Data exists; ApplyDisplayWindow and Reset rely on this when they
        // use GetData() unchecked.
        m_SubAction->Add(sub.get());
        sub.release();
    }
    // The type is set even after a failed selection, so callers must look at the returned value
    // and not at the type.
    m_SelectionType = SELECTION_DISCRETE;
    return result;
}

MonitorActionElement* MonitorAction::CreateDynamicElement(const Tuple& tuple)
{
    if (!m_TemplateDataElement || !m_Data)
        return nullptr;
    std::unique_ptr<MonitorActionElement> element = CreateElement(*m_TemplateDataElement);
    // The element keeps a copy keyed by the open field alone, so that it
    // finds the frames of that field's value whatever their other fields.
    Tuple keyed(tuple, SafeObject::ShallowCopy);
    keyed.SetKey(m_WildcardKey);
    // The raw pointer is taken before ownership moves into the array, so the caller can count its
    // first frame at once.
    MonitorActionElement* made = element.get();
    // `keyed` is a local, so the array must make its own copy; storing the pointer, as
    // AddMergedElement does with a selection, would leave it dangling after the return.
    m_Data->AddElement(std::move(element), &keyed, -1, SafeObject::ShallowCopy);
    return made;
}

bool MonitorAction::IsValid() const
{
    if (m_SelectionType == SELECTION_UNSET || m_Criteria.GetSelections().IsEmpty())
        return false;
    return m_SelectionType != SELECTION_DISCRETE || m_SubAction != nullptr;
}

void MonitorAction::SetStatisticParameters(std::int32_t statisticMode, std::int32_t statisticEvaluation,
                                           double rateBase, double capacity)
{
    m_StatisticMode = statisticMode;
    m_StatisticEvaluation = statisticEvaluation;
    m_RateBase = rateBase;
    // Dynamic rows made later are built from the template. Updating just m_Data would give them
    // the old parameters.
    if (m_TemplateDataElement)
        m_TemplateDataElement->SetParameters(m_Period, statisticMode, statisticEvaluation, rateBase, capacity);
    if (m_Data)
        m_Data->SetParameters(m_Period, statisticMode, statisticEvaluation, rateBase, capacity);
}

void MonitorAction::SetReplyThread(std::uint32_t threadId)
{
    m_ReplyThread = g_ThreadPool.FindThread(threadId);
}

MonitorAction* MonitorAction::GetSubAction(std::size_t index) const
{
    return m_SubAction ? m_SubAction->GetAt(index) : nullptr;
}

std::size_t MonitorAction::GetSubActionCount() const
{
    return m_SubAction ? m_SubAction->GetSize() : 0;
}

Environment& MonitorAction::GetEnvironment() const
{
    return m_Pool != nullptr ? m_Pool->GetEnvironment() : g_Environment;
}

void MonitorAction::Uninstall()
{
    // Leaving the pool comes first, while the object is still whole. The final `delete this`
    // requires an action created with new, and the caller must return without using it, as Tick
    // does.
    if (m_Pool != nullptr)
        m_Pool->Remove(this);
    delete this;
}

// ---------------------------------------------------------------------------
// Registration

bool MonitorAction::AttachToTuple(Tuple& tuple)
{
    const TupleActionBinder& binder = MonitorActionSets::GetBinder();
    // An unset action falls through to the sub-action check and returns false, since it has none.
    if (m_SelectionType == SELECTION_MERGED)
        return tuple.AttachAction(this, binder);
    if (!m_SubAction)
        return false;
    std::size_t attached = 0;
    try {
        for (; attached < m_SubAction->GetSize(); ++attached)
            tuple.AttachAction(m_SubAction->GetAt(attached), binder);
    } catch (const std::bad_alloc&) {
        // `attached` counts the calls that completed. If the sub-action at index 2 throws, it is
        // 2, and the ones at 1 and 0 are detached again before the exception passes on.
        while (attached > 0)
            tuple.DetachAction(m_SubAction->GetAt(--attached));
        throw;
    }
    return true;
}

bool MonitorAction::DetachFromTuple(Tuple& tuple)
{
    if (m_SelectionType == SELECTION_MERGED)
        return tuple.DetachAction(this);
    bool any = false;
    if (m_SubAction) {
        // The detach call stands left of `||` on purpose: the other way round, the first success
        // would skip the remaining sub-actions and leave their pointers in the tuple.
        for (std::size_t i = 0; i < m_SubAction->GetSize(); ++i)
            any = tuple.DetachAction(m_SubAction->GetAt(i)) || any;
    }
    return any;
}

int MonitorAction::AttachToEnvironment(Environment& environment)
{
    if (m_Scope != 2)
        return 0;
    // A merged action of one element and one selection filters frames by
    // that element's selector's fields. With several selections merged into
    // the one element its selector is only the first of them: filtering by
    // it would drop the traffic of the others.
    if (m_SelectionType == SELECTION_MERGED && m_Key == 0 && m_Data && m_Data->GetSize() == 1
        && m_Criteria.GetSelections().GetSize() == 1) {
        if (const Tuple* selector = m_Data->GetAt(0)->GetSelector())
            m_Key = selector->GetKey();
    }
    const TuplePool& pool = environment.GetTuplePool();
    int visited = 0;
    int attached = 0;
    try {
        pool.ForEachMember([&](TAO* member) {
            // Counted before the attach, so on an exception `visited` includes the tuple that
            // failed.
            ++visited;
            if (AttachToTuple(*static_cast<Tuple*>(member)))
                ++attached;
        });
    } catch (const std::bad_alloc&) {
        // The failing tuple undid its own part; the ones before it are
        // detached here.
        int undone = 0;
        pool.ForEachMember([&](TAO* member) {
            // Relies on the pool being walked in the same order both times. If the fifth tuple
            // failed, `visited` is 5 and tuples one to four are detached.
            if (++undone < visited)
                DetachFromTuple(*static_cast<Tuple*>(member));
        });
        throw;
    }
    return attached;
}

int MonitorAction::DetachFromEnvironment(Environment& environment)
{
    int detached = 0;
    environment.GetTuplePool().ForEachMember([&](TAO* member) {
        if (DetachFromTuple(*static_cast<Tuple*>(member)))
            ++detached;
    });
    return detached;
}

// ---------------------------------------------------------------------------
// Activation

bool MonitorAction::Activate(ActiveDataSet* dataSet)
{
    if (dataSet != nullptr) {
        AttachToDataSet(*dataSet);
        return true;
    }
    // Without a pool there is no data set either, and ActivateWith then does nothing but return
    // true.
    return ActivateWith(m_Pool != nullptr ? m_Pool->GetDataSet() : nullptr);
}

bool MonitorAction::ActivateWith(ActiveDataSet* monitorDataSet)
{
    // The other attach modes skip the preload and also the initial reply, which is sent from
    // AttachToDataSet.
    if ((m_AttachMode == 2 || m_AttachMode == 3) && monitorDataSet != nullptr)
        AttachToDataSet(*monitorDataSet);
    return true;
}

void MonitorAction::AttachToDataSet(ActiveDataSet& dataSet)
{
    const Traffic* source = nullptr;
    switch (m_Target) {
    case TARGET_TOTAL:
    case TARGET_CURRENT:
        source = &std::as_const(dataSet).GetTotal().GetTraffic();
        break;
    case TARGET_LATEST:
        // Without a current interval `source` stays null: nothing is preloaded, but the history
        // step and the initial reply still follow.
        if (const IntervalData* interval = dataSet.GetCurrentInterval())
            source = &interval->GetTraffic();
        break;
    default:
        return;
    }
    if (source != nullptr)
        LoadCumulative(dataSet, *source);
    // History comes after the totals and before SendInitialize, so that the first reply can carry
    // both.
    if (m_AttachMode == 3)
        LoadHistory(dataSet);
    SendInitialize();
}

void MonitorAction::LoadCumulative(ActiveDataSet& dataSet, const Traffic& source)
{
    if (m_DataType != DATA_CUMULATIVE)
        return;
    // The sub-actions, not the discrete action itself, are attached to tuples. Each one therefore
    // loads its own share, and the HasAction test below finds nothing for the parent.
    if (m_SubAction) {
        for (std::size_t i = 0; i < m_SubAction->GetSize(); ++i)
            m_SubAction->GetAt(i)->LoadCumulative(dataSet, source);
    }
    source.ForEachMember([&](TAO* member) {
        const auto* conversation = static_cast<const Conversation*>(member);
        const Tuple* tuple = conversation->GetTuple();
        if (tuple != nullptr && tuple->HasAction(this))
            AccountConversation(*conversation);
    });
}

void MonitorAction::LoadHistory(ActiveDataSet&)
{
}

// ---------------------------------------------------------------------------
// Capacity

void MonitorAction::PrepareAdapters(const AdapterSet* adapters)
{
    if (m_SubAction) {
        for (std::size_t i = 0; i < m_SubAction->GetSize(); ++i)
            m_SubAction->GetAt(i)->PrepareAdapters(adapters);
    }
    // The zero capacity is temporary: ComputeCapacity replaces it in the template and the elements
    // right after. Swapping the two calls would leave the elements at 0.
    SetStatisticParameters(m_StatisticMode, m_StatisticEvaluation, m_RateBase, 0.0);
    ComputeCapacity(adapters);
}

void MonitorAction::ComputeCapacity(const AdapterSet* adapters)
{
    // A set, so that two selections naming the same interface add its link speed once. It stays
    // empty when no selection names one, which then means all adapters.
    std::set<std::uint16_t> interfaces;
    const TupleSet& selections = m_Criteria.GetSelections();
    for (std::size_t i = 0; i < selections.GetSize(); ++i) {
        const Tuple* selection = selections.GetAt(i);
        if (selection != nullptr && selection->GetInterface() != 0xFFFF)
            interfaces.insert(selection->GetInterface());
    }
    double bitsPerSecond = 0.0;
    if (adapters != nullptr) {
        for (int position = 0; position < adapters->GetCount(); ++position) {
            const Adapter* adapter = adapters->GetAdapter(position);
            if (adapter == nullptr)
                continue;
            if (interfaces.empty() || interfaces.count(static_cast<std::uint16_t>(position)) != 0)
                bitsPerSecond += static_cast<double>(adapter->GetLinkSpeed());
        }
    }
    // The integer division drops part seconds: a period of 1.5 s counts as 1.
    const std::int64_t wholeSeconds = m_Period.GetRaw() / 10'000'000;
    // The factor 0.125 turns bits into octets. One link of 1,000,000,000 bit/s and a period of 10
    // s give 1,250,000,000 octets.
    m_Capacity = bitsPerSecond * static_cast<double>(wholeSeconds) * 0.125;
    if (m_TemplateDataElement)
        m_TemplateDataElement->SetCapacity(m_Capacity);
    if (m_Data)
        m_Data->SetCapacity(m_Capacity);
}

// ---------------------------------------------------------------------------
// Periods

bool MonitorAction::Tick(const Timestamp& now)
{
    BeginTick();
    // A due time equal to `now` counts as reached; just a later one waits.
    if (SubtractTimestamps(m_UpdateTime, now).GetRaw() > 0)
        return true;
    ApplyDisplayWindow(now);
    SendUpdate();
    FinishPeriod();
    // Zero repetitions means no limit, and the first test keeps the counter from wrapping below 0.
    // With a value of 1, this update is the last. After Uninstall the object is gone, so the
    // return must touch no member.
    if (m_Repetitions != 0 && --m_Repetitions == 0) {
        Uninstall();
        return true;
    }
    ScheduleNextUpdate();
    return true;
}

void MonitorAction::ScheduleNextUpdate()
{
    // Counts from the due time and not from `now`, so late ticks do not shift the schedule. With a
    // 10 s period, an update due at second 20 but run at second 23 is followed by one due at 30.
    m_UpdateTime.Add(m_Period);
}

void MonitorAction::BeginTick()
{
}

void MonitorAction::FinishPeriod()
{
}

void MonitorAction::DropSubAction(MonitorAction* sub)
{
    m_SubAction->Remove(sub); // the owning list hands it back
    // Tuples hold plain pointers to the sub-action, so it must leave them before the delete. The
    // environment is asked of this action, because a cloned sub-action starts without a pool.
    sub->DetachFromEnvironment(GetEnvironment());
    delete sub;
}

void MonitorAction::ApplyDisplayWindow(const Timestamp& now)
{
    if (m_SelectionType == SELECTION_MERGED) {
        if (m_Data) {
            m_Data->ApplyDisplayWindow(m_DisplayWindow, m_DynamicDataArray, now);
            m_Data->PrepareUpdate();
        }
        return;
    }
    if (!m_SubAction)
        return;
    // Signed arithmetic lets the limit go negative when there are fewer sub-actions than the
    // window's first count. Ten sub-actions and a first of 3 give 7; two give -1, and nothing is
    // trimmed.
    const long long limit = static_cast<long long>(m_SubAction->GetSize()) - m_DisplayWindow.GetFirst();
    if (m_DisplayWindow.IsActive() && limit > 0) {
        // The walk uses up the first count of this copy; m_DisplayWindow must stay whole for the
        // count step below and for the next tick.
        MonitorDataItemDisplay working(m_DisplayWindow);
        long long removed = 0;
        long long kept = 0;
        if (working.HasSpan()) {
            std::size_t position = 0;
            while (position < m_SubAction->GetSize() && removed < limit) {
                MonitorAction* sub = m_SubAction->GetAt(position);
                MonitorActionArray* rows = sub->GetData();
                removed += rows->ApplyDisplayWindow(working, true, now);
                if (rows->IsEmpty()) {
                    // The list closes the gap, so the next sub-action now stands at the same
                    // position and `position` must not advance.
                    DropSubAction(sub);
                    continue;
                }
                const int count = rows->GetRowCount();
                kept += count;
                // The first rows are spared across all sub-actions together. With a first of 5, a
                // sub-action that keeps 2 rows leaves 3 to spare for the next, and the value stops
                // at 0.
                if (working.GetFirst() > 0)
                    working.SetFirst(std::max(0, working.GetFirst() - count));
                ++position;
            }
            // Sub-actions the walk did not reach keep their rows.
            for (std::size_t rest = position; rest < m_SubAction->GetSize(); ++rest)
                kept += m_SubAction->GetAt(rest)->GetData()->GetRowCount();
        } else {
            for (std::size_t i = 0; i < m_SubAction->GetSize(); ++i)
                kept += m_SubAction->GetAt(i)->GetData()->GetRowCount();
        }
        // The count keeps the newest rows: the oldest sub-actions give up
        // theirs, sparing the first so many rows.
        if (m_DisplayWindow.HasCount() && kept > m_DisplayWindow.GetCount()) {
            long long spared = std::max(0, m_DisplayWindow.GetFirst());
            std::size_t position = 0;
            while (position < m_SubAction->GetSize() && removed < limit && kept > m_DisplayWindow.GetCount()) {
                MonitorAction* sub = m_SubAction->GetAt(position);
                MonitorActionArray* rows = sub->GetData();
                // Sparing works on whole sub-actions. With 4 rows to spare and sub-actions of 3
                // rows each, the first leaves 1 and the second is still skipped entirely.
                if (spared > 0) {
                    spared -= rows->GetRowCount();
                    ++position;
                    continue;
                }
                while (!rows->IsEmpty() && removed < limit && kept > m_DisplayWindow.GetCount()) {
                    // The row count must be read before the element is removed. If 12 rows are
                    // kept and the window allows 10, elements go from the front until `kept` is 10
                    // or less, `removed` reaches the limit or the sub-action is empty.
                    kept -= rows->GetAt(0)->GetRowCount();
                    rows->RemoveAll(0);
                    ++removed;
                }
                if (rows->IsEmpty()) {
                    DropSubAction(sub);
                    continue;
                }
                ++position;
            }
        }
    }
    // Runs for an inactive window too, since the elements must be readied before every update
    // whether or not rows were trimmed.
    for (std::size_t i = 0; i < m_SubAction->GetSize(); ++i)
        m_SubAction->GetAt(i)->GetData()->PrepareUpdate();
}

bool MonitorAction::Reset(bool force)
{
    if (m_DataType == DATA_CUMULATIVE && !force)
        return false;
    // Every row older than one tick of 100 ns, or without a time, goes.
    static const MonitorDataItemDisplay s_ResetWindow(TimeSpan(1, TimeUnitRaw), 0, MonitorDataItemDisplay::kAllElements);
    if (m_Data) {
        // A reset happens outside a tick, so the time comes from the action's clock and not from a
        // `now` passed in.
        m_Data->ApplyDisplayWindow(s_ResetWindow, m_DynamicDataArray, m_Clock->Now());
        if (m_SelectionType == SELECTION_MERGED)
            m_Data->Clear();
    }
    if (m_SelectionType != SELECTION_MERGED && m_SubAction) {
        for (std::size_t i = 0; i < m_SubAction->GetSize(); ++i)
            m_SubAction->GetAt(i)->GetData()->Clear();
    }
    return true;
}

std::string MonitorAction::FormatClassName(std::uint32_t flags, int) const
{
    return FormatClassNameOf<MonitorAction>(flags);
}

std::string MonitorAction::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    // The base part is asked for with trailing set, because this class's members follow it; the
    // caller's own wish applies to the last part. FormatMemberHeader does the same, which keeps
    // headings and values in step.
    return MonitorData::FormatMembers(flags, level, true)
           + FormatMembersOf<MonitorAction>(this, flags, level, trailing);
}

std::string MonitorAction::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    return MonitorData::FormatMemberHeader(flags, level, true)
           + FormatMemberHeaderOf<MonitorAction>(flags, level, trailing);
}

namespace {

// The rows read through public getters, as these lambdas stand outside the class and cannot reach
// its protected members. The two key rows cast to a signed type to suit "%d", so a key with its
// top bit set prints as a negative number.
const MemberDumpRow<MonitorAction> s_ActionRows[] = {
    {"m_SelectionType", "SelType", 16, nullptr,
     [](const MonitorAction& a, const char*, std::uint32_t, int) {
         return std::string(MonitorAction::GetSelectionTypeName(a.GetSelectionType()));
     }},
    {"m_ReplyThread", "ReplyThr", 10, "$%p",
     [](const MonitorAction& a, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<const void*>(a.GetReplyThread()), format);
     }},
    {"m_SubAction", "SubAction", 10, "$%p",
     [](const MonitorAction& a, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<const void*>(a.GetSubActionSet()), format);
     }},
    {"m_WildcardKey", "WildKey", 10, "%d",
     [](const MonitorAction& a, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<std::int32_t>(a.GetWildcardKey()), format);
     }},
    {"m_Key", "Key", 10, "%d",
     [](const MonitorAction& a, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<std::int32_t>(a.GetKey()), format);
     }},
    {"m_Capacity", "Capacty", 8, "%g",
     [](const MonitorAction& a, const char* format, std::uint32_t, int) {
         return FormatValue(a.GetCapacity(), format);
     }},
    {"m_Criteria", "Criteria", 10, nullptr,
     [](const MonitorAction& a, const char*, std::uint32_t flags, int level) {
         return a.GetCriteria().FormatDump(flags, level);
     }},
    {"m_DynamicDataArray", "dynamic?", 10, nullptr,
     [](const MonitorAction& a, const char* format, std::uint32_t, int) {
         return FormatValue(a.IsDynamic(), format);
     }},
    {"m_TemplateDataElement", "TemplDataEl", 10, "$%p",
     [](const MonitorAction& a, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<const void*>(a.GetTemplateDataElement()), format);
     }},
    {"m_Data", "DataPtr", 10, "$%p",
     [](const MonitorAction& a, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<const void*>(a.GetData()), format);
     }},
};

} // namespace

// Must stay below s_ActionRows: objects with static storage in one source file are initialised in
// the order of their definitions.
const MemberDumpTable<MonitorAction> MonitorAction::s_MemberTable{{"MonitorAction", "MonitorAction", "MonitorAction"},
                                                                  s_ActionRows};
