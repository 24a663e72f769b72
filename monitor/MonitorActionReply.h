// MonitorActionReply: the reply base of every action kind: the common reply
// head and a snapshot of the action's rows that the receiver owns outright
// (nothing in it points into the monitor's live objects).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "monitor/MonitorActionArray.h"
#include "monitor/MonitorData.h"

class MonitorActionReply : public MonitorDataReply {
public:
    // No rows until the kind fills them.
    MonitorActionReply(std::uint64_t identifier, std::int32_t mode, const TimeRange& range)
        : MonitorDataReply(identifier, mode, range)
    {
    }
    MonitorActionReply(const MonitorActionReply&) = delete;
    MonitorActionReply& operator=(const MonitorActionReply&) = delete;
    // Deletes the rows.
    ~MonitorActionReply() override = default;

    MonitorActionArray* GetArray() const { return m_Array.get(); }
    void SetArray(std::unique_ptr<MonitorActionArray> array) { m_Array = std::move(array); }
    std::unique_ptr<MonitorActionArray> TakeArray() { return std::move(m_Array); }

    virtual std::string FormatDump(std::uint32_t flags = 0, int level = 0) const;
    virtual std::string FormatDumpWithAddress(std::uint32_t flags = 0, int level = 0) const;
    virtual std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const;
    virtual std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const;
    virtual std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const;

    static const MemberDumpTable<MonitorActionReply> s_MemberTable;

protected:
    // The snapshot of the rows; owned.
    std::unique_ptr<MonitorActionArray> m_Array;
};
