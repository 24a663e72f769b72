// IntervalSummarySet: the summary records of one interval of the history,
// in the order they were added, one per installed summary action. The
// history creates, copies, clears and removes them as intervals come and go
// (through IntervalSummaries); records are found by their action's key
// (IntervalSummary.h). Monitor thread only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "capture/accounting/IntervalSummaries.h"
#include "foundation/MemberDump.h"
#include "monitor/IntervalSummary.h"

class MonitorAction;

class IntervalSummarySet final : public IntervalSummaries, public MemberDump<IntervalSummarySet> {
public:
    IntervalSummarySet() = default;
    // A deep copy of every record in order; when memory runs out the copies
    // made go and the exception passes on.
    IntervalSummarySet(const IntervalSummarySet& other);
    IntervalSummarySet& operator=(const IntervalSummarySet&) = delete;
    ~IntervalSummarySet() override;

    // What the data set is given to make each interval's set.
    static IntervalSummariesFactory MakeFactory();
    // Moves whenever any set gains or loses records, is made as a copy or
    // goes: while it stays, a record found in a set is still the one its
    // action finds there.
    static std::uint64_t GetEdits() { return s_Edits.load(std::memory_order_relaxed); }

    // Appends the record (the set owns it). When memory runs out the record
    // is deleted and the exception passes on.
    bool Add(std::unique_ptr<IntervalSummary> record);
    // The record at a position, advancing it; null past the end.
    IntervalSummary* GetNext(std::size_t& position) const;
    IntervalSummary* GetAt(std::size_t position) const
    {
        return position < m_Records.size() ? m_Records[position].get() : nullptr;
    }

    int GetCount() const override { return static_cast<int>(m_Records.size()); }
    // Clears the counters of every record (parameters and action stay).
    void ClearAll() override;
    void DeleteAll() override;
    // Appends, in order, a copy of each of the other's records with its
    // counters cleared. When memory runs out every record of this set is
    // deleted and the exception passes on.
    void AddClearedCopies(const IntervalSummaries& other) override;
    // A merged action: its first record. A discrete one: the first record
    // of any of its sub-actions, in sub-action order. Null when none.
    IntervalSummary* FindAction(const MonitorAction* action) const override;
    // A merged action: removes its first record, true when there was one. A
    // discrete one: the same for every sub-action, true only when each had
    // a record.
    bool RemoveAction(const MonitorAction* action) override;
    // A new record of the action, appended, holding the traffic of every
    // conversation of the interval whose tuple carries the action.
    IntervalSummary* CreateSummary(const IntervalData& interval, MonitorAction* action) override;

    // The class line with the count; no member rows.
    std::string FormatDump(std::uint32_t flags = 0, int level = 0) const;
    // One line per record: its position, then its dump.
    std::string FormatElements(std::uint32_t flags = 0, int level = 0) const;
    std::string FormatElementIndex(std::size_t position) const;
    std::string FormatElementRow(std::size_t position, std::uint32_t flags = 0, int level = 0) const;

    static const MemberDumpTable<IntervalSummarySet> s_MemberTable;

private:
    // The first record of the key with an action; null when none.
    IntervalSummary* Find(const SummaryActionKey& key) const;
    bool RemoveFirst(const MonitorAction& action);
    // Enters a record in the look-up by key (the first of a key keeps its
    // entry); running out of memory leaves the look-up unused until the set
    // is emptied.
    void Index(IntervalSummary& record);

    struct KeyHash {
        std::size_t operator()(const SummaryActionKey& key) const noexcept
        {
            std::uint64_t h = key.m_Identifier * 0x9E3779B97F4A7C15ULL;
            h ^= key.m_CreateTime + 0x632BE59BD9B4E019ULL + (h << 6) + (h >> 2);
            h ^= key.m_SubAction + 0x5851F42D4C957F2DULL + (h << 6) + (h >> 2);
            return static_cast<std::size_t>(h);
        }
    };
    // Key -> the first record of that key with an action: every action's
    // record is found in one look-up each tick, however many the interval
    // holds.
    std::unordered_map<SummaryActionKey, IntervalSummary*, KeyHash> m_ByKey;
    bool m_IndexUsable = true;
    std::vector<std::unique_ptr<IntervalSummary>> m_Records;
    static void CountEdit() { s_Edits.fetch_add(1, std::memory_order_relaxed); }
    static std::atomic<std::uint64_t> s_Edits;
};
