// ConversationItem: one partner of a watched station in a conversation
// list: the partner host (for the host keys) and two statistics, the
// traffic from the station to the partner (primary) and from the partner to
// the station (secondary).
//
// The items of a live action only point at the host table's hosts. The
// copies made for replies (copy mode 2) carry the partner as a deep copy
// that is never changed once made: a live item keeps the one it made last
// and hands it to every reply copy until its partner's addresses, states or
// names change, so a reply never shares a host table's host with the
// monitor thread and copying an item copies no host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/MemberDump.h"
#include "foundation/RecycledBlocks.h"
#include "foundation/TimeSpan.h"
#include "monitor/MonitorDataStatistic.h"

class HostAddress;

class ConversationItem : public MemberDump<ConversationItem> {
public:
    // Made on one thread and often freed on another: recycled blocks.
    static void* operator new(std::size_t size) { return recycled_blocks::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { recycled_blocks::Release(block, size); }

    // The partner is referenced, not copied (null for keys that are not
    // hosts); both statistics zero with the default parameters.
    explicit ConversationItem(HostAddress* partner);
    // Both statistics with all their parameters. The partner: copy mode 1
    // gives the item a private copy made with that mode, owned by the item;
    // copy mode 2 the source's shared deep copy (made, or made anew when the
    // partner changed since, GetSharedAddress); copy mode 3 leaves the copy
    // without a partner; any other mode references the source's partner.
    // When memory runs out the exception passes on and the source's partner
    // is untouched.
    ConversationItem(const ConversationItem& source, std::int32_t copyMode);
    ConversationItem(const ConversationItem&) = delete;
    ConversationItem& operator=(const ConversationItem&) = delete;
    // Deletes the partner when the item owns it.
    virtual ~ConversationItem();

    // Nothing to prepare (the list does not call it for that reason).
    virtual void PrepareUpdate();
    // The counters of both statistics; the times stay.
    virtual void Clear();
    virtual void SetCapacity(double capacity);
    virtual void SetParameters(const TimeSpan& interval, std::int32_t mode, std::int32_t evaluation, double rateBase,
                               double capacity);

    HostAddress* GetAddress() const { return m_Address; }
    // Whether the partner is the item's own: a private copy, or a shared
    // deep copy it holds a share of.
    bool OwnsAddress() const;
    // The deep copy of the partner that replies carry, made on first use and
    // made anew when the partner no longer reads as it does (null without a
    // partner). The copy is never changed: it may be read from any thread.
    // Monitor thread. When memory runs out the exception passes on.
    std::shared_ptr<const HostAddress> GetSharedAddress() const;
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
    // The shared deep copy of the partner (a reply copy's m_Address is it).
    mutable std::shared_ptr<const HostAddress> m_SharedAddress;
    // Counted (or made) since the list's changes were last taken.
    bool m_Changed = false;
};
