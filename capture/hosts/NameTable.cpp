// The MAC, IP and IPX name tables.
#include "capture/hosts/NameTable.h"

#include <netinet/in.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <span>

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
    m_Map.clear();
    // Host learning may remember these entries: it looks them up again.
    AdvanceHostLearningEpoch();
}

NameEntry* NameTable::FindEntryByBytes(const std::uint8_t* bytes) const
{
    if (bytes == nullptr)
        return nullptr;
    const auto found = m_Map.find(MakeKey(bytes));
    return found != m_Map.end() ? found->second.get() : nullptr;
}

NameEntry* NameTable::FindEntryByValue(const NameEntry& value) const
{
    const auto found = m_Map.find(GetKey(value));
    return found != m_Map.end() ? found->second.get() : nullptr;
}

bool NameTable::InsertEntry(std::unique_ptr<NameEntry> entry, bool startLookup)
{
    if (!entry)
        return false;
    NameEntry* raw = entry.get();
    raw->SetOwner(this);
    const auto [slot, inserted] = m_Map.try_emplace(GetKey(*raw), std::move(entry));
    if (!inserted)
        return false; // the entry stays with `entry` and is deleted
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
    const auto found = m_Map.find(GetKey(entry));
    if (found == m_Map.end())
        return nullptr;
    std::unique_ptr<NameEntry> removed = std::move(found->second);
    m_Map.erase(found);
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

void NameTable::ExpireRequests(const Timestamp& now)
{
    if (m_LookupOn && m_RequestTable)
        m_RequestTable->ExpireRequests(now);
}

void NameTable::Clear(bool /*rebuild*/)
{
    m_RequestTable.reset();
    m_Map.clear();
    AdvanceHostLearningEpoch();
}

std::string NameTable::Format() const
{
    char line[64];
    std::snprintf(line, sizeof line, "NameTable (size %d)\n\n", static_cast<int>(m_Map.size()));
    std::string text = line;
    text += "index\t\taddress\tname\n";
    int index = 0;
    for (const auto& [key, entry] : m_Map) {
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
    }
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
