// MonitorAlarm: threshold evaluation, the replies and the leaving of an
// alarm.
#include "monitor/MonitorAlarm.h"

#include <new>
#include <utility>

#include "foundation/TimeRange.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorActionPool.h"

MonitorAlarm::MonitorAlarm(std::uint64_t identifier, std::int32_t attachMode, std::int32_t scope,
                           std::int32_t target, const TimeSpan& period, std::uint32_t repetitions,
                           const DataSetClock& clock)
    : MonitorStatistic(identifier, attachMode, scope, target, DATA_PERIODIC, period, repetitions, clock)
{
}

MonitorAlarm::MonitorAlarm(MonitorAlarm& parent, int selectionIndex)
    : MonitorStatistic(parent, selectionIndex)
{
}

void MonitorAlarm::Uninstall()
{
    // An alarm held by some other pool leaves that one as it is deleted.
    g_AlarmPool.Remove(this);
    delete this;
}

std::unique_ptr<MonitorAction> MonitorAlarm::CloneForSelection(int selectionIndex)
{
    return std::make_unique<MonitorAlarm>(*this, selectionIndex);
}

void MonitorAlarm::PrepareAdapters(const AdapterSet* adapters)
{
    MonitorStatistic::PrepareAdapters(adapters);
    // Only the installed alarm decides; its sub-actions follow it.
    if (m_Repetitions != 1 || m_ParentAction != nullptr)
        return;
    // The due time lies on the period grid, at most one period after the
    // alarm was made; the frames it counts are those from its installation
    // on. Dividing them by the whole period would understate the rate by
    // the part of the period that passed before the installation.
    const std::int64_t period = m_Period.GetRaw();
    const std::int64_t least = kMinimumPeriod.GetRaw();
    const Timestamp start = GetClock().Now();
    if (start.IsNull())
        return;
    std::int64_t ahead = static_cast<std::int64_t>(m_UpdateTime.GetFileTime() - start.GetFileTime());
    if (ahead >= period)
        return; // a whole period (or a clock that went back): as made
    if (ahead < least) {
        // Installed at, after or just before the due time: too little left
        // to measure. The sample runs on to the first boundary that leaves
        // enough.
        const std::int64_t steps = (least - ahead + period - 1) / period;
        m_UpdateTime.AddRaw(static_cast<std::uint64_t>(steps * period));
        ahead += steps * period;
    }
    SetMeasuredInterval(TimeSpan(ahead, TimeUnitRaw), static_cast<double>(ahead) / static_cast<double>(period));
}

void MonitorAlarm::SetMeasuredInterval(const TimeSpan& interval, double share)
{
    // Each action has the capacity of its own selection for one period.
    const double capacity = m_Capacity * share;
    if (m_TemplateDataElement) {
        m_TemplateDataElement->SetParameters(interval, m_StatisticMode, m_StatisticEvaluation, m_RateBase, 0.0);
        m_TemplateDataElement->SetCapacity(capacity);
    }
    if (m_Data) {
        m_Data->SetParameters(interval, m_StatisticMode, m_StatisticEvaluation, m_RateBase, 0.0);
        m_Data->SetCapacity(capacity);
    }
    for (std::size_t i = 0; i < GetSubActionCount(); ++i) {
        if (auto* sub = dynamic_cast<MonitorAlarm*>(GetSubAction(i)))
            sub->SetMeasuredInterval(interval, share);
    }
}

bool MonitorAlarm::EvaluateThresholds()
{
    if (m_SelectionType == SELECTION_MERGED)
        return m_Thresholds.Evaluate(GetStatisticArray());
    bool fired = false;
    for (std::size_t i = 0; i < GetSubActionCount(); ++i) {
        if (auto* sub = dynamic_cast<MonitorAlarm*>(GetSubAction(i)))
            fired = sub->EvaluateThresholds() || fired;
    }
    return fired;
}

bool MonitorAlarm::AddThreshold(std::unique_ptr<AlarmThreshold> threshold)
{
    if (m_SelectionType == SELECTION_MERGED)
        return m_Thresholds.Add(std::move(threshold));
    // The given threshold goes when this returns (or throws); each
    // sub-action gets a copy of its own.
    bool added = false;
    for (std::size_t i = 0; i < GetSubActionCount(); ++i) {
        auto* sub = dynamic_cast<MonitorAlarm*>(GetSubAction(i));
        added = sub != nullptr && sub->AddThreshold(std::make_unique<AlarmThreshold>(*threshold));
        if (!added)
            break;
    }
    return added;
}

std::unique_ptr<MonitorAlarmReply> MonitorAlarm::MakeReply(std::int32_t mode, const AlarmThresholds& thresholds) const
{
    if (m_SelectionType == SELECTION_MERGED && GetStatisticArray() != nullptr)
        return std::make_unique<MonitorAlarmReply>(m_Identifier, *GetStatisticArray(), thresholds, mode,
                                                   g_EmptyTimeRange);
    auto reply =
        std::make_unique<MonitorAlarmReply>(m_Identifier, m_SubAction.get(), thresholds, mode, g_EmptyTimeRange);
    // The thresholds of a discrete alarm live in its sub-actions: an update
    // that they triggered carries the ones that fired, so the receiver sees
    // what crossed (the alarm's own list is empty).
    if (mode == MonitorDataReply::MODE_UPDATE) {
        for (std::size_t i = 0; i < GetSubActionCount(); ++i) {
            if (const auto* sub = dynamic_cast<const MonitorAlarm*>(GetSubAction(i)))
                reply->CopyFiredThresholds(sub->GetThresholds());
        }
    }
    return reply;
}

void MonitorAlarm::SendUpdate()
{
    if (!EvaluateThresholds())
        return;
    try {
        auto message =
            std::make_unique<MonitorAlarmUpdateMessage>(MakeReply(MonitorDataReply::MODE_UPDATE, m_Thresholds), false,
                                                        true);
        // A message that is not posted is deleted here, and its reply with it.
        SendOwned(message, m_ReplyThread);
    } catch (const std::bad_alloc&) {
        // This update is lost; the period ends as usual.
    }
}

void MonitorAlarm::SendInitialize()
{
    const AlarmThresholds none;
    auto message = std::make_unique<MonitorAlarmInitializeMessage>(MakeReply(MonitorDataReply::MODE_INITIALIZE, none),
                                                                   false, true);
    // A message that is not posted is deleted here, and its reply with it.
    SendOwned(message, m_ReplyThread);
}

std::string MonitorAlarm::FormatClassName(std::uint32_t flags, int) const
{
    return FormatClassNameOf<MonitorAlarm>(flags);
}

std::string MonitorAlarm::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    return MonitorStatistic::FormatMembers(flags, level, true)
           + FormatMembersOf<MonitorAlarm>(this, flags, level, trailing);
}

std::string MonitorAlarm::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    return MonitorStatistic::FormatMemberHeader(flags, level, true)
           + FormatMemberHeaderOf<MonitorAlarm>(flags, level, trailing);
}

namespace {

const MemberDumpRow<MonitorAlarm> s_AlarmRows[] = {
    {"AlarmThresholds", "Thresholds", 50, nullptr,
     [](const MonitorAlarm& a, const char*, std::uint32_t flags, int level) {
         return a.GetThresholds().FormatDump(flags, level);
     }},
};

} // namespace

const MemberDumpTable<MonitorAlarm> MonitorAlarm::s_MemberTable{{"MonitorAlarm", "MonitorAlarm", "MonitorAlarm"},
                                                                s_AlarmRows};
