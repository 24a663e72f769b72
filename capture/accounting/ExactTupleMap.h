// ExactTupleMap: the tuple pool's look-up of a frame's tuple by its exact
// fields. A slot holds the 64-bit hash of the fields, the tuple and the
// link to its conversation: 32 bytes, two to a cache line. The fields are
// not copied into the slot; a look-up compares them with the tuple's own,
// which the frame reads next anyway. The map relies on each listed tuple
// keeping the fields it was entered with: the pool moves a tuple's entry out
// before the tuple changes (TuplePool). Open addressing with linear probing,
// at most 70% full, backward-shift erasure; growing is all-or-nothing.
// Monitor thread only.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "capture/accounting/Tuple.h"
#include "foundation/OpenHashMap.h"
#include "foundation/ZeroedMemory.h"

class ExactTupleMap {
public:
    struct alignas(32) Slot {
        std::uint64_t m_Hash;   // TupleFieldsHash of the tuple's fields
        Tuple* m_Tuple;         // null: a free slot
        ConversationLink m_Link;
    };
    static_assert(sizeof(Slot) == 32);

    ExactTupleMap() = default;
    ~ExactTupleMap() { Clear(); }
    ExactTupleMap(const ExactTupleMap&) = delete;
    ExactTupleMap& operator=(const ExactTupleMap&) = delete;

    static std::uint64_t HashOf(const TupleFields& fields) { return TupleFieldsHash{}(fields); }

    // The slot of a tuple with exactly these fields, or null.
    Slot* Find(const TupleFields& fields, std::uint64_t hash) const
    {
        if (m_Size == 0)
            return nullptr;
        for (std::size_t i = Home(hash);; i = (i + 1) & m_Mask) {
            Slot& slot = m_Slots[i];
            if (slot.m_Tuple == nullptr)
                return nullptr;
            if (slot.m_Hash == hash) {
                // Almost surely the frame's: its conversation is fetched
                // while the fields are compared.
                __builtin_prefetch(slot.m_Link.m_Conversation, 1);
                if (slot.m_Tuple->GetFields() == fields)
                    return &slot;
            }
        }
    }
    // The slot of that very tuple under the hash, or null.
    Slot* FindTuple(const Tuple* tuple, std::uint64_t hash) const
    {
        if (m_Size == 0 || tuple == nullptr)
            return nullptr;
        for (std::size_t i = Home(hash);; i = (i + 1) & m_Mask) {
            Slot& slot = m_Slots[i];
            if (slot.m_Tuple == nullptr)
                return nullptr;
            if (slot.m_Tuple == tuple)
                return &slot;
        }
    }

    // Enters a tuple not listed yet (its fields' hash); room must have been
    // reserved. Returns its slot.
    Slot* Insert(Tuple* tuple, std::uint64_t hash)
    {
        std::size_t i = Home(hash);
        while (m_Slots[i].m_Tuple != nullptr)
            i = (i + 1) & m_Mask;
        m_Slots[i] = Slot{hash, tuple, {}};
        ++m_Size;
        return &m_Slots[i];
    }

    // Takes a slot out; the entries after it move back. Never throws.
    void Erase(Slot* slot)
    {
        std::size_t hole = static_cast<std::size_t>(slot - m_Slots);
        m_Slots[hole] = Slot{};
        --m_Size;
        for (std::size_t next = (hole + 1) & m_Mask; m_Slots[next].m_Tuple != nullptr; next = (next + 1) & m_Mask) {
            const std::size_t home = Home(m_Slots[next].m_Hash);
            if (((next - home) & m_Mask) >= ((next - hole) & m_Mask)) {
                m_Slots[hole] = m_Slots[next];
                m_Slots[next] = Slot{};
                hole = next;
            }
        }
    }

    // Room for one more entry; may throw std::bad_alloc (the map is then as
    // it was).
    void ReserveForOneMore()
    {
        if (m_Size + 1 <= open_hash::MaxSizeFor(m_Capacity))
            return;
        Rehash(m_Capacity == 0 ? kMinCapacity : m_Capacity * 2);
    }

    void Clear() noexcept
    {
        if (m_Slots != nullptr)
            ZeroedAllocator<Slot>().deallocate(m_Slots, m_Capacity);
        m_Slots = nullptr;
        m_Capacity = 0;
        m_Size = 0;
        m_Mask = 0;
        m_Shift = 64;
    }

private:
    static constexpr std::size_t kMinCapacity = 16;

    std::size_t Home(std::uint64_t hash) const
    {
        // The fields' hash is mixed already: its high bits pick the slot.
        return m_Shift >= 64 ? 0 : static_cast<std::size_t>(hash >> m_Shift);
    }

    void Rehash(std::size_t capacity)
    {
        // Zero bits are free slots: the new array is used as it comes.
        Slot* slots = ZeroedAllocator<Slot>().allocate(capacity); // may throw: nothing changed yet
        Slot* old = m_Slots;
        const std::size_t oldCapacity = m_Capacity;
        m_Slots = slots;
        m_Capacity = capacity;
        m_Mask = capacity - 1;
        m_Shift = 64 - std::countr_zero(capacity);
        for (std::size_t i = 0; i < oldCapacity; ++i) {
            if (old[i].m_Tuple != nullptr) {
                std::size_t at = Home(old[i].m_Hash);
                while (m_Slots[at].m_Tuple != nullptr)
                    at = (at + 1) & m_Mask;
                m_Slots[at] = old[i];
            }
        }
        if (old != nullptr)
            ZeroedAllocator<Slot>().deallocate(old, oldCapacity);
    }

    Slot* m_Slots = nullptr;
    std::size_t m_Capacity = 0;
    std::size_t m_Size = 0;
    std::size_t m_Mask = 0;
    int m_Shift = 64;
};
