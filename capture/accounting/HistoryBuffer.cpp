// HistoryBuffer: the ring of intervals.
#include "capture/accounting/HistoryBuffer.h"

#include <climits>
#include <exception>
#include <new>
#include <utility>

HistoryBuffer::HistoryBuffer(const Timestamp& start, const TimeSpan& historySpan, const TimeSpan& intervalSpan,
                             bool growFromStart, IntervalSummariesFactory makeSummaries, Environment* environment)
    : m_GrowFromStart(growFromStart),
      m_IntervalSpan(intervalSpan),
      m_RingSpan(historySpan),
      m_IntervalEnd(start, intervalSpan),
      m_MakeSummaries(std::move(makeSummaries)),
      m_Environment(environment)
{
    m_RingSpan.Add(intervalSpan);
    // A span that is not positive would divide by zero or count backwards,
    // and a ring needs a current and at least one other entry.
    if (intervalSpan.GetRaw() <= 0 || m_RingSpan.GetRaw() <= 0)
        throw std::bad_alloc();
    const std::int64_t count = m_RingSpan.GetRaw() / intervalSpan.GetRaw();
    if (count < 2 || count > INT_MAX)
        throw std::bad_alloc();
    m_EntryCount = static_cast<int>(count);
    SetStartIndexes();
    m_Entries = MakeEntries(m_EntryCount);
}

HistoryBuffer::~HistoryBuffer() = default;

void HistoryBuffer::SetStartIndexes()
{
    m_OldestIndex = 0;
    m_CurrentIndex = m_GrowFromStart ? 1 : m_EntryCount - 1;
}

std::vector<std::unique_ptr<IntervalData>> HistoryBuffer::MakeEntries(int count) const
{
    std::vector<std::unique_ptr<IntervalData>> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        entries.push_back(std::make_unique<IntervalData>(m_IntervalSpan, m_MakeSummaries, m_Environment));
    return entries;
}

IntervalData* HistoryBuffer::GetEntry(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_Entries.size())
        return nullptr;
    return m_Entries[static_cast<std::size_t>(index)].get();
}

int HistoryBuffer::NextIndex(int& index) const
{
    index = index >= m_EntryCount - 1 ? 0 : index + 1;
    return index;
}

int HistoryBuffer::PreviousIndex(int& index) const
{
    index = index <= 0 ? m_EntryCount - 1 : index - 1;
    return index;
}

int HistoryBuffer::StepIndex(int index, int n) const
{
    if (n == 0)
        return index;
    // A whole ring or more back (or ahead) is older (or newer) than any
    // interval held.
    if (n <= -m_EntryCount || n >= m_EntryCount)
        return -1;
    // In 64 bits: a step near the int range must not overflow.
    std::int64_t stepped = static_cast<std::int64_t>(index) + n;
    if (n < 0 && stepped < 0)
        stepped += m_EntryCount;
    else if (n > 0 && stepped > m_EntryCount - 1)
        stepped -= m_EntryCount;
    if (stepped < 0 || stepped >= m_EntryCount)
        return -1;
    return static_cast<int>(stepped);
}

namespace {

// Whole intervals in a span longer than one interval, as a step count (0
// for a span of at most one interval; more than the ring holds is capped
// where any ring index is out of reach).
int IntervalsIn(const TimeSpan& span, const TimeSpan& intervalSpan)
{
    if (span.Compare(intervalSpan) != -1)
        return 0;
    const std::int64_t intervals = span.GetRaw() / intervalSpan.GetRaw();
    return intervals > INT_MAX ? INT_MAX : static_cast<int>(intervals);
}

} // namespace

IntervalData* HistoryBuffer::GetEntryBySpanFromCurrent(const TimeSpan& span) const
{
    // The older intervals lie behind the current one.
    return GetEntry(StepIndex(m_CurrentIndex, -IntervalsIn(span, m_IntervalSpan)));
}

IntervalData* HistoryBuffer::GetEntryBySpanFromOldest(const TimeSpan& span) const
{
    // The newer intervals lie ahead of the oldest one.
    return GetEntry(StepIndex(m_OldestIndex, IntervalsIn(span, m_IntervalSpan)));
}

int HistoryBuffer::FindIndexByTime(const Timestamp& t) const
{
    if (!HasEntries())
        return -1;
    if (m_OldestIndex == m_CurrentIndex)
        return m_OldestIndex;
    // Compare answers 1 when the left time is the earlier one, -1 when it is
    // the later one.
    if (t.Compare(GetEntry(m_OldestIndex)->GetTime()) != -1)
        return m_OldestIndex;
    if (t.Compare(GetEntry(m_CurrentIndex)->GetTime()) != 1)
        return m_CurrentIndex;
    int index = m_OldestIndex;
    while (index != m_CurrentIndex) {
        if (GetEntry(index)->GetTime().Compare(t) != 1)
            return index;
        NextIndex(index);
    }
    return m_CurrentIndex;
}

bool HistoryBuffer::IsIntervalOver(const Timestamp& t) const
{
    return SubtractTimestamps(m_IntervalEnd, t).GetRaw() <= 0;
}

void HistoryBuffer::Advance()
{
    if (!HasEntries()) {
        m_IntervalEnd.Add(m_IntervalSpan);
        return;
    }
    // The interval closed before is packed whole by now.
    SealSome(static_cast<std::size_t>(-1));
    IntervalData* closing = GetEntry(m_CurrentIndex);
    closing->SetTime(m_IntervalEnd);
    // Its counts are final: packed from the next tick on, a slice a tick,
    // so that no tick packs a large interval at once.
    m_Sealing = closing;

    if (m_OldestIndex == 0) {
        if (m_CurrentIndex == m_EntryCount - 1) {
            m_CurrentIndex = 0;
            m_OldestIndex = 1;
        } else {
            ++m_CurrentIndex;
        }
    } else {
        m_OldestIndex = m_OldestIndex == m_EntryCount - 1 ? 0 : m_OldestIndex + 1;
        ++m_CurrentIndex;
    }

    std::exception_ptr failure;
    IntervalData* current = GetEntry(m_CurrentIndex);
    current->SetTime(m_IntervalEnd);
    try {
        current->Reset();
        current->AddSummaryCopies(closing->GetSummaries());
    } catch (const std::bad_alloc&) {
        // The ring must stay consistent: the end moves on first.
        failure = std::current_exception();
    }
    m_IntervalEnd.Add(m_IntervalSpan);
    if (failure)
        std::rethrow_exception(failure);
}

bool HistoryBuffer::RemoveSummary(const MonitorAction* action)
{
    if (!HasEntries())
        return true;
    int index = m_OldestIndex;
    for (;;) {
        GetEntry(index)->RemoveSummary(action);
        if (index == m_CurrentIndex)
            break;
        NextIndex(index);
    }
    return true;
}

void HistoryBuffer::SealSome(std::size_t most) noexcept
{
    if (m_Sealing != nullptr && m_Sealing->GetCounts().SealSome(most))
        m_Sealing = nullptr;
}

void HistoryBuffer::Clear()
{
    m_Sealing = nullptr;
    for (const auto& entry : m_Entries)
        entry->Clear();
}

void HistoryBuffer::Restart(bool rebuild, const Timestamp& now)
{
    m_Sealing = nullptr;
    if (!rebuild) {
        m_Entries.clear();
        return;
    }
    // Fresh entries give back what the old ones' tables grew to; when they
    // cannot be had, the old entries are emptied in place instead, so the
    // ring never stands without the entries its indexes point at.
    try {
        std::vector<std::unique_ptr<IntervalData>> fresh = MakeEntries(m_EntryCount);
        m_Entries.swap(fresh);
    } catch (const std::bad_alloc&) {
        try {
            while (m_Entries.size() < static_cast<std::size_t>(m_EntryCount))
                m_Entries.push_back(std::make_unique<IntervalData>(m_IntervalSpan, m_MakeSummaries, m_Environment));
            for (const auto& entry : m_Entries) {
                entry->Reset();
                entry->SetTime(Timestamp());
            }
        } catch (const std::bad_alloc&) {
            // A ring emptied before (Restart without rebuild) that cannot
            // be filled again stays without entries: every look-up then
            // answers null and Advance only moves the end.
            m_Entries.clear();
        }
    }
    m_IntervalEnd = Timestamp(now, m_IntervalSpan);
    SetStartIndexes();
}
