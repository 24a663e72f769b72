// The monitor test program's operator new and delete, on malloc and free,
// with the failure on demand of FailingAllocation.h.
#include "tests/monitor/FailingAllocation.h"

#include <cstdlib>
#include <new>

#include "foundation/RecycledBlocks.h"

namespace {

thread_local long t_AllocationsLeft = -1;

} // namespace

namespace monitor_test {

void SetAllocationsLeft(long allocations)
{
    t_AllocationsLeft = allocations;
    // Blocks kept for reuse come without the heap: under a limit every
    // allocation goes there, so that each one can fail.
    recycled_blocks::SetThreadTakesFromHeap(allocations >= 0);
}

long GetAllocationsLeft()
{
    return t_AllocationsLeft;
}

} // namespace monitor_test

void* operator new(std::size_t size)
{
    if (t_AllocationsLeft == 0) {
        t_AllocationsLeft = -1;
        throw std::bad_alloc();
    }
    if (t_AllocationsLeft > 0)
        --t_AllocationsLeft;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return ::operator new(size);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

// The non-throwing forms (std::stable_sort's buffer, for one) must come from
// the same heap as the delete above; they fail the same way, with null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return ::operator new(size, std::nothrow);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
