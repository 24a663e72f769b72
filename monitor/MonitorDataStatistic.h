// MonitorDataStatistic: a traffic record that also knows how to turn its
// counters into the one number a view or an alarm shows: which counter
// (octets, packets, a size class, the average frame size, the share of the
// link) and how (the raw count, or a rate per time unit over its interval).
// On the monitor thread it also filters the frames it counts by the key of
// its action element.
#pragma once

#include <cstdint>
#include <string>

#include "capture/accounting/TrafficData.h"
#include "foundation/MemberDump.h"
#include "foundation/RecycledBlocks.h"
#include "foundation/TimeSpan.h"

class Conversation;
class MonitorAction;
class Packet;
class TAO;
class Tuple;

class MonitorDataStatistic : public TrafficData {
public:
    // Made on one thread and often freed on another: recycled blocks.
    static void* operator new(std::size_t size) { return recycled_blocks::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { recycled_blocks::Release(block, size); }

    // Which value: 1 to 11 are the counter numbers of TrafficData (3 always
    // reads 0).
    enum Mode : std::int32_t {
        MODE_DEFAULT = 0, // the statistic's own mode
        MODE_OCTETS = 1,
        MODE_PACKETS = 2,
        MODE_SIZE_UNDER64 = 4,
        MODE_SIZE_64 = 5,
        MODE_SIZE_65TO127 = 6,
        MODE_SIZE_128TO255 = 7,
        MODE_SIZE_256TO511 = 8,
        MODE_SIZE_512TO1023 = 9,
        MODE_SIZE_1024TO1518 = 10,
        MODE_SIZE_OVER1518 = 11,
        MODE_AVERAGE = 12,   // octets per packet
        MODE_BANDWIDTH = 13, // octets per capacity
    };
    enum Evaluation : std::int32_t {
        EVALUATE_DEFAULT = 0, // the statistic's own evaluation
        EVALUATE_RAW = 1,     // the counter unchanged
        EVALUATE_RATE = 2,    // the counter per rate-base milliseconds of the interval
    };
    // The mode's name; "mode?" for 3 and values outside 0 to 13.
    static const char* GetModeName(std::int32_t mode);
    // "EVALUATE_DEFAULT", "EVALUATE_RAW", "EVALUATE_RATE"; "eval?" for others.
    static const char* GetEvaluationName(std::int32_t evaluation);

    // Counters zero; packets, raw, interval 1 s, rate base 1000, no capacity.
    MonitorDataStatistic();
    // Counters, times and every parameter (not the key index).
    MonitorDataStatistic(const MonitorDataStatistic& other);
    MonitorDataStatistic& operator=(const MonitorDataStatistic&) = delete;
    MonitorDataStatistic(const TimeSpan& interval, std::int32_t mode, std::int32_t evaluation, double rateBase);
    // Packets, raw.
    MonitorDataStatistic(const TimeSpan& interval, double rateBase);
    // The record's counters and times; every parameter 0.
    explicit MonitorDataStatistic(const TrafficData& traffic);
    ~MonitorDataStatistic() override = default;

    // Mode 0 is stored as packets and evaluation 0 as raw.
    void SetParameters(const TimeSpan& interval, std::int32_t mode, std::int32_t evaluation, double rateBase,
                       double capacity);
    void SetRateBase(double rateBase) { m_RateBase = rateBase; }
    void SetCapacity(double capacity) { m_Capacity = capacity; }
    void SetKeyIndex(int index) { m_KeyIndex = index; }

    using TrafficData::Copy;
    // The other's counters and times; with parameters also mode,
    // evaluation, interval, rate base and capacity (never the key index).
    void Copy(const MonitorDataStatistic& other, bool withParameters);
    // The counters and times of the conversation's traffic.
    void CopyTraffic(const Conversation& conversation);
    using TrafficData::Add;
    // A statistic without capacity first takes the other's evaluation,
    // interval, rate base and capacity (not its mode); then the counters
    // and times are added.
    void Add(const MonitorDataStatistic& other);

    // The value in a mode (0: the own mode) and evaluation (0: the own).
    double GetValue(std::int32_t mode, std::int32_t evaluation, double rateBase) const;
    // A counter through Evaluate.
    using TrafficData::GetOctets;
    using TrafficData::GetPackets;
    double GetOctets(std::int32_t evaluation, double rateBase) const;
    double GetPackets(std::int32_t evaluation, double rateBase) const;
    double GetSizeUnder64(std::int32_t evaluation, double rateBase) const;
    double GetSize64(std::int32_t evaluation, double rateBase) const;
    double GetSize65To127(std::int32_t evaluation, double rateBase) const;
    double GetSize128To255(std::int32_t evaluation, double rateBase) const;
    double GetSize256To511(std::int32_t evaluation, double rateBase) const;
    double GetSize512To1023(std::int32_t evaluation, double rateBase) const;
    double GetSize1024To1518(std::int32_t evaluation, double rateBase) const;
    double GetSizeOver1518(std::int32_t evaluation, double rateBase) const;
    // Octets per packet; 0 without packets.
    double GetAverageSize() const;
    // Octets per capacity; 0 without capacity.
    double GetBandwidthUse() const;
    // The value unchanged, or as a rate: value / (interval in whole ms) x
    // rate base (the given one, else the own, else 1000). An interval
    // shorter than one millisecond gives a rate of 0.
    double Evaluate(double value, std::int32_t evaluation, double rateBase) const;

    // Counts the frame unless the key filter of the action's element turns
    // it away. Inline (below): it runs for every frame of every attached
    // action's rows.
    void AccountPacket(const Packet& packet, TAO* conversation, const MonitorAction& action);
    // Frames of one sample of the conversation's tuple, summed in `traffic`:
    // the same key filter, the same counts and times as AccountPacket of each.
    void AccountSample(const TrafficData& traffic, TAO* conversation, const MonitorAction& action);
    // Whether the key filter lets a frame of the tuple (null: a tuple with
    // every field open) through for this action.
    bool PassesKeyFilter(const Tuple* tuple, const MonitorAction& action) const;
    // PassesKeyFilter of the conversation's tuple (none without one).
    bool PassesKeyFilterOf(TAO* conversation, const MonitorAction& action) const;

    std::int32_t GetMode() const { return m_Mode; }
    std::int32_t GetEvaluate() const { return m_Evaluate; }
    const TimeSpan& GetInterval() const { return m_Interval; }
    double GetRateBase() const { return m_RateBase; }
    double GetCapacity() const { return m_Capacity; }
    int GetKeyIndex() const { return m_KeyIndex; }

    // The counters of the traffic record, then the statistic's parameters.
    std::string FormatDump(std::uint32_t flags = 0, int level = 0) const;
    std::string FormatDumpWithAddress(std::uint32_t flags = 0, int level = 0) const;
    std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const;
    std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const;
    std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const;

    static const MemberDumpTable<MonitorDataStatistic> s_MemberTable;

private:
    std::int32_t m_Mode = MODE_DEFAULT;
    std::int32_t m_Evaluate = EVALUATE_DEFAULT;
    TimeSpan m_Interval;
    // The rate unit in milliseconds (1000 = per second).
    double m_RateBase = 0.0;
    // The octets that count as the full link; 0 = no capacity.
    double m_Capacity = 0.0;
    // The element whose key filters the frames; -1 = no filter.
    int m_KeyIndex = -1;
};

// The per-frame path, inline. Without a key to compare (the common case) the
// tuple is not needed.
#include "capture/decode/Packet.h"
#include "monitor/MonitorAction.h"

inline void MonitorDataStatistic::AccountPacket(const Packet& packet, TAO* conversation,
                                                const MonitorAction& action)
{
    if (m_KeyIndex >= 0 && action.GetKey() != 0 && !PassesKeyFilterOf(conversation, action))
        return;
    // TrafficData::AddPacket's counting.
    const int length = packet.GetFrameLength();
    AddFrame(length > 0 ? static_cast<std::uint32_t>(length) : 0u, Timestamp::FromFileTime(packet.GetTime()));
}

inline void MonitorDataStatistic::AccountSample(const TrafficData& traffic, TAO* conversation,
                                                const MonitorAction& action)
{
    if (m_KeyIndex >= 0 && action.GetKey() != 0 && !PassesKeyFilterOf(conversation, action))
        return;
    AddFrames(traffic);
}
