// ActiveDataSet: closing samples, the time to the next sample, resets and
// restarts.
#include "capture/accounting/ActiveDataSet.h"

#include <utility>

ActiveDataSet::Settings ActiveDataSet::Settle(const TimeSpan& historySpan, const TimeSpan& intervalSpan,
                                              const TimeSpan& sampleSpan, const DataSetClock* clock)
{
    Settings settings;
    settings.m_Clock = clock != nullptr ? clock : &GetSteadyWallClock();
    settings.m_HistorySpan = historySpan.GetRaw() == 0 ? TimeSpan(86'400'000, TimeUnitMilliseconds) : historySpan;
    settings.m_IntervalSpan = intervalSpan.GetRaw() == 0 ? TimeSpan(300'000, TimeUnitMilliseconds) : intervalSpan;
    // A sample span below zero would make the tick period negative: it
    // counts as no span given.
    settings.m_SampleSpan = sampleSpan.GetRaw() <= 0 ? TimeSpan(500, TimeUnitMilliseconds) : sampleSpan;
    settings.m_Start = settings.m_Clock->Now();
    return settings;
}

ActiveDataSet::ActiveDataSet(const TimeSpan& historySpan, const TimeSpan& intervalSpan, const TimeSpan& sampleSpan,
                             const DataSetClock* clock, IntervalSummariesFactory makeSummaries,
                             Environment* environment)
    : ActiveDataSet(Settle(historySpan, intervalSpan, sampleSpan, clock), std::move(makeSummaries), environment)
{
}

ActiveDataSet::ActiveDataSet(const Settings& settings, IntervalSummariesFactory makeSummaries,
                             Environment* environment)
    : DataSet(settings.m_IntervalSpan, settings.m_Start, environment),
      m_Clock(settings.m_Clock),
      m_History(m_DataStart, settings.m_HistorySpan, settings.m_IntervalSpan, true, makeSummaries, environment),
      m_LiveSample(settings.m_SampleSpan, makeSummaries, environment),
      m_SampleSpan(settings.m_SampleSpan),
      m_LatestSample(settings.m_SampleSpan, makeSummaries, environment)
{
}

// The samples and the ring (declared after the total) go first; every
// conversation only refers to tuples of the environment.
ActiveDataSet::~ActiveDataSet() = default;

void ActiveDataSet::CloseSample(const Timestamp& t)
{
    IntervalData* current = m_History.GetCurrentInterval();
    m_LatestSample.SetTime(t);
    if (current != nullptr)
        current->SetTime(t);
    m_Total.SetTime(t);
    // The interval's and the total's look-up tables hold every conversation
    // of their span and fill at the same pace: grown as the merges need
    // them, they would rehash together in one tick. Ahead of need instead,
    // one table per tick.
    constexpr std::size_t kGrowthLead = 16; // merges
    if (current == nullptr || !current->GetCounts().GrowAhead(kGrowthLead))
        m_Total.GetCounts().GrowAhead(kGrowthLead);
    // Each tuple of the sample adds its counts to its conversation of the
    // interval and of the total, then its actions get the frames at once.
    Traffic& live = m_LiveSample.GetCounts();
    if (current != nullptr)
        m_IntervalCounter.MergeSample(current->GetCounts(), live);
    m_TotalCounter.MergeSample(m_Total.GetCounts(), live);
    live.DeliverSampleToActions();
    // The sample's slots become the latest sample; the live one starts anew.
    m_LatestSample.GetCounts().RemoveAll();
    m_LatestSample.GetCounts().TakeSample(live);
    // A slice of the interval closed last is packed (a few hundred
    // microseconds a tick).
    constexpr std::size_t kSealedPerTick = 8192;
    m_History.SealSome(kSealedPerTick);
}

TimeSpan ActiveDataSet::GetTimeToNextSample(const Timestamp& t) const
{
    const Timestamp at = t.IsNull() ? Now() : t;
    const std::int64_t s = m_SampleSpan.GetRaw();
    if (s <= 0)
        return TimeSpan();
    std::int64_t r = static_cast<std::int64_t>(at.GetFileTime()) % s;
    if (r > s / 2)
        r -= s;
    return TimeSpan(s - r, TimeUnitRaw);
}

void ActiveDataSet::Reset(unsigned flags)
{
    if (flags & ResetLatestSample)
        m_LatestSample.Clear();
    if (flags & ResetTotal)
        m_Total.Clear();
    if (flags & ResetHistory)
        m_History.Clear();
    m_DataStart = Now();
}

void ActiveDataSet::Restart(unsigned flags)
{
    m_LiveSample.Reset();
    if (flags & ResetLatestSample)
        m_LatestSample.Reset();
    if (flags & ResetTotal)
        m_Total.Reset();
    const Timestamp now = Now();
    if (flags & ResetHistory) {
        m_History.Restart(true, now);
        m_DataStart = SubtractFromTimestamp(m_History.GetIntervalEnd(), m_History.GetIntervalSpan());
    } else {
        m_DataStart = now;
    }
}
