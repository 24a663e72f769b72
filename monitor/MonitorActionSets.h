// MonitorActionSets: the installed actions attached to one tuple. Every
// frame counted for the tuple goes to each of them: the current actions
// first, then the total ones, then the latest ones, each target's in the
// order they were attached. They sit in one flat array in exactly that
// order, so a frame walks one list; the array only points at the actions,
// which their pools own. Monitor thread only.
//
// An action may be detached or attached while a frame walks the array (by
// whatever an action does with the frame): one detached is not reached any
// more, one attached is not reached by the frame under way. The array is
// put back in order when the walk ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/accounting/TrafficData.h"
#include "capture/accounting/Tuple.h"
#include "foundation/MemberDump.h"
#include "foundation/SlabStore.h"
#include "monitor/MonitorActionSet.h"

class MonitorActionSets final : public TupleActionSets,
                                public MemberDump<MonitorActionSets>,
                                public SlabAllocated<MonitorActionSets> {
public:
    // The actions of one target: a view into the array, valid until the
    // next change.
    class TargetList {
    public:
        TargetList(MonitorAction* const* first, std::size_t size) : m_First(first), m_Size(size) {}
        std::size_t GetSize() const { return m_Size; }
        bool IsEmpty() const { return m_Size == 0; }
        // The action at the position; null outside the list.
        MonitorAction* GetAt(std::size_t position) const { return position < m_Size ? m_First[position] : nullptr; }
        bool Contains(const MonitorAction* action) const;
        // As a MonitorActionSet that lists the same actions dumps.
        std::string FormatDump(std::uint32_t flags = 0, int level = 0) const;

    private:
        MonitorAction* const* m_First;
        std::size_t m_Size;
    };

    MonitorActionSets();
    ~MonitorActionSets() override;
    MonitorActionSets(const MonitorActionSets&) = delete;
    MonitorActionSets& operator=(const MonitorActionSets&) = delete;

    // Lists the action at the end of its target's actions and sets the
    // target's bit (nothing when it is listed already); false for any other
    // target (nothing listed). When memory runs out nothing is listed and
    // the exception passes on.
    bool AddAction(MonitorAction* action) override;
    // The same without looking for the action first (it is not listed).
    bool AddNewAction(MonitorAction* action) override;
    // AddNewAction of each in order. Tuples meet the actions in the same
    // order, so a new tuple mostly follows kept steps all the way: it takes
    // the layout at their end at once, without holding each one between.
    void AddNewActions(MonitorAction* const* actions, std::size_t count) override;
    // Takes the action out of its target's actions; the bit goes with the
    // target's last action.
    void RemoveAction(MonitorAction* action) override;
    // The target's bit is set and its actions include this one.
    bool HasAction(const MonitorAction* action) const override;
    // The current actions, then the total ones, then the latest ones.
    void AccountPacket(Packet& packet, TAO* conversation) override;
    // The same walk with one sample's frames of the tuple. When several
    // tuples share the list, its actions that count without the tuple take
    // the sum of the tuples' samples once, when the delivery ends, and the
    // walk passes them by.
    void AccountSample(const TrafficData& traffic, TAO* conversation) override;
    // The actions listed. While a frame walks the array, the slots of
    // actions detached during the walk still count, so that the tuple keeps
    // the sets the walk is in; the tuple lets empty sets go after the walk.
    std::size_t GetCount() const override;

    std::int32_t GetTargetVector() const { return m_Layout != nullptr ? m_Layout->m_TargetVector : 0; }
    TargetList GetCurrent() const
    {
        return m_Layout != nullptr ? TargetList(m_Layout->m_Actions.data(), m_Layout->m_CurrentEnd) : TargetList(nullptr, 0);
    }
    TargetList GetTotal() const
    {
        return m_Layout != nullptr ? TargetList(m_Layout->m_Actions.data() + m_Layout->m_CurrentEnd,
                                                m_Layout->m_TotalEnd - m_Layout->m_CurrentEnd)
                                   : TargetList(nullptr, 0);
    }
    TargetList GetLatest() const
    {
        return m_Layout != nullptr ? TargetList(m_Layout->m_Actions.data() + m_Layout->m_TotalEnd,
                                                m_Layout->m_LatestEnd - m_Layout->m_TotalEnd)
                                   : TargetList(nullptr, 0);
    }
    // The notes of the conversation lists, kept apart from what every frame
    // reads and made for the tuples that have them.
    TupleNotes* GetNotes() override;
    // Whether this tuple's list of actions is shared with other tuples
    // (tuples attached to the same actions in the same order share one).
    bool SharesLayout(const MonitorActionSets& other) const { return m_Layout != nullptr && m_Layout == other.m_Layout; }

    // Forgets the lists kept for tuples to come (an action is leaving: a
    // new action could be made at its address).
    static void ForgetSharedLayouts();
    // Hands what the shared lists gathered (see AccountSample) to their
    // actions (MonitorAction::GatherSample); `leaving`, when given, gets
    // nothing.
    static void DeliverSharedLayouts(const MonitorAction* leaving = nullptr);

    // How tuples attach the monitor's actions: an action with a target
    // whose criteria match the tuple, into sets of this class.
    static const TupleActionBinder& GetBinder();

private:
    // Calls account(action) for every action in walk order (see
    // AccountPacket), passing over the positions that `skip` marks, when
    // given (one per position of the array as the walk begins).
    template <class Account>
    void Walk(Account&& account, const std::uint8_t* skip = nullptr);

public:

    static const MemberDumpTable<MonitorActionSets> s_MemberTable;

private:
    // The bounds [first, end) of a target's actions in m_Actions; false for
    // any other target.
    bool BoundsOf(std::int32_t target, std::size_t& first, std::size_t& end) const;
    // Lists an action that is not listed yet.
    void Insert(MonitorAction* action, std::size_t end);
    // The position of the action among its target's actions, or -1.
    std::ptrdiff_t Find(const MonitorAction* action) const;
    // After a walk: the slots of detached actions go and the actions
    // attached during it move into their targets' places.
    void SettleAfterWalk();
    // Recomputes the target bits from the bounds.
    void UpdateTargetVector();

    // The actions: [0, m_CurrentEnd) current, [m_CurrentEnd, m_TotalEnd)
    // total, [m_TotalEnd, m_LatestEnd) latest; beyond m_LatestEnd only
    // during a walk: the actions attached since it began, in order. Tuples
    // attached to the same actions in the same order share one layout (a
    // new tuple meets the installed actions in the same order every time):
    // a tuple changes its own copy when it is shared. Counted uses, monitor
    // thread only.
    struct Layout;
    // A kept step remembered beside its starting layout: valid while the
    // kept steps are those of its generation (they hold a use of `m_Next`).
    struct CachedStep {
        const MonitorAction* m_Action = nullptr;
        Layout* m_Next = nullptr;
        std::uint64_t m_Generation = 0;
    };
    struct Layout {
        std::vector<MonitorAction*> m_Actions;
        std::size_t m_CurrentEnd = 0;
        std::size_t m_TotalEnd = 0;
        std::size_t m_LatestEnd = 0;
        // The bits of the targets with actions.
        std::int32_t m_TargetVector = 0;
        // The tuples and the kept transitions that use it.
        std::size_t m_Uses = 0;
        // Which actions gather samples (a Gathering; kGathersUnknown: not
        // known yet), and by position whether each one does.
        std::int8_t m_Gathers = -1;
        std::vector<std::uint8_t> m_SlotGathers;
        // The samples its tuples gathered since the last delivery.
        bool m_GatherListed = false;
        TrafficData m_Gathered;
        // The last kept step taken from this layout by adding and by
        // removing an action: tuples meet the actions in the same order, so
        // the next tuple most often takes the same step, found without the
        // look-up of the kept steps.
        CachedStep m_LastAdd;
        CachedStep m_LastRemove;
    };
    // The kept steps and the layouts with gathered samples of the thread.
    struct Shared;
    static Shared& GetShared();
    static Layout* Use(Layout* layout);
    // The layout that a kept step from `from` with the action leads to, or
    // null when no such step is kept.
    static Layout* FindKeptStep(Layout* from, const MonitorAction* action, bool removes);
    // Inserts the action at `end` (the end of its target's actions), with
    // the bounds and target bits.
    static void InsertInto(Layout& layout, MonitorAction* action, std::size_t end);
    // Moves to `next`, made for the step (a Step), and keeps the step for
    // the tuples to come.
    void TakeStep(const void* stepKey, Layout* next);
    static void Release(Layout* layout);
    // The layout, made the tuple's own (copied when shared, made when none).
    Layout& Own();
    // Which of the layout's actions gather samples: none, all, or some of
    // them (by position in m_SlotGathers). None when that cannot be learnt
    // for want of memory.
    enum Gathering : std::int8_t { kGathersUnknown = -1, kGathersNone = 0, kGathersAll = 1, kGathersSome = 2 };
    static Gathering Gathers(Layout& layout);

    Layout* m_Layout = nullptr;
    // A frame is walking the array; slots emptied meanwhile hold null.
    bool m_Walking = false;
    // Slots emptied during the walk.
    std::uint32_t m_Emptied = 0;
    std::unique_ptr<TupleNotes> m_Notes;
};
