// ActiveDataSet: the monitor's traffic data. Every accounted frame goes to
// the live sample only; each monitor tick closes the sample (a copy becomes
// the latest sample, merged into the current interval and the total) and,
// once the interval is over, the history ring advances. "Now" is read from
// the clock it is given. Monitor thread only.
#pragma once

#include "capture/accounting/DataSet.h"
#include "capture/accounting/DataSetClock.h"
#include "capture/accounting/HistoryBuffer.h"
#include "capture/accounting/IntervalData.h"
#include "capture/accounting/TupleCounter.h"

class Packet;

class ActiveDataSet final : public DataSet {
public:
    // Reset and Restart flags.
    static constexpr unsigned ResetTotal = 1;
    static constexpr unsigned ResetLatestSample = 2;
    static constexpr unsigned ResetHistory = 8;

    // Zero spans take their defaults: interval 300 s, history 24 h, sample
    // 500 ms (also for a sample span below zero). The start is the clock's now (the steady wall clock when
    // null); the ring grows from its start at the data start. Interval
    // summaries come from `makeSummaries` (none kept when it is empty);
    // frames are accounted under the tuples of `environment` (the live one
    // when null). std::bad_alloc passes on, e.g. for a history shorter than
    // two intervals.
    ActiveDataSet(const TimeSpan& historySpan, const TimeSpan& intervalSpan, const TimeSpan& sampleSpan,
                  const DataSetClock* clock = nullptr, IntervalSummariesFactory makeSummaries = {},
                  Environment* environment = nullptr);
    ~ActiveDataSet() override;

    // Counts one frame in the live sample; false when it was lost.
    // Counts the frame in the live sample, in the slot of its tuple
    // (Traffic::CountInSample).
    bool AddPacket(Packet& packet) { return m_LiveSample.GetCounts().CountInSample(packet); }
    // Gives the actions the live sample's frames they have not been given
    // yet; called before the actions change in the middle of a sample.
    void DeliverSampleToActions() { m_LiveSample.GetCounts().DeliverSampleToActions(); }
    // Closes the live sample at time t.
    void CloseSample(const Timestamp& t);
    // The ring moves to the next interval (the caller asks IsIntervalOver).
    void AdvanceInterval() { m_History.Advance(); }
    bool IsIntervalOver(const Timestamp& t) const { return m_History.IsIntervalOver(t); }
    // The time from t (null: now) to the sample boundary a tick should
    // come at: the next one from the first half of a sample (and its exact
    // middle), the one after from the second half.
    TimeSpan GetTimeToNextSample(const Timestamp& t = Timestamp()) const;
    // Clears what the flags name (1 total, 2 latest sample, 8 every history
    // entry; the ring keeps its indexes and end); the data start becomes
    // now. The live sample stays.
    void Reset(unsigned flags);
    // Resets the live sample and what the flags name; flag 8 restarts the
    // ring at now and the data start becomes the start of its interval;
    // otherwise the data start becomes now.
    void Restart(unsigned flags);

    const DataSetClock& GetClock() const { return *m_Clock; }
    Timestamp Now() const { return m_Clock->Now(); }
    const TimeSpan& GetSampleSpan() const { return m_SampleSpan; }
    IntervalData& GetLiveSample() { return m_LiveSample; }
    const IntervalData& GetLiveSample() const { return m_LiveSample; }
    IntervalData& GetLatestSample() { return m_LatestSample; }
    const IntervalData& GetLatestSample() const { return m_LatestSample; }

    HistoryBuffer& GetHistory() override { return m_History; }
    const HistoryBuffer& GetHistory() const override { return m_History; }
    IntervalData* GetEntry(int index) const override { return m_History.GetEntry(index); }
    IntervalData* GetEntryBySpanFromCurrent(const TimeSpan& span) const override
    {
        return m_History.GetEntryBySpanFromCurrent(span);
    }
    IntervalData* GetCurrentInterval() const override { return m_History.GetCurrentInterval(); }
    IntervalData* GetEntryBySpanFromOldest(const TimeSpan& span) const override
    {
        return m_History.GetEntryBySpanFromOldest(span);
    }
    IntervalData* GetOldestInterval() const override { return m_History.GetOldestInterval(); }
    IntervalData* GetEntryByCountFromCurrent(int n) const override { return m_History.GetEntryByCountFromCurrent(n); }
    IntervalData* GetEntryByCountFromOldest(int n) const override { return m_History.GetEntryByCountFromOldest(n); }
    int NextIndex(int& index) const override { return m_History.NextIndex(index); }
    int PreviousIndex(int& index) const override { return m_History.PreviousIndex(index); }
    int FindIndexByTime(const Timestamp& t) const override { return m_History.FindIndexByTime(t); }
    IntervalData* FindEntryByTime(const Timestamp& t) const override { return m_History.FindEntryByTime(t); }
    IntervalData* GetEntryAt(int index) const override { return m_History.GetEntry(index); }

private:
    // The ring is built from the data start, so the clock and the spans are
    // settled before any member.
    struct Settings {
        const DataSetClock* m_Clock;
        TimeSpan m_HistorySpan, m_IntervalSpan, m_SampleSpan;
        Timestamp m_Start;
    };
    static Settings Settle(const TimeSpan& historySpan, const TimeSpan& intervalSpan, const TimeSpan& sampleSpan,
                           const DataSetClock* clock);
    ActiveDataSet(const Settings& settings, IntervalSummariesFactory makeSummaries, Environment* environment);

    const DataSetClock* m_Clock;
    HistoryBuffer m_History;
    IntervalData m_LiveSample;
    TimeSpan m_SampleSpan;
    IntervalData m_LatestSample;
    // The merging of the closed samples into the current interval and the
    // total.
    TupleCounter m_IntervalCounter;
    TupleCounter m_TotalCounter;
};
