// The MAC, IP and IPX name tables.
#include "capture/hosts/NameTable.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <unordered_map>
#include <utility>

#include "capture/hosts/HostAddress.h"
#include "foundation/KV_Thread.h"
#include "foundation/ThreadPool.h"
#include "platform/ThreadQueue.h"

namespace {

// count bytes read as one number, the first byte most significant.
std::uint64_t ReadBigEndian(const std::uint8_t* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

} // namespace

ThreadWindowHandle GetCurrentThreadWindow()
{
    auto* thread = dynamic_cast<KV_Thread*>(g_ThreadPool.FindThread(platform::GetCurrentThreadId()));
    return thread != nullptr ? thread->GetWindowHandle() : ThreadWindowHandle{};
}

// ---------------------------------------------------------------------------
// NameTable

NameTable::NameTable() = default;

NameTable::~NameTable()
{
    // Requests point to entries: they go first.
    m_RequestTable.reset();
    DeleteEntries();
    // Host learning may remember these entries: it looks them up again.
    AdvanceHostLearningEpoch();
}

void NameTable::DeleteEntries()
{
    // One walk in insertion order; the map is given back whole.
    for (NameEntry* entry : m_Entries)
        delete entry;
    std::vector<NameEntry*>().swap(m_Entries);
    std::vector<Removal>().swap(m_Removals);
    m_Map.Clear();
}

NameEntry* NameTable::FindEntryByBytes(const std::uint8_t* bytes) const
{
    if (bytes == nullptr)
        return nullptr;
    const std::uint32_t* position = m_Map.Find(MakeKey(bytes));
    return position != nullptr ? EntryAt(*position) : nullptr;
}

NameEntry* NameTable::FindEntryByValue(const NameEntry& value) const
{
    const std::uint32_t* position = m_Map.Find(GetKey(value));
    return position != nullptr ? EntryAt(*position) : nullptr;
}

bool NameTable::InsertEntry(std::unique_ptr<NameEntry> entry, bool startLookup)
{
    if (!entry)
        return false;
    NameEntry* raw = entry.get();
    raw->SetOwner(this);
    const NameTableKey key = GetKey(*raw);
    if (m_Map.Contains(key))
        return false; // the entry stays with `entry` and is deleted
    // Room first, so that storing cannot fail half-way.
    if (m_Entries.size() == m_Entries.capacity())
        m_Entries.reserve(m_Entries.empty() ? 16 : m_Entries.size() * 2);
    m_Map.ReserveForOneMore();
    m_Map.InsertAbsent(key, static_cast<std::uint32_t>(m_Entries.size()));
    m_Entries.push_back(entry.release());
    m_Peak = std::max(m_Peak, m_Map.Size());
    if (startLookup && m_LookupOn && m_RequestTable) {
        try {
            m_RequestTable->StartRequest(raw);
        } catch (const std::bad_alloc&) {
            // The entry stays without look-up.
        }
    }
    return true;
}

std::unique_ptr<NameEntry> NameTable::Remove(const NameEntry& entry)
{
    const NameTableKey key = GetKey(entry);
    const std::uint32_t* found = m_Map.Find(key);
    if (found == nullptr)
        return nullptr;
    const std::uint32_t position = *found;
    // The record of the removal is made first: without memory for it the
    // table stays as it was.
    m_Removals.push_back(Removal{position, static_cast<std::uint32_t>(m_Entries.size()), key});
    std::unique_ptr<NameEntry> removed(m_Entries[position]);
    m_Entries[position] = nullptr;
    m_Map.Erase(key);
    AdvanceHostLearningEpoch();
    if (m_RequestTable)
        m_RequestTable->ForgetEntry(removed.get());
    removed->SetOwner(nullptr);
    return removed;
}

void NameTable::AttachLookups(ThreadWindowHandle window)
{
    if (!m_LookupOn || !m_RequestTable)
        return;
    if (window)
        m_LookupWindow = window;
    m_RequestTable->Attach(m_LookupWindow);
}

void NameTable::SetLookupOn(bool on)
{
    if (!on && m_LookupOn && m_RequestTable)
        m_RequestTable->Clear();
    m_LookupOn = on;
}

void NameTable::SetLookupClock(NameRequestTable::Clock clock)
{
    m_LookupClock = std::move(clock);
    if (m_RequestTable)
        m_RequestTable->SetClock(m_LookupClock);
}

void NameTable::ExpireRequests(const Timestamp& now)
{
    if (m_LookupOn && m_RequestTable)
        m_RequestTable->ExpireRequests(now);
}

void NameTable::Clear(bool /*rebuild*/)
{
    m_RequestTable.reset();
    DeleteEntries();
    m_PeakAtClear = m_Peak;
    AdvanceHostLearningEpoch();
}

std::vector<NameEntry*> NameTable::GetEntriesInListingOrder() const
{
    // The dump has always listed the entries in the iteration order of a
    // chained hash map (std::unordered_map with NameTableKeyHash) that saw
    // the same insertions, removals and clears. That order follows from the
    // history alone, so such a map is rebuilt from it here: its bucket array
    // as the clears left it (it only ever grows, with the most entries ever
    // held), then the insertions and removals since the last clear in the
    // order they happened.
    std::vector<NameTableKey> keys(m_Entries.size());
    m_Map.ForEach([&keys](const NameTableKey& key, std::uint32_t position) { keys[position] = key; });
    for (const Removal& removal : m_Removals)
        keys[removal.m_Position] = removal.m_Key;

    std::unordered_map<NameTableKey, std::uint32_t, NameTableKeyHash> shadow;
    for (std::size_t i = 0; i < m_PeakAtClear; ++i)
        shadow.try_emplace(NameTableKey{i, 0}, 0);
    shadow.clear();
    std::size_t removal = 0;
    for (std::size_t position = 0;; ++position) {
        for (; removal < m_Removals.size() && m_Removals[removal].m_InsertedBefore == position; ++removal)
            shadow.erase(m_Removals[removal].m_Key);
        if (position == m_Entries.size())
            break;
        shadow.try_emplace(keys[position], static_cast<std::uint32_t>(position));
    }

    std::vector<NameEntry*> ordered;
    ordered.reserve(shadow.size());
    for (const auto& [key, position] : shadow)
        ordered.push_back(m_Entries[position]);
    return ordered;
}

std::string NameTable::Format() const
{
    char line[64];
    std::snprintf(line, sizeof line, "NameTable (size %d)\n\n", static_cast<int>(m_Map.Size()));
    std::string text = line;
    text += "index\t\taddress\tname\n";
    int index = 0;
    for (const NameEntry* entry : GetEntriesInListingOrder()) {
        std::snprintf(line, sizeof line, "%d\t\t", index++);
        text += line;
        text += entry->GetAddressText();
        text += '\t';
        text += entry->GetName(0);
        text += '\n';
    }
    text += '\n';
    return text;
}

// ---------------------------------------------------------------------------
// MacAddressTable

NameTableKey MacAddressTable::MakeKey(const std::uint8_t* bytes) const
{
    return NameTableKey{ReadBigEndian(bytes, MacAddress::Length), 0};
}

NameTableKey MacAddressTable::GetKey(const NameEntry& entry) const
{
    return MakeKey(entry.GetAddressBytes());
}

std::unique_ptr<MacAddress> MacAddressTable::BuildEntry(const std::uint8_t* bytes) const
{
    return std::make_unique<MacAddress>(bytes, true);
}

// ---------------------------------------------------------------------------
// IpAddressTable

IpAddressTable::IpAddressTable(bool withLookups)
{
    if (withLookups) {
        m_RequestTable = std::make_unique<IpNameRequestTable>();
        m_LookupOn = true;
        m_WithLookups = true;
    }
}

void IpAddressTable::AttachLookups(ThreadWindowHandle window)
{
    if (m_WithLookups && m_LookupOn && !m_RequestTable) {
        try {
            m_RequestTable = std::make_unique<IpNameRequestTable>();
            m_RequestTable->SetClock(m_LookupClock);
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    NameTable::AttachLookups(window);
}

NameTableKey IpAddressTable::MakeKey(const std::uint8_t* bytes) const
{
    return NameTableKey{ReadBigEndian(bytes, IpAddress::Length), 0};
}

NameTableKey IpAddressTable::GetKey(const NameEntry& entry) const
{
    return MakeKey(entry.GetAddressBytes());
}

std::unique_ptr<IpAddress> IpAddressTable::BuildEntry(const std::uint8_t* bytes) const
{
    in_addr address{};
    std::memcpy(&address, bytes, IpAddress::Length);
    return std::make_unique<IpAddress>(address, true);
}

void IpAddressTable::Clear(bool rebuild)
{
    NameTable::Clear(rebuild);
    if (!rebuild || !m_LookupOn)
        return;
    try {
        m_RequestTable = std::make_unique<IpNameRequestTable>();
        m_RequestTable->SetClock(m_LookupClock);
        AttachLookups();
    } catch (const std::bad_alloc&) {
        m_RequestTable.reset();
    }
}

// ---------------------------------------------------------------------------
// IpxAddressTable

NameTableKey IpxAddressTable::MakeKey(const std::uint8_t* bytes) const
{
    // Network bytes 2 and 3 and the node make the number; network bytes 0
    // and 1 the extension, so addresses of different networks stay apart.
    return NameTableKey{ReadBigEndian(bytes + 2, IpxAddress::Length - 2),
                        static_cast<std::uint16_t>(ReadBigEndian(bytes, 2))};
}

NameTableKey IpxAddressTable::GetKey(const NameEntry& entry) const
{
    return MakeKey(entry.GetAddressBytes());
}

std::unique_ptr<IpxAddress> IpxAddressTable::BuildEntry(const std::uint8_t* bytes) const
{
    return std::make_unique<IpxAddress>(std::span<const std::uint8_t, IpxAddress::Length>(bytes, IpxAddress::Length),
                                        true);
}
