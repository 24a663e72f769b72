// IntervalData: clearing, resetting and the summary records of an interval.
#include "capture/accounting/IntervalData.h"

// Joins the conversations kept by DataRoot with a summary set that exists from construction on, so
// the methods here use it without a null check.
IntervalData::IntervalData(const TimeSpan& span, const IntervalSummariesFactory& makeSummaries,
                           Environment* environment)
    : DataRoot(environment), m_Span(span)
{
    m_Summaries = makeSummaries ? makeSummaries() : nullptr;
    // Also covers a factory that returns null.
    if (!m_Summaries)
        m_Summaries = std::make_unique<NoIntervalSummaries>();
}

IntervalData::~IntervalData() = default;

void IntervalData::Clear()
{
    m_Summaries->ClearAll();
    DataRoot::Clear();
}

void IntervalData::Reset()
{
    // HistoryBuffer::Advance appends copies of the closed interval's records right after Reset, so
    // records left here could stand twice.
    m_Summaries->DeleteAll();
    DataRoot::Reset();
}

IntervalSummary* IntervalData::CreateSummary(MonitorAction* action)
{
    return m_Summaries->CreateSummary(*this, action);
}

IntervalSummary* IntervalData::FindOrCreateSummary(MonitorAction* action)
{
    if (IntervalSummary* record = m_Summaries->FindAction(action))
        return record;
    // Still null when the set is NoIntervalSummaries.
    return CreateSummary(action);
}
