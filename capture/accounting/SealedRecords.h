// SealedRecords: the counts of a set of conversations that will not change
// any more (an interval of the history once it has closed), packed for
// keeping. Each record is its tuple and its TrafficData; the numbers are
// written as variable-length integers (the times as the difference from the
// record before), and only the size classes that counted a frame are
// written. A typical record takes about a fifth of its unpacked size. Every
// value, the special times and counters below zero included, reads back
// exactly. Monitor thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "capture/accounting/TrafficData.h"

class Tuple;

class SealedRecords {
public:
    // Records are packed in groups of this many.
    static constexpr std::size_t kGroupRecords = 256;

    SealedRecords() = default;
    ~SealedRecords() { Clear(); }
    SealedRecords(const SealedRecords&) = delete;
    SealedRecords& operator=(const SealedRecords&) = delete;

    // Packs `count` records, the i-th given by at(i, tuple, traffic), which
    // sets `tuple` and returns the record's counts. Whatever was packed
    // before goes. A memory exception passes on, and leaves nothing packed.
    template <class At>
    void Assign(std::size_t count, At at);
    // Packs the records from GetCount() up to `end` in the same way, group
    // by group: GetCount() must be a whole number of groups (any number
    // when it is `end`), and `end` too unless it is the last record. A
    // memory exception passes on and leaves the groups packed before it.
    template <class At>
    void Append(std::size_t end, At at);
    // Packed nothing; the memory goes.
    void Clear() noexcept;

    std::size_t GetCount() const { return m_Count; }
    bool IsEmpty() const { return m_Count == 0; }
    // The packed size in bytes (the pages they lie in are a little more).
    std::size_t GetByteCount() const { return m_ByteCount; }

    // Reads the records in order, from any position.
    class Reader {
    public:
        Reader(const SealedRecords& records, std::size_t from);
        // The next record's tuple; its counts and times into `traffic`.
        // Call only while records are left (GetCount).
        Tuple* Next(TrafficData& traffic);

    private:
        const SealedRecords& m_Records;
        const std::uint8_t* m_Next = nullptr;
        std::uint64_t m_FirstTime = 0;
        std::size_t m_Position;
    };

private:
    // The records are packed in groups of kGroup; the first time of a
    // group's first record is written whole, so that reading can start at
    // any group. Groups lie one after the other in pages of kPageBytes from
    // the slab store (huge pages: packing a large interval takes a few page
    // faults, not one per 4 KiB), a group never across two pages.
    static constexpr std::size_t kGroup = kGroupRecords;
    // The most a record can take: the tuple, the size-class byte and ten
    // numbers of at most ten bytes.
    static constexpr std::size_t kMaxRecord = sizeof(void*) + 1 + 10 * 10;
    static constexpr std::size_t kPageBytes = std::size_t{1} << 16;
    static_assert(kGroup * kMaxRecord <= kPageBytes);
    // Writes one record at `out`; the byte after it. `firstTime` is the
    // first time of the record before, 0 at the start of a group; it
    // becomes this one's.
    static std::uint8_t* Put(std::uint8_t* out, const Tuple* tuple, const TrafficData& traffic,
                             std::uint64_t& firstTime);
    // Copies a packed group after the last one, in a new page when it does
    // not fit in the last page (std::bad_alloc passes on).
    void AddGroup(const std::uint8_t* bytes, std::size_t size);
    static std::uint8_t* TakePage();
    static void GivePage(std::uint8_t* page) noexcept;

    std::vector<std::uint8_t*> m_Pages;
    std::size_t m_PageUsed = 0; // bytes of the last page
    std::vector<const std::uint8_t*> m_Groups;
    std::size_t m_ByteCount = 0;
    std::size_t m_Count = 0;
};

template <class At>
void SealedRecords::Assign(std::size_t count, At at)
{
    Clear();
    try {
        Append(count, at);
    } catch (...) {
        Clear();
        throw;
    }
}

template <class At>
void SealedRecords::Append(std::size_t end, At at)
{
    if (end <= m_Count)
        return;
    m_Groups.reserve((end + kGroup - 1) / kGroup);
    const auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(kGroup * kMaxRecord);
    for (std::size_t start = m_Count; start < end; start += kGroup) {
        std::uint8_t* out = scratch.get();
        std::uint64_t firstTime = 0;
        const std::size_t groupEnd = std::min(end, start + kGroup);
        for (std::size_t i = start; i < groupEnd; ++i) {
            Tuple* tuple = nullptr;
            const TrafficData& traffic = at(i, tuple);
            out = Put(out, tuple, traffic, firstTime);
        }
        AddGroup(scratch.get(), static_cast<std::size_t>(out - scratch.get()));
        m_Count = groupEnd;
    }
}
