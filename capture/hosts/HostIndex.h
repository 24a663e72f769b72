// HostIndex: the host table's MAC, IP and IPX indexes, each a hash map from
// an address key to an element holding that key's hosts in lists by learning
// state (network indexes) or by primary host and further addresses (MAC).
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "capture/hosts/HostAddress.h"
#include "foundation/FixedSlab.h"
#include "foundation/OpenHashMap.h"

// ---------------------------------------------------------------------------
// Index lists: hosts of one network key in one learning state.

class HostIndexList : public HostAddressList {
public:
    // Members match on their MAC, IP and IPX addresses.
    HostIndexList() : HostAddressList(true) {}
    virtual ~HostIndexList() = default;

    virtual const NameEntry* GetAddress(const HostAddress& host) const = 0;
    virtual int CompareAddress(const HostAddress& host, const NameEntry& entry) const = 0;
};

class HostIndexListMAC : public HostIndexList {};
class HostIndexListNetwork : public HostIndexList {};

class HostIndexListIP : public HostIndexListNetwork {
public:
    const NameEntry* GetAddress(const HostAddress& host) const override;
    int CompareAddress(const HostAddress& host, const NameEntry& entry) const override;
};

class HostIndexListIPX : public HostIndexListNetwork {
public:
    const NameEntry* GetAddress(const HostAddress& host) const override;
    int CompareAddress(const HostAddress& host, const NameEntry& entry) const override;
};

// ---------------------------------------------------------------------------
// Index elements: everything an index holds for one key.

class HostIndexElement {
public:
    virtual ~HostIndexElement() = default;

    // A new element's first host.
    virtual HostAddress* Insert(HostAddress* host, bool lookupOnly) = 0;
    // A further host of an existing element.
    virtual HostAddress* Learn(HostAddress* host, bool lookupOnly) = 0;
    virtual HostAddressState GetState(const HostAddress& host) const = 0;
    virtual void SetState(HostAddress& host, HostAddressState state) const = 0;
    virtual void Clear() = 0;
    virtual int Count() const = 0;
    virtual bool Contains(const HostAddress* host) const = 0;
    virtual bool Remove(const HostAddress* host) = 0;

    // Insertion number, newest highest: the dumps list the elements of one
    // bucket newest first.
    std::uint64_t m_Sequence = 0;
};

// One MAC address: its primary host (absorbs further addresses) and its
// further hosts by IP and by IPX address.
class HostIndexElementMAC : public HostIndexElement {
public:
    HostAddress* Insert(HostAddress* host, bool lookupOnly) override { return Learn(host, lookupOnly); }
    HostAddress* Learn(HostAddress* host, bool lookupOnly) override;
    HostAddressState GetState(const HostAddress& host) const override { return host.GetMacState(); }
    void SetState(HostAddress& host, HostAddressState state) const override { host.SetMacState(state); }
    void Clear() override;
    int Count() const override;
    bool Contains(const HostAddress* host) const override;
    bool Remove(const HostAddress* host) override;

    HostAddress* AddPrimary(HostAddress* host);
    HostAddress* AddByIp(HostAddress* host, bool otherDone);
    HostAddress* AddByIpx(HostAddress* host, bool otherDone);
    // Whether a new host of the address joins the primary host: the address
    // is no broadcast one, no further host of this MAC holds it, and there
    // is no primary host yet or it lacks an address of that kind.
    bool PrimaryTakesIp(const IpAddress& ip) const;
    bool PrimaryTakesIpx(const IpxAddress& ipx) const;
    // Whether a new host joins the primary host: it takes every network
    // address the host has.
    bool PrimaryTakes(const HostAddress& host) const;
    // Whether the element holds a host filed under a network address that
    // is no broadcast one but has no primary host: learning never leaves it
    // so (the first such host becomes the primary host).
    bool IsPrimaryMissing() const;
    // Makes the host, already filed in a map of the element, its primary
    // host; the element must have none.
    void SetPrimary(HostAddress* host) noexcept;
    // Takes the host out of the element's IP and/or IPX map (not out of
    // the primary list); an emptied map goes.
    void LeaveMaps(const HostAddress* host, bool ip, bool ipx) noexcept;

    HostAddressList* GetPrimaryList() const { return m_Primary ? &*m_Primary : nullptr; }
    HostAddressIpMap* GetIpMap() const { return m_IpMap ? &*m_IpMap : nullptr; }
    HostAddressIpxMap* GetIpxMap() const { return m_IpxMap.get(); }

private:
    // AddPrimary, telling whether the host itself was appended.
    HostAddress* JoinPrimary(HostAddress* host, bool& joined);
    // Takes the host out of the primary list again (an emptied list goes).
    void LeavePrimary(const HostAddress* host) noexcept;

    // The primary list and the IP map (nearly every station has both) live
    // in the element; the rarer IPX map on its own.
    mutable std::optional<HostAddressList> m_Primary;
    mutable std::optional<HostAddressIpMap> m_IpMap;
    std::unique_ptr<HostAddressIpxMap> m_IpxMap;
};

// One network (IP or IPX) address: its hosts by learning state. Its lists
// come from the slab it is given (its index's), else from the heap.
class HostIndexElementNetwork : public HostIndexElement {
public:
    enum ListKind {
        ListAuthoritative = 0,
        ListProvisional = 1,
        ListMisrouted = 2,
        ListDuplicate = 3,
        ListKindCount = 4
    };

    explicit HostIndexElementNetwork(FixedSlab* listSlab = nullptr) : m_ListSlab(listSlab) {}
    HostIndexElementNetwork(const HostIndexElementNetwork&) = delete;
    HostIndexElementNetwork& operator=(const HostIndexElementNetwork&) = delete;
    ~HostIndexElementNetwork() override;

    HostAddress* Insert(HostAddress* host, bool lookupOnly) override;
    HostAddress* Learn(HostAddress* host, bool lookupOnly) override;
    void Clear() override;
    int Count() const override;
    bool Contains(const HostAddress* host) const override;
    bool Remove(const HostAddress* host) override;

    // Builds an empty list of the element's kind at the place.
    virtual HostIndexList* ConstructList(void* place) const = 0;
    // The bytes a list of the element's kind takes.
    virtual std::size_t GetListSize() const = 0;

    HostAddress* AddAuthoritative(HostAddress* host);
    HostAddress* AddProvisional(HostAddress* host);
    HostAddress* AddMisrouted(HostAddress* host);
    HostAddress* AddDuplicate(HostAddress* host);

    HostIndexList* GetList(ListKind kind) const { return m_Lists[kind]; }

    // The list whose members a claim of the address by the host (a host
    // new to the element, with a source state) moves to another list: the
    // authoritative one (its members become duplicates) or the provisional
    // one (its members become misrouted); ListKindCount when the claim
    // moves no other host.
    ListKind GetListMovedByClaim(const HostAddress& host) const;
    // After a frame that made such a claim was lost, and the claimant has
    // left the element: the members (in their order) form the list of that
    // kind again. False, with nothing changed, when the element is not as
    // the claim left it or there is no memory for the list.
    bool UndoClaim(ListKind moved, std::span<HostAddress* const> members) noexcept;

private:
    HostAddress* AddTo(ListKind kind, HostAddressState state, HostAddress* host);
    // A source claim of the address.
    HostAddress* LearnClaim(HostAddress* host);
    // A destination sighting of the address.
    HostAddress* LearnSighting(HostAddress* host);
    HostAddress* FindBound(const HostAddress* host) const;
    // Room in the list of the kind (made when missing) for that many more
    // members; when memory runs out nothing changed.
    void MakeRoom(ListKind kind, std::size_t more);
    void DropIfEmpty(ListKind kind);
    // A new empty list of the kind (std::bad_alloc when there is no memory).
    void MakeList(ListKind kind);
    // Destroys the list of the kind, if any.
    void DeleteList(ListKind kind) noexcept;
    // Runs `use` on the list of the kind, made first when missing; a list
    // made for it is destroyed again when `use` throws.
    template <typename Use>
    decltype(auto) WithList(ListKind kind, Use&& use)
    {
        bool created = false;
        if (!m_Lists[kind]) {
            MakeList(kind);
            created = true;
            AdvanceHostLearningEpoch();
        }
        try {
            return use(*m_Lists[kind]);
        } catch (...) {
            if (created)
                DeleteList(kind);
            throw;
        }
    }

    FixedSlab* m_ListSlab;
    HostIndexList* m_Lists[ListKindCount] = {};
};

class HostIndexElementIP : public HostIndexElementNetwork {
public:
    using HostIndexElementNetwork::HostIndexElementNetwork;
    HostAddressState GetState(const HostAddress& host) const override { return host.GetIpState(); }
    void SetState(HostAddress& host, HostAddressState state) const override { host.SetIpState(state); }
    HostIndexList* ConstructList(void* place) const override { return ::new (place) HostIndexListIP(); }
    std::size_t GetListSize() const override { return sizeof(HostIndexListIP); }
};

class HostIndexElementIPX : public HostIndexElementNetwork {
public:
    using HostIndexElementNetwork::HostIndexElementNetwork;
    HostAddressState GetState(const HostAddress& host) const override { return host.GetIpxState(); }
    void SetState(HostAddress& host, HostAddressState state) const override { host.SetIpxState(state); }
    HostIndexList* ConstructList(void* place) const override { return ::new (place) HostIndexListIPX(); }
    std::size_t GetListSize() const override { return sizeof(HostIndexListIPX); }
};

// ---------------------------------------------------------------------------
// Indexes: a hash map from an address key to its element; owns the elements.
// Elements (and the lists of network elements) live in slabs of the index:
// a new key costs no call into the general allocator, and the index is
// freed with one walk over its elements and a few blocks.

class HostIndex {
public:
    static constexpr std::uint64_t NoKey = ~std::uint64_t{0};

    // The bytes an element (and a list of an element) of this index takes.
    HostIndex(std::size_t elementSize, std::size_t listSize);
    HostIndex(const HostIndex&) = delete;
    HostIndex& operator=(const HostIndex&) = delete;
    virtual ~HostIndex();

    virtual std::string Format() const = 0;
    // NoKey when the host has no key.
    virtual std::uint64_t GetKey(const HostAddress& host) const = 0;

    // Null when the host has no key; the existing element's Learn; with
    // lookup only and no element the host unchanged (nothing created); else
    // a new element's Insert.
    HostAddress* Add(HostAddress* host, bool lookupOnly);
    // True when the host's element became empty and was deleted.
    bool Remove(const HostAddress* host);
    HostIndexElement* Find(const HostAddress& host) const;
    void RemoveAll()
    {
        DeleteElements();
        AdvanceHostLearningEpoch();
    }

    int GetCount() const { return static_cast<int>(m_Elements.Size()); }
    // The elements in dump order: by bucket, newest first within a bucket.
    std::vector<HostIndexElement*> GetOrderedElements() const;

protected:
    // Builds an empty element of the index's kind at the place; a network
    // element takes its lists from the slab.
    virtual HostIndexElement* ConstructElement(void* place, FixedSlab* listSlab) const = 0;

    bool m_KeyByMac = false;

private:
    HostIndexElement* NewElement();
    // Takes the key's element out of the map and destroys it.
    void EraseElement(std::uint64_t key, HostIndexElement* element) noexcept;
    void DeleteElements() noexcept;

    FixedSlab m_ElementSlab;
    FixedSlab m_ListSlab;
    // Open addressing: a look-up reads one or two adjacent slots, and a new
    // key costs no node of its own. Nothing depends on the slot order (the
    // dumps sort by bucket and sequence).
    OpenHashMap<std::uint64_t, HostIndexElement*> m_Elements;
    std::uint64_t m_NextSequence = 0;
};

class HostIndexMAC : public HostIndex {
public:
    HostIndexMAC() : HostIndex(sizeof(HostIndexElementMAC), sizeof(void*)) {}
    std::string Format() const override;
    std::uint64_t GetKey(const HostAddress& host) const override;

protected:
    HostIndexElement* ConstructElement(void* place, FixedSlab*) const override
    {
        return ::new (place) HostIndexElementMAC();
    }
};

class HostIndexNetwork : public HostIndex {
public:
    using HostIndex::HostIndex;
    std::string Format() const override;
};

class HostIndexIP : public HostIndexNetwork {
public:
    HostIndexIP() : HostIndexNetwork(sizeof(HostIndexElementIP), sizeof(HostIndexListIP)) {}
    std::uint64_t GetKey(const HostAddress& host) const override;

protected:
    HostIndexElement* ConstructElement(void* place, FixedSlab* listSlab) const override
    {
        return ::new (place) HostIndexElementIP(listSlab);
    }
};

class HostIndexIPX : public HostIndexNetwork {
public:
    HostIndexIPX() : HostIndexNetwork(sizeof(HostIndexElementIPX), sizeof(HostIndexListIPX)) {}
    std::uint64_t GetKey(const HostAddress& host) const override;

protected:
    HostIndexElement* ConstructElement(void* place, FixedSlab* listSlab) const override
    {
        return ::new (place) HostIndexElementIPX(listSlab);
    }
};
