// SqueezeHoles: the compaction step of lists that keep their order while
// members leave in O(1). A member that leaves becomes a hole; once holes
// outnumber the members, the list moves its members over them, in order,
// and each moved member learns its new position.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// Moves the entries from `begin` on that are no hole to the front of the
// vector, keeping their order, calls moved(entry, from, to) for each at its
// new position, and drops the rest. Linear in the entries from `begin`.
template <class Entry, class IsHole, class Moved>
void SqueezeHoles(std::vector<Entry>& entries, std::size_t begin, IsHole isHole, Moved moved)
{
    std::size_t to = 0;
    for (std::size_t from = begin; from < entries.size(); ++from) {
        if (isHole(entries[from]))
            continue;
        if (to != from)
            entries[to] = std::move(entries[from]);
        moved(entries[to], from, to);
        ++to;
    }
    entries.resize(to);
}
