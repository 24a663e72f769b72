// TupleCounter: merges closed samples into a set of conversations that
// counts flat (Traffic's records), so that a tuple's counts are found by its
// number instead of by a look-up of its conversation. For each tuple number
// it keeps the record the tuple counts in during the present filling of
// the set (an epoch): a new epoch begins whenever the set is emptied or
// another set is filled, and leaves the old entries to be overwritten, so
// that starting anew clears nothing. Monitor thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "capture/accounting/Traffic.h"

class TuplePool;

class TupleCounter {
public:
    TupleCounter() = default;
    ~TupleCounter();
    TupleCounter(const TupleCounter&) = delete;
    TupleCounter& operator=(const TupleCounter&) = delete;

    // Adds every slot of `sample` into `target` as Traffic::MergeSample
    // does: the tuple's record when it has one; else the first record (in
    // set order) of another tuple of its shape whose destination matches
    // (looked for only when the tuple pool does not show the tuple's shape
    // alone, and each time, as the addresses may have changed), else a new
    // record of the tuple.
    // A set that cannot count flat (or stops being able to), or whose
    // records are sealed, is merged into as Traffic::MergeSample does.
    void MergeSample(Traffic& target, const Traffic& sample);

    // The first-time decisions that looked for another tuple's record
    // (ambiguous shapes), since the counter was made.
    std::uint64_t GetShapeLookups() const { return m_ShapeLookups; }

private:
    struct State {
        std::uint32_t m_Epoch;
        std::uint32_t m_Position;
    };
    static constexpr unsigned kBlockBits = 14;
    static constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;
    struct FreeBlock {
        void operator()(State* block) const;
    };

    // The entry of a number, its block made when missing (std::bad_alloc
    // passes on).
    State& StateOf(std::uint32_t number);
    // The entry of a number when its block exists, else null.
    const State* PeekState(std::uint32_t number) const
    {
        const std::size_t block = number >> kBlockBits;
        return block < m_Blocks.size() && m_Blocks[block] ? &m_Blocks[block].get()[number & (kBlock - 1)] : nullptr;
    }
    void NewEpoch();
    // The position of the first record of another tuple of the tuple's shape
    // whose destination matches; kNone when none.
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};
    std::uint32_t FindOwner(const Tuple& tuple, const TuplePool& pool, const Traffic& target) const;

    std::vector<std::unique_ptr<State, FreeBlock>> m_Blocks;
    std::uint32_t m_Epoch = 0;
    const Traffic* m_Target = nullptr;
    std::uint64_t m_TargetGeneration = 0;
    std::uint64_t m_ShapeLookups = 0;
};
