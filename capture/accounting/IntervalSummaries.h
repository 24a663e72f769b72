// IntervalSummaries: what an interval of the history holds for the
// monitor's summary actions, one record per action. The monitor's summary
// set implements it; the data set only creates, copies, clears and removes
// records as intervals come and go, and never looks inside one. Records are
// found by the action's stable key, never by its address, so a record left
// behind by a freed action is never taken for a new action's. Monitor
// thread only.
#pragma once

#include <functional>
#include <memory>

class IntervalData;
class IntervalSummary;
class MonitorAction;

class IntervalSummaries {
public:
    virtual ~IntervalSummaries() = default;

    // The number of records.
    virtual int GetCount() const = 0;
    // Clears the counters of every record (parameters and actions stay).
    virtual void ClearAll() = 0;
    // Deletes every record.
    virtual void DeleteAll() = 0;
    // Appends a copy of each of the other's records with cleared counters.
    // When memory runs out every record of this set is deleted and the
    // exception passes on. `other` is a set made by the same factory.
    virtual void AddClearedCopies(const IntervalSummaries& other) = 0;
    // The action's record (for an action of several sub-actions, that of
    // the first sub-action that has one); null when none.
    virtual IntervalSummary* FindAction(const MonitorAction* action) const = 0;
    // Removes and deletes the action's record (every sub-action's); true
    // when every record looked for was there.
    virtual bool RemoveAction(const MonitorAction* action) = 0;
    // Makes the action's record for `interval`, appends it, and adds into it
    // the traffic of every conversation of the interval whose tuple carries
    // the action. Null when the set keeps no records. A memory exception
    // leaves the set as it was and passes on.
    virtual IntervalSummary* CreateSummary(const IntervalData& interval, MonitorAction* action) = 0;
};

// Makes the empty set of one interval.
using IntervalSummariesFactory = std::function<std::unique_ptr<IntervalSummaries>()>;

// The set of an interval when no summaries are kept: it holds nothing and
// makes nothing.
class NoIntervalSummaries final : public IntervalSummaries {
public:
    int GetCount() const override { return 0; }
    void ClearAll() override {}
    void DeleteAll() override {}
    void AddClearedCopies(const IntervalSummaries&) override {}
    IntervalSummary* FindAction(const MonitorAction*) const override { return nullptr; }
    bool RemoveAction(const MonitorAction*) override { return false; }
    IntervalSummary* CreateSummary(const IntervalData&, MonitorAction*) override { return nullptr; }
};
