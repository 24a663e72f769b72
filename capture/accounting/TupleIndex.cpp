// Tuple indexes: member lists, the two element kinds and the indexes.
#include "capture/accounting/TupleIndex.h"
#include "foundation/StringPrintf.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <new>

#include "capture/hosts/HostAddress.h"
#include "foundation/SqueezeHoles.h"

// ---------------------------------------------------------------------------
// TAOList

namespace {

// The entry a member's place names in the lists of one index kind; null
// for a member without a place or a list of no index.
std::uint32_t* ListSlot(const TAO* member, int place)
{
    // The place test comes before the cast because kNoPlace is -1 and would turn into a huge array
    // index. A member whose GetPlace is null gets null here too, and its removals then fall back
    // to searching the list.
    TAOPlace* where = member != nullptr && place != TAOList::kNoPlace ? member->GetPlace() : nullptr;
    return where != nullptr ? &where->m_ListSlots[static_cast<std::size_t>(place)] : nullptr;
}

} // namespace

bool TAOList::AddUnique(TAO* member, std::uint32_t keyBits)
{
    // A member without a tuple is refused here, although Append would take it. The test for an
    // equal tuple walks the whole list, so each checked add costs time in proportion to the list's
    // length.
    const Tuple* tuple = member != nullptr ? member->GetTuple() : nullptr;
    if (tuple == nullptr || Find(*tuple, keyBits) != nullptr)
        return false;
    return Append(member);
}

std::size_t TAOList::PlacedAt(const TAO* member) const
{
    const std::uint32_t* slot = ListSlot(member, m_Place);
    if (slot == nullptr)
        return kNone;
    // The slot is only a hint: it is shared by all lists of one index kind, so it may name an
    // entry of another list. With slot 5, a list of three entries fails the range test, and a
    // longer list holds some other member at 5.
    const std::size_t at = *slot;
    return at < m_Entries.size() && m_Entries[at] == member ? at : kNone;
}

std::size_t TAOList::EntryOf(const TAO* member) const
{
    // Holes are null entries, so a search for null would return a hole as if it were a member.
    if (member == nullptr)
        return kNone;
    const std::size_t placed = PlacedAt(member);
    if (placed != kNone)
        return placed;
    // Reached for lists without a place, members without one, and members that are not in this
    // list. An absent member therefore costs a full scan.
    const auto it = std::find(m_Entries.begin(), m_Entries.end(), member);
    return it != m_Entries.end() ? static_cast<std::size_t>(it - m_Entries.begin()) : kNone;
}

bool TAOList::Remove(const TAO* member)
{
    const std::size_t at = EntryOf(member);
    if (at == kNone)
        return false;
    Erase(at);
    return true;
}

void TAOList::Erase(std::size_t at)
{
    // This must run before the entry is nulled, since the entry leads to the member. The slot is
    // cleared only if it names this entry: a member appended twice has its slot on the later one,
    // which stays listed.
    if (std::uint32_t* slot = ListSlot(m_Entries[at], m_Place); slot != nullptr && *slot == at)
        *slot = TAOPlace::kNoSlot;
    m_Entries[at] = nullptr;
    --m_Count;
    // Holes at the end go at once; others wait until they outnumber the
    // members, so that squeezing them out costs O(1) per removal.
    while (!m_Entries.empty() && m_Entries.back() == nullptr)
        m_Entries.pop_back();
    // The margin of 8 keeps short lists from compacting over and over. With 3 members, 11 holes
    // are tolerated, and the twelfth (15 entries in all) triggers the squeeze.
    if (m_Entries.size() - m_Count > m_Count + 8)
        Compact();
}

void TAOList::Compact()
{
    SqueezeHoles(
        m_Entries, 0, [](const TAO* member) { return member == nullptr; },
        [this](TAO* member, std::size_t from, std::size_t to) {
            // A slot is rewritten only if it named the entry's old position, so one that points
            // elsewhere is not redirected into this list.
            if (std::uint32_t* slot = ListSlot(member, m_Place); slot != nullptr && *slot == from)
                *slot = static_cast<std::uint32_t>(to);
        });
}

void TAOList::RemoveAll()
{
    // The members' slots are not reset. PlacedAt compares the entry itself, so an old number finds
    // nothing once the entries are gone.
    m_Entries.clear();
    m_Count = 0;
}

TAO* TAOList::Find(const Tuple& tuple, std::uint32_t keyBits) const
{
    for (TAO* member : m_Entries) {
        // A listed member may have let its tuple go since it was added; it stays in the list but
        // can match nothing.
        const Tuple* listed = member != nullptr ? member->GetTuple() : nullptr;
        if (listed != nullptr && Tuple::Matches(tuple, *listed, keyBits))
            return member;
    }
    return nullptr;
}

bool TAOList::Contains(const TAO* member) const
{
    return EntryOf(member) != kNone;
}

// ---------------------------------------------------------------------------
// Elements

template <class Key>
bool TAOListMap<Key>::Add(TAO* member, bool unchecked)
{
    const Tuple* tuple = member != nullptr ? member->GetTuple() : nullptr;
    if (tuple == nullptr)
        return false;
    const Key key = GetListKey(*tuple);
    if (TAOList* found = m_Lists.Find(key))
        return unchecked ? found->Append(member) : found->AddUnique(member, KEY_ALL);
    TAOList list(m_Place);
    // The first entry of a new list needs no duplicate test. The member's slot becomes 0 and still
    // holds after the list is moved into the map, because moving keeps the entries' order.
    list.Append(member);
    try {
        m_Lists.InsertAbsent(key, std::move(list));
    } catch (const std::bad_alloc&) {
        // The list goes again, and with it the member's entry.
        if (std::uint32_t* slot = ListSlot(member, m_Place))
            *slot = TAOPlace::kNoSlot;
        throw;
    }
    return true;
}

template <class Key>
bool TAOListMap<Key>::Remove(TAO* member)
{
    const Tuple* tuple = member != nullptr ? member->GetTuple() : nullptr;
    if (tuple == nullptr)
        return false;
    // The key comes from the tuple as it is now. If the tuple changed after the member was added,
    // this looks in the wrong list, and the index falls back to RemoveFromAnyList.
    const Key key = GetListKey(*tuple);
    TAOList* found = m_Lists.Find(key);
    if (found == nullptr)
        return false;
    const bool removed = found->Remove(member);
    if (!found->IsEmpty())
        return removed;
    m_Lists.Erase(key);
    return true;
}

template <class Key>
bool TAOListMap<Key>::RemoveFromAnyList(const TAO* member)
{
    if (member == nullptr)
        return false;
    bool removed = false;
    for (;;) {
        // One list at a time: the map changes when a list goes.
        bool found = false;
        Key key{};
        // A pooled member's place names its entry in an index: each list is
        // asked in O(1).
        const bool placed = m_Place != TAOList::kNoPlace && member->GetPlace() != nullptr;
        // The walk only notes the key of the first list found; the removal waits until the walk is
        // over, since erasing a list changes the map being walked.
        m_Lists.ForEach([&](const Key& listKey, const TAOList& list) {
            if (!found && (placed ? list.HoldsAtPlace(member) : list.Contains(member))) {
                found = true;
                key = listKey;
            }
        });
        if (!found)
            return removed;
        TAOList* list = FindList(key);
        // An unchecked add can list the same member more than once, so removal repeats until none
        // of its entries is left.
        while (list->Remove(member)) {
        }
        if (list->IsEmpty())
            m_Lists.Erase(key);
        removed = true;
    }
}

template <class Key>
TAOList* TAOListMap<Key>::FindList(Key key) const
{
    return const_cast<TAOList*>(m_Lists.Find(key));
}

namespace {

// Sorts (key, value) pairs by the bucket of the key, then by the key.
template <class Key, class Value, class Bucket>
void SortByBucket(std::vector<std::pair<Key, Value>>& items, Bucket bucket)
{
    // For session keys the bucket is key % 257, so 1 and 258 share bucket 1 and both come before
    // 2. The key breaks the tie, which makes the order independent of the hash map's layout.
    std::sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
        const unsigned ba = bucket(a.first);
        const unsigned bb = bucket(b.first);
        if (ba != bb)
            return ba < bb;
        // std::less gives a total order even for pointers to unrelated hosts, which the plain <
        // operator does not promise.
        return std::less<Key>()(a.first, b.first);
    });
}

} // namespace

template <class Key>
std::vector<std::pair<Key, const TAOList*>> TAOListMap<Key>::GetListsInOrder() const
{
    std::vector<std::pair<Key, const TAOList*>> lists;
    lists.reserve(m_Lists.Size());
    // The pointers lead into the map's own slots, so the result must be used before a list is
    // added to or taken from the map.
    m_Lists.ForEach([&](Key key, const TAOList& list) { lists.emplace_back(key, &list); });
    SortByBucket(lists, [this](Key key) { return GetBucket(key); });
    return lists;
}

// The member functions are defined in this source file, so each key type in use needs its
// instantiation here.
template class TAOListMap<std::uint16_t>;
template class TAOListMap<const HostAddress*>;

// ---------------------------------------------------------------------------
// Indexes

template <class Key, class Element>
bool TupleIndexBase<Key, Element>::Add(TAO* member, bool unchecked)
{
    const Tuple* tuple = member != nullptr ? member->GetTuple() : nullptr;
    if (tuple == nullptr)
        return false;
    const Key key = GetKey(*tuple);
    std::unique_ptr<Element>* found = m_Elements.Find(key);
    if (found == nullptr) {
        auto element = std::make_unique<Element>();
        // The place is set before the element's first Add because every list copies it when it is
        // made.
        element->SetPlace(GetPlace());
        found = m_Elements.InsertAbsent(key, std::move(element));
    }
    // If this throws for a key just added, the new element stays behind empty, just as an emptied
    // one does after a removal.
    return (*found)->Add(member, unchecked);
}

template <class Key, class Element>
bool TupleIndexBase<Key, Element>::Remove(TAO* member)
{
    if (member == nullptr)
        return false;
    // The quick path trusts the present tuple. Only when it fails are all elements walked, at a
    // cost that grows with their number.
    if (const Tuple* tuple = member->GetTuple()) {
        Element* element = FindElement(GetKey(*tuple));
        if (element != nullptr && element->Remove(member))
            return true;
    }
    bool removed = false;
    // Lists may go during this walk, but m_Elements itself does not change, so the removal can
    // happen inside it.
    m_Elements.ForEach([&](const auto& /*key*/, const std::unique_ptr<Element>& element) {
        if (element->RemoveFromAnyList(member))
            removed = true;
    });
    return removed;
}

template <class Key, class Element>
Element* TupleIndexBase<Key, Element>::FindElement(Key key) const
{
    const std::unique_ptr<Element>* found = m_Elements.Find(key);
    return found != nullptr ? found->get() : nullptr;
}

template <class Key, class Element>
std::vector<std::pair<Key, const Element*>> TupleIndexBase<Key, Element>::GetElementsInOrder() const
{
    std::vector<std::pair<Key, const Element*>> elements;
    elements.reserve(m_Elements.Size());
    // Elements are allocated on their own, so these pointers outlast a growth of the map, but not
    // RemoveAll.
    m_Elements.ForEach(
        [&](Key key, const std::unique_ptr<Element>& element) { elements.emplace_back(key, element.get()); });
    SortByBucket(elements, [this](Key key) { return GetBucket(key); });
    return elements;
}

template class TupleIndexBase<const HostAddress*, HostTupleIndexElement>;
template class TupleIndexBase<std::uint16_t, TupleIndexElement>;

bool HostTupleIndex::Add(TAO* member, bool unchecked)
{
    const Tuple* tuple = member != nullptr ? member->GetTuple() : nullptr;
    // A refused member gets no slot for this index, and TAOPool::Remove relies on that to skip the
    // index when the member leaves.
    if (tuple == nullptr || GetKey(*tuple) == nullptr)
        return false;
    return TupleIndexBase::Add(member, unchecked);
}

namespace {

// Each member as "%p, ", with "(INVALID)" after one that is not a tuple.
void AppendMembers(std::string& text, const TAOList& list)
{
    for (const TAO* member : list.GetMembers()) {
        text += StringPrintf("%p", static_cast<const void*>(member));
        if (dynamic_cast<const Tuple*>(member) == nullptr)
            text += "(INVALID)";
        text += ", ";
    }
}

} // namespace

std::string HostTupleIndex::Format(const char* memberName) const
{
    std::string text = StringPrintf("TuplePool::%s (size %d)\n\n", memberName, GetCount());
    text += "index\tsize\tlist...\n";
    int number = 0;
    // The number counts lists, not hosts, and all lists of one host share a line. Two hosts with 3
    // and 1 lists give "size 2" in the heading, numbers 0 to 2 on the first line and 3 on the
    // second.
    for (const auto& [host, element] : GetElementsInOrder()) {
        for (const auto& [session, list] : element->GetListsInOrder()) {
            text += StringPrintf("%d\t\t%d\t\t", number++, list->GetCount());
            AppendMembers(text, *list);
        }
        text += '\n';
    }
    text += '\n';
    return text;
}

std::string TupleIndex::Format(const char* memberName) const
{
    std::string text = StringPrintf("TuplePool::%s (size %d)\n\n", memberName, GetCount());
    text += "index\tsize\tvalue\tlist...\n";
    int number = 0;
    for (const auto& [value, element] : GetElementsInOrder()) {
        for (const auto& [host, list] : element->GetListsInOrder()) {
            // The field value is repeated for each source host's list, so every group on the line
            // can be read by itself.
            text += StringPrintf("%d\t\t%d\t\t%u\t\t", number++, list->GetCount(), static_cast<unsigned>(value));
            AppendMembers(text, *list);
        }
        text += '\n';
    }
    text += '\n';
    return text;
}
