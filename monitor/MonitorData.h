// MonitorData: the common head of every standing query the user interface
// installs in the monitor (what data, cumulative or per period, how often,
// how many times, under which identifier, which tuples, whether an initial
// reply is sent), and MonitorDataReply, the common head of every reply
// (identifier, initial or periodic, the time range covered).
// Built on the requesting thread, used on the monitor thread once posted.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/MemberDump.h"
#include "foundation/RecycledBlocks.h"
#include "foundation/TimeRange.h"
#include "foundation/TimeSpan.h"
#include "foundation/Timestamp.h"
#include "capture/accounting/DataSetClock.h"

class ActiveDataSet;

class MonitorData {
public:
    // The data of the active data set that a query follows. The values are
    // bits: a tuple's action sets keep one list per target.
    enum Target : std::int32_t {
        TARGET_NONE = 0,
        TARGET_TOTAL = 1,
        TARGET_CURRENT = 2,
        TARGET_LATEST = 4,
    };
    enum DataType : std::int32_t {
        DATA_NONE = 0,
        DATA_PERIODIC = 1,   // each report covers one period
        DATA_CUMULATIVE = 2, // each report covers everything since the start
    };
    // "TARGET_NONE" ... "TARGET_LATEST"; "target?" for any other value.
    static const char* GetTargetName(std::int32_t target);
    // "DATA_NONE" ... "DATA_CUMULATIVE"; "type?" for any other value.
    static const char* GetDataTypeName(std::int32_t dataType);

    // The shortest reporting period. Due times are aligned to multiples of
    // the period and the link capacity is taken per whole second, so a
    // shorter (or a zero or negative) period is raised to this.
    static constexpr TimeSpan kMinimumPeriod{1, TimeUnitSeconds};

    // m_CreateTime is the clock's now and m_UpdateTime one period later;
    // not installed.
    MonitorData(std::uint64_t identifier, std::int32_t attachMode, std::int32_t scope, std::int32_t target,
                std::int32_t dataType, const TimeSpan& period, std::uint32_t repetitions,
                const DataSetClock& clock = GetSteadyWallClock());
    // Every field but the installed flag, which a copy never has.
    MonitorData(const MonitorData& other);
    MonitorData& operator=(const MonitorData&) = delete;
    virtual ~MonitorData() = default;

    // Deletes the object (the object was made with new). Each action kind
    // leaves its pool first.
    virtual void Uninstall();
    // Attaches the query to a data set (or, with null, to the monitor's).
    virtual bool Activate(ActiveDataSet* dataSet) = 0;

    virtual std::string FormatDump(std::uint32_t flags = 0, int level = 0) const;
    virtual std::string FormatDumpWithAddress(std::uint32_t flags = 0, int level = 0) const;
    virtual std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const;
    virtual std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const;
    virtual std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const;

    std::int32_t GetTarget() const { return m_Target; }
    std::int32_t GetDataType() const { return m_DataType; }
    const TimeSpan& GetPeriod() const { return m_Period; }
    const Timestamp& GetCreateTime() const { return m_CreateTime; }
    const Timestamp& GetUpdateTime() const { return m_UpdateTime; }
    std::uint32_t GetRepetitions() const { return m_Repetitions; }
    std::uint64_t GetIdentifier() const { return m_Identifier; }
    std::int32_t GetScope() const { return m_Scope; }
    std::int32_t GetAttachMode() const { return m_AttachMode; }
    bool IsInstalled() const { return m_Installed; }
    void SetInstalled(bool installed) { m_Installed = installed; }

    static const MemberDumpTable<MonitorData> s_MemberTable;

protected:
    std::int32_t m_Target;
    std::int32_t m_DataType;
    TimeSpan m_Period;
    Timestamp m_CreateTime;
    Timestamp m_UpdateTime;
    // Reports still to send; 0 = unlimited.
    std::uint32_t m_Repetitions;
    // The requester's id of the query; every reply carries it back.
    std::uint64_t m_Identifier;
    // 2: on installation the tuples that exist already are offered too.
    std::int32_t m_Scope;
    // 2: activation attaches to the data set and sends the initial reply;
    // 3: the same and the history is loaded; other values: live only.
    std::int32_t m_AttachMode;
    bool m_Installed = false;
};

class MonitorDataReply : public MemberDump<MonitorDataReply> {
public:
    // Made on one thread and often freed on another: recycled blocks.
    static void* operator new(std::size_t size) { return recycled_blocks::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { recycled_blocks::Release(block, size); }

    enum Mode : std::int32_t {
        MODE_INITIALIZE = 0,
        MODE_UPDATE = 1,
    };
    // "MODE_INITIALIZE", "MODE_UPDATE"; "mode?" for any other value.
    static const char* GetModeName(std::int32_t mode);

    MonitorDataReply(std::uint64_t identifier, std::int32_t mode, const TimeRange& range)
        : m_Identifier(identifier)
        , m_Mode(mode)
        , m_Range(range)
    {
    }
    MonitorDataReply(const MonitorDataReply&) = default;
    MonitorDataReply& operator=(const MonitorDataReply&) = delete;
    virtual ~MonitorDataReply() = default;

    std::uint64_t GetIdentifier() const { return m_Identifier; }
    std::int32_t GetMode() const { return m_Mode; }
    const TimeRange& GetRange() const { return m_Range; }

    static const MemberDumpTable<MonitorDataReply> s_MemberTable;

protected:
    std::uint64_t m_Identifier;
    std::int32_t m_Mode;
    TimeRange m_Range;
};
