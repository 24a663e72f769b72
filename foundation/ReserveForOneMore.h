// Makes room for one more element ahead of an insertion, so that the
// insertion itself cannot fail after other tables were already changed.
// Capacity grows geometrically: reserving exactly one more each time would
// copy (or rehash) the whole container on every insertion.
#pragma once

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

template <class T, class Allocator>
void ReserveForOneMore(std::vector<T, Allocator>& container)
{
    if (container.size() == container.capacity())
        container.reserve(std::max<std::size_t>(16, container.capacity() * 2));
}

template <class Key, class T, class Hash, class Equal, class Allocator>
void ReserveForOneMore(std::unordered_map<Key, T, Hash, Equal, Allocator>& container)
{
    const double room = static_cast<double>(container.bucket_count()) * container.max_load_factor();
    if (static_cast<double>(container.size() + 1) > room)
        container.reserve(std::max<std::size_t>(16, container.size() * 2));
}
