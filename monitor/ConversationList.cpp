// ConversationList: attributing traffic to the station's partners.
#include "monitor/ConversationList.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "capture/accounting/Conversation.h"
#include "capture/accounting/Tuple.h"
#include "capture/hosts/HostAddress.h"
#include "foundation/ReserveForOneMore.h"
#include "foundation/StringPrintf.h"
#include "monitor/DumpComposition.h"
#include "monitor/MonitorConversation.h"

ConversationList::ConversationList(const ConversationList& source, std::int32_t copyMode)
    : MemberDump<ConversationList>()
    , m_ListNumber(source.m_ListNumber)
    , m_Index(source.m_Index)
{
    // A memory exception destroys the vector, and with it the copies made.
    m_Items.reserve(source.m_Items.size());
    for (const auto& item : source.m_Items)
        m_Items.push_back(std::make_unique<ConversationItem>(*item, copyMode));
}

ConversationList::ConversationList(const ConversationList& source, std::int32_t copyMode, ChangesOnly)
    : MemberDump<ConversationList>()
    , m_ListNumber(source.m_ListNumber)
    , m_Index(source.m_Index)
{
    std::vector<const ConversationItem*> changed(source.m_ChangedItems.begin(), source.m_ChangedItems.end());
    std::sort(changed.begin(), changed.end(),
              [](const ConversationItem* a, const ConversationItem* b) { return a->m_Serial < b->m_Serial; });
    m_Items.reserve(changed.size());
    for (const ConversationItem* item : changed)
        m_Items.push_back(std::make_unique<ConversationItem>(*item, copyMode));
    m_RemovedSerials = source.m_RemovedSerials;
}

std::uint64_t ConversationList::NextListNumber()
{
    // Lists are made on the requesting thread (a template row) and on the
    // monitor thread.
    static std::atomic<std::uint64_t> s_Next{1};
    return s_Next.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t ConversationList::NextNoteKey()
{
    // Never 0, never twice: a list made at the address of one gone does
    // not read that one's notes.
    static std::atomic<std::uint64_t> s_Next{1};
    return s_Next.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t ConversationList::NoteStamp()
{
    // Both only grow, so their sum moves whenever either does.
    return GetHostAddressEdits() + Tuple::GetFieldChanges();
}

void ConversationList::TakeChanges()
{
    for (ConversationItem* item : m_ChangedItems)
        item->m_Changed = false;
    m_ChangedItems.clear();
    m_RemovedSerials.clear();
    m_AllChanged = false;
}

void ConversationList::NoteRemoved(const ConversationItem* item)
{
    if (item->m_Changed)
        std::erase(m_ChangedItems, item);
    if (m_AllChanged)
        return;
    // Past this many the whole list goes again instead.
    const std::size_t most = std::max<std::size_t>(1024, m_Items.size());
    if (m_RemovedSerials.size() >= most) {
        m_AllChanged = true;
        m_RemovedSerials.clear();
        return;
    }
    try {
        m_RemovedSerials.push_back(item->m_Serial);
    } catch (const std::bad_alloc&) {
        m_AllChanged = true;
        m_RemovedSerials.clear();
    }
}

bool ConversationList::ApplyChanges(ConversationList& changes)
{
    if (changes.m_ListNumber != m_ListNumber)
        return false;
    // The items are about to move: the partner index starts again.
    TakeNewNoteKey();
    m_PartnerIndex.Clear();
    m_AliasCount = 0;
    ForgetAddresses();
    if (!changes.m_RemovedSerials.empty()) {
        std::vector<std::uint32_t> removed = changes.m_RemovedSerials;
        std::sort(removed.begin(), removed.end());
        std::erase_if(m_Items, [&removed](const std::unique_ptr<ConversationItem>& item) {
            return std::binary_search(removed.begin(), removed.end(), item->m_Serial);
        });
    }
    // Both lists are in number order: the items were appended as they were
    // made, and removals keep the order.
    for (auto& item : changes.m_Items) {
        const auto at = std::lower_bound(m_Items.begin(), m_Items.end(), item->m_Serial,
                                         [](const std::unique_ptr<ConversationItem>& kept, std::uint32_t serial) {
                                             return kept->m_Serial < serial;
                                         });
        if (at != m_Items.end() && (*at)->m_Serial == item->m_Serial)
            *at = std::move(item);
        else
            m_Items.insert(at, std::move(item));
    }
    changes.m_Items.clear();
    return true;
}

ConversationItem* ConversationList::GetNext(std::size_t& position) const
{
    if (position >= m_Items.size())
        return nullptr;
    return m_Items[position++].get();
}

bool ConversationList::Add(std::unique_ptr<ConversationItem> item)
{
    if (!item)
        return true;
    ReserveForOneMore(m_Items);
    // Room for every item among the changes, so that counting a frame never
    // allocates.
    if (m_ChangedItems.capacity() < m_Items.size() + 1)
        m_ChangedItems.reserve(2 * (m_Items.size() + 1));
    item->m_Serial = m_NextSerial++;
    item->m_Changed = false;
    m_Items.push_back(std::move(item));
    NoteChanged(m_Items.back().get());
    return true;
}

void ConversationList::RemoveAt(std::size_t position)
{
    if (position >= m_Items.size())
        return;
    Unindex(m_Items[position].get());
    ForgetAddresses();
    TakeNewNoteKey();
    NoteRemoved(m_Items[position].get());
    m_Items.erase(m_Items.begin() + static_cast<std::ptrdiff_t>(position));
}

void ConversationList::RemoveAll()
{
    m_ChangedItems.clear();
    m_RemovedSerials.clear();
    m_AllChanged = true;
    m_PartnerIndex.Clear();
    m_AliasCount = 0;
    ForgetAddresses();
    TakeNewNoteKey();
    m_Items.clear();
}

void ConversationList::Unindex(const ConversationItem* item)
{
    if (const HostAddress* own = item->GetAddress()) {
        const IndexEntry* entry = m_PartnerIndex.Find(own);
        if (entry != nullptr && entry->m_Item == item)
            m_PartnerIndex.Erase(own);
    }
    // The aliases of the item, a batch per walk of the index (erasing
    // moves entries, so they are not erased during the walk).
    constexpr std::size_t kBatch = 16;
    while (m_AliasCount != 0) {
        const HostAddress* aliases[kBatch];
        std::size_t found = 0;
        m_PartnerIndex.ForEach([&](const HostAddress* host, const IndexEntry& entry) {
            if (entry.m_Item == item && found < kBatch)
                aliases[found++] = host;
        });
        for (std::size_t i = 0; i < found; ++i)
            m_PartnerIndex.Erase(aliases[i]);
        m_AliasCount -= found;
        if (found < kBatch)
            break;
    }
}

namespace {

// Moves on whenever a host may have started or stopped being equal to
// another: a host learnt or changed in a host table, or an address lost or
// replaced.
std::uint64_t HostChangeStamp()
{
    return GetHostLearningEpoch() * 0x9E3779B97F4A7C15ull + GetHostAddressChanges();
}

} // namespace

namespace {

enum AddressKind { kMacKey = 0, kIpKey = 1, kIpxKey = 2 };

// Whether an address of the host may equal another without being the same
// address: an IP network address, an IPX address without node.
bool HasWildcard(const HostAddress& host)
{
    if (host.HasIp() && host.GetIp()->IsNetworkAddress())
        return true;
    if (host.HasIpx()) {
        const std::uint8_t* node = host.GetIpx()->GetNodeBytes();
        return std::all_of(node, node + IpxAddress::NodeLength, [](std::uint8_t byte) { return byte == 0; });
    }
    return false;
}

std::uint64_t BytesWord(const std::uint8_t* bytes, int count)
{
    std::uint64_t word = 0;
    for (int i = 0; i < count; ++i)
        word = (word << 8) | bytes[i];
    return word;
}

// The index keys of the host's exact addresses, by kind (0: none).
std::array<std::uint64_t, 3> AddressKeys(const HostAddress& host)
{
    std::array<std::uint64_t, 3> keys{};
    if (host.HasMac())
        keys[kMacKey] = (std::uint64_t{1} << 62) | BytesWord(host.GetMac()->GetBytes().data(), MacAddress::Length);
    if (host.HasIp())
        keys[kIpKey] = (std::uint64_t{2} << 62) | BytesWord(host.GetIp()->GetAddressBytes(), IpAddress::Length);
    if (host.HasIpx()) {
        // Network and node folded: two addresses of one key are told
        // apart by the comparison.
        std::uint64_t h = BytesWord(host.GetIpx()->GetNetworkBytes(), 4) * 0x9E3779B97F4A7C15ULL;
        h ^= BytesWord(host.GetIpx()->GetNodeBytes(), IpxAddress::NodeLength);
        h *= 0xC2B2AE3D27D4EB4FULL;
        keys[kIpxKey] = (std::uint64_t{3} << 62) | (h >> 2);
    }
    return keys;
}

} // namespace

void ConversationList::ForgetAddresses() const
{
    m_AddressChains.Clear();
    m_AddressNext.clear();
    m_AnyAddress.clear();
    m_AddressesIndexed = 0;
}

bool ConversationList::IndexAddresses() const
{
    // The index files items under their partners' addresses: it holds
    // while no host gains, loses or changes one.
    const std::uint64_t stamp = GetHostAddressEdits();
    if (stamp != m_AddressStamp || m_AddressesIndexed > m_Items.size()) {
        ForgetAddresses();
        m_AddressStamp = stamp;
    }
    if (m_Items.size() >= kNoPosition)
        return false;
    try {
        m_AddressNext.resize(m_Items.size());
        for (; m_AddressesIndexed < m_Items.size(); ++m_AddressesIndexed) {
            const auto position = static_cast<std::uint32_t>(m_AddressesIndexed);
            m_AddressNext[position] = {kNoPosition, kNoPosition, kNoPosition};
            const HostAddress* partner = m_Items[position]->GetAddress();
            if (partner == nullptr)
                continue; // the walk passes it by
            if (!partner->HasAnyAddress() || HasWildcard(*partner)) {
                m_AnyAddress.push_back(position);
                continue;
            }
            const std::array<std::uint64_t, 3> keys = AddressKeys(*partner);
            for (std::size_t kind = 0; kind < keys.size(); ++kind) {
                if (keys[kind] == 0)
                    continue;
                m_AddressChains.ReserveForOneMore();
                auto [chain, added] = m_AddressChains.TryEmplace(keys[kind], AddressChain{position, position});
                if (!added) {
                    m_AddressNext[chain->m_Tail][kind] = position;
                    chain->m_Tail = position;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        ForgetAddresses();
        return false;
    }
    return true;
}

ConversationItem* ConversationList::WalkForPartner(const HostAddress& host) const
{
    // A short list is walked; so is a list for a host without exact
    // addresses, which may equal items under no key of its own.
    constexpr std::size_t kIndexFrom = 32;
    if (m_Items.size() < kIndexFrom || !host.HasAnyAddress() || HasWildcard(host) || !IndexAddresses()) {
        for (const auto& item : m_Items) {
            const HostAddress* partner = item->GetAddress();
            if (partner != nullptr && (partner == &host || partner->IsEqual(host)))
                return item.get();
        }
        return nullptr;
    }
    // An item equal to the host shares an exact address with it or is one
    // of the items of any address: the first of those that is equal.
    std::uint32_t best = kNoPosition;
    const auto test = [&](std::uint32_t position) {
        const HostAddress* partner = m_Items[position]->GetAddress();
        return partner == &host || partner->IsEqual(host);
    };
    const std::array<std::uint64_t, 3> keys = AddressKeys(host);
    for (std::size_t kind = 0; kind < keys.size(); ++kind) {
        const AddressChain* chain = keys[kind] != 0 ? m_AddressChains.Find(keys[kind]) : nullptr;
        for (std::uint32_t position = chain != nullptr ? chain->m_Head : kNoPosition; position < best;
             position = m_AddressNext[position][kind]) {
            if (test(position)) {
                best = position;
                break;
            }
        }
    }
    for (const std::uint32_t position : m_AnyAddress) {
        if (position >= best)
            break;
        if (test(position)) {
            best = position;
            break;
        }
    }
    return best != kNoPosition ? m_Items[best].get() : nullptr;
}

ConversationItem* ConversationList::FindPartner(const HostAddress& host) const
{
    const std::uint64_t stamp = HostChangeStamp();
    IndexEntry* known = m_PartnerIndex.Find(&host);
    if (known != nullptr && known->m_Stamp == stamp)
        return known->m_Item;
    // The walk reads the address index only: the entry stays where it is.
    ConversationItem* item = WalkForPartner(host);
    if (known != nullptr) {
        if (known->m_Item->GetAddress() != &host)
            --m_AliasCount;
        if (item == nullptr) {
            m_PartnerIndex.Erase(&host);
            return nullptr;
        }
        *known = {item, stamp};
    } else if (item != nullptr) {
        m_PartnerIndex.InsertAbsent(&host, IndexEntry{item, stamp});
    } else {
        return nullptr;
    }
    if (item->GetAddress() != &host)
        ++m_AliasCount;
    return item;
}

bool ConversationList::FindOrCreatePartner(const TAO& conversation, const MonitorConversation& action,
                                           ConversationItem*& item, Side& side)
{
    item = nullptr;
    side = SIDE_PRIMARY;
    const Tuple* tuple = conversation.GetTuple();
    const MonitorActionArray* array = action.GetData();
    const MonitorActionElement* element =
        array != nullptr && m_Index >= 0 ? array->GetAt(static_cast<std::size_t>(m_Index)) : nullptr;
    const Tuple* selector = element != nullptr ? element->GetSelector() : nullptr;
    if (tuple == nullptr || selector == nullptr)
        return false;

    const std::uint32_t key = action.GetKey();
    HostAddress* partner = nullptr;
    if (key == KEY_Source || key == KEY_Destination) {
        const HostAddress* station = selector->GetKeyHost(key);
        HostAddress* source = tuple->GetSource() != nullptr ? tuple->GetSource() : &g_NullHostAddress;
        HostAddress* destination =
            tuple->GetDestination() != nullptr ? tuple->GetDestination() : &g_NullHostAddress;
        // The station's own side of the tuple for this key, and the other.
        HostAddress* near = key == KEY_Source ? source : destination;
        HostAddress* far = key == KEY_Source ? destination : source;
        // A station without an address stands for every host. The station's
        // own side is tested first, so traffic from the station to itself
        // counts as primary.
        if (station == nullptr || station->GetValidVector() == 0 || near->IsEqual(*station)) {
            partner = far;
        } else if (action.IsBidirectional() && far->IsEqual(*station)) {
            partner = near;
            side = SIDE_SECONDARY;
        } else {
            return false;
        }
        item = FindPartner(*partner);
    } else {
        // A protocol (or interface) row: the tuple's value must be the
        // station's, unless the station is the field's open value.
        const std::uint16_t open = key == KEY_Interface ? 0xFFFF : 0;
        const std::uint16_t station = selector->GetKeyValue(key);
        if (station != open && tuple->GetKeyValue(key) != station)
            return false;
        item = m_Items.empty() ? nullptr : m_Items.front().get();
    }
    if (item == nullptr) {
        auto made = std::make_unique<ConversationItem>(partner);
        item = made.get();
        Add(std::move(made));
        if (partner != nullptr) {
            // The new item is the walk's answer for its partner from now on.
            try {
                const IndexEntry entry{item, HostChangeStamp()};
                if (auto [slot, added] = m_PartnerIndex.TryEmplace(partner, entry); !added)
                    *slot = entry;
            } catch (const std::bad_alloc&) {
                // Not indexed: the next frame walks for it.
            }
        }
    }
    return true;
}

void ConversationList::TakeLastTime(const TAO& conversation)
{
    if (m_LastTrafficTime.Compare(conversation.GetLastTime()) == 1)
        m_LastTrafficTime = conversation.GetLastTime();
}

bool ConversationList::PartnerOf(TAO& conversation, const MonitorConversation& action, ConversationItem*& item,
                                 Side& side)
{
    const Tuple* tuple = conversation.GetTuple();
    TupleActionSets* sets = tuple != nullptr ? tuple->GetActions() : nullptr;
    TupleNotes* notes = sets != nullptr ? sets->GetNotes() : nullptr;
    if (notes == nullptr)
        return FindOrCreatePartner(conversation, action, item, side);
    const std::uint64_t stamp = NoteStamp();
    if (const std::uintptr_t* noted = notes->Find(m_NoteKey, stamp)) {
        // Items are aligned: the low bit holds the side.
        item = reinterpret_cast<ConversationItem*>(*noted & ~std::uintptr_t{1});
        side = (*noted & 1) != 0 ? SIDE_SECONDARY : SIDE_PRIMARY;
        return item != nullptr;
    }
    const bool found = FindOrCreatePartner(conversation, action, item, side);
    notes->Keep(m_NoteKey, stamp,
                found ? reinterpret_cast<std::uintptr_t>(item) | (side == SIDE_SECONDARY ? 1 : 0) : 0);
    return found;
}

template <class Count>
void ConversationList::CountOnItsSide(TAO* conversation, const MonitorConversation& action, Count&& count)
{
    if (conversation == nullptr)
        return;
    ConversationItem* item = nullptr;
    Side side = SIDE_PRIMARY;
    if (!PartnerOf(*conversation, action, item, side))
        return;
    count(side == SIDE_PRIMARY ? item->m_Primary : item->m_Secondary);
    NoteChanged(item);
    TakeLastTime(*conversation);
}

void ConversationList::AccountPacket(const Packet& packet, TAO* conversation, const MonitorConversation& action)
{
    CountOnItsSide(conversation, action,
                   [&](MonitorDataStatistic& side) { side.AccountPacket(packet, conversation, action); });
}

void ConversationList::AccountSample(const TrafficData& traffic, TAO* conversation,
                                     const MonitorConversation& action)
{
    CountOnItsSide(conversation, action,
                   [&](MonitorDataStatistic& side) { side.AccountSample(traffic, conversation, action); });
}

void ConversationList::AccountConversation(const Conversation& conversation, const MonitorConversation& action)
{
    ConversationItem* item = nullptr;
    Side side = SIDE_PRIMARY;
    if (!FindOrCreatePartner(conversation, action, item, side))
        return;
    (side == SIDE_PRIMARY ? item->m_Primary : item->m_Secondary).TrafficData::Add(conversation.GetTraffic());
    NoteChanged(item);
    TakeLastTime(conversation);
}

void ConversationList::PrepareUpdate()
{
    // An item has nothing to prepare (ConversationItem::PrepareUpdate does
    // nothing and no kind of item overrides it): no walk of every partner
    // before each update.
}

void ConversationList::Clear()
{
    m_AllChanged = true;
    for (const auto& item : m_Items)
        item->Clear();
}

void ConversationList::SetCapacity(double capacity)
{
    m_AllChanged = true;
    for (const auto& item : m_Items)
        item->SetCapacity(capacity);
}

void ConversationList::SetParameters(const TimeSpan& interval, std::int32_t mode, std::int32_t evaluation,
                                     double rateBase, double capacity)
{
    m_AllChanged = true;
    for (const auto& item : m_Items)
        item->SetParameters(interval, mode, evaluation, rateBase, capacity);
}

std::string ConversationList::FormatDump(std::uint32_t flags, int level) const
{
    std::string members = FormatMembers(flags, level, !m_Items.empty());
    members += FormatElements(flags, level);
    return dump_composition::WithClassLine(FormatClassName(flags, level) + dump_composition::CountSuffix(GetCount()),
                                           dump_composition::WithAddress(this, members, flags, level), flags);
}

std::string ConversationList::FormatElements(std::uint32_t flags, int level) const
{
    std::string text;
    for (std::size_t i = 0; i < m_Items.size(); ++i) {
        text += FormatElementIndex(i);
        text += m_Items[i]->FormatDump(flags, level + 1);
    }
    return text;
}

std::string ConversationList::FormatElementIndex(std::size_t position) const
{
    std::string text = StringPrintf("%zu", position);
    member_dump::AppendSeparator(text, DumpSeparatorPad, 6, text.size());
    return text;
}

std::string ConversationList::FormatElementRow(std::size_t, std::uint32_t, int) const
{
    return std::string();
}

namespace {

const MemberDumpRow<ConversationList> s_ListRows[] = {
    {"m_Index", "Index", 6, "%d",
     [](const ConversationList& list, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<std::int32_t>(list.GetIndex()), format);
     }},
};

} // namespace

const MemberDumpTable<ConversationList> ConversationList::s_MemberTable{
    {"ConversationList", "ConversationList", "ConversationList"}, s_ListRows};
