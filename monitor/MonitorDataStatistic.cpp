// MonitorDataStatistic: values, rates and the per-frame key filter.
#include "monitor/MonitorDataStatistic.h"

#include "capture/accounting/Conversation.h"
#include "capture/accounting/Tuple.h"
#include "capture/decode/Packet.h"
#include "capture/hosts/HostAddress.h"
#include "monitor/DumpComposition.h"
#include "monitor/MonitorAction.h"

namespace {

// Turns the counters inherited from TrafficData into one number, picked by a mode and shaped by an
// evaluation. GetValue settles the mode, reads the counter and hands it to Evaluate, which returns
// it raw or scales it to a rate. SetParameters stores concrete codes, so that a caller passing 0
// gets the statistic's own choice. Apart from that, PassesKeyFilter compares one field of a tuple
// with the action's element at m_KeyIndex, and its answer decides whether a frame is counted.
// Dumps list the base record's members before the statistic's own.
constexpr double kDefaultRateBase = 1000.0;
// One tick is therefore 100 ns: an interval of one second holds 10,000,000 ticks and becomes 1000
// ms in Evaluate.
constexpr std::int64_t kTicksPerMillisecond = 10'000;

} // namespace

const char* MonitorDataStatistic::GetModeName(std::int32_t mode)
{
    switch (mode) {
    case MODE_DEFAULT: return "MODE_DEFAULT";
    case MODE_OCTETS: return "MODE_OCTETS";
    case MODE_PACKETS: return "MODE_PACKETS";
    case MODE_SIZE_UNDER64: return "MODE_SIZE_UNDER64";
    case MODE_SIZE_64: return "MODE_SIZE_64";
    case MODE_SIZE_65TO127: return "MODE_SIZE_65TO127";
    case MODE_SIZE_128TO255: return "MODE_SIZE_128TO255";
    case MODE_SIZE_256TO511: return "MODE_SIZE_256TO511";
    case MODE_SIZE_512TO1023: return "MODE_SIZE_512TO1023";
    case MODE_SIZE_1024TO1518: return "MODE_SIZE_1024TO1518";
    case MODE_SIZE_OVER1518: return "MODE_SIZE_OVER1518";
    case MODE_AVERAGE: return "MODE_AVERAGE";
    case MODE_BANDWIDTH: return "MODE_BANDWIDTH";
    default: return "mode?";
    }
}

const char* MonitorDataStatistic::GetEvaluationName(std::int32_t evaluation)
{
    switch (evaluation) {
    case EVALUATE_DEFAULT: return "EVALUATE_DEFAULT";
    case EVALUATE_RAW: return "EVALUATE_RAW";
    case EVALUATE_RATE: return "EVALUATE_RATE";
    default: return "eval?";
    }
}

MonitorDataStatistic::MonitorDataStatistic()
{
    SetParameters(TimeSpan(1, TimeUnitSeconds), MODE_DEFAULT, EVALUATE_DEFAULT, kDefaultRateBase, 0.0);
}

// The key index stays at its initial -1, so the copy counts frames of every key until SetKeyIndex
// is called on it.
MonitorDataStatistic::MonitorDataStatistic(const MonitorDataStatistic& other)
    : TrafficData(other)
    , m_Mode(other.m_Mode)
    , m_Evaluate(other.m_Evaluate)
    , m_Interval(other.m_Interval)
    , m_RateBase(other.m_RateBase)
    , m_Capacity(other.m_Capacity)
{
}

MonitorDataStatistic::MonitorDataStatistic(const TimeSpan& interval, std::int32_t mode, std::int32_t evaluation,
                                           double rateBase)
{
    SetParameters(interval, mode, evaluation, rateBase, 0.0);
}

MonitorDataStatistic::MonitorDataStatistic(const TimeSpan& interval, double rateBase)
{
    SetParameters(interval, MODE_DEFAULT, EVALUATE_DEFAULT, rateBase, 0.0);
}

// SetParameters is not called, so the stored mode remains 0. Asking GetValue for the own mode then
// gives 0 until parameters are set or copied in, while an explicit mode still reads its counter,
// raw unless a rate is asked for.
MonitorDataStatistic::MonitorDataStatistic(const TrafficData& traffic) : TrafficData(traffic)
{
}

void MonitorDataStatistic::SetParameters(const TimeSpan& interval, std::int32_t mode, std::int32_t evaluation,
                                         double rateBase, double capacity)
{
    m_Interval = interval;
    // Settled here because GetValue falls back on m_Mode only once: a stored 0 would end in its
    // default branch and read as 0 whatever the counters hold.
    m_Mode = mode == MODE_DEFAULT ? MODE_PACKETS : mode;
    m_Evaluate = evaluation == EVALUATE_DEFAULT ? EVALUATE_RAW : evaluation;
    m_RateBase = rateBase;
    m_Capacity = capacity;
}

void MonitorDataStatistic::Copy(const MonitorDataStatistic& other, bool withParameters)
{
    TrafficData::Copy(other);
    // Without the parameters only the measured data changes, and this statistic goes on presenting
    // it in its own way.
    if (withParameters) {
        m_Mode = other.m_Mode;
        m_Evaluate = other.m_Evaluate;
        m_Interval = other.m_Interval;
        m_RateBase = other.m_RateBase;
        m_Capacity = other.m_Capacity;
    }
}

void MonitorDataStatistic::CopyTraffic(const Conversation& conversation)
{
    TrafficData::Copy(conversation.GetTraffic());
}

void MonitorDataStatistic::Add(const MonitorDataStatistic& other)
{
    // A capacity of exactly 0 is what lets the settings be replaced. A sum started from a fresh
    // statistic thus adopts those of the first part that has a capacity and keeps them from then
    // on. As long as the parts have none either, every call replaces the settings again and the
    // last part decides.
    if (m_Capacity == 0.0) {
        m_Evaluate = other.m_Evaluate;
        m_Interval = other.m_Interval;
        m_RateBase = other.m_RateBase;
        m_Capacity = other.m_Capacity;
    }
    TrafficData::Add(other);
}

double MonitorDataStatistic::GetValue(std::int32_t mode, std::int32_t evaluation, double rateBase) const
{
    if (mode == MODE_DEFAULT)
        mode = m_Mode;
    switch (mode) {
    // For these modes the mode number is also the counter number, so it goes to GetCounterAsDouble
    // untranslated. 3 is not listed and falls through to 0.0.
    case MODE_OCTETS:
    case MODE_PACKETS:
    case MODE_SIZE_UNDER64:
    case MODE_SIZE_64:
    case MODE_SIZE_65TO127:
    case MODE_SIZE_128TO255:
    case MODE_SIZE_256TO511:
    case MODE_SIZE_512TO1023:
    case MODE_SIZE_1024TO1518:
    case MODE_SIZE_OVER1518: return Evaluate(GetCounterAsDouble(mode), evaluation, rateBase);
    // The average and the bandwidth share are quotients already, so evaluation and rateBase have
    // no effect on them.
    case MODE_AVERAGE: return GetAverageSize();
    case MODE_BANDWIDTH: return GetBandwidthUse();
    default: return 0.0;
    }
}

// This getter and those for packets and the size classes name their counter directly and ignore
// m_Mode. An evaluation or rate base of 0 still falls back on the stored one inside Evaluate.
double MonitorDataStatistic::GetOctets(std::int32_t evaluation, double rateBase) const
{
    return Evaluate(GetCounterAsDouble(CounterOctets), evaluation, rateBase);
}

double MonitorDataStatistic::GetPackets(std::int32_t evaluation, double rateBase) const
{
    return Evaluate(GetCounterAsDouble(CounterPackets), evaluation, rateBase);
}

double MonitorDataStatistic::GetSizeUnder64(std::int32_t evaluation, double rateBase) const
{
    return Evaluate(GetCounterAsDouble(CounterUnder64), evaluation, rateBase);
}

double MonitorDataStatistic::GetSize64(std::int32_t evaluation, double rateBase) const
{
    return Evaluate(GetCounterAsDouble(Counter64), evaluation, rateBase);
}

double MonitorDataStatistic::GetSize65To127(std::int32_t evaluation, double rateBase) const
{
    return Evaluate(GetCounterAsDouble(Counter65to127), evaluation, rateBase);
}

double MonitorDataStatistic::GetSize128To255(std::int32_t evaluation, double rateBase) const
{
    return Evaluate(GetCounterAsDouble(Counter128to255), evaluation, rateBase);
}

double MonitorDataStatistic::GetSize256To511(std::int32_t evaluation, double rateBase) const
{
    return Evaluate(GetCounterAsDouble(Counter256to511), evaluation, rateBase);
}

double MonitorDataStatistic::GetSize512To1023(std::int32_t evaluation, double rateBase) const
{
    return Evaluate(GetCounterAsDouble(Counter512to1023), evaluation, rateBase);
}

double MonitorDataStatistic::GetSize1024To1518(std::int32_t evaluation, double rateBase) const
{
    return Evaluate(GetCounterAsDouble(Counter1024to1518), evaluation, rateBase);
}

double MonitorDataStatistic::GetSizeOver1518(std::int32_t evaluation, double rateBase) const
{
    return Evaluate(GetCounterAsDouble(CounterOver1518), evaluation, rateBase);
}

double MonitorDataStatistic::GetAverageSize() const
{
    if (m_Packets <= 0)
        return 0.0;
    // Both counters are converted before the division to keep the fraction: 1000 octets in 3
    // packets give 333.33, not 333.
    return static_cast<double>(m_Octets) / static_cast<double>(m_Packets);
}

double MonitorDataStatistic::GetBandwidthUse() const
{
    // The negated comparison also catches a capacity that is not a number, along with zero and
    // negative ones.
    if (!(m_Capacity > 0.0))
        return 0.0;
    // The result is a fraction, not a percentage: 250,000 octets against a capacity of 1,000,000
    // give 0.25. The interval plays no part, so the capacity must cover the same stretch of time
    // as the counters for the share to mean anything.
    return static_cast<double>(m_Octets) / m_Capacity;
}

double MonitorDataStatistic::Evaluate(double value, std::int32_t evaluation, double rateBase) const
{
    if (evaluation == EVALUATE_DEFAULT)
        evaluation = m_Evaluate;
    // Every code but the rate ends here, including unknown ones and a stored evaluation that is
    // still 0.
    if (evaluation != EVALUATE_RATE)
        return value;
    // Whole milliseconds of the interval. Under one millisecond (or a
    // negative interval) there is no time to take a rate over: 0.
    const std::int64_t milliseconds = m_Interval.GetRaw() / kTicksPerMillisecond;
    if (milliseconds <= 0)
        return 0.0;
    double base = rateBase;
    // A base of 0 means that none was given. The second fallback below is for statistics whose own
    // base is 0 as well, such as those built from a bare TrafficData; without it their rates would
    // all be 0.
    if (base == 0.0)
        base = m_RateBase;
    if (base == 0.0)
        base = kDefaultRateBase;
    // 600 packets in an interval of 5 s are 600 / 5000 = 0.12 per millisecond: 120 with a base of
    // 1000 (per second), 7200 with a base of 60,000 (per minute).
    return value / static_cast<double>(milliseconds) * base;
}

bool MonitorDataStatistic::PassesKeyFilter(const Tuple* tuple, const MonitorAction& action) const
{
    const std::uint32_t key = action.GetKey();
    // The inline counting methods test the same two conditions first, to save fetching the tuple.
    // The test is repeated here because the filter can also be called directly, and a negative
    // index must not reach GetElementKey.
    if (key == 0 || m_KeyIndex < 0)
        return true;
    const MonitorElementKey value = action.GetElementKey(m_KeyIndex);
    if (key == KEY_Source || key == KEY_Destination) {
        // An element host without an address stands for every host.
        if (value.m_Host == nullptr || value.m_Host->GetValidVector() == 0)
            return true;
        const HostAddress* host = tuple != nullptr ? tuple->GetKeyHost(key) : nullptr;
        // A missing tuple or host is compared as the null host address, so the comparison always
        // has an object to work on.
        return (host != nullptr ? *host : g_NullHostAddress).IsEqual(*value.m_Host);
    }
    // The open value of the field lets every frame through.
    const std::uint32_t open = key == KEY_Interface ? 0xFFFFu : 0u;
    // With the interface key 0xFFFF is the open value, so 0 is an ordinary value there and gets
    // compared. With the other keys 0 itself is open, and an element cannot ask for frames whose
    // field is 0.
    if (value.m_Value == open)
        return true;
    // A null tuple reads as open. Since the element's value is known not to be open by now, such a
    // frame is turned away: an element value of 80 meets 0 and fails.
    const std::uint32_t field = tuple != nullptr ? tuple->GetKeyValue(key) : open;
    return value.m_Value == field;
}

bool MonitorDataStatistic::PassesKeyFilterOf(TAO* conversation, const MonitorAction& action) const
{
    // A null conversation is not rejected here but judged as a null tuple, so it still passes when
    // the element leaves the field open.
    return PassesKeyFilter(conversation != nullptr ? conversation->GetTuple() : nullptr, action);
}

std::string MonitorDataStatistic::FormatDump(std::uint32_t flags, int level) const
{
    return dump_composition::WithClassLine(FormatClassName(flags, level), FormatDumpWithAddress(flags, level), flags);
}

std::string MonitorDataStatistic::FormatDumpWithAddress(std::uint32_t flags, int level) const
{
    return dump_composition::WithAddress(this, FormatMembers(flags, level, false), flags, level);
}

std::string MonitorDataStatistic::FormatClassName(std::uint32_t flags, int) const
{
    return FormatClassNameOf<MonitorDataStatistic>(flags);
}

std::string MonitorDataStatistic::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    // The base part is told that more follows, whatever the caller wants; the caller's choice
    // applies only to the end of the line. FormatMemberHeader has to keep the same order and
    // flags, or headings and values would no longer line up.
    return FormatMembersOf<TrafficData>(static_cast<const TrafficData*>(this), flags, level, true)
           + FormatMembersOf<MonitorDataStatistic>(this, flags, level, trailing);
}

std::string MonitorDataStatistic::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    return FormatMemberHeaderOf<TrafficData>(flags, level, true)
           + FormatMemberHeaderOf<MonitorDataStatistic>(flags, level, trailing);
}

namespace {

constexpr const char* kIntervalFormat = "%#Hh %#Mm %#Ss";

// Mode and evaluation are written as names and need no format, hence the null entry; the other
// rows hand theirs to FormatValue. m_KeyIndex has no row and does not show up in dumps.
const MemberDumpRow<MonitorDataStatistic> s_StatisticRows[] = {
    {"m_Mode", "Mode", 13, nullptr,
     [](const MonitorDataStatistic& s, const char*, std::uint32_t, int) {
         return std::string(MonitorDataStatistic::GetModeName(s.GetMode()));
     }},
    {"m_Evaluate", "Evaluate", 17, nullptr,
     [](const MonitorDataStatistic& s, const char*, std::uint32_t, int) {
         return std::string(MonitorDataStatistic::GetEvaluationName(s.GetEvaluate()));
     }},
    {"m_Interval", "Intrval", 8, kIntervalFormat,
     [](const MonitorDataStatistic& s, const char* format, std::uint32_t, int) {
         return FormatValue(s.GetInterval(), format);
     }},
    {"m_RateBase", "RateBas", 8, "%g",
     [](const MonitorDataStatistic& s, const char* format, std::uint32_t, int) {
         return FormatValue(s.GetRateBase(), format);
     }},
    {"m_Capacity", "Capacty", 8, "%g",
     [](const MonitorDataStatistic& s, const char* format, std::uint32_t, int) {
         return FormatValue(s.GetCapacity(), format);
     }},
};

} // namespace

const MemberDumpTable<MonitorDataStatistic> MonitorDataStatistic::s_MemberTable{
    {"MonitorDataStatistic", "MonitorDataStatistic", "MonitorDataStatistic"}, s_StatisticRows};
