// The name tables: exactly one shared address entry per distinct MAC, IPv4
// or IPX address the monitor has seen, owned by its table and keyed by a
// number made from the address bytes. Hosts, interfaces and tuples only
// point to these entries, so a name found for an address shows everywhere
// at once and pointer equality means address equality. The IP table can
// own a request table that looks up host names for new entries. The tables
// belong to the monitor thread; nothing here is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/hosts/NameRequest.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "foundation/NameEntry.h"
#include "foundation/OpenHashMap.h"
#include "foundation/ThreadWindow.h"
#include "foundation/Timestamp.h"

// A table key: the address bytes read as one number, first byte most
// significant. Addresses longer than eight bytes keep their leading bytes
// in the extension, so that no two addresses share a key.
struct NameTableKey {
    std::uint64_t m_Value = 0;
    std::uint16_t m_Extension = 0;

    friend bool operator==(const NameTableKey&, const NameTableKey&) = default;
};

struct NameTableKeyHash {
    std::size_t operator()(const NameTableKey& key) const noexcept
    {
        std::uint64_t h = key.m_Value ^ (static_cast<std::uint64_t>(key.m_Extension) * 0x9E3779B97F4A7C15ULL);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }
};

// The window of the calling thread when it is an engine thread with a
// window (the monitor thread), else a null handle.
ThreadWindowHandle GetCurrentThreadWindow();

class NameTable {
public:
    NameTable();
    // Deletes the request table, then every entry.
    virtual ~NameTable();

    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;

    // The entry stored under the key of these raw bytes (as many as the
    // table's addresses have), or null; null for a null pointer.
    NameEntry* FindEntryByBytes(const std::uint8_t* bytes) const;
    // The entry with the same key as the value, or null.
    NameEntry* FindEntryByValue(const NameEntry& value) const;

    // Stores the entry under its key; the table becomes its owner. With
    // startLookup and the switch on, the request table starts a look-up
    // for it. An entry whose key is taken already is not stored (the entry
    // in the table may be in use) and is deleted: false. False for null.
    bool InsertEntry(std::unique_ptr<NameEntry> entry, bool startLookup);
    // Takes the entry stored under the key of this value out of the table
    // and hands it back (its requests are dropped); null when none.
    std::unique_ptr<NameEntry> Remove(const NameEntry& entry);

    // Binds the request table to the window that receives the replies
    // (by default the calling thread's). Only with the switch on.
    virtual void AttachLookups(ThreadWindowHandle window = GetCurrentThreadWindow());
    // The sweep of the monitor tick, passed to the request table when the
    // switch is on.
    virtual void ExpireRequests(const Timestamp& now);
    // Deletes the request table, then every entry; empties the table.
    virtual void Clear(bool rebuild);
    // "NameTable (size N)" and one line per entry: index, address, name.
    virtual std::string Format() const;
    // The entries in the order Format lists them.
    std::vector<NameEntry*> GetEntriesInListingOrder() const;
    // The self-check: always succeeds.
    bool CheckIntegrity() const { return true; }

    virtual NameTableKey GetKey(const NameEntry& entry) const = 0;

    std::size_t GetCount() const { return m_Map.Size(); }
    bool IsLookupOn() const { return m_LookupOn; }
    // Switching off also drops every running, queued and waiting look-up of
    // the request table: nothing more is asked, and a late reply finds no
    // request.
    void SetLookupOn(bool on);
    // Where the request table takes "now" for its retry times: the clock of
    // the monitor tick, whose times the sweep receives. Kept for the request
    // tables that Clear makes anew.
    void SetLookupClock(NameRequestTable::Clock clock);
    NameRequestTable* GetRequestTable() const { return m_RequestTable.get(); }

protected:
    // The key of raw address bytes (never null).
    virtual NameTableKey MakeKey(const std::uint8_t* bytes) const = 0;

    bool m_LookupOn = false;
    std::unique_ptr<NameRequestTable> m_RequestTable;
    // The window the look-ups were last attached to.
    ThreadWindowHandle m_LookupWindow;
    // The clock given to every request table; empty: the request table's own.
    NameRequestTable::Clock m_LookupClock;

private:
    // An entry taken out with Remove: where it was in the insertion order,
    // how many insertions had happened when it went, and its key.
    struct Removal {
        std::uint32_t m_Position = 0;
        std::uint32_t m_InsertedBefore = 0;
        NameTableKey m_Key;
    };

    // The entry at a position of the insertion order (null once removed).
    NameEntry* EntryAt(std::uint32_t position) const { return m_Entries[position]; }
    void DeleteEntries();

    // Key to the entry's position in m_Entries: open addressing, so a
    // look-up reads one or two adjacent slots and an entry costs no node.
    OpenHashMap<NameTableKey, std::uint32_t, NameTableKeyHash> m_Map;
    // The owned entries in insertion order (null where one was removed):
    // the table is freed by one walk over this array, and the dump rebuilds
    // its listing order from it.
    std::vector<NameEntry*> m_Entries;
    // The removals since the last Clear, in the order they happened.
    std::vector<Removal> m_Removals;
    // The most entries the table has ever held, and that number when it was
    // last cleared (the listing order of the dump depends on both).
    std::size_t m_Peak = 0;
    std::size_t m_PeakAtClear = 0;
};

// The typed operations every table offers for its own entry type.
template <class Entry>
class BasicNameTable : public NameTable {
public:
    Entry* FindByBytes(const std::uint8_t* bytes) const { return static_cast<Entry*>(FindEntryByBytes(bytes)); }
    Entry* FindEntry(const Entry& value) const { return static_cast<Entry*>(FindEntryByValue(value)); }
    bool Insert(std::unique_ptr<Entry> entry, bool startLookup)
    {
        return InsertEntry(std::move(entry), startLookup);
    }
    // The entry of these bytes; when there is none, a new classified entry
    // is built from them and stored (starting its look-up when asked and
    // the switch is on). Null for a null pointer.
    Entry* GetOrCreate(const std::uint8_t* bytes, bool startLookup)
    {
        if (bytes == nullptr)
            return nullptr;
        if (Entry* found = FindByBytes(bytes))
            return found;
        std::unique_ptr<Entry> entry = BuildEntry(bytes);
        Entry* raw = entry.get();
        return Insert(std::move(entry), startLookup) ? raw : nullptr;
    }

protected:
    virtual std::unique_ptr<Entry> BuildEntry(const std::uint8_t* bytes) const = 0;
};

// Hardware addresses; the key is the 6 bytes. No look-ups.
class MacAddressTable : public BasicNameTable<MacAddress> {
public:
    NameTableKey GetKey(const NameEntry& entry) const override;

protected:
    NameTableKey MakeKey(const std::uint8_t* bytes) const override;
    std::unique_ptr<MacAddress> BuildEntry(const std::uint8_t* bytes) const override;
};

// IPv4 addresses; the key is the 4 bytes in network order. Built with
// look-ups, it owns an IpNameRequestTable and has the switch on.
class IpAddressTable : public BasicNameTable<IpAddress> {
public:
    explicit IpAddressTable(bool withLookups);

    // A table built with look-ups that was cleared without rebuild (a
    // monitor thread that ended) gets a fresh request table first, so that
    // the next monitor thread to attach looks names up again.
    void AttachLookups(ThreadWindowHandle window = GetCurrentThreadWindow()) override;
    NameTableKey GetKey(const NameEntry& entry) const override;
    // Then, with rebuild and the switch on, a new request table attached to
    // the same window; without memory for it the table stays without.
    void Clear(bool rebuild) override;

protected:
    NameTableKey MakeKey(const std::uint8_t* bytes) const override;
    std::unique_ptr<IpAddress> BuildEntry(const std::uint8_t* bytes) const override;

private:
    bool m_WithLookups = false;
};

// IPX addresses; the key is the whole network and node (10 bytes). No
// look-ups.
class IpxAddressTable : public BasicNameTable<IpxAddress> {
public:
    NameTableKey GetKey(const NameEntry& entry) const override;

protected:
    NameTableKey MakeKey(const std::uint8_t* bytes) const override;
    std::unique_ptr<IpxAddress> BuildEntry(const std::uint8_t* bytes) const override;
};
