// Counts heap allocations made by the calling thread while a scope is open,
// through the sanitizer runtime's allocation hook (it sees every malloc and
// operator new without replacing the allocator for the whole test program).
// Test builds always run under a sanitizer; without one, counting is not
// available and tests that need it skip.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Part of the sanitizer runtime's public interface (its header comes only
// with clang).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#define KORVANE_COUNTS_ALLOCATIONS 1
#endif

namespace allocation_counter {

inline thread_local bool t_Counting = false;
inline thread_local int t_Allocations = 0;

#ifdef KORVANE_COUNTS_ALLOCATIONS
inline void CountAllocation(const volatile void*, std::size_t)
{
    if (t_Counting)
        ++t_Allocations;
}
inline void IgnoreFree(const volatile void*) {}
inline const bool s_Installed = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree) != 0;
#endif

// Whether allocations can be counted in this build.
inline bool Available()
{
#ifdef KORVANE_COUNTS_ALLOCATIONS
    return s_Installed;
#else
    return false;
#endif
}

// Counts the calling thread's allocations from construction to Count().
class Scope {
public:
    Scope()
    {
        t_Allocations = 0;
        t_Counting = true;
    }
    ~Scope() { t_Counting = false; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    int Count() const { return t_Allocations; }
};

} // namespace allocation_counter
