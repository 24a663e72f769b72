// MonitorData and MonitorDataReply: construction, names and member dumps.
#include "monitor/MonitorData.h"

#include "monitor/DumpComposition.h"

namespace {

// Sets up the state shared by standing queries and renders queries and replies as text. A query's
// timing is settled at construction: the period is raised to the minimum first, then the first due
// time is derived from it. For a dump, FormatDump adds the class line around
// FormatDumpWithAddress, which adds the address around FormatMembers. These calls are virtual, so
// a derived class that overrides the name and member methods gets a complete dump without
// overriding the outer two.
constexpr const char* kPeriodFormat = "%#Hh %#Mm %#Ss";
constexpr const char* kTimeFormat = "%Y/%m/%d/%H:%M:%S";

// Periods of 0 s or -5 s become 1 s, while 1 s and 90 s pass unchanged.
TimeSpan AtLeastMinimumPeriod(const TimeSpan& period)
{
    return period < MonitorData::kMinimumPeriod ? MonitorData::kMinimumPeriod : period;
}

} // namespace

// The result is a string literal, never null, and needs no freeing. Only single targets have a
// name: TARGET_TOTAL and TARGET_CURRENT combined make 3, which gives the fallback text.
const char* MonitorData::GetTargetName(std::int32_t target)
{
    switch (target) {
    case TARGET_NONE: return "TARGET_NONE";
    case TARGET_TOTAL: return "TARGET_TOTAL";
    case TARGET_CURRENT: return "TARGET_CURRENT";
    case TARGET_LATEST: return "TARGET_LATEST";
    default: return "target?";
    }
}

const char* MonitorData::GetDataTypeName(std::int32_t dataType)
{
    switch (dataType) {
    case DATA_NONE: return "DATA_NONE";
    case DATA_PERIODIC: return "DATA_PERIODIC";
    case DATA_CUMULATIVE: return "DATA_CUMULATIVE";
    default: return "type?";
    }
}

// Members are initialised in the order the class declares them, and m_UpdateTime reads
// m_CreateTime and m_Period, so those two must stay declared before it. It uses the raised
// m_Period rather than the parameter: a query made at 10:00:00 with period 0 is first due at
// 10:00:01. The clock is read once and not kept.
MonitorData::MonitorData(std::uint64_t identifier, std::int32_t attachMode, std::int32_t scope, std::int32_t target,
                         std::int32_t dataType, const TimeSpan& period, std::uint32_t repetitions,
                         const DataSetClock& clock)
    : m_Target(target)
    , m_DataType(dataType)
    , m_Period(AtLeastMinimumPeriod(period))
    , m_CreateTime(clock.Now())
    , m_UpdateTime(AddToTimestamp(m_CreateTime, m_Period))
    , m_Repetitions(repetitions)
    , m_Identifier(identifier)
    , m_Scope(scope)
    , m_AttachMode(attachMode)
{
}

// The clock is not read again: the copy keeps the original's creation and due times, and also its
// identifier, so the two cannot be told apart by identifier.
MonitorData::MonitorData(const MonitorData& other)
    : m_Target(other.m_Target)
    , m_DataType(other.m_DataType)
    , m_Period(other.m_Period)
    , m_CreateTime(other.m_CreateTime)
    , m_UpdateTime(other.m_UpdateTime)
    , m_Repetitions(other.m_Repetitions)
    , m_Identifier(other.m_Identifier)
    , m_Scope(other.m_Scope)
    , m_AttachMode(other.m_AttachMode)
    , m_Installed(false)
{
}

void MonitorData::Uninstall()
{
    // The virtual destructor makes this destroy the whole derived object. No member may be touched
    // afterwards, by an override that calls this or by the caller.
    delete this;
}

std::string MonitorData::FormatDump(std::uint32_t flags, int level) const
{
    return dump_composition::WithClassLine(FormatClassName(flags, level), FormatDumpWithAddress(flags, level), flags);
}

std::string MonitorData::FormatDumpWithAddress(std::uint32_t flags, int level) const
{
    // Trailing is false because this is the outermost call, with no further members after the
    // list.
    return dump_composition::WithAddress(this, FormatMembers(flags, level, false), flags, level);
}

std::string MonitorData::FormatClassName(std::uint32_t flags, int) const
{
    return FormatClassNameOf<MonitorData>(flags);
}

std::string MonitorData::FormatMembers(std::uint32_t flags, int level, bool trailing) const
{
    return FormatMembersOf<MonitorData>(this, flags, level, trailing);
}

std::string MonitorData::FormatMemberHeader(std::uint32_t flags, int level, bool trailing) const
{
    return FormatMemberHeaderOf<MonitorData>(flags, level, trailing);
}

namespace {

// Scope, attach mode and the installed flag have no row here, so a dump does not show them.
// Entries whose format is null ignore the format argument and build their text themselves.
const MemberDumpRow<MonitorData> s_MonitorDataRows[] = {
    {"m_Identifier", "ID", 10, nullptr,
     [](const MonitorData& d, const char*, std::uint32_t, int) {
         return dump_composition::FormatIdentifier(d.GetIdentifier());
     }},
    {"m_Target", "Target", 15, nullptr,
     [](const MonitorData& d, const char*, std::uint32_t, int) {
         return std::string(MonitorData::GetTargetName(d.GetTarget()));
     }},
    {"m_DataType", "DataType", 16, nullptr,
     [](const MonitorData& d, const char*, std::uint32_t, int) {
         return std::string(MonitorData::GetDataTypeName(d.GetDataType()));
     }},
    {"m_Period", "Period", 10, kPeriodFormat,
     [](const MonitorData& d, const char* format, std::uint32_t, int) { return FormatValue(d.GetPeriod(), format); }},
    {"m_CreateTime", "CreateT", 10, kTimeFormat,
     [](const MonitorData& d, const char* format, std::uint32_t, int) {
         return FormatValue(d.GetCreateTime(), format);
     }},
    {"m_UpdateTime", "UpdateT", 10, kTimeFormat,
     [](const MonitorData& d, const char* format, std::uint32_t, int) {
         return FormatValue(d.GetUpdateTime(), format);
     }},
    {"m_Repetitions", "Reps", 10, "%lu",
     [](const MonitorData& d, const char* format, std::uint32_t, int) {
         // The cast makes the argument match %lu, since a 32-bit unsigned integer need not be an
         // unsigned long on every platform.
         return FormatValue(static_cast<unsigned long>(d.GetRepetitions()), format);
     }},
};

const MemberDumpRow<MonitorDataReply> s_MonitorDataReplyRows[] = {
    {"m_Identifier", "ID", 10, nullptr,
     [](const MonitorDataReply& r, const char*, std::uint32_t, int) {
         return dump_composition::FormatIdentifier(r.GetIdentifier());
     }},
    {"m_Mode", "mode", 10, "%d",
     [](const MonitorDataReply& r, const char* format, std::uint32_t, int) {
         // The mode appears as its number, so a periodic reply shows 1 and not the text from
         // GetModeName.
         return FormatValue(r.GetMode(), format);
     }},
    {"m_Range", "range", 20, nullptr,
     [](const MonitorDataReply& r, const char*, std::uint32_t flags, int level) {
         return r.GetRange().FormatDump(flags, level);
     }},
};

} // namespace

// Defined below its rows because it takes them by name, and they are visible in this source file
// only.
const MemberDumpTable<MonitorData> MonitorData::s_MemberTable{{"MonitorData", "MonitorData", "MonitorData"},
                                                              s_MonitorDataRows};

const char* MonitorDataReply::GetModeName(std::int32_t mode)
{
    switch (mode) {
    case MODE_INITIALIZE: return "MODE_INITIALIZE";
    case MODE_UPDATE: return "MODE_UPDATE";
    default: return "mode?";
    }
}

const MemberDumpTable<MonitorDataReply> MonitorDataReply::s_MemberTable{
    {"MonitorDataReply", "MonitorDataReply", "MonitorDataReply"}, s_MonitorDataReplyRows};
