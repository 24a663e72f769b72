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
