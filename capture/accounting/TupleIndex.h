// Tuple indexes: the ten two-level indexes a pool of tuples or conversations
// keeps beside its member list, one by source host, one by destination host
// and one for each 16-bit field of a tuple. A host index reaches members by
// (host, session protocol), a field index by (field value, source host);
// both end in short lists. Indexes hold pointers to the pool's members and
// never own them. Monitor thread only.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/OpenHashMap.h"
#include "capture/accounting/Tuple.h"

class HostAddress;

// An ordered list of members; it does not own them. A member that leaves
// leaves a hole behind, so that the others keep their order and their
// entries; holes are skipped, and squeezed out once they outnumber the
// members. A list of an index keeps each member's entry in the member's
// place (TAOPlace::m_ListSlots of the index), so that the member is taken
// out in O(1); a member is in at most one list of each index kind.
class TAOList {
public:
    // No place: a list of no index (its removals search the list).
    static constexpr int kNoPlace = -1;

    // `place`: the number of the list slot in the members' places that this
    // list keeps (0..9, the index kind), or kNoPlace.
    explicit TAOList(int place = kNoPlace) : m_Place(static_cast<std::int8_t>(place)) {}

    // False, and nothing added, when a listed member's tuple matches the
    // new member's tuple under the key bits (Tuple::Matches); else appended.
    bool AddUnique(TAO* member, std::uint32_t keyBits);
    // Appended without a test; true.
    bool Append(TAO* member)
    {
        // A null entry would read as a hole: there is nothing to list.
        if (member == nullptr)
            return true;
        m_Entries.push_back(member); // on a memory exception nothing changed
        ++m_Count;
        if (TAOPlace* place = m_Place != kNoPlace ? member->GetPlace() : nullptr)
            place->m_ListSlots[static_cast<std::size_t>(m_Place)] = static_cast<std::uint32_t>(m_Entries.size() - 1);
        return true;
    }
    // Removes this very object (the entry its place names, else the first
    // entry that is it); false when absent.
    bool Remove(const TAO* member);
    // The first member, in list order, whose tuple matches the tuple under
    // the key bits; null when none does.
    TAO* Find(const Tuple& tuple, std::uint32_t keyBits) const;
    void RemoveAll();

    int GetCount() const { return static_cast<int>(m_Count); }
    bool IsEmpty() const { return m_Count == 0; }
    bool Contains(const TAO* member) const;
    // Whether the entry the member's place names for this list is the
    // member (no search): in a list of an index, whether it is listed here.
    bool HoldsAtPlace(const TAO* member) const { return PlacedAt(member) != kNone; }

    // The members in list order (holes skipped).
    class Members {
    public:
        class Iterator {
        public:
            using Entry = std::vector<TAO*>::const_iterator;
            Iterator(Entry at, Entry end) : m_At(at), m_End(end) { Skip(); }
            TAO* operator*() const { return *m_At; }
            Iterator& operator++()
            {
                ++m_At;
                Skip();
                return *this;
            }
            bool operator==(const Iterator& other) const { return m_At == other.m_At; }

        private:
            void Skip()
            {
                while (m_At != m_End && *m_At == nullptr)
                    ++m_At;
            }
            Entry m_At;
            Entry m_End;
        };
        explicit Members(const std::vector<TAO*>& entries) : m_Entries(entries) {}
        Iterator begin() const { return Iterator(m_Entries.begin(), m_Entries.end()); }
        Iterator end() const { return Iterator(m_Entries.end(), m_Entries.end()); }

    private:
        const std::vector<TAO*>& m_Entries;
    };
    Members GetMembers() const { return Members(m_Entries); }

private:
    static constexpr std::size_t kNone = ~std::size_t{0};
    // The entry of the member's place when it holds the member, else kNone.
    std::size_t PlacedAt(const TAO* member) const;
    // The member's entry: the one its place names, else the first.
    std::size_t EntryOf(const TAO* member) const;
    void Erase(std::size_t at);
    // Moves the members over the holes, keeping their order and places.
    void Compact();

    std::vector<TAO*> m_Entries; // null: a hole
    std::uint32_t m_Count = 0;   // members (entries that are no hole)
    std::int8_t m_Place;
};

// The second level of an index: from a key of the member's tuple to the
// list of members of that key. Owns its lists.
template <class Key>
class TAOListMap {
public:
    virtual ~TAOListMap() = default;

    // The key of a tuple in this map.
    virtual Key GetListKey(const Tuple& tuple) const = 0;
    // The bucket of a key in the map's fixed bucket order (dumps and the
    // pool's self-check walk the lists in this order).
    virtual unsigned GetBucket(Key key) const = 0;

    // The member goes to the list of its key (made when missing); an
    // existing list takes it with Append (unchecked) or AddUnique with every
    // field (refused when an equal tuple is listed). False for a member
    // without a tuple.
    bool Add(TAO* member, bool unchecked);
    // False when the member's key has no list; else the member's removal
    // from it. A list that became empty goes with its key (true).
    bool Remove(TAO* member);
    // Removes the member from every list that holds it, whatever its tuple
    // says now (it may have let its tuple go or taken another since it was
    // added); a list that became empty goes with its key. True when it was
    // found. Allocates nothing.
    bool RemoveFromAnyList(const TAO* member);
    // The list of a key, or null; valid until the map gains or loses a list.
    TAOList* FindList(Key key) const;
    // The place slot its lists keep (TAOList); set before the first Add.
    void SetPlace(int place) { m_Place = place; }
    TAOList* FindListFor(const Tuple& tuple) const { return FindList(GetListKey(tuple)); }

    // The number of lists.
    int GetCount() const { return static_cast<int>(m_Lists.Size()); }
    bool IsEmpty() const { return m_Lists.IsEmpty(); }
    // The lists by bucket, then by key.
    std::vector<std::pair<Key, const TAOList*>> GetListsInOrder() const;

private:
    // The lists live in the map's slots: adding to a list reads the slot
    // and the list's array, with no list object in between. A list found
    // stays where it is until a list is added to or taken from the map.
    OpenHashMap<Key, TAOList> m_Lists;
    int m_Place = TAOList::kNoPlace;
};

// The element of a host index: by the member tuple's session protocol.
class HostTupleIndexElement : public TAOListMap<std::uint16_t> {
public:
    std::uint16_t GetListKey(const Tuple& tuple) const override { return tuple.GetSession(); }
    unsigned GetBucket(std::uint16_t key) const override { return key % 257u; }
};

// The element of a field index: by the member tuple's source host.
class TupleIndexElement : public TAOListMap<const HostAddress*> {
public:
    const HostAddress* GetListKey(const Tuple& tuple) const override { return tuple.GetSource(); }
    unsigned GetBucket(const HostAddress* key) const override
    {
        return static_cast<unsigned>((reinterpret_cast<std::uintptr_t>(key) >> 4) % 256u);
    }
};

// The first level of an index: from the indexed field of the member's
// tuple to an element. Owns its elements (and so their lists).
template <class Key, class Element>
class TupleIndexBase {
public:
    virtual ~TupleIndexBase() = default;

    // The KEY_* bit of the indexed field.
    virtual std::uint32_t GetKeyBit() const = 0;
    // The list slot of the members' places that this index keeps: the
    // number of its field bit (source 0 ... reference session 9).
    int GetPlace() const { return std::countr_zero(GetKeyBit()); }
    // The value of the indexed field in a tuple.
    virtual Key GetKey(const Tuple& tuple) const = 0;
    virtual unsigned GetBucket(Key key) const = 0;

    // The element of the member's key (made when missing) decides with its
    // Add (member, unchecked). False for a member without a tuple.
    virtual bool Add(TAO* member, bool unchecked);
    // The element of the member's key, then its Remove; false without one.
    // A member not found under its tuple's key (its tuple went or changed
    // while it was listed) is looked for in every element, so that no list
    // keeps a member that leaves its pool. An element that became empty
    // stays.
    bool Remove(TAO* member);
    Element* FindElement(Key key) const;
    Element* FindElementFor(const Tuple& tuple) const { return FindElement(GetKey(tuple)); }
    // Destroys every element and list.
    void RemoveAll() { m_Elements.Clear(); }

    // The number of elements.
    int GetCount() const { return static_cast<int>(m_Elements.Size()); }
    bool IsEmpty() const { return m_Elements.IsEmpty(); }
    // The elements by bucket, then by key.
    std::vector<std::pair<Key, const Element*>> GetElementsInOrder() const;

private:
    OpenHashMap<Key, std::unique_ptr<Element>> m_Elements;
};

// Index by a host of the tuple; a member whose host pointer is null is
// refused.
class HostTupleIndex : public TupleIndexBase<const HostAddress*, HostTupleIndexElement> {
public:
    unsigned GetBucket(const HostAddress* key) const override
    {
        return static_cast<unsigned>((reinterpret_cast<std::uintptr_t>(key) >> 4) % 256u);
    }
    bool Add(TAO* member, bool unchecked) override;
    // "TuplePool::<member name> (size <hosts>)" and a line per host with its
    // lists.
    std::string Format(const char* memberName) const;
};

// Index by a 16-bit field of the tuple.
class TupleIndex : public TupleIndexBase<std::uint16_t, TupleIndexElement> {
public:
    unsigned GetBucket(std::uint16_t key) const override { return key % 17u; }
    // "TuplePool::<member name> (size <values>)" and a line per value with
    // its lists.
    std::string Format(const char* memberName) const;
};

class SourceIndex : public HostTupleIndex {
public:
    std::uint32_t GetKeyBit() const override { return KEY_Source; }
    const HostAddress* GetKey(const Tuple& tuple) const override { return tuple.GetSource(); }
};

class DestinationIndex : public HostTupleIndex {
public:
    std::uint32_t GetKeyBit() const override { return KEY_Destination; }
    const HostAddress* GetKey(const Tuple& tuple) const override { return tuple.GetDestination(); }
};

// A field index of one KEY_* bit.
template <std::uint32_t Bit>
class FieldTupleIndex : public TupleIndex {
public:
    std::uint32_t GetKeyBit() const override { return Bit; }
    std::uint16_t GetKey(const Tuple& tuple) const override { return tuple.GetKeyValue(Bit); }
};

class InterfaceIndex : public FieldTupleIndex<KEY_Interface> {};
class DataLinkProtocolIndex : public FieldTupleIndex<KEY_DataLinkProtocol> {};
class NetworkProtocolIndex : public FieldTupleIndex<KEY_NetworkProtocol> {};
class TransportProtocolIndex : public FieldTupleIndex<KEY_TransportProtocol> {};
class SessionProtocolIndex : public FieldTupleIndex<KEY_SessionProtocol> {};
class PresentationProtocolIndex : public FieldTupleIndex<KEY_PresentationProtocol> {};
class ApplicationProtocolIndex : public FieldTupleIndex<KEY_ApplicationProtocol> {};
class ReferenceSessionIndex : public FieldTupleIndex<KEY_ReferenceSession> {};
