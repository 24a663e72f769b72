// Memory running out on demand in the monitor tests: the test program's
// operator new (FailingAllocation.cpp) lets a number of allocations of the
// calling thread succeed and throws std::bad_alloc for the next one.
#pragma once

namespace monitor_test {

// The allocations of this thread still allowed; -1: no limit.
void SetAllocationsLeft(long allocations);
// The allocations still allowed: -1 once the failure has happened (or
// without limit).
long GetAllocationsLeft();

// Allows that many allocations on this thread for its scope; the next one
// fails (once), and the limit is gone again at the end of the scope.
class FailAfter {
public:
    explicit FailAfter(long allocations) { SetAllocationsLeft(allocations); }
    ~FailAfter() { SetAllocationsLeft(-1); }
    FailAfter(const FailAfter&) = delete;
    FailAfter& operator=(const FailAfter&) = delete;
};

} // namespace monitor_test
