// HistoryBuffer: the ring of past intervals and the current one. The ring
// holds (history span + interval span) / interval span entries; the current
// entry collects the closed samples until the interval ends, then the ring
// advances: the next entry is emptied and becomes current, and once the
// ring is full the oldest interval is dropped. Entries are reused, never
// reallocated, as the ring turns. Monitor thread only.
#pragma once

#include <memory>
#include <vector>

#include "capture/accounting/IntervalData.h"
#include "foundation/TimeSpan.h"
#include "foundation/Timestamp.h"

class Environment;
class MonitorAction;

class HistoryBuffer {
public:
    // Interval end = start + interval span; the entries are made with null
    // times. Oldest 0 and current 1 with growFromStart, else current the
    // last entry. A ring of fewer than two entries (or a span that is not
    // positive) is refused with std::bad_alloc; so is a memory exception
    // while making the entries, after the ones made are deleted.
    HistoryBuffer(const Timestamp& start, const TimeSpan& historySpan, const TimeSpan& intervalSpan,
                  bool growFromStart, IntervalSummariesFactory makeSummaries = {},
                  Environment* environment = nullptr);
    ~HistoryBuffer();

    HistoryBuffer(const HistoryBuffer&) = delete;
    HistoryBuffer& operator=(const HistoryBuffer&) = delete;

    int GetEntryCount() const { return m_EntryCount; }
    // Whether the ring holds its entries (not after Restart without rebuild).
    bool HasEntries() const { return m_Entries.size() == static_cast<std::size_t>(m_EntryCount); }
    int GetOldestIndex() const { return m_OldestIndex; }
    int GetCurrentIndex() const { return m_CurrentIndex; }
    bool GetGrowFromStart() const { return m_GrowFromStart; }
    const TimeSpan& GetIntervalSpan() const { return m_IntervalSpan; }
    const TimeSpan& GetRingSpan() const { return m_RingSpan; }
    // The end of the current interval.
    const Timestamp& GetIntervalEnd() const { return m_IntervalEnd; }

    // The entry at an index; null for an index outside the ring.
    IntervalData* GetEntry(int index) const;
    IntervalData* GetCurrentInterval() const { return GetEntry(m_CurrentIndex); }
    IntervalData* GetOldestInterval() const { return GetEntry(m_OldestIndex); }

    // The index after (0 after the last) and before (the last before 0);
    // the index is moved and returned.
    int NextIndex(int& index) const;
    int PreviousIndex(int& index) const;
    // index + n, corrected by one ring length when it leaves the ring; a
    // step of a ring length or more gives an index outside the ring.
    int StepIndex(int index, int n) const;

    // The entry n steps from the current or the oldest one (n < 0: back
    // toward older intervals); null when the step leaves the ring.
    IntervalData* GetEntryByCountFromCurrent(int n) const { return GetEntry(StepIndex(m_CurrentIndex, n)); }
    IntervalData* GetEntryByCountFromOldest(int n) const { return GetEntry(StepIndex(m_OldestIndex, n)); }
    // The entry `span` before the current one, in whole intervals (the
    // current entry for a span of at most one interval); null beyond the
    // ring.
    IntervalData* GetEntryBySpanFromCurrent(const TimeSpan& span) const;
    // The entry `span` after the oldest one, likewise.
    IntervalData* GetEntryBySpanFromOldest(const TimeSpan& span) const;

    // The index of the entry that holds time t: the oldest when t is not
    // later than its time, the current when t is not earlier than its time,
    // else the first entry from the oldest on whose time is not earlier than
    // t (tolerant compares).
    int FindIndexByTime(const Timestamp& t) const;
    IntervalData* FindEntryByTime(const Timestamp& t) const { return GetEntry(FindIndexByTime(t)); }

    // True once t has reached the end of the current interval.
    bool IsIntervalOver(const Timestamp& t) const;

    // Closes the current interval (its time becomes the interval end; its
    // counts are packed over the ticks that follow, SealSome) and
    // makes the next entry current: emptied, stamped with the interval end,
    // with cleared copies of the closed interval's summaries; then the end
    // moves on by one interval. A memory exception while copying the
    // summaries passes on after the indexes and the end have moved.
    void Advance();
    // Packs up to about `most` more records of the interval closed last
    // (Traffic::SealSome); the next Advance packs what is left first.
    void SealSome(std::size_t most) noexcept;
    // Removes the action's records from every entry, oldest to current.
    bool RemoveSummary(const MonitorAction* action);
    // Clear of every entry (indexes and end stay).
    void Clear();
    // Drops every entry's data. With rebuild the ring starts again at `now`:
    // interval end = now + interval span, indexes as at construction, every
    // entry empty with a null time. Without rebuild the ring is left with no
    // entries (every look-up answers null). Never throws: when memory runs
    // out for the new entries the old ones are emptied and reused instead,
    // so a ring that held its entries still holds them all.
    void Restart(bool rebuild, const Timestamp& now);

private:
    // Makes `count` empty entries (std::bad_alloc passes on, nothing kept).
    std::vector<std::unique_ptr<IntervalData>> MakeEntries(int count) const;
    void SetStartIndexes();

    bool m_GrowFromStart;
    TimeSpan m_IntervalSpan;
    TimeSpan m_RingSpan;
    Timestamp m_IntervalEnd;
    int m_EntryCount = 0;
    int m_OldestIndex = 0;
    int m_CurrentIndex = 0;
    IntervalSummariesFactory m_MakeSummaries;
    Environment* m_Environment;
    std::vector<std::unique_ptr<IntervalData>> m_Entries;
    // The closed interval whose counts are being packed (or null).
    IntervalData* m_Sealing = nullptr;
};
