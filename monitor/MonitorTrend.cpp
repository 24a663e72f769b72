// MonitorTrend: the replies and the leaving of a trend.
#include "monitor/MonitorTrend.h"

#include <new>
#include <utility>

#include "foundation/TimeRange.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorActionPool.h"

MonitorTrend::MonitorTrend(std::uint64_t identifier, std::int32_t attachMode, std::int32_t scope,
                           std::int32_t target, std::int32_t dataType, const TimeSpan& period,
                           std::uint32_t repetitions, const DataSetClock& clock)
    : MonitorStatistic(identifier, attachMode, scope, target, dataType, period, repetitions, clock)
{
}

MonitorTrend::MonitorTrend(MonitorTrend& parent, int selectionIndex)
    : MonitorStatistic(parent, selectionIndex)
{
}

void MonitorTrend::Uninstall()
{
    // A trend held by some other pool (none in the program) leaves that
    // one as it is deleted.
    g_TrendPool.Remove(this);
    delete this;
}

std::unique_ptr<MonitorAction> MonitorTrend::CloneForSelection(int selectionIndex)
{
    return std::make_unique<MonitorTrend>(*this, selectionIndex);
}

std::unique_ptr<MonitorTrendReply> MonitorTrend::MakeReply(std::int32_t mode) const
{
    if (m_SelectionType == SELECTION_MERGED && GetStatisticArray() != nullptr)
        return std::make_unique<MonitorTrendReply>(m_Identifier, *GetStatisticArray(), mode, g_EmptyTimeRange);
    // Discrete, or never selected (then without sub-actions: no rows).
    return std::make_unique<MonitorTrendReply>(m_Identifier, m_SubAction.get(), mode, g_EmptyTimeRange);
}

template <class Message>
void MonitorTrend::Send(std::int32_t mode)
{
    // A message that is not posted is deleted here, and its reply with it.
    auto message = std::make_unique<Message>(MakeReply(mode), false, true);
    SendOwned(message, m_ReplyThread);
}

void MonitorTrend::SendUpdate()
{
    try {
        Send<MonitorTrendUpdateMessage>(MonitorDataReply::MODE_UPDATE);
    } catch (const std::bad_alloc&) {
        // This period's values are lost for the receiver.
    }
}

void MonitorTrend::SendInitialize()
{
    Send<MonitorTrendInitializeMessage>(MonitorDataReply::MODE_INITIALIZE);
}

std::string MonitorTrend::FormatClassName(std::uint32_t flags, int) const
{
    return FormatClassNameOf<MonitorTrend>(flags);
}

const MemberDumpTable<MonitorTrend> MonitorTrend::s_MemberTable{{"MonitorTrend", "MonitorTrend", "MonitorTrend"}, {}};
