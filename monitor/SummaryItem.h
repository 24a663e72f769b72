// SummaryItem: one sliding window of a summary action's element: its
// length, the same length in history intervals, how many intervals it holds
// so far, whether it holds all of them, and its traffic. The windows count
// every frame of their element; the action back-fills them from the history
// and takes out the interval that leaves each window at every interval end.
// Copies travel in the summary replies. Monitor thread only.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/MemberDump.h"
#include "foundation/TimeSpan.h"
#include "monitor/SummaryStatistic.h"

class Conversation;
class MonitorAction;
class Packet;
class TAO;

class SummaryItem : public MemberDump<SummaryItem> {
public:
    // Zero length, period and counter; not ready.
    SummaryItem() = default;
    // A window of `length` over a history of `historyDepth` intervals of
    // `interval`: m_Period = length / interval (at least 1, at most the
    // depth). A zero length means the whole history: m_Period = the depth
    // and m_Time = interval x depth. The statistic has default parameters.
    SummaryItem(const TimeSpan& length, const TimeSpan& interval, std::int32_t historyDepth);
    // Every field, the statistic with its parameters.
    SummaryItem(const SummaryItem& other) = default;
    SummaryItem& operator=(const SummaryItem&) = delete;
    virtual ~SummaryItem() = default;

    // One more interval counted; ready once m_Period are. A ready window
    // stays as it is.
    void Advance();
    void Add(const MonitorDataStatistic& statistic) { m_Statistic.Add(statistic); }
    void Subtract(const MonitorDataStatistic& statistic) { m_Statistic.Subtract(statistic); }

    // The element protocol at window level.
    // The window's statistic takes over the conversation's counters and times.
    virtual void AccountConversation(const Conversation& conversation, const MonitorAction& action);
    // One frame through the statistic's key filter.
    virtual void AccountPacket(const Packet& packet, TAO* conversation, const MonitorAction& action);
    // One sample's frames through the statistic's key filter.
    virtual void AccountSample(const TrafficData& traffic, TAO* conversation, const MonitorAction& action);
    // Advance.
    virtual void PrepareUpdate();
    // Counter 0, not ready, counters cleared (times and parameters stay).
    virtual void Clear();
    // The capacity of the whole window: m_Period x the capacity of one
    // action period.
    virtual void SetCapacity(double capacity);
    virtual void SetParameters(const TimeSpan& interval, std::int32_t mode, std::int32_t evaluation, double rateBase,
                               double capacity);

    bool IsReady() const { return m_Ready; }
    const TimeSpan& GetTime() const { return m_Time; }
    std::uint32_t GetPeriod() const { return m_Period; }
    std::uint32_t GetCounter() const { return m_Counter; }
    SummaryStatistic& GetStatistic() { return m_Statistic; }
    const SummaryStatistic& GetStatistic() const { return m_Statistic; }

    static const MemberDumpTable<SummaryItem> s_MemberTable;

    // Fields as the replies' readers know them.
    bool m_Ready = false;
    TimeSpan m_Time;
    std::uint32_t m_Period = 0;
    std::uint32_t m_Counter = 0;
    SummaryStatistic m_Statistic;
};
