// HostIndex: the host table's MAC, IP and IPX indexes, each a hash map from
// an address key to an element holding that key's hosts in lists by learning
// state (network indexes) or by primary host and further addresses (MAC).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "capture/hosts/HostAddress.h"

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
    bool PrimaryTakesIp(const IpAddress& ip) const;
    bool PrimaryTakesIpx(const IpxAddress& ipx) const;

    HostAddressList* GetPrimaryList() const { return m_Primary.get(); }
    HostAddressIpMap* GetIpMap() const { return m_IpMap.get(); }
    HostAddressIpxMap* GetIpxMap() const { return m_IpxMap.get(); }

private:
    std::unique_ptr<HostAddressList> m_Primary;
    std::unique_ptr<HostAddressIpMap> m_IpMap;
    std::unique_ptr<HostAddressIpxMap> m_IpxMap;
};

// One network (IP or IPX) address: its hosts by learning state.
class HostIndexElementNetwork : public HostIndexElement {
public:
    enum ListKind {
        ListAuthoritative = 0,
        ListProvisional = 1,
        ListMisrouted = 2,
        ListDuplicate = 3,
        ListKindCount = 4
    };

    HostAddress* Insert(HostAddress* host, bool lookupOnly) override;
    HostAddress* Learn(HostAddress* host, bool lookupOnly) override;
    void Clear() override;
    int Count() const override;
    bool Contains(const HostAddress* host) const override;
    bool Remove(const HostAddress* host) override;

    virtual std::unique_ptr<HostIndexList> CreateList() const = 0;

    HostAddress* AddAuthoritative(HostAddress* host);
    HostAddress* AddProvisional(HostAddress* host);
    HostAddress* AddMisrouted(HostAddress* host);
    HostAddress* AddDuplicate(HostAddress* host);

    HostIndexList* GetList(ListKind kind) const { return m_Lists[kind].get(); }

private:
    HostAddress* AddTo(ListKind kind, HostAddressState state, HostAddress* host);
    // A source claim of the address.
    HostAddress* LearnClaim(HostAddress* host);
    // A destination sighting of the address.
    HostAddress* LearnSighting(HostAddress* host);
    HostAddress* FindBound(const HostAddress* host) const;
    void DropIfEmpty(ListKind kind);

    std::unique_ptr<HostIndexList> m_Lists[ListKindCount];
};

class HostIndexElementIP : public HostIndexElementNetwork {
public:
    HostAddressState GetState(const HostAddress& host) const override { return host.GetIpState(); }
    void SetState(HostAddress& host, HostAddressState state) const override { host.SetIpState(state); }
    std::unique_ptr<HostIndexList> CreateList() const override { return std::make_unique<HostIndexListIP>(); }
};

class HostIndexElementIPX : public HostIndexElementNetwork {
public:
    HostAddressState GetState(const HostAddress& host) const override { return host.GetIpxState(); }
    void SetState(HostAddress& host, HostAddressState state) const override { host.SetIpxState(state); }
    std::unique_ptr<HostIndexList> CreateList() const override { return std::make_unique<HostIndexListIPX>(); }
};

// ---------------------------------------------------------------------------
// Indexes: a hash map from an address key to its element; owns the elements.

class HostIndex {
public:
    static constexpr std::uint64_t NoKey = ~std::uint64_t{0};

    virtual ~HostIndex() = default;

    virtual std::string Format() const = 0;
    virtual std::unique_ptr<HostIndexElement> CreateElement() const = 0;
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
        m_Elements.clear();
        AdvanceHostLearningEpoch();
    }

    int GetCount() const { return static_cast<int>(m_Elements.size()); }
    // The elements in dump order: by bucket, newest first within a bucket.
    std::vector<HostIndexElement*> GetOrderedElements() const;

protected:
    bool m_KeyByMac = false;

private:
    std::unordered_map<std::uint64_t, std::unique_ptr<HostIndexElement>> m_Elements;
    std::uint64_t m_NextSequence = 0;
};

class HostIndexMAC : public HostIndex {
public:
    std::string Format() const override;
    std::unique_ptr<HostIndexElement> CreateElement() const override { return std::make_unique<HostIndexElementMAC>(); }
    std::uint64_t GetKey(const HostAddress& host) const override;
};

class HostIndexNetwork : public HostIndex {
public:
    std::string Format() const override;
};

class HostIndexIP : public HostIndexNetwork {
public:
    std::unique_ptr<HostIndexElement> CreateElement() const override { return std::make_unique<HostIndexElementIP>(); }
    std::uint64_t GetKey(const HostAddress& host) const override;
};

class HostIndexIPX : public HostIndexNetwork {
public:
    std::unique_ptr<HostIndexElement> CreateElement() const override { return std::make_unique<HostIndexElementIPX>(); }
    std::uint64_t GetKey(const HostAddress& host) const override;
};
