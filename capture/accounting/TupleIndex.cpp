// Tuple indexes: member lists, the two element kinds and the indexes.
#include "capture/accounting/TupleIndex.h"
#include "foundation/StringPrintf.h"

#include <algorithm>
#include <cstdio>

#include "capture/hosts/HostAddress.h"

// ---------------------------------------------------------------------------
// TAOList

bool TAOList::AddUnique(TAO* member, std::uint32_t keyBits)
{
    const Tuple* tuple = member != nullptr ? member->GetTuple() : nullptr;
    if (tuple == nullptr || Find(*tuple, keyBits) != nullptr)
        return false;
    m_Members.push_back(member);
    return true;
}

bool TAOList::Append(TAO* member)
{
    m_Members.push_back(member);
    return true;
}

bool TAOList::Remove(const TAO* member)
{
    const auto it = std::find(m_Members.begin(), m_Members.end(), member);
    if (it == m_Members.end())
        return false;
    m_Members.erase(it);
    return true;
}

TAO* TAOList::Find(const Tuple& tuple, std::uint32_t keyBits) const
{
    for (TAO* member : m_Members) {
        const Tuple* listed = member != nullptr ? member->GetTuple() : nullptr;
        if (listed != nullptr && Tuple::Matches(tuple, *listed, keyBits))
            return member;
    }
    return nullptr;
}

bool TAOList::Contains(const TAO* member) const
{
    return std::find(m_Members.begin(), m_Members.end(), member) != m_Members.end();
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
    TAOList list;
    list.Append(member);
    m_Lists.InsertAbsent(key, std::move(list)); // on a memory exception the list goes again
    return true;
}

template <class Key>
bool TAOListMap<Key>::Remove(TAO* member)
{
    const Tuple* tuple = member != nullptr ? member->GetTuple() : nullptr;
    if (tuple == nullptr)
        return false;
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
        m_Lists.ForEach([&](const Key& listKey, const TAOList& list) {
            if (!found && list.Contains(member)) {
                found = true;
                key = listKey;
            }
        });
        if (!found)
            return removed;
        TAOList* list = FindList(key);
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
    std::sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
        const unsigned ba = bucket(a.first);
        const unsigned bb = bucket(b.first);
        if (ba != bb)
            return ba < bb;
        return std::less<Key>()(a.first, b.first);
    });
}

} // namespace

template <class Key>
std::vector<std::pair<Key, const TAOList*>> TAOListMap<Key>::GetListsInOrder() const
{
    std::vector<std::pair<Key, const TAOList*>> lists;
    lists.reserve(m_Lists.Size());
    m_Lists.ForEach([&](Key key, const TAOList& list) { lists.emplace_back(key, &list); });
    SortByBucket(lists, [this](Key key) { return GetBucket(key); });
    return lists;
}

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
    if (found == nullptr)
        found = m_Elements.InsertAbsent(key, std::make_unique<Element>());
    return (*found)->Add(member, unchecked);
}

template <class Key, class Element>
bool TupleIndexBase<Key, Element>::Remove(TAO* member)
{
    if (member == nullptr)
        return false;
    if (const Tuple* tuple = member->GetTuple()) {
        Element* element = FindElement(GetKey(*tuple));
        if (element != nullptr && element->Remove(member))
            return true;
    }
    bool removed = false;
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
            text += StringPrintf("%d\t\t%d\t\t%u\t\t", number++, list->GetCount(), static_cast<unsigned>(value));
            AppendMembers(text, *list);
        }
        text += '\n';
    }
    text += '\n';
    return text;
}
