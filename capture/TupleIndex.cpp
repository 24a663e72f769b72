// Tuple indexes: member lists, the two element kinds and the indexes.
#include "capture/TupleIndex.h"

#include <algorithm>
#include <cstdio>

#include "capture/HostAddress.h"

// ---------------------------------------------------------------------------
// TAOList

bool TAOList::AddUnique(TAO* member, std::uint32_t keyBits)
{
    const Tuple* tuple = member != nullptr ? member->GetTuple() : nullptr;
    // A member without a tuple is refused, and so is one whose tuple matches a listed member on
    // the fields of keyBits. The caller sees false either way.
    if (tuple == nullptr || Find(*tuple, keyBits) != nullptr)
        return false;
    m_Members.push_back(member);
    return true;
}

bool TAOList::Append(TAO* member)
{
    // No check is made here, so a repeated or null pointer is stored as it comes. Callers that
    // need checks use AddUnique or test the tuple first, as TAOListMap::Add does.
    m_Members.push_back(member);
    return true;
}

bool TAOList::Remove(const TAO* member)
{
    // The search compares pointers, not tuples, and erases the first hit only: a member appended
    // twice stays listed once. The object itself is not deleted, as the list holds plain pointers.
    const auto it = std::find(m_Members.begin(), m_Members.end(), member);
    if (it == m_Members.end())
        return false;
    m_Members.erase(it);
    return true;
}

TAO* TAOList::Find(const Tuple& tuple, std::uint32_t keyBits) const
{
    for (TAO* member : m_Members) {
        // Append can let in members without a tuple, so they are skipped here. With several
        // matches the one added earliest wins.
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
    const auto it = m_Lists.find(key);
    if (it == m_Lists.end()) {
        // The list gets its member before it enters the map, so an exception while it is built
        // leaves no empty list behind. A new list needs no duplicate check.
        auto list = std::make_unique<TAOList>();
        list->Append(member);
        m_Lists.emplace(key, std::move(list));
        return true;
    }
    // Unchecked adding skips the walk through the list that AddUnique makes, so the caller must
    // know that the member is not there yet.
    return unchecked ? it->second->Append(member) : it->second->AddUnique(member, KEY_ALL);
}

template <class Key>
bool TAOListMap<Key>::Remove(TAO* member)
{
    const Tuple* tuple = member != nullptr ? member->GetTuple() : nullptr;
    if (tuple == nullptr)
        return false;
    // The list is looked up by the key the tuple gives now. A member must therefore be removed
    // before its tuple or key changes, or the look-up misses the list that holds it.
    const auto it = m_Lists.find(GetListKey(*tuple));
    if (it == m_Lists.end())
        return false;
    const bool removed = it->second->Remove(member);
    if (!it->second->IsEmpty())
        return removed;
    // An emptied list leaves the map and is freed, so a pointer got earlier from FindList is no
    // longer valid.
    m_Lists.erase(it);
    return true;
}

template <class Key>
TAOList* TAOListMap<Key>::FindList(Key key) const
{
    const auto it = m_Lists.find(key);
    return it != m_Lists.end() ? it->second.get() : nullptr;
}

namespace {

// Sorts (key, value) pairs by the bucket of the key, then by the key.
template <class Key, class Value, class Bucket>
void SortByBucket(std::vector<std::pair<Key, Value>>& items, Bucket bucket)
{
    // With key 40 in bucket 2, key 7 in bucket 5 and key 9 in bucket 2, the order becomes 9, 40,
    // 7.
    std::sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
        const unsigned ba = bucket(a.first);
        const unsigned bb = bucket(b.first);
        if (ba != bb)
            return ba < bb;
        // Keys may be host pointers; std::less gives unrelated pointers a total order, which a
        // plain < does not promise.
        return std::less<Key>()(a.first, b.first);
    });
}

} // namespace

template <class Key>
std::vector<std::pair<Key, const TAOList*>> TAOListMap<Key>::GetListsInOrder() const
{
    std::vector<std::pair<Key, const TAOList*>> lists;
    lists.reserve(m_Lists.size());
    for (const auto& [key, list] : m_Lists)
        lists.emplace_back(key, list.get());
    SortByBucket(lists, [this](Key key) { return GetBucket(key); });
    return lists;
}

// The member bodies are defined in this .cpp, so each key type used elsewhere needs its
// instantiation here to link.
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
    auto it = m_Elements.find(key);
    // Two keys lead to a member: GetKey picks the element here, then the element picks the list by
    // its own key. An element is made on first use.
    if (it == m_Elements.end())
        it = m_Elements.emplace(key, std::make_unique<Element>()).first;
    return it->second->Add(member, unchecked);
}

template <class Key, class Element>
bool TupleIndexBase<Key, Element>::Remove(TAO* member)
{
    const Tuple* tuple = member != nullptr ? member->GetTuple() : nullptr;
    if (tuple == nullptr)
        return false;
    // Only the element drops its empty lists; the element itself stays in m_Elements even when its
    // last list has gone.
    Element* element = FindElement(GetKey(*tuple));
    return element != nullptr && element->Remove(member);
}

template <class Key, class Element>
Element* TupleIndexBase<Key, Element>::FindElement(Key key) const
{
    const auto it = m_Elements.find(key);
    return it != m_Elements.end() ? it->second.get() : nullptr;
}

template <class Key, class Element>
std::vector<std::pair<Key, const Element*>> TupleIndexBase<Key, Element>::GetElementsInOrder() const
{
    std::vector<std::pair<Key, const Element*>> elements;
    elements.reserve(m_Elements.size());
    for (const auto& [key, element] : m_Elements)
        elements.emplace_back(key, element.get());
    SortByBucket(elements, [this](Key key) { return GetBucket(key); });
    return elements;
}

template class TupleIndexBase<const HostAddress*, HostTupleIndexElement>;
template class TupleIndexBase<std::uint16_t, TupleIndexElement>;

bool HostTupleIndex::Add(TAO* member, bool unchecked)
{
    const Tuple* tuple = member != nullptr ? member->GetTuple() : nullptr;
    // A tuple with a null key is turned away before the base class could make an element for null.
    if (tuple == nullptr || GetKey(*tuple) == nullptr)
        return false;
    return TupleIndexBase::Add(member, unchecked);
}

namespace {

std::string Printf(const char* format, auto... values)
{
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    // snprintf returns the length the full text would have had, so it is capped at the 127
    // characters the buffer holds: a result of 200 yields 127. An error (negative) yields an empty
    // string.
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1))) : std::string();
}

// Each member as "%p, ", with "(INVALID)" after one that is not a tuple.
void AppendMembers(std::string& text, const TAOList& list)
{
    for (const TAO* member : list.GetMembers()) {
        text += Printf("%p", static_cast<const void*>(member));
        // A null member is marked too, since dynamic_cast of null gives null.
        if (dynamic_cast<const Tuple*>(member) == nullptr)
            text += "(INVALID)";
        text += ", ";
    }
}

} // namespace

std::string HostTupleIndex::Format(const char* memberName) const
{
    std::string text = Printf("TuplePool::%s (size %d)\n\n", memberName, GetCount());
    text += "index\tsize\tlist...\n";
    // The number counts lists and runs on across elements, whose lists share one line: elements
    // with two lists and one list show 0 and 1, then 2 on the next line.
    int number = 0;
    for (const auto& [host, element] : GetElementsInOrder()) {
        for (const auto& [session, list] : element->GetListsInOrder()) {
            text += Printf("%d\t\t%d\t\t", number++, list->GetCount());
            AppendMembers(text, *list);
        }
        text += '\n';
    }
    text += '\n';
    return text;
}

std::string TupleIndex::Format(const char* memberName) const
{
    std::string text = Printf("TuplePool::%s (size %d)\n\n", memberName, GetCount());
    text += "index\tsize\tvalue\tlist...\n";
    int number = 0;
    for (const auto& [value, element] : GetElementsInOrder()) {
        for (const auto& [host, list] : element->GetListsInOrder()) {
            // The value is the element's key, so it repeats for each list of that element.
            text += Printf("%d\t\t%d\t\t%u\t\t", number++, list->GetCount(), static_cast<unsigned>(value));
            AppendMembers(text, *list);
        }
        text += '\n';
    }
    text += '\n';
    return text;
}
