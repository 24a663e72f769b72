// MonitorActionElement: one row of a monitor action: the tuple it stands
// for (its selector) and the time of the newest traffic counted in it. The
// kinds derive their rows from it and hold the row's data object (a
// statistic, a conversation list, a summary list), which they own.
//
// The selector is either a copy the element made (copy modes 1 and 2; the
// element is its owner and deletes it) or shared (copy mode 4: a selection
// of the action's criteria, or g_InvalidTuple).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/MemberDump.h"
#include "foundation/RecycledBlocks.h"
#include "foundation/TimeSpan.h"
#include "foundation/Timestamp.h"

class Conversation;
class MonitorAction;
class MonitorDataItemDisplay;
class Packet;
class TAO;
class TrafficData;
class Tuple;

class MonitorActionElement {
public:
    // Made on one thread and often freed on another: recycled blocks.
    static void* operator new(std::size_t size) { return recycled_blocks::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { recycled_blocks::Release(block, size); }

    // Copy mode 4, or no tuple: the selector is the tuple itself (shared);
    // otherwise a new copy of it made with that host copy mode, owned by
    // the element. The last-update time is the null time. When memory runs
    // out the exception passes on.
    MonitorActionElement(Tuple* selector, std::int32_t copyMode);
    // The same with the other's selector; the last-update time is copied.
    MonitorActionElement(const MonitorActionElement& other, std::int32_t copyMode);
    MonitorActionElement(const MonitorActionElement&) = delete;
    MonitorActionElement& operator=(const MonitorActionElement&) = delete;
    // Deletes the selector when the element owns it.
    virtual ~MonitorActionElement();

    // Copy mode 4: the selector becomes the tuple (the old one is deleted
    // when owned). Other modes: the selector becomes a new owned copy of the
    // tuple and the old one is deleted when owned. When memory runs out the
    // old selector stays and the exception passes on.
    void SetSelector(Tuple* tuple, std::int32_t copyMode);
    Tuple* GetSelector() const { return m_Selector; }
    bool OwnsSelector() const;
    const Timestamp& GetLastUpdateTime() const { return m_LastUpdateTime; }
    void SetLastUpdateTime(const Timestamp& time) { m_LastUpdateTime = time; }

    // The element's position in its array.
    virtual void SetIndex(int position);
    virtual void AccountConversation(const Conversation& conversation, const MonitorAction& action) = 0;
    virtual void PrepareUpdate() = 0;
    virtual void Clear() = 0;
    // The octets the selected links carry in one period.
    virtual void SetCapacity(double octets) = 0;
    virtual void SetParameters(const TimeSpan& interval, std::int32_t statisticMode, std::int32_t statisticEvaluation,
                               double rateBase, double capacity) = 0;
    virtual void AccountPacket(const Packet& packet, TAO* conversation, const MonitorAction& action);
    // One sample's frames of the conversation's tuple, summed in `traffic`,
    // counted as AccountPacket counts each of them.
    virtual void AccountSample(const TrafficData& traffic, TAO* conversation, const MonitorAction& action);
    // Trims the element's own rows; the number of rows removed.
    virtual int ApplyDisplayWindow(const MonitorDataItemDisplay& window, const Timestamp& now);
    virtual int GetRowCount() const;
    // Whether the element counts a tuple's frames the same whatever the
    // tuple (no key filter, no rows by tuple): the action may then give it
    // the sum of many tuples' frames at once.
    virtual bool CountsWithoutTuple(const MonitorAction& action) const;

    virtual std::string FormatDump(std::uint32_t flags = 0, int level = 0) const;
    virtual std::string FormatDumpWithAddress(std::uint32_t flags = 0, int level = 0) const;
    virtual std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const;
    virtual std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const;
    virtual std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const;

    static const MemberDumpTable<MonitorActionElement> s_MemberTable;

private:
    // A selector for the copy mode: the tuple itself or a new owned copy.
    Tuple* MakeSelector(Tuple* tuple, std::int32_t copyMode) const;

    Tuple* m_Selector = nullptr;
    Timestamp m_LastUpdateTime;
};
