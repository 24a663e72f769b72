// ReportMembership: where a report's membership bit lives in the four
// report words that device and network records carry. Report n (1 to 128)
// is bit (n - 1) mod 32 of word (n - 1) / 32, so every report up to 128 has
// a bit of its own; any other id belongs to no word and is never a member.
#pragma once

#include <array>
#include <cstdint>

class ReportMembership {
public:
    static constexpr int kWordCount = 4;
    static constexpr int kMaxReportId = kWordCount * 32;

    using Words = std::array<std::uint32_t, kWordCount>;

    static constexpr bool IsValidId(int reportId) { return reportId >= 1 && reportId <= kMaxReportId; }
    // Word index and bit mask of a valid id.
    static constexpr int WordOf(int reportId) { return (reportId - 1) / 32; }
    static constexpr std::uint32_t MaskOf(int reportId) { return std::uint32_t{1} << ((reportId - 1) % 32); }

    static constexpr bool Test(const Words& words, int reportId)
    {
        return IsValidId(reportId) && (words[static_cast<std::size_t>(WordOf(reportId))] & MaskOf(reportId)) != 0;
    }
    // False, with the words unchanged, for an id that has no bit.
    static constexpr bool Set(Words& words, int reportId, bool on)
    {
        if (!IsValidId(reportId))
            return false;
        std::uint32_t& word = words[static_cast<std::size_t>(WordOf(reportId))];
        word = on ? (word | MaskOf(reportId)) : (word & ~MaskOf(reportId));
        return true;
    }
};
