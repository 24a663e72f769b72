// HostSideCache: storing frame sides already learnt, renewing stale slots and
// growing with the live entries only.
#include "capture/hosts/HostSideCache.h"

#include <utility>

void HostSideCache::Store(const HostSideKey& key, std::uint64_t epoch, HostAddress* host, std::uint32_t effect)
{
    if ((m_Used + 1) * 2 > m_Slots.size())
        Rebuild(epoch);
    epoch &= EpochMask;
    const Entry stored{key.m_Station, key.m_Network, host, (epoch << 8) | ((key.m_Form & 0xF) << 4) | (effect & 0x7)};
    const std::size_t mask = m_Slots.size() - 1;
    std::size_t reusable = m_Slots.size();
    std::size_t slot = Hash(key) >> m_Shift;
    for (;; slot = (slot + 1) & mask) {
        Entry& entry = m_Slots[slot];
        if (entry.m_Stamp == 0)
            break;
        // The key's own slot is renewed in place.
        if (entry.HasKey(key)) {
            entry = stored;
            return;
        }
        if (reusable == m_Slots.size() && entry.GetEpoch() != epoch)
            reusable = slot;
    }
    if (reusable != m_Slots.size()) {
        // The key is not on its path: the first stale entry gives way.
        m_Slots[reusable] = stored;
        return;
    }
    m_Slots[slot] = stored;
    ++m_Used;
}

void HostSideCache::Rebuild(std::uint64_t epoch)
{
    epoch &= EpochMask;
    std::size_t live = 0;
    for (const Entry& entry : m_Slots)
        live += entry.m_Stamp != 0 && entry.GetEpoch() == epoch ? 1 : 0;
    if (!m_Slots.empty() && m_Slots.size() >= (live + 1) * 3) {
        // The slots hold the live entries with room to spare: the stale
        // ones go in place, and nothing is allocated.
        DropStale(epoch);
        return;
    }
    std::size_t capacity = 64;
    unsigned bits = 6;
    while (capacity < (live + 1) * 3) {
        capacity *= 2;
        ++bits;
    }
    std::vector<Entry> slots(capacity);
    std::swap(slots, m_Slots);
    m_Shift = 64 - bits;
    m_Used = 0;
    const std::size_t mask = capacity - 1;
    for (const Entry& entry : slots) {
        if (entry.m_Stamp == 0 || entry.GetEpoch() != epoch)
            continue;
        const HostSideKey key{entry.m_Station, entry.m_Network, entry.GetForm()};
        std::size_t slot = Hash(key) >> m_Shift;
        while (m_Slots[slot].m_Stamp != 0)
            slot = (slot + 1) & mask;
        m_Slots[slot] = entry;
        ++m_Used;
    }
}

void HostSideCache::DropStale(std::uint64_t epoch)
{
    const std::size_t mask = m_Slots.size() - 1;
    // The walk starts after an empty slot (there is one: the slots are at
    // most half full), so no run of occupied slots wraps past its start and
    // an entry shifted back never lands on a slot already walked.
    std::size_t start = 0;
    while (m_Slots[start].m_Stamp != 0)
        ++start;
    for (std::size_t step = 1; step <= m_Slots.size(); ++step) {
        const std::size_t slot = (start + step) & mask;
        while (m_Slots[slot].m_Stamp != 0 && m_Slots[slot].GetEpoch() != epoch)
            EraseAt(slot);
    }
}

void HostSideCache::EraseAt(std::size_t hole)
{
    // Backward-shift deletion: every later entry of the run whose first slot
    // does not lie between the hole and itself moves into the hole, so that
    // each entry stays reachable from its first slot without a gap.
    const std::size_t mask = m_Slots.size() - 1;
    for (std::size_t slot = (hole + 1) & mask; m_Slots[slot].m_Stamp != 0; slot = (slot + 1) & mask) {
        const Entry& entry = m_Slots[slot];
        const std::size_t home = Hash(HostSideKey{entry.m_Station, entry.m_Network, entry.GetForm()}) >> m_Shift;
        // The distances from the entry's first slot, to the hole and to the entry.
        if (((hole - home) & mask) < ((slot - home) & mask)) {
            m_Slots[hole] = entry;
            hole = slot;
        }
    }
    m_Slots[hole] = Entry{};
    --m_Used;
}

void HostSideCache::Clear()
{
    m_Slots.clear();
    m_Slots.shrink_to_fit();
    m_Used = 0;
    m_Shift = 64;
}
