// Tuple indexes: the ten two-level indexes a pool of tuples or conversations
// keeps beside its member list, one by source host, one by destination host
// and one for each 16-bit field of a tuple. A host index reaches members by
// (host, session protocol), a field index by (field value, source host);
// both end in short lists. Indexes hold pointers to the pool's members and
// never own them. Monitor thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/OpenHashMap.h"
#include "capture/accounting/Tuple.h"

class HostAddress;

// An ordered list of members; it does not own them.
class TAOList {
public:
    // False, and nothing added, when a listed member's tuple matches the
    // new member's tuple under the key bits (Tuple::Matches); else appended.
    bool AddUnique(TAO* member, std::uint32_t keyBits);
    // Appended without a test; true.
    bool Append(TAO* member);
    // Removes the first entry that is this very object; false when absent.
    bool Remove(const TAO* member);
    // The first member, in list order, whose tuple matches the tuple under
    // the key bits; null when none does.
    TAO* Find(const Tuple& tuple, std::uint32_t keyBits) const;
    void RemoveAll() { m_Members.clear(); }

    int GetCount() const { return static_cast<int>(m_Members.size()); }
    bool IsEmpty() const { return m_Members.empty(); }
    bool Contains(const TAO* member) const;
    const std::vector<TAO*>& GetMembers() const { return m_Members; }

private:
    std::vector<TAO*> m_Members;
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
