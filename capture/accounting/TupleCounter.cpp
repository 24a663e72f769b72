// TupleCounter: flat merging of samples by tuple number.
#include "capture/accounting/TupleCounter.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "capture/accounting/Environment.h"
#include "capture/accounting/TupleShape.h"

void TupleCounter::FreeBlock::operator()(State* block) const
{
    std::free(block);
}

TupleCounter::~TupleCounter() = default;

TupleCounter::State& TupleCounter::StateOf(std::uint32_t number)
{
    const std::size_t block = number >> kBlockBits;
    if (block >= m_Blocks.size())
        m_Blocks.resize(block + 1);
    if (!m_Blocks[block]) {
        // Zero bits: epoch 0, which no epoch in use has.
        auto* states = static_cast<State*>(std::calloc(kBlock, sizeof(State)));
        if (states == nullptr)
            throw std::bad_alloc();
        m_Blocks[block].reset(states);
    }
    return m_Blocks[block].get()[number & (kBlock - 1)];
}

void TupleCounter::NewEpoch()
{
    if (++m_Epoch == 0) {
        // Once in four thousand million fillings every entry is cleared.
        for (auto& block : m_Blocks) {
            if (block)
                std::memset(block.get(), 0, kBlock * sizeof(State));
        }
        m_Epoch = 1;
    }
}

std::uint32_t TupleCounter::FindOwner(const Tuple& tuple, const TuplePool& pool, const Traffic& target) const
{
    const TupleFields shape = tuple_shape::ShapeOf(tuple);
    const HostAddress* destination = tuple.GetDestination();
    std::uint32_t best = kNone;
    pool.ForEachCandidate(tuple, [&](const Tuple& other) {
        if (&other == &tuple)
            return;
        const State* state = PeekState(other.GetNumber());
        if (state == nullptr || state->m_Epoch != m_Epoch || state->m_Position >= best)
            return;
        // Only a tuple's own record stands for a conversation of it.
        if (target.GetFlatRecord(state->m_Position).m_Tuple != &other)
            return;
        if (tuple_shape::ShapeOf(other) != shape
            || !tuple_shape::DestinationsMatch(destination, other.GetDestination()))
            return;
        best = state->m_Position;
    });
    return best;
}

void TupleCounter::MergeSample(Traffic& target, const Traffic& sample)
{
    const std::vector<Traffic::SampleSlot>& slots = sample.GetSampleSlots();
    const Traffic::SampleSlot* const first = slots.data();
    const Traffic::SampleSlot* const last = first + slots.size();
    if (!target.IsFlat()) {
        if (!target.CanBeginFlat()) {
            target.MergeSample(sample);
            return;
        }
        target.BeginFlat();
    }
    if (&target != m_Target || target.GetFlatGeneration() != m_TargetGeneration) {
        if (target.GetFlatCount() != 0) {
            // Records this counter did not make (it filled another set
            // since) or that are sealed: it cannot find them by number.
            target.LeaveFlat();
            target.MergeSample(sample);
            return;
        }
        NewEpoch();
        m_Target = &target;
        m_TargetGeneration = target.GetFlatGeneration();
    }
    // The records change: what was packed of them would be stale.
    target.StopSealing();
    const TuplePool& pool = target.GetEnvironment().GetTuplePool();
    // A pooled tuple that changed a field since the set was emptied, or a
    // shape table that could not be kept: the set's conversations take
    // over.
    if (!target.IsShapeRuleUsable() || !pool.HasShapeTable()) {
        target.LeaveFlat();
        target.MergeSlots(first, last);
        return;
    }
    // The slots' tuples, number entries and records are scattered: each is
    // asked for a few slots ahead of its use.
    constexpr std::ptrdiff_t kTupleAhead = 16;
    constexpr std::ptrdiff_t kStateAhead = 8;
    constexpr std::ptrdiff_t kRecordAhead = 4;
    for (const Traffic::SampleSlot* slot = first; slot != last; ++slot) {
        if (last - slot > kTupleAhead)
            slot[kTupleAhead].m_Tuple->PrefetchNumber();
        if (last - slot > kStateAhead) {
            if (const State* ahead = PeekState(slot[kStateAhead].m_Tuple->GetNumber()))
                __builtin_prefetch(ahead);
        }
        if (last - slot > kRecordAhead) {
            const State* ahead = PeekState(slot[kRecordAhead].m_Tuple->GetNumber());
            if (ahead != nullptr && ahead->m_Epoch == m_Epoch)
                __builtin_prefetch(&target.GetFlatRecord(ahead->m_Position), 1);
        }
        Tuple* tuple = slot->m_Tuple;
        const std::uint32_t number = tuple->GetNumber();
        State* state = nullptr;
        try {
            if (number != Tuple::kNoNumber)
                state = &StateOf(number);
        } catch (const std::bad_alloc&) {
        }
        if (state == nullptr) {
            // Not countable by number: the conversations take over.
            target.LeaveFlat();
            target.MergeSlots(slot, last);
            return;
        }
        if (state->m_Epoch == m_Epoch) {
            target.GetFlatRecord(state->m_Position).m_Traffic.TrafficData::Add(slot->m_Traffic);
            continue;
        }
        std::uint32_t owner = kNone;
        if (!pool.IsShapeAlone(*tuple) && !pool.IsShapeMatchless(*tuple)) {
            ++m_ShapeLookups;
            owner = FindOwner(*tuple, pool, target);
        }
        if (owner != kNone) {
            // Not remembered: whether the destinations match depends on
            // their addresses of now, and a host may learn an address
            // without a change being counted. Such tuples are few.
            target.GetFlatRecord(owner).m_Traffic.TrafficData::Add(slot->m_Traffic);
            continue;
        }
        try {
            *state = State{m_Epoch, target.AppendFlat(tuple, slot->m_Traffic)};
        } catch (const std::bad_alloc&) {
            // Left out of this set, as MergeSample leaves it out.
        }
    }
}
