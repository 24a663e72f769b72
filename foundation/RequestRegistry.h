// RequestRegistry: the ids the user interface hands the monitor (and its
// other worker threads) in place of object addresses. Each id names a live
// owner and the kind of request; an owner unregisters its ids when it goes
// (a window that closes, an event that is withdrawn), so a reply that
// arrives later finds nothing and is dropped unread. Ids are never reused
// and never 0. Used on the user-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// The base of everything that owns requests; the receiver of a reply finds
// out what the owner is by its dynamic type.
class RequestOwner {
public:
    virtual ~RequestOwner() = default;
};

class RequestRegistry {
public:
    struct Entry {
        RequestOwner* owner = nullptr;
        int kind = 0;
    };

    // A new id for the owner's request of that kind.
    std::uint64_t Register(RequestOwner& owner, int kind);
    // False when the id is not registered.
    bool Unregister(std::uint64_t id);
    // Every id of the owner; how many there were.
    std::size_t UnregisterOwner(const RequestOwner& owner);
    // The entry of a registered id; nullptr for any other.
    const Entry* Find(std::uint64_t id) const;
    // The owner's ids, in no particular order (to cancel its requests).
    std::vector<std::uint64_t> IdsOf(const RequestOwner& owner) const;
    std::size_t GetCount() const { return m_Entries.size(); }

private:
    std::unordered_map<std::uint64_t, Entry> m_Entries;
    std::uint64_t m_LastId = 0;
};
