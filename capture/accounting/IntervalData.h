// IntervalData: the traffic of one interval of the history, or of one
// sample, with its span and the summary records of the interval (one per
// installed summary action). Monitor thread only.
#pragma once

#include <memory>

#include "capture/accounting/DataRoot.h"
#include "capture/accounting/IntervalSummaries.h"
#include "foundation/TimeSpan.h"

class IntervalData final : public DataRoot {
public:
    // Null time, no conversations, an empty summary set from `makeSummaries`
    // (one that keeps nothing when it is empty). A memory exception passes on.
    explicit IntervalData(const TimeSpan& span, const IntervalSummariesFactory& makeSummaries = {},
                          Environment* environment = nullptr);
    ~IntervalData() override;

    // Clears every summary's counters, then removes the conversations.
    void Clear() override;
    // Deletes every summary, then removes the conversations.
    void Reset() override;

    const TimeSpan& GetSpan() const { return m_Span; }
    IntervalSummaries& GetSummaries() { return *m_Summaries; }
    const IntervalSummaries& GetSummaries() const { return *m_Summaries; }

    // Makes the action's record of this interval with the traffic of every
    // conversation whose tuple carries the action (IntervalSummaries::
    // CreateSummary). A memory exception passes on, nothing added.
    IntervalSummary* CreateSummary(MonitorAction* action);
    // The action's record; when the interval has none (a copy lost to
    // memory, a restarted ring), it is made again as CreateSummary does.
    IntervalSummary* FindOrCreateSummary(MonitorAction* action);
    IntervalSummary* FindSummary(const MonitorAction* action) const { return m_Summaries->FindAction(action); }
    bool RemoveSummary(const MonitorAction* action) { return m_Summaries->RemoveAction(action); }
    // Appends cleared copies of the other set's records; see
    // IntervalSummaries::AddClearedCopies.
    void AddSummaryCopies(const IntervalSummaries& other) { m_Summaries->AddClearedCopies(other); }

private:
    TimeSpan m_Span;
    std::unique_ptr<IntervalSummaries> m_Summaries;
};
