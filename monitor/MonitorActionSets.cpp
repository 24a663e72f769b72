// MonitorActionSets: a tuple's actions in walk order, and the binder
// through which tuples attach them.
#include "monitor/MonitorActionSets.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <utility>

#include "foundation/ReserveForOneMore.h"
#include "monitor/MonitorAction.h"

bool MonitorActionSets::TargetList::Contains(const MonitorAction* action) const
{
    return action != nullptr && std::find(m_First, m_First + m_Size, action) != m_First + m_Size;
}

std::string MonitorActionSets::TargetList::FormatDump(std::uint32_t flags, int level) const
{
    MonitorActionSet set(false);
    for (std::size_t i = 0; i < m_Size; ++i)
        set.Add(m_First[i]);
    return set.FormatDump(flags, level);
}

namespace {

// Kept transitions: the layout a tuple of layout `from` has once `action` is
// added, shared by every tuple that takes the same step. Each entry holds a
// use of both layouts, so that no other layout can be made at either
// address while it is kept.
struct Step {
    const void* m_From;
    const MonitorAction* m_Action;
    bool m_Removes; // the action is taken out rather than added
    bool operator==(const Step&) const = default;
};
struct StepHash {
    std::size_t operator()(const Step& step) const noexcept
    {
        const auto a = reinterpret_cast<std::uintptr_t>(step.m_From);
        const auto b = reinterpret_cast<std::uintptr_t>(step.m_Action);
        return static_cast<std::size_t>((a * 0x9E3779B97F4A7C15ULL) ^ (b + 0x632BE59BD9B4E019ULL + (a << 6))
                                        ^ (step.m_Removes ? 0x5851F42D4C957F2DULL : 0));
    }
};

// Past this many kept steps they are forgotten: tuples then make layouts
// of their own until steps are kept again.
constexpr std::size_t kMaxSteps = 1u << 16;

} // namespace

struct MonitorActionSets::Shared {
    ~Shared()
    {
        for (auto& [step, layouts] : m_Steps) {
            Release(layouts.first);
            Release(layouts.second);
        }
        for (Layout* layout : m_Gathering)
            Release(layout);
    }
    std::unordered_map<Step, std::pair<Layout*, Layout*>, StepHash> m_Steps;
    // Renewed whenever the kept steps are forgotten: cached steps of an
    // older generation are void.
    std::uint64_t m_Generation = 1;
    // The last step taken from no layout (a tuple's first action).
    CachedStep m_FirstAdd;
    // The last whole run of kept steps that AddNewActions took: from
    // m_RunFrom with m_RunActions, in order, to m_RunEnd. New tuples mostly
    // take the same actions, so the next one compares the actions instead
    // of visiting every layout on the way. Kept steps hold both layouts, so
    // the run is valid in its generation.
    const Layout* m_RunFrom = nullptr;
    std::vector<const MonitorAction*> m_RunActions;
    Layout* m_RunEnd = nullptr;
    std::uint64_t m_RunGeneration = 0;
    // Shared layouts with gathered samples, each holding a use.
    std::vector<Layout*> m_Gathering;
};

MonitorActionSets::Shared& MonitorActionSets::GetShared()
{
    static thread_local Shared t_Shared;
    return t_Shared;
}

MonitorActionSets::Layout* MonitorActionSets::Use(Layout* layout)
{
    if (layout != nullptr)
        ++layout->m_Uses;
    return layout;
}

void MonitorActionSets::Release(Layout* layout)
{
    if (layout != nullptr && --layout->m_Uses == 0)
        delete layout;
}

MonitorActionSets::Layout* MonitorActionSets::FindKeptStep(Layout* from, const MonitorAction* action, bool removes)
{
    Shared& shared = GetShared();
    CachedStep& cached = from == nullptr ? shared.m_FirstAdd : removes ? from->m_LastRemove : from->m_LastAdd;
    if (cached.m_Action == action && cached.m_Generation == shared.m_Generation && cached.m_Next != nullptr)
        return cached.m_Next;
    const auto found = shared.m_Steps.find(Step{from, action, removes});
    if (found == shared.m_Steps.end())
        return nullptr;
    cached = CachedStep{action, found->second.second, shared.m_Generation};
    return found->second.second;
}

MonitorActionSets::Layout& MonitorActionSets::Own()
{
    if (m_Layout == nullptr) {
        m_Layout = Use(new Layout);
    } else if (m_Layout->m_Uses > 1) {
        auto* copy = new Layout;
        copy->m_Actions = m_Layout->m_Actions;
        copy->m_CurrentEnd = m_Layout->m_CurrentEnd;
        copy->m_TotalEnd = m_Layout->m_TotalEnd;
        copy->m_LatestEnd = m_Layout->m_LatestEnd;
        copy->m_TargetVector = m_Layout->m_TargetVector;
        Release(m_Layout);
        m_Layout = Use(copy);
    }
    // About to change: what its actions gather is learnt again.
    m_Layout->m_Gathers = -1;
    return *m_Layout;
}

void MonitorActionSets::ForgetSharedLayouts()
{
    Shared& shared = GetShared();
    ++shared.m_Generation;
    shared.m_FirstAdd = CachedStep();
    auto steps = std::move(shared.m_Steps);
    shared.m_Steps.clear();
    for (auto& [step, layouts] : steps) {
        Release(layouts.first);
        Release(layouts.second);
    }
}

MonitorActionSets::Gathering MonitorActionSets::Gathers(Layout& layout)
{
    if (layout.m_Gathers != kGathersUnknown)
        return static_cast<Gathering>(layout.m_Gathers);
    // A layout in the middle of a walk is the walking tuple's own.
    layout.m_Gathers = kGathersNone;
    if (layout.m_LatestEnd != layout.m_Actions.size())
        return kGathersNone;
    try {
        layout.m_SlotGathers.assign(layout.m_Actions.size(), 0);
    } catch (const std::bad_alloc&) {
        layout.m_SlotGathers.clear();
        return kGathersNone;
    }
    std::size_t gathering = 0;
    for (std::size_t i = 0; i < layout.m_Actions.size(); ++i) {
        const MonitorAction* action = layout.m_Actions[i];
        if (action != nullptr && action->GathersSamples()) {
            layout.m_SlotGathers[i] = 1;
            ++gathering;
        }
    }
    layout.m_Gathers = gathering == 0                           ? kGathersNone
                       : gathering == layout.m_Actions.size() ? kGathersAll
                                                              : kGathersSome;
    return static_cast<Gathering>(layout.m_Gathers);
}

void MonitorActionSets::DeliverSharedLayouts(const MonitorAction* leaving)
{
    Shared& shared = GetShared();
    if (shared.m_Gathering.empty())
        return;
    std::vector<Layout*> gathering;
    gathering.swap(shared.m_Gathering);
    for (Layout* layout : gathering) {
        layout->m_GatherListed = false;
        const TrafficData sum = layout->m_Gathered;
        layout->m_Gathered = TrafficData();
        // Only the actions that gather: the others took each tuple's
        // samples themselves. A listed layout is shared, so it has not
        // changed since its actions were sorted.
        for (std::size_t i = 0; i < layout->m_Actions.size(); ++i) {
            MonitorAction* action = layout->m_Actions[i];
            if (action != nullptr && action != leaving && i < layout->m_SlotGathers.size()
                && layout->m_SlotGathers[i] != 0)
                action->GatherSample(sum);
        }
        Release(layout);
    }
    gathering.clear();
    if (shared.m_Gathering.empty())
        shared.m_Gathering.swap(gathering);
}

MonitorActionSets::~MonitorActionSets()
{
    Release(m_Layout);
}

bool MonitorActionSets::BoundsOf(std::int32_t target, std::size_t& first, std::size_t& end) const
{
    const std::size_t currentEnd = m_Layout != nullptr ? m_Layout->m_CurrentEnd : 0;
    const std::size_t totalEnd = m_Layout != nullptr ? m_Layout->m_TotalEnd : 0;
    const std::size_t latestEnd = m_Layout != nullptr ? m_Layout->m_LatestEnd : 0;
    switch (target) {
    case MonitorData::TARGET_CURRENT:
        first = 0;
        end = currentEnd;
        return true;
    case MonitorData::TARGET_TOTAL:
        first = currentEnd;
        end = totalEnd;
        return true;
    case MonitorData::TARGET_LATEST:
        first = totalEnd;
        end = latestEnd;
        return true;
    default: return false;
    }
}

std::ptrdiff_t MonitorActionSets::Find(const MonitorAction* action) const
{
    std::size_t first = 0;
    std::size_t end = 0;
    if (action == nullptr || m_Layout == nullptr || !BoundsOf(action->GetTarget(), first, end))
        return -1;
    const std::vector<MonitorAction*>& actions = m_Layout->m_Actions;
    const auto begin = actions.begin();
    auto found = std::find(begin + static_cast<std::ptrdiff_t>(first), begin + static_cast<std::ptrdiff_t>(end), action);
    if (found != begin + static_cast<std::ptrdiff_t>(end))
        return found - begin;
    // Attached during the walk under way.
    found = std::find(begin + static_cast<std::ptrdiff_t>(m_Layout->m_LatestEnd), actions.end(), action);
    return found != actions.end() ? found - begin : -1;
}

bool MonitorActionSets::AddAction(MonitorAction* action)
{
    std::size_t first = 0;
    std::size_t end = 0;
    if (action == nullptr || !BoundsOf(action->GetTarget(), first, end))
        return false;
    if (Find(action) >= 0)
        return true;
    Insert(action, end);
    return true;
}

bool MonitorActionSets::AddNewAction(MonitorAction* action)
{
    std::size_t first = 0;
    std::size_t end = 0;
    if (action == nullptr || !BoundsOf(action->GetTarget(), first, end))
        return false;
    Insert(action, end);
    return true;
}

void MonitorActionSets::AddNewActions(MonitorAction* const* actions, std::size_t count)
{
    std::size_t done = 0;
    if (!m_Walking && (m_Layout == nullptr || m_Layout->m_Uses > 1)) {
        // A kept step only exists for an action that was listed, so every
        // action passed on the way has a target with a list.
        Layout* reached = m_Layout;
        Shared& shared = GetShared();
        if (count > 1 && shared.m_RunGeneration == shared.m_Generation && shared.m_RunFrom == m_Layout
            && shared.m_RunEnd != nullptr && shared.m_RunActions.size() == count
            && std::equal(actions, actions + count, shared.m_RunActions.begin())) {
            reached = shared.m_RunEnd;
            done = count;
        }
        for (; done < count; ++done) {
            Layout* next = actions[done] != nullptr ? FindKeptStep(reached, actions[done], false) : nullptr;
            if (next == nullptr)
                break;
            reached = next;
        }
        if (count > 1 && done == count && reached != shared.m_RunEnd) {
            try {
                shared.m_RunActions.assign(actions, actions + count);
                shared.m_RunFrom = m_Layout;
                shared.m_RunEnd = reached;
                shared.m_RunGeneration = shared.m_Generation;
            } catch (const std::bad_alloc&) {
                shared.m_RunEnd = nullptr;
            }
        }
        if (reached != m_Layout) {
            Layout* next = Use(reached);
            Release(m_Layout);
            m_Layout = next;
        }
    }
    for (; done < count; ++done)
        AddNewAction(actions[done]);
}

void MonitorActionSets::InsertInto(Layout& layout, MonitorAction* action, std::size_t end)
{
    layout.m_Actions.insert(layout.m_Actions.begin() + static_cast<std::ptrdiff_t>(end), action);
    if (action->GetTarget() == MonitorData::TARGET_CURRENT)
        ++layout.m_CurrentEnd;
    if (action->GetTarget() != MonitorData::TARGET_LATEST)
        ++layout.m_TotalEnd;
    ++layout.m_LatestEnd;
    layout.m_TargetVector |= action->GetTarget();
}

void MonitorActionSets::Insert(MonitorAction* action, std::size_t end)
{
    if (m_Walking) {
        // Beyond the walk's end; it takes its place when the walk is over.
        Layout& layout = Own();
        ReserveForOneMore(layout.m_Actions); // may throw: nothing changed yet
        layout.m_Actions.push_back(action);
        layout.m_TargetVector |= action->GetTarget();
        return;
    }
    if (m_Layout != nullptr && m_Layout->m_Uses == 1) {
        // The tuple's own layout (attached apart from the others): changed
        // in place.
        Layout& layout = Own();
        ReserveForOneMore(layout.m_Actions); // may throw: nothing changed yet
        InsertInto(layout, action, end);
        return;
    }
    // The step another tuple took from the same layout with the same action.
    if (Layout* kept = FindKeptStep(m_Layout, action, false)) {
        Layout* next = Use(kept);
        Release(m_Layout);
        m_Layout = next;
        return;
    }
    const Step step{m_Layout, action, false};
    auto next = std::make_unique<Layout>();
    if (m_Layout != nullptr) {
        next->m_Actions.reserve(m_Layout->m_Actions.size() + 1);
        next->m_Actions = m_Layout->m_Actions;
        next->m_CurrentEnd = m_Layout->m_CurrentEnd;
        next->m_TotalEnd = m_Layout->m_TotalEnd;
        next->m_LatestEnd = m_Layout->m_LatestEnd;
    }
    next->m_TargetVector = m_Layout != nullptr ? m_Layout->m_TargetVector : 0;
    InsertInto(*next, action, end);
    TakeStep(&step, next.release());
}

void MonitorActionSets::TakeStep(const void* stepKey, Layout* next)
{
    const Step& step = *static_cast<const Step*>(stepKey);
    Shared& shared = GetShared();
    Layout* made = Use(next);
    // Kept for the tuples to come when there is room (a memory exception
    // there only leaves the step unkept).
    if (shared.m_Steps.size() >= kMaxSteps)
        ForgetSharedLayouts();
    try {
        shared.m_Steps.emplace(step, std::make_pair(Use(m_Layout), Use(made)));
        CachedStep& cached = m_Layout == nullptr ? shared.m_FirstAdd
                             : step.m_Removes   ? m_Layout->m_LastRemove
                                                : m_Layout->m_LastAdd;
        cached = CachedStep{step.m_Action, made, shared.m_Generation};
    } catch (const std::bad_alloc&) {
        Release(m_Layout);
        Release(made);
    }
    Release(m_Layout);
    m_Layout = made;
}

void MonitorActionSets::RemoveAction(MonitorAction* action)
{
    const std::ptrdiff_t position = Find(action);
    if (position < 0)
        return;
    if (!m_Walking && m_Layout->m_Uses > 1 && static_cast<std::size_t>(position) < m_Layout->m_LatestEnd
        && m_Layout->m_LatestEnd == m_Layout->m_Actions.size()) {
        // A shared layout: every tuple of it takes the same step to one
        // layout without the action.
        if (Layout* kept = FindKeptStep(m_Layout, action, true)) {
            Layout* next = Use(kept);
            Release(m_Layout);
            m_Layout = next;
            return;
        }
        const Step step{m_Layout, action, true};
        const auto at = static_cast<std::size_t>(position);
        auto next = std::make_unique<Layout>();
        next->m_Actions.reserve(m_Layout->m_Actions.size() - 1);
        for (std::size_t i = 0; i < m_Layout->m_Actions.size(); ++i)
            if (i != at)
                next->m_Actions.push_back(m_Layout->m_Actions[i]);
        next->m_CurrentEnd = m_Layout->m_CurrentEnd - (at < m_Layout->m_CurrentEnd ? 1 : 0);
        next->m_TotalEnd = m_Layout->m_TotalEnd - (at < m_Layout->m_TotalEnd ? 1 : 0);
        next->m_LatestEnd = m_Layout->m_LatestEnd - 1;
        next->m_TargetVector = (next->m_CurrentEnd > 0 ? MonitorData::TARGET_CURRENT : 0)
                               | (next->m_TotalEnd > next->m_CurrentEnd ? MonitorData::TARGET_TOTAL : 0)
                               | (next->m_LatestEnd > next->m_TotalEnd ? MonitorData::TARGET_LATEST : 0);
        TakeStep(&step, next.release());
        return;
    }
    Layout& layout = Own();
    const auto at = static_cast<std::size_t>(position);
    if (at >= layout.m_LatestEnd) {
        // Attached during this walk: never reached by it.
        layout.m_Actions.erase(layout.m_Actions.begin() + position);
        return;
    }
    if (m_Walking) {
        // The walk reads the slots by position: the slot empties and the
        // array closes up after the walk.
        layout.m_Actions[at] = nullptr;
        ++m_Emptied;
        return;
    }
    layout.m_Actions.erase(layout.m_Actions.begin() + position);
    if (at < layout.m_CurrentEnd)
        --layout.m_CurrentEnd;
    if (at < layout.m_TotalEnd)
        --layout.m_TotalEnd;
    --layout.m_LatestEnd;
    UpdateTargetVector();
}

bool MonitorActionSets::HasAction(const MonitorAction* action) const
{
    if (action == nullptr || (GetTargetVector() & action->GetTarget()) == 0)
        return false;
    return Find(action) >= 0;
}

MonitorActionSets::MonitorActionSets() = default;

namespace {

// Wherever actions can attach, the samples' frames that they gather are
// settled after each delivery (set before any thread runs).
const bool s_DeliveryHooked = (g_SampleDeliveryDone = &MonitorAction::DeliverGatheredSamples, true);

} // namespace

template <class Account>
void MonitorActionSets::Walk(Account&& account, const std::uint8_t* skip)
{
    if (m_Layout == nullptr)
        return;
    if (m_Walking) {
        // A frame within a frame: the outer walk settles the array.
        for (std::size_t i = 0; i < m_Layout->m_LatestEnd; ++i)
            if (MonitorAction* action = m_Layout->m_Actions[i])
                account(*action);
        return;
    }
    m_Walking = true;
    struct Settle {
        MonitorActionSets& sets;
        ~Settle()
        {
            sets.m_Walking = false;
            if (sets.m_Layout != nullptr
                && (sets.m_Emptied != 0 || sets.m_Layout->m_Actions.size() != sets.m_Layout->m_LatestEnd))
                sets.SettleAfterWalk();
        }
    } settle{*this};
    // By position, reading the array again each time: an action may change
    // it (see the class comment), which makes the layout the tuple's own.
    // The end is fixed for the walk.
    const std::size_t end = m_Layout->m_LatestEnd;
    for (std::size_t i = 0; i < end; ++i) {
        if (skip != nullptr && skip[i] != 0)
            continue;
        if (MonitorAction* action = m_Layout->m_Actions[i])
            account(*action);
    }
}

void MonitorActionSets::AccountPacket(Packet& packet, TAO* conversation)
{
    Walk([&](MonitorAction& action) { action.AccountPacket(packet, conversation); });
}

void MonitorActionSets::AccountSample(const TrafficData& traffic, TAO* conversation)
{
    // A layout many tuples share: the tuples' sum is handed once per
    // delivery to each of its actions that gathers, and only the others
    // are walked for each tuple.
    const Gathering gathers =
        !m_Walking && m_Layout != nullptr && m_Layout->m_Uses > 1 ? Gathers(*m_Layout) : kGathersNone;
    if (gathers != kGathersNone) {
        Layout* layout = m_Layout;
        bool listed = layout->m_GatherListed;
        if (!listed) {
            try {
                GetShared().m_Gathering.push_back(layout);
                Use(layout);
                layout->m_GatherListed = listed = true;
            } catch (const std::bad_alloc&) {
                // Each action takes the frames on its own instead.
            }
        }
        if (listed) {
            layout->m_Gathered.AddFrames(traffic);
            if (gathers == kGathersAll)
                return;
            // The list of gathering layouts holds this one, so it stays as
            // it is (a change makes the tuple a copy) while it is walked.
            Walk([&](MonitorAction& action) { action.AccountSample(traffic, conversation); },
                 layout->m_SlotGathers.data());
            return;
        }
    }
    Walk([&](MonitorAction& action) { action.AccountSample(traffic, conversation); });
}

// Every sample of a tuple with actions reads its sets: they fill one
// aligned slot of 32 bytes, and the notes few tuples need live apart.
static_assert(sizeof(MonitorActionSets) <= 32);

TupleNotes* MonitorActionSets::GetNotes()
{
    if (!m_Notes) {
        try {
            m_Notes = std::make_unique<TupleNotes>();
        } catch (const std::bad_alloc&) {
            // The lists find the tuple's partners without notes.
        }
    }
    return m_Notes.get();
}

void MonitorActionSets::SettleAfterWalk()
{
    Layout& layout = Own();
    std::vector<MonitorAction*>& actions = layout.m_Actions;
    // The emptied slots of the walked part go; the bounds move with them.
    const std::size_t walked = layout.m_LatestEnd;
    std::size_t kept = 0;
    std::size_t currentEnd = layout.m_CurrentEnd;
    std::size_t totalEnd = layout.m_TotalEnd;
    for (std::size_t i = 0; i < walked; ++i) {
        if (actions[i] != nullptr) {
            actions[kept++] = actions[i];
            continue;
        }
        if (i < layout.m_CurrentEnd)
            --currentEnd;
        if (i < layout.m_TotalEnd)
            --totalEnd;
    }
    const auto begin = actions.begin();
    const auto attached = std::move(begin + static_cast<std::ptrdiff_t>(walked), actions.end(),
                                    begin + static_cast<std::ptrdiff_t>(kept));
    actions.erase(attached, actions.end());
    layout.m_CurrentEnd = currentEnd;
    layout.m_TotalEnd = totalEnd;
    layout.m_LatestEnd = kept;
    m_Emptied = 0;
    // Each action attached during the walk moves, in the order attached, to
    // the end of its target's actions (no allocation: within the array).
    for (std::size_t at = layout.m_LatestEnd; at < actions.size(); ++at) {
        const std::int32_t target = actions[at]->GetTarget();
        std::size_t first = 0;
        std::size_t end = 0;
        BoundsOf(target, first, end);
        std::rotate(actions.begin() + static_cast<std::ptrdiff_t>(end),
                    actions.begin() + static_cast<std::ptrdiff_t>(at),
                    actions.begin() + static_cast<std::ptrdiff_t>(at) + 1);
        if (target == MonitorData::TARGET_CURRENT)
            ++layout.m_CurrentEnd;
        if (target != MonitorData::TARGET_LATEST)
            ++layout.m_TotalEnd;
        ++layout.m_LatestEnd;
    }
    UpdateTargetVector();
}

void MonitorActionSets::UpdateTargetVector()
{
    if (m_Layout == nullptr)
        return;
    Layout& layout = Own();
    layout.m_TargetVector = (layout.m_CurrentEnd > 0 ? MonitorData::TARGET_CURRENT : 0)
                            | (layout.m_TotalEnd > layout.m_CurrentEnd ? MonitorData::TARGET_TOTAL : 0)
                            | (layout.m_LatestEnd > layout.m_TotalEnd ? MonitorData::TARGET_LATEST : 0);
}

std::size_t MonitorActionSets::GetCount() const
{
    // Outside a walk no slot is empty.
    return m_Layout != nullptr ? m_Layout->m_Actions.size() : 0;
}

namespace {

class MonitorActionBinder final : public TupleActionBinder {
public:
    bool Accepts(const MonitorAction& action, const Tuple& tuple) const override
    {
        // Criteria that take every tuple need no look at the tuple.
        return action.GetTarget() != MonitorData::TARGET_NONE && (action.TakesEveryTuple() || action.Matches(tuple));
    }
    std::unique_ptr<TupleActionSets> CreateSets() const override { return std::make_unique<MonitorActionSets>(); }
};

const MemberDumpRow<MonitorActionSets> s_SetsRows[] = {
    {"m_TargetVector", "Target", 10, nullptr,
     [](const MonitorActionSets& s, const char*, std::uint32_t, int) {
         return std::string(MonitorData::GetTargetName(s.GetTargetVector()));
     }},
    {"m_Total", "Total", 20, nullptr,
     [](const MonitorActionSets& s, const char*, std::uint32_t flags, int level) {
         return s.GetTotal().FormatDump(flags, level);
     }},
    {"m_Current", "Current", 20, nullptr,
     [](const MonitorActionSets& s, const char*, std::uint32_t flags, int level) {
         return s.GetCurrent().FormatDump(flags, level);
     }},
    {"m_Latest", "Latest", 20, nullptr,
     [](const MonitorActionSets& s, const char*, std::uint32_t flags, int level) {
         return s.GetLatest().FormatDump(flags, level);
     }},
};

} // namespace

const TupleActionBinder& MonitorActionSets::GetBinder()
{
    static const MonitorActionBinder binder;
    return binder;
}

const MemberDumpTable<MonitorActionSets> MonitorActionSets::s_MemberTable{
    {"MonitorActionSets", "MonitorActionSets", "MonitorActionSets"}, s_SetsRows};
