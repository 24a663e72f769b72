// DataSet: traffic data with its start and the total of everything counted
// since; the history operations are the derived set's. Monitor thread only.
#pragma once

#include "capture/accounting/DataRoot.h"
#include "foundation/TimeSpan.h"
#include "foundation/Timestamp.h"

class HistoryBuffer;
class IntervalData;

class DataSet {
public:
    // start: when the set was made; the data start is the start rounded
    // down to a multiple of the interval span (the start itself for a span
    // that is not positive).
    DataSet(const TimeSpan& intervalSpan, const Timestamp& start, Environment* environment = nullptr);
    virtual ~DataSet() = default;

    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    const Timestamp& GetStart() const { return m_Start; }
    const Timestamp& GetDataStart() const { return m_DataStart; }
    TotalData& GetTotal() { return m_Total; }
    const TotalData& GetTotal() const { return m_Total; }

    virtual HistoryBuffer& GetHistory() = 0;
    virtual const HistoryBuffer& GetHistory() const = 0;
    // Null where the history has no such entry.
    virtual IntervalData* GetEntry(int index) const = 0;
    virtual IntervalData* GetEntryBySpanFromCurrent(const TimeSpan& span) const = 0;
    virtual IntervalData* GetCurrentInterval() const = 0;
    virtual IntervalData* GetEntryBySpanFromOldest(const TimeSpan& span) const = 0;
    virtual IntervalData* GetOldestInterval() const = 0;
    virtual IntervalData* GetEntryByCountFromCurrent(int n) const = 0;
    virtual IntervalData* GetEntryByCountFromOldest(int n) const = 0;
    virtual int NextIndex(int& index) const = 0;
    virtual int PreviousIndex(int& index) const = 0;
    virtual int FindIndexByTime(const Timestamp& t) const = 0;
    virtual IntervalData* FindEntryByTime(const Timestamp& t) const = 0;
    virtual IntervalData* GetEntryAt(int index) const = 0;

protected:
    Timestamp m_Start;
    Timestamp m_DataStart;
    TotalData m_Total;
};
