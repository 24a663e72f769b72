// The event records: defaults, the event-field copy, the protocol filter
// words and bits, and the explorer status of a raised event.
#include "config/CCfgEvent.h"

namespace {

// Gives an event record its starting values, copies and compares its event fields, and reads or
// changes its protocol filter by whole word or by single bit. The constructor relies on
// SetDefaults for the first value of each field, and the owned-event copy constructor then lays
// CopyFrom over those defaults. Filter access passes through range checks, so a bad index or bit
// reads as zero or false and writes nothing. Owner names are handled by the derived classes, not
// here.
bool SameDate(const platform::OleDateTime& a, const platform::OleDateTime& b)
{
    return a.GetStatus() == b.GetStatus() && a.GetDate() == b.GetDate();
}

// Must pass before an index is cast to std::size_t: -1 would become a huge position far past the
// eight words.
bool IsFilterIndex(int index)
{
    return index >= 0 && index < CCfgEvent::kFilterWordCount;
}

// Shifting a 32-bit value by 32 or more, or by a negative count, is undefined, so the shifts in
// IsFilterBitSet and SetFilterBit depend on this check.
bool IsFilterBit(int bit)
{
    return bit >= 0 && bit < CCfgEvent::kFilterBitsPerWord;
}

} // namespace

// The numeric fields and flags have no initializers in the class, so one left out here would start
// with an indeterminate value.
void CCfgEvent::SetDefaults()
{
    m_SecondaryLevel.clear();
    m_FilterWords.fill(0);
    m_ResetWhenNormal = false;
    m_Message.clear();
    m_SecondaryGroup.clear();
    m_PrimaryGroup.clear();
    m_PrimaryLevel.clear();
    m_Threshold = 0;
    m_Kind = 0;
    // The schedule-like dates are year-coded: 1899 is "no interval yet",
    // 1920 "Last Sample", 1900 a daily time of 00:00.
    m_SampleTime = platform::OleDateTime(1899, 1, 1, 0, 0, 0);
    m_Measure = kMeasurePackets;
    m_Frequency = platform::OleDateTime(1899, 1, 1, 0, 0, 0);
    m_Count = 0;
    m_FilterOption = 0;
    m_Direction = kDirectionBoth;
    // A fresh event therefore maps to item status 3 in StatusUpdateToItemStatus.
    m_StatusUpdate = kStatusUpdateWarning;
    m_SpareValue15 = 0;
    m_CompareTime = platform::OleDateTime(1920, 1, 1, 0, 0, 0);
    m_UtilizationBasis = 0;
    m_SpareValue18 = 0;
    m_BaselineMode = 0;
    m_BaselineTime = platform::OleDateTime(1900, 1, 1, 0, 0, 0);
    m_New = true;
}

void CCfgEvent::CopyFrom(const CCfgEvent& source)
{
    if (&source == this)
        return;
    m_SecondaryLevel = source.m_SecondaryLevel;
    m_FilterWords = source.m_FilterWords;
    m_ResetWhenNormal = source.m_ResetWhenNormal;
    m_Message = source.m_Message;
    m_SecondaryGroup = source.m_SecondaryGroup;
    m_PrimaryGroup = source.m_PrimaryGroup;
    m_PrimaryLevel = source.m_PrimaryLevel;
    m_Threshold = source.m_Threshold;
    m_Kind = source.m_Kind;
    m_SampleTime = source.m_SampleTime;
    m_Measure = source.m_Measure;
    m_Frequency = source.m_Frequency;
    m_Count = source.m_Count;
    m_FilterOption = source.m_FilterOption;
    m_Direction = source.m_Direction;
    m_StatusUpdate = source.m_StatusUpdate;
    m_SpareValue15 = source.m_SpareValue15;
    m_CompareTime = source.m_CompareTime;
    m_UtilizationBasis = source.m_UtilizationBasis;
    m_SpareValue18 = source.m_SpareValue18;
    m_BaselineMode = source.m_BaselineMode;
    m_BaselineTime = source.m_BaselineTime;
    m_New = source.m_New;
}

std::uint32_t CCfgEvent::GetFilterMask(int index) const
{
    return IsFilterIndex(index) ? m_FilterWords[static_cast<std::size_t>(index)] : 0;
}

void CCfgEvent::SetFilterMask(int index, std::uint32_t word)
{
    if (IsFilterIndex(index))
        m_FilterWords[static_cast<std::size_t>(index)] = word;
}

bool CCfgEvent::IsFilterBitSet(int index, int bit) const
{
    if (!IsFilterIndex(index) || !IsFilterBit(bit))
        return false;
    return (m_FilterWords[static_cast<std::size_t>(index)] >> bit) & 1u;
}

void CCfgEvent::SetFilterBit(int index, int bit, bool on)
{
    if (!IsFilterIndex(index) || !IsFilterBit(bit))
        return;
    std::uint32_t& word = m_FilterWords[static_cast<std::size_t>(index)];
    // For bit 5 the mask is 0x20: switching it on turns a word of 0x03 into 0x23, switching it off
    // turns 0x23 back into 0x03, and the other 31 bits stay.
    const std::uint32_t mask = 1u << bit;
    word = on ? (word | mask) : (word & ~mask);
}

int CCfgEvent::StatusUpdateToItemStatus(int statusUpdate)
{
    switch (statusUpdate) {
    case kStatusUpdateOk:
        return 2;
    case kStatusUpdateWarning:
        return 3;
    case kStatusUpdateFault:
        return 4;
    // Takes kStatusUpdateNone as well as values outside the list.
    default:
        return 0;
    }
}

// The owner name is left to operator== of the owned events. Because the new flag counts, two
// records alike in everything else differ when only one is new.
bool CCfgEvent::EventFieldsEqual(const CCfgEvent& o) const
{
    return m_SecondaryLevel == o.m_SecondaryLevel && m_FilterWords == o.m_FilterWords &&
           m_ResetWhenNormal == o.m_ResetWhenNormal && m_Message == o.m_Message &&
           m_SecondaryGroup == o.m_SecondaryGroup && m_PrimaryGroup == o.m_PrimaryGroup &&
           m_PrimaryLevel == o.m_PrimaryLevel && m_Threshold == o.m_Threshold && m_Kind == o.m_Kind &&
           SameDate(m_SampleTime, o.m_SampleTime) && m_Measure == o.m_Measure &&
           SameDate(m_Frequency, o.m_Frequency) && m_Count == o.m_Count && m_FilterOption == o.m_FilterOption &&
           m_Direction == o.m_Direction && m_StatusUpdate == o.m_StatusUpdate &&
           m_SpareValue15 == o.m_SpareValue15 && SameDate(m_CompareTime, o.m_CompareTime) &&
           m_UtilizationBasis == o.m_UtilizationBasis && m_SpareValue18 == o.m_SpareValue18 &&
           m_BaselineMode == o.m_BaselineMode && SameDate(m_BaselineTime, o.m_BaselineTime) && m_New == o.m_New;
}
