// InterfaceTable: building from the adapter set, look-up by number and the
// dump.
#include "capture/hosts/InterfaceTable.h"

#include <cstdio>
#include <utility>

#include "capture/source/AdapterSet.h"
#include "capture/hosts/HostAddress.h"
#include "foundation/MacAddress.h"
#include "foundation/SafeObject.h"

// Keeps the interface entries in a vector that owns them and hands out raw pointers to them. Build
// and CopyFrom replace the whole content, while FindOrAdd, Place and Remove change single entries.
// Position and interface number can differ, so look-ups scan the entries instead of indexing by
// number. Slots may be empty, which is why the scans test each pointer before using it.
InterfaceTable::InterfaceTable(const AdapterSet* set)
{
    Build(set);
}

void InterfaceTable::Build(const AdapterSet* set)
{
    if (set == nullptr)
        return;
    // Built aside and swapped in, so that running out of memory deletes
    // exactly what was built and leaves the table as it was.
    std::vector<std::unique_ptr<InterfaceInfo>> entries;
    entries.reserve(static_cast<std::size_t>(set->GetCount()));
    for (int i = 0; i < set->GetCount(); ++i) {
        const Adapter* adapter = set->GetAdapter(i);
        const AdapterInfo& info = adapter->GetInfo();
        const MacAddress mac(info.m_CurrentAddress.data(), false);
        entries.push_back(std::make_unique<InterfaceInfo>(
            static_cast<std::uint16_t>(info.m_InterfaceNumber), info.GetName(), info.GetVendorDescription(),
            info.m_Medium, info.m_MaximumTotalSize, info.m_LinkSpeed, info.m_IpAddressText, mac.FormatAddress(),
            &g_NullHostAddress));
    }
    // The former entries now sit in the local vector and are deleted on return, so pointers handed
    // out earlier must not be used after a rebuild.
    m_Entries.swap(entries);
}

void InterfaceTable::CopyFrom(const InterfaceTable& other)
{
    if (&other == this)
        return;
    std::vector<std::unique_ptr<InterfaceInfo>> entries;
    entries.reserve(other.m_Entries.size());
    // An empty slot is copied as an empty slot, which keeps every later entry at the same position
    // as in the other table.
    for (const auto& entry : other.m_Entries)
        entries.push_back(entry ? std::make_unique<InterfaceInfo>(*entry, SafeObject::ShallowCopy) : nullptr);
    m_Entries.swap(entries);
}

InterfaceInfo* InterfaceTable::FindOrAdd(std::uint16_t number)
{
    // Every entry of the number matches a bare entry of it (no name, the
    // null host), so the search needs no bare entry: a known interface
    // costs no allocation.
    for (const auto& entry : m_Entries) {
        if (entry && entry->GetNumber() == number)
            return entry.get();
    }
    // Growing the vector moves only the owning pointers, so entries returned earlier stay where
    // they are.
    m_Entries.push_back(std::make_unique<InterfaceInfo>(number));
    return m_Entries.back().get();
}

InterfaceInfo* InterfaceTable::Place(std::unique_ptr<InterfaceInfo> entry)
{
    if (!entry)
        return nullptr;
    InterfaceInfo* stored = entry.get();
    const std::size_t position = entry->GetNumber();
    // With three entries, number 1 replaces whatever is at position 1, even an entry of another
    // number, while number 7 is appended at position 3, not 7.
    if (position < m_Entries.size())
        m_Entries[position] = std::move(entry);
    else
        m_Entries.push_back(std::move(entry));
    return stored;
}

InterfaceInfo* InterfaceTable::Find(const InterfaceInfo& wanted) const
{
    for (const auto& entry : m_Entries) {
        if (entry && entry->Matches(wanted))
            return entry.get();
    }
    return nullptr;
}

InterfaceInfo* InterfaceTable::FindByNumberAndName(const InterfaceInfo& wanted) const
{
    for (const auto& entry : m_Entries) {
        if (entry && entry->MatchesNumberAndName(wanted))
            return entry.get();
    }
    return nullptr;
}

int InterfaceTable::IndexOf(const InterfaceInfo* wanted) const
{
    // A null pointer would otherwise compare equal to an empty slot and return its position.
    if (wanted == nullptr)
        return -1;
    for (std::size_t i = 0; i < m_Entries.size(); ++i) {
        if (m_Entries[i].get() == wanted)
            return static_cast<int>(i);
    }
    return -1;
}

bool InterfaceTable::Remove(const InterfaceInfo* entry)
{
    const int position = IndexOf(entry);
    if (position < 0)
        return false;
    // Later entries move down by one: removing position 1 of three puts the last at 1. The entry
    // is deleted here, so the caller's pointer dangles afterwards.
    m_Entries.erase(m_Entries.begin() + position);
    return true;
}

InterfaceInfo* InterfaceTable::GetAt(int position) const
{
    if (position < 0 || position >= GetCount())
        return nullptr;
    // Null can also come from an empty slot inside the range.
    return m_Entries[static_cast<std::size_t>(position)].get();
}

std::string InterfaceTable::Format() const
{
    std::string text = "InterfaceTable (size " + std::to_string(m_Entries.size()) + ")\n\n";
    text += "item\tifnum\tifhost\t\tifname\n";
    for (std::size_t i = 0; i < m_Entries.size(); ++i) {
        const InterfaceInfo* entry = m_Entries[i].get();
        if (entry != nullptr) {
            text += std::to_string(i) + "\t" + entry->Format() + "\n";
        } else {
            char line[64];
            std::snprintf(line, sizeof line, "%zu\t\t\tINVALID (address %p)\n", i, static_cast<const void*>(entry));
            text += line;
        }
    }
    text += "\n";
    return text;
}
