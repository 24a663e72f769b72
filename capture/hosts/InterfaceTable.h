// InterfaceTable: one InterfaceInfo per adapter of the adapter set, at the
// adapter's position, plus a bare entry for any interface number a frame
// brings that the set did not describe. Owns its entries. Built when the
// monitor starts and rebuilt after a reset. Monitor thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/hosts/InterfaceInfo.h"

class AdapterSet;

class InterfaceTable {
public:
    InterfaceTable() = default;
    // With a set, Build (set).
    explicit InterfaceTable(const AdapterSet* set);
    virtual ~InterfaceTable() = default;

    InterfaceTable(const InterfaceTable&) = delete;
    InterfaceTable& operator=(const InterfaceTable&) = delete;

    // The table becomes one entry per adapter of the set, position i made
    // from adapter i's description: its interface number, name, vendor
    // description, medium, maximum total size, link speed, IP address text,
    // the text of the first six bytes of its current address, and the null
    // host. A null set does nothing. When memory runs out the table is left
    // as it was and the exception passes on.
    void Build(const AdapterSet* set);
    // The table becomes a copy of the other, entry by entry, each copy
    // keeping its host. When memory runs out the table is left as it was.
    void CopyFrom(const InterfaceTable& other);

    // The first entry of that number; when there is none, a bare entry of
    // that number is appended and returned. Called for every frame.
    InterfaceInfo* FindOrAdd(std::uint16_t number);
    // Stores the entry at the position of its number, deleting the one that
    // was there; appended when the number lies beyond the last position.
    // Returns the stored entry (null for a null entry).
    InterfaceInfo* Place(std::unique_ptr<InterfaceInfo> entry);
    // The first entry that Matches the given one, or null.
    InterfaceInfo* Find(const InterfaceInfo& entry) const;
    // The first entry that MatchesNumberAndName the given one, or null.
    InterfaceInfo* FindByNumberAndName(const InterfaceInfo& entry) const;
    // The position of that very object, or -1.
    int IndexOf(const InterfaceInfo* entry) const;
    // Removes and deletes that very object; false when it is not here.
    bool Remove(const InterfaceInfo* entry);
    // Deletes every entry.
    void DeleteAll() { m_Entries.clear(); }

    int GetCount() const { return static_cast<int>(m_Entries.size()); }
    // The entry at a position; null outside the table.
    InterfaceInfo* GetAt(int position) const;

    // The dump: "InterfaceTable (size N)", a header line and one line per
    // position.
    std::string Format() const;
    // The self-check of the environment's code 2: always success.
    bool CheckIntegrity() const { return true; }

private:
    std::vector<std::unique_ptr<InterfaceInfo>> m_Entries;
};
