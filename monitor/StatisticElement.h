// StatisticElement: the row of a statistic action (trend, alarm): one
// MonitorDataStatistic that counts the frames of the row's tuple and turns
// them into the value a view or an alarm shows, with the time of the newest
// frame counted.
#pragma once

#include <cstdint>
#include <string>

#include "monitor/MonitorActionElement.h"
#include "monitor/MonitorDataStatistic.h"

class StatisticElement : public MonitorActionElement {
public:
    // A statistic with these parameters (mode 0 counts packets, evaluation
    // 0 is raw); the selector is g_InvalidTuple, shared. Merged elements and
    // the templates of dynamic and discrete actions are made this way.
    StatisticElement(const TimeSpan& interval, std::int32_t statisticMode, std::int32_t statisticEvaluation,
                     double rateBase);
    // The selector by the copy mode, the last-update time, and a copy of
    // the statistic (counters, times, parameters and key index).
    StatisticElement(const StatisticElement& other, std::int32_t copyMode);
    StatisticElement(const StatisticElement&) = delete;
    StatisticElement& operator=(const StatisticElement&) = delete;
    ~StatisticElement() override = default;

    MonitorDataStatistic& GetStatistic() { return m_Statistic; }
    const MonitorDataStatistic& GetStatistic() const { return m_Statistic; }
    // The statistic's value in its own mode, evaluation and rate base.
    double GetValue() const { return m_Statistic.GetValue(0, 0, 0.0); }

    // The position is the statistic's key index: the element whose key the
    // statistic asks the action for when it filters a frame.
    void SetIndex(int position) override;
    // The statistic takes over the conversation's counters and times (a
    // copy, not a sum); the last-update time becomes its last time.
    void AccountConversation(const Conversation& conversation, const MonitorAction& action) override;
    // Nothing to prepare.
    void PrepareUpdate() override;
    // Counters to zero; the first and last times stay.
    void Clear() override;
    void SetCapacity(double octets) override;
    // The statistic's parameters; the capacity is passed as 0 (the action
    // sets it afterwards through SetCapacity).
    void SetParameters(const TimeSpan& interval, std::int32_t statisticMode, std::int32_t statisticEvaluation,
                       double rateBase, double capacity) override;
    // The statistic counts the frame unless its key filter turns it away;
    // the last-update time follows the statistic's last time.
    void AccountPacket(const Packet& packet, TAO* conversation, const MonitorAction& action) override;
    void AccountSample(const TrafficData& traffic, TAO* conversation, const MonitorAction& action) override;
    bool CountsWithoutTuple(const MonitorAction& action) const override;
    virtual void SetRateBase(double rateBase);

    std::string FormatDump(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatDumpWithAddress(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const override;
    std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;
    std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const override;

    static const MemberDumpTable<StatisticElement> s_MemberTable;

private:
    MonitorDataStatistic m_Statistic;
};
