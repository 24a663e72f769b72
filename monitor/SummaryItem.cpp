// SummaryItem: window length in intervals, readiness and the window's traffic.
#include "monitor/SummaryItem.h"

#include "capture/accounting/Conversation.h"

// Sizes one summary window in whole history intervals and tracks how far it has filled. The
// constructor fixes m_Period; each PrepareUpdate then advances m_Counter until it reaches m_Period
// and the window is ready. Traffic goes separately into m_Statistic, so counting frames never
// changes readiness. Clear starts the filling again but keeps the length and period.
SummaryItem::SummaryItem(const TimeSpan& length, const TimeSpan& interval, std::int32_t historyDepth)
    : m_Time(length)
{
    // A depth of zero or less counts as 1, so m_Period is at least 1 after this constructor.
    const std::uint32_t depth = historyDepth > 0 ? static_cast<std::uint32_t>(historyDepth) : 1;
    // The division drops any remainder, and the result is held between 1 and the depth. With 10 s
    // intervals and a depth of 30, a length of 25 s gives 2, 5 s gives 1 and 600 s gives 30.
    // m_Time keeps the requested length even when the period was cut.
    if (length.GetRaw() != 0) {
        // A history without a positive interval has no interval to count in:
        // the window takes the whole history.
        const std::int64_t intervals = interval.GetRaw() > 0 ? length.GetRaw() / interval.GetRaw() : depth;
        // Compared unsigned: a negative count is longer than any history.
        if (intervals == 0)
            m_Period = 1;
        else if (intervals < 0)
            m_Period = depth;
        else
            m_Period = static_cast<std::uint64_t>(intervals) < depth ? static_cast<std::uint32_t>(intervals) : depth;
    } else {
        m_Period = depth;
        // For example, 10 s intervals with a depth of 30 give a window of 300 s.
        m_Time = TimeSpan(interval.GetRaw() * static_cast<std::int64_t>(depth), TimeUnitRaw);
    }
}

void SummaryItem::Advance()
{
    // Without this return the counter would pass m_Period and the equality test below would turn a
    // ready window unready again.
    if (m_Ready)
        return;
    ++m_Counter;
    m_Ready = m_Counter == m_Period;
}

void SummaryItem::AccountConversation(const Conversation& conversation, const MonitorAction&)
{
    m_Statistic.CopyTraffic(conversation);
}

void SummaryItem::AccountPacket(const Packet& packet, TAO* conversation, const MonitorAction& action)
{
    m_Statistic.AccountPacket(packet, conversation, action);
}

void SummaryItem::AccountSample(const TrafficData& traffic, TAO* conversation, const MonitorAction& action)
{
    m_Statistic.AccountSample(traffic, conversation, action);
}

void SummaryItem::PrepareUpdate()
{
    Advance();
}

void SummaryItem::Clear()
{
    m_Counter = 0;
    // Must be reset together with the counter: if it stayed true, Advance would return early and
    // the counter would remain 0.
    m_Ready = false;
    m_Statistic.Clear();
}

void SummaryItem::SetCapacity(double capacity)
{
    // A period of 6 and a capacity of 1000 per interval give the window 6000.
    m_Statistic.SetCapacity(static_cast<double>(m_Period) * capacity);
}

void SummaryItem::SetParameters(const TimeSpan& interval, std::int32_t mode, std::int32_t evaluation,
                                double rateBase, double capacity)
{
    // The capacity is passed on as given, not multiplied by m_Period as in SetCapacity.
    m_Statistic.SetParameters(interval, mode, evaluation, rateBase, capacity);
}

namespace {

const MemberDumpRow<SummaryItem> s_ItemRows[] = {
    {"m_Ready", "Ready", 6, nullptr,
     [](const SummaryItem& item, const char* format, std::uint32_t, int) { return FormatValue(item.m_Ready, format); }},
    {"m_Time", "Time", 10, "%#Hh %#Mm %#Ss",
     [](const SummaryItem& item, const char* format, std::uint32_t, int) { return FormatValue(item.m_Time, format); }},
    {"m_Period", "Period", 10, "%lu",
     [](const SummaryItem& item, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<unsigned long>(item.m_Period), format);
     }},
    {"m_Counter", "Counter", 10, "%lu",
     [](const SummaryItem& item, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<unsigned long>(item.m_Counter), format);
     }},
    {"m_Statistic", "Statistic", 30, nullptr,
     [](const SummaryItem& item, const char*, std::uint32_t flags, int level) {
         return item.m_Statistic.FormatMembers(flags, level);
     }},
};

} // namespace

const MemberDumpTable<SummaryItem> SummaryItem::s_MemberTable{{"SummaryItem", "SummaryItem", "SummaryItem"},
                                                              s_ItemRows};
