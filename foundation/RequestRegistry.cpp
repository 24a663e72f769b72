// RequestRegistry: request ids of live owners.
#include "foundation/RequestRegistry.h"

std::uint64_t RequestRegistry::Register(RequestOwner& owner, int kind)
{
    // Incremented before use, so the first id is 1 and 0 stays free to mean none.
    const std::uint64_t id = ++m_LastId;
    m_Entries.emplace(id, Entry{&owner, kind});
    return id;
}

bool RequestRegistry::Unregister(std::uint64_t id)
{
    return m_Entries.erase(id) != 0;
}

std::size_t RequestRegistry::UnregisterOwner(const RequestOwner& owner)
{
    // Compares addresses only and visits every entry, as the map is keyed by id.
    return std::erase_if(m_Entries, [&](const auto& entry) { return entry.second.owner == &owner; });
}

const RequestRegistry::Entry* RequestRegistry::Find(std::uint64_t id) const
{
    const auto found = m_Entries.find(id);
    // The pointer survives later registrations, even a rehash, but not the removal of this entry.
    return found == m_Entries.end() ? nullptr : &found->second;
}

std::vector<std::uint64_t> RequestRegistry::IdsOf(const RequestOwner& owner) const
{
    std::vector<std::uint64_t> ids;
    for (const auto& [id, entry] : m_Entries)
        if (entry.owner == &owner)
            ids.push_back(id);
    return ids;
}
