// DataRoot: one body of counted traffic (a pool of conversations) with the
// time it was last stamped; TotalData: that of the whole run. The data set
// moves traffic between them: a sample is copied, merged into the current
// interval and the total, and emptied again. Monitor thread only.
#pragma once

#include "capture/accounting/Traffic.h"
#include "foundation/Timestamp.h"

class Environment;
class Packet;

class DataRoot {
public:
    // Null time, no conversations; frames are accounted under the tuples of
    // `environment` (the live one when null).
    explicit DataRoot(Environment* environment = nullptr) : m_Traffic(environment) {}
    virtual ~DataRoot() = default;

    DataRoot(const DataRoot&) = delete;
    DataRoot& operator=(const DataRoot&) = delete;

    // Counts one frame; false when it was lost for lack of memory.
    virtual bool AddPacket(Packet& packet)
    {
        m_Traffic.LeaveFlat();
        return m_Traffic.AddPacket(packet);
    }
    // Both remove every conversation; derived data may keep more on Clear.
    virtual void Clear() { m_Traffic.RemoveAll(); }
    virtual void Reset() { m_Traffic.RemoveAll(); }
    // The conversations become copies of the other's (shared tuples, copied
    // counts); see Traffic::CopyFrom.
    virtual void CopyFrom(const DataRoot& other)
    {
        const Traffic& source = other.GetTraffic();
        m_Traffic.LeaveFlat();
        m_Traffic.CopyFrom(source);
    }
    // Adds the other's conversations; see Traffic::Merge.
    virtual void Merge(const DataRoot& other)
    {
        const Traffic& source = other.GetTraffic();
        m_Traffic.LeaveFlat();
        m_Traffic.Merge(source);
    }

    const Timestamp& GetTime() const { return m_Time; }
    void SetTime(const Timestamp& time) { m_Time = time; }
    // The conversations. The data set may keep the counts of the total and
    // the intervals flat (Traffic::IsFlat): read through the const accessor,
    // the conversations are made from them first; the non-const one, which
    // lets the caller change them, ends the flat counting until the data is
    // cleared.
    Traffic& GetTraffic()
    {
        m_Traffic.LeaveFlat();
        return m_Traffic;
    }
    const Traffic& GetTraffic() const
    {
        m_Traffic.Materialize();
        return m_Traffic;
    }
    // The set itself, flat or not, for the data set's merging.
    Traffic& GetCounts() { return m_Traffic; }
    // The conversations counted, without making them.
    int GetConversationCount() const
    {
        return m_Traffic.IsFlat() ? static_cast<int>(m_Traffic.GetFlatCount()) : m_Traffic.GetCount();
    }
    // The frames and octets of every conversation together.
    TrafficData GetTotalTraffic() const;

protected:
    Timestamp m_Time;
    Traffic m_Traffic;
};

// The traffic of the whole run.
class TotalData final : public DataRoot {
public:
    using DataRoot::DataRoot;
};
