// ConversationList: the partners of one watched station of a conversation
// action, in the order they were first seen. For every packet or
// conversation offered to it, the list decides whether it concerns its
// station, who the partner is and in which direction it counts, and makes
// the partner's item on first sight. With a key that is not a host the list
// holds at most one item without partner (a protocol distribution row).
//
// The list's station is read through the action: the selector of the element
// at position m_Index of the action's array, its value of the action's key.
// Monitor thread only; reply copies are handed over whole.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MemberDump.h"
#include "foundation/OpenHashMap.h"
#include "foundation/RecycledBlocks.h"
#include "foundation/TimeSpan.h"
#include "foundation/Timestamp.h"
#include "monitor/ConversationItem.h"

class Conversation;
class HostAddress;
class MonitorConversation;
class Packet;
class TAO;

class ConversationList : public MemberDump<ConversationList> {
    // The low bit of an item's address carries a side in a tuple's note.
    static_assert(alignof(ConversationItem) >= 2);
public:
    // Made on one thread and often freed on another: recycled blocks.
    static void* operator new(std::size_t size) { return recycled_blocks::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { recycled_blocks::Release(block, size); }

    // Which statistic of the item a piece of traffic counts in.
    enum Side : std::int32_t {
        SIDE_PRIMARY = 0,   // station -> partner
        SIDE_SECONDARY = 1, // partner -> station
    };

    // The tag of the copy that holds only the changes.
    struct ChangesOnly {};

    // Empty, index -1, no traffic time, a list number of its own.
    ConversationList() = default;
    // m_Index and a copy of every item made with the copy mode, in order;
    // the copy's last traffic time starts empty. When memory runs out the
    // items copied so far go and the exception passes on.
    ConversationList(const ConversationList& source, std::int32_t copyMode);
    // m_Index, the list number, a copy (copy mode) of every item counted or
    // made since the changes were last taken, in list order, and the numbers
    // of the items removed since. When memory runs out the exception passes
    // on and the source is untouched.
    ConversationList(const ConversationList& source, std::int32_t copyMode, ChangesOnly);
    ConversationList(const ConversationList&) = delete;
    ConversationList& operator=(const ConversationList&) = delete;
    virtual ~ConversationList() = default;

    void SetIndex(int index)
    {
        m_Index = index;
        TakeNewNoteKey();
    }
    int GetIndex() const { return m_Index; }
    // The item at the position (null past the end), and the position moves
    // on: the readers walk the list from position 0 with it.
    ConversationItem* GetNext(std::size_t& position) const;
    ConversationItem* GetAt(std::size_t position) const
    {
        return position < m_Items.size() ? m_Items[position].get() : nullptr;
    }
    std::size_t GetCount() const { return m_Items.size(); }
    bool IsEmpty() const { return m_Items.empty(); }
    // Appends the item (the list owns it); true. When memory runs out the
    // item is deleted and the exception passes on.
    bool Add(std::unique_ptr<ConversationItem> item);
    // Deletes the item at the position; later items move up.
    void RemoveAt(std::size_t position);
    // Deletes every item.
    void RemoveAll();
    const Timestamp& GetLastTrafficTime() const { return m_LastTrafficTime; }

    // The number that tells this list from every other live list; copies
    // keep their source's.
    std::uint64_t GetListNumber() const { return m_ListNumber; }
    // A number of its own (a new row made as a copy of a template).
    void TakeNewListNumber() { m_ListNumber = NextListNumber(); }
    // Whether what changed since the changes were last taken can go as a
    // copy of the changes only: not after the counters were cleared or
    // reset, the list emptied, or more removals than are worth listing.
    bool HasChangesOnly() const { return !m_AllChanged; }
    // What changed so far has been sent: collecting starts anew.
    void TakeChanges();
    // The numbers of the items removed since the changes were last taken
    // (in a copy of the changes: those it carries).
    const std::vector<std::uint32_t>& GetRemovedSerials() const { return m_RemovedSerials; }
    // Applies a copy of the changes of the same list, taking its items: the
    // removed items go, a changed item replaces the item of its number, a
    // new one is appended. The list then holds what a full copy of the
    // source would. False, with nothing changed, when the copy is of
    // another list.
    bool ApplyChanges(ConversationList& changes);

    // The first item whose partner is HostAddress::IsEqual to the host, or
    // null. A host met before is found through the partner index.
    ConversationItem* FindPartner(const HostAddress& host) const;
    // The number of hosts the partner index knows (a test's view).
    std::size_t GetIndexedHostCount() const { return m_PartnerIndex.Size(); }
    // Whether the traffic of the conversation's tuple concerns the station,
    // and if so its item (made and appended on first sight) and the side it
    // counts on. False when the traffic is not the station's. When memory
    // runs out for a new item, nothing is added and the exception passes on.
    bool FindOrCreatePartner(const TAO& conversation, const MonitorConversation& action, ConversationItem*& item,
                             Side& side);
    // One frame of the conversation, counted on the side its partner item
    // is found on; the list's last traffic time follows the conversation's.
    virtual void AccountPacket(const Packet& packet, TAO* conversation, const MonitorConversation& action);
    // One sample's frames of the conversation's tuple, as AccountPacket
    // counts each of them.
    virtual void AccountSample(const TrafficData& traffic, TAO* conversation, const MonitorConversation& action);
    // The conversation's whole traffic, added on its side (a cumulative
    // action's preload).
    virtual void AccountConversation(const Conversation& conversation, const MonitorConversation& action);
    // The item operations of the same names, in list order.
    virtual void PrepareUpdate();
    virtual void Clear();
    virtual void SetCapacity(double capacity);
    virtual void SetParameters(const TimeSpan& interval, std::int32_t mode, std::int32_t evaluation, double rateBase,
                               double capacity);

    // The class line carries the item count; then m_Index and the items.
    std::string FormatDump(std::uint32_t flags = 0, int level = 0) const;
    std::string FormatElements(std::uint32_t flags = 0, int level = 0) const;
    std::string FormatElementIndex(std::size_t position) const;
    std::string FormatElementRow(std::size_t position, std::uint32_t flags = 0, int level = 0) const;

    static const MemberDumpTable<ConversationList> s_MemberTable;

private:
    // The list's last traffic time moves on to the conversation's.
    void TakeLastTime(const TAO& conversation);
    // Finds (or makes) the partner item of the conversation's tuple and
    // hands count the statistic of its side; the list's last traffic time
    // follows the conversation's.
    template <class Count>
    void CountOnItsSide(TAO* conversation, const MonitorConversation& action, Count&& count);

    static std::uint64_t NextListNumber();

    // What a tuple keeps about this list (TupleNotes): the item its traffic
    // counts under and the side, or that it is not the station's. The key
    // is taken anew whenever items go or the station moves, which ends
    // every note of the list at once; the stamp moves when hosts change
    // addresses or tuples their fields.
    std::uint64_t m_NoteKey = NextNoteKey();
    static std::uint64_t NextNoteKey();
    void TakeNewNoteKey() { m_NoteKey = NextNoteKey(); }
    static std::uint64_t NoteStamp();
    // The item and side of the conversation's tuple, from the tuple's note
    // when it has one, else found (FindOrCreatePartner) and noted. False
    // when the traffic is not the station's.
    bool PartnerOf(TAO& conversation, const MonitorConversation& action, ConversationItem*& item, Side& side);
    // The item counts as changed.
    void NoteChanged(ConversationItem* item)
    {
        if (!item->m_Changed) {
            item->m_Changed = true;
            // Never grows: room for every item is kept.
            m_ChangedItems.push_back(item);
        }
    }
    // The item at the position goes from the changes (it is removed).
    void NoteRemoved(const ConversationItem* item);

    // The first matching item in list order: through the address index
    // when the host has exact addresses only, else walking the list.
    ConversationItem* WalkForPartner(const HostAddress& host) const;
    // The address index: the positions of the items under each exact
    // address of their partner (MAC, IP, IPX), in list order, and the items
    // a host may equal without sharing an exact address with it (a partner
    // without address, with an IP network address or an IPX network
    // without node). Made again when the stamp moves or items move,
    // extended as items are appended. False when memory ran out for it.
    bool IndexAddresses() const;
    void ForgetAddresses() const;
    struct AddressChain {
        std::uint32_t m_Head = 0;
        std::uint32_t m_Tail = 0;
    };
    static constexpr std::uint32_t kNoPosition = ~std::uint32_t{0};
    mutable OpenHashMap<std::uint64_t, AddressChain> m_AddressChains;
    // By position: the next position under the same MAC, IP and IPX key.
    mutable std::vector<std::array<std::uint32_t, 3>> m_AddressNext;
    mutable std::vector<std::uint32_t> m_AnyAddress;
    mutable std::size_t m_AddressesIndexed = 0;
    mutable std::uint64_t m_AddressStamp = 0;
    // The index forgets the item (before it is deleted).
    void Unindex(const ConversationItem* item);

    // A host's item as the walk found it, and the host changes it holds for.
    struct IndexEntry {
        ConversationItem* m_Item = nullptr;
        std::uint64_t m_Stamp = 0;
    };

    std::vector<std::unique_ptr<ConversationItem>, recycled_blocks::Allocator<std::unique_ptr<ConversationItem>>> m_Items;
    // Partner index: a host met before -> its item. The walk's answer holds
    // while no host learns or loses an address (the stamp); an entry from an
    // earlier stamp is walked for again. Entries whose host is not the
    // item's own partner are aliases (a host equal to an earlier partner).
    mutable OpenHashMap<const HostAddress*, IndexEntry> m_PartnerIndex;
    mutable std::size_t m_AliasCount = 0;

    std::uint64_t m_ListNumber = NextListNumber();
    std::uint32_t m_NextSerial = 1;
    // The changes since they were last taken: the items counted or made (no
    // item twice), the numbers of the items removed, and whether the whole
    // list changed.
    std::vector<ConversationItem*> m_ChangedItems;
    std::vector<std::uint32_t> m_RemovedSerials;
    bool m_AllChanged = true;
    // The position of the list's element in the action's array.
    int m_Index = -1;
    // The latest last time of what was accounted into the list.
    Timestamp m_LastTrafficTime;
};
