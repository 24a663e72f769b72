// IntervalReplay: the monitor's data set fed from a replayed capture on the
// capture's own clock, for korvane-replay --intervals. Frames are accounted
// into the live sample; a sample closes every 500 ms of capture time and
// the history advances when its interval is over, as the monitor's tick
// does, with the monitor's spans (8 hours of 5-minute intervals). The rows
// are read from the data set's intervals and its total.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "capture/accounting/ActiveDataSet.h"
#include "capture/accounting/DataSetClock.h"
#include "capture/accounting/Environment.h"

class Packet;

namespace replay {

inline constexpr const char* kIntervalsHeader = "start,frames,octets";

// A file time as ISO 8601 UTC to the second ("2026-12-14T15:05:00Z").
std::string FormatIsoUtc(const Timestamp& time);

class IntervalReplay {
public:
    // The monitor's spans unless others are given.
    explicit IntervalReplay(const TimeSpan& historySpan = TimeSpan(28'800'000, TimeUnitMilliseconds),
                            const TimeSpan& intervalSpan = TimeSpan(300'000, TimeUnitMilliseconds),
                            const TimeSpan& sampleSpan = TimeSpan(500, TimeUnitMilliseconds));
    ~IntervalReplay();
    IntervalReplay(const IntervalReplay&) = delete;
    IntervalReplay& operator=(const IntervalReplay&) = delete;

    // Closes the samples (and advances the intervals) that end at or before
    // the frame's time, then accounts the frame. The data set is made at
    // the first frame, whose time is its "now". False when the frame was
    // lost for lack of memory.
    bool Account(Packet& packet);
    // Closes the last, partial sample (the interval stays current).
    void Finish();

    // Null before the first frame.
    const ActiveDataSet* GetDataSet() const { return m_DataSet.get(); }

    // The header, one row per interval used (closed or current), oldest
    // first, then the row of the total with start "total".
    void WriteCsv(std::ostream& out) const;

private:
    // Closes the sample ending at `boundary`, then advances the history when
    // its interval is over there.
    void CloseAt(const Timestamp& boundary);

    TimeSpan m_HistorySpan;
    TimeSpan m_IntervalSpan;
    TimeSpan m_SampleSpan;
    SettableClock m_Clock;
    Environment m_Environment;
    // After the environment: its conversations refer to the environment's
    // tuples and go first.
    std::unique_ptr<ActiveDataSet> m_DataSet;
    // The end of the sample being counted.
    Timestamp m_NextClose;
    bool m_Finished = false;
};

} // namespace replay
