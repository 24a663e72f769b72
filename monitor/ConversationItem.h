// ConversationItem: one partner of a watched station in a conversation
// list: the partner host (for the host keys) and two statistics, the
// traffic from the station to the partner (primary) and from the partner to
// the station (secondary).
//
// The items of a live action only point at the host table's hosts; the
// copies made for replies own private copies of them (copy mode 2), so a
// reply never shares a host with the monitor thread.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/MemberDump.h"
#include "foundation/TimeSpan.h"
#include "monitor/MonitorDataStatistic.h"

class HostAddress;

class ConversationItem : public MemberDump<ConversationItem> {
public:
    // The partner is referenced, not copied (null for keys that are not
    // hosts); both statistics zero with the default parameters.
    explicit ConversationItem(HostAddress* partner);
    // Both statistics with all their parameters. The partner: copy modes 1
    // and 2 give the item a private copy made with that mode, owned by the
    // item; copy mode 3 leaves the copy without a partner; any other mode
    // references the source's partner. When memory runs out the exception
    // passes on and the source is untouched.
    ConversationItem(const ConversationItem& source, std::int32_t copyMode);
    ConversationItem(const ConversationItem&) = delete;
    ConversationItem& operator=(const ConversationItem&) = delete;
    // Deletes the partner when the item owns it.
    virtual ~ConversationItem();

    // Nothing to prepare.
    virtual void PrepareUpdate();
    // The counters of both statistics; the times stay.
    virtual void Clear();
    virtual void SetCapacity(double capacity);
    virtual void SetParameters(const TimeSpan& interval, std::int32_t mode, std::int32_t evaluation, double rateBase,
                               double capacity);

    HostAddress* GetAddress() const { return m_Address; }
    bool OwnsAddress() const;
    const MonitorDataStatistic& GetPrimary() const { return m_Primary; }
    const MonitorDataStatistic& GetSecondary() const { return m_Secondary; }
    // The item's number in its list: items are numbered in the order they
    // were made, and a copy keeps its source's number.
    std::uint32_t GetSerial() const { return m_Serial; }

    static const MemberDumpTable<ConversationItem> s_MemberTable;

    // The partner (KEY_Source, KEY_Destination) or null.
    HostAddress* m_Address = nullptr;
    // Station -> partner.
    MonitorDataStatistic m_Primary;
    // Partner -> station.
    MonitorDataStatistic m_Secondary;
    // Set by the list.
    std::uint32_t m_Serial = 0;
    // Counted (or made) since the list's changes were last taken.
    bool m_Changed = false;
};
