// The bytes the program holds now, for tests that show that something stops
// growing. Under the sanitizers every allocation, the engine's own storage
// included, comes from their heap, whose runtime counts the live bytes.
// Otherwise malloc's count of its blocks in use (small and mapped ones, all
// arenas) plus what the engine's slab stores and mapped arrays have taken
// so far: that storage lies outside malloc and is counted only as it grows
// (it is not given back while the program runs), so a difference of two
// readings is what was added in between.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVANE_SANITIZER_HEAP_COUNT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVANE_SANITIZER_HEAP_COUNT 1
#endif
#endif

#if KORVANE_SANITIZER_HEAP_COUNT
// Part of the sanitizer runtime's public interface (its header comes only
// with clang).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>

#include "foundation/MemoryGrowth.h"
#endif

namespace heap_in_use {

inline std::uint64_t Bytes()
{
#if KORVANE_SANITIZER_HEAP_COUNT
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + MemoryGrowth::GetTotal();
#endif
}

} // namespace heap_in_use
