// AlarmThreshold: watches one number per period (the sum an alarm computes
// over its rows) against an upper and a lower level and reports, once per
// period, whether the number crossed a level in the direction that the
// level watches since the previous period. ThresholdLevel is one such edge
// detector; the threshold holds two of them.
//
// Built on the requesting thread and handed to an alarm before the alarm is
// installed; from then on evaluated on the monitor thread only. Copies of
// the thresholds that fired travel to the requester inside alarm replies.
#pragma once

#include <cfloat>
#include <cstdint>
#include <string>

#include "foundation/MemberDump.h"

// One level and which crossings of it count. Carries the outcome of its
// latest examination from one period to the next.
class ThresholdLevel {
public:
    enum Mode : std::int32_t {
        MODE_UNSET = 0,    // no crossing counts
        MODE_RISING = 1,   // upwards only
        MODE_FALLING = 2,  // downwards only
        MODE_CROSSING = 3, // both
    };
    enum Direction : std::int32_t {
        DIRECTION_NONE = 0,
        DIRECTION_RISING = 1,
        DIRECTION_FALLING = 2,
    };
    // The level that stands for "no level": the most negative finite double.
    // No ordinary value lies below it, so it never fires.
    static constexpr double kUnsetLevel = -DBL_MAX;

    // "MODE_UNSET", "MODE_RISING", "MODE_FALLING", "MODE_CROSSING";
    // "unknown" for any other value.
    static const char* GetModeName(std::int32_t mode);

    // Unset, MODE_UNSET, no outcome.
    ThresholdLevel() = default;
    ThresholdLevel(double level, std::int32_t mode) { Init(level, mode); }

    // The level and mode as given; the outcome is cleared.
    void Init(double level, std::int32_t mode);
    // One examination of the pair (current, previous): the previous
    // direction takes the direction, then the tests of the mode run (the
    // rising test first; with MODE_CROSSING the falling one only when the
    // rising one did not fire). MODE_UNSET and unknown modes run no test
    // and leave direction and fired as they were. True when it fired.
    // `fromStart`: every value before `current` was the 0.0 a threshold
    // starts from, so a previous value on the level came to it from no
    // side, and leaving the level either way is a crossing.
    bool Check(double current, double previous, bool fromStart = false);

    bool IsSet() const { return m_Level != kUnsetLevel; }
    double GetLevel() const { return m_Level; }
    std::int32_t GetMode() const { return m_Mode; }
    std::int32_t GetDirection() const { return m_Direction; }
    std::int32_t GetPreviousDirection() const { return m_PreviousDirection; }
    bool IsFired() const { return m_Fired; }

    friend bool operator==(const ThresholdLevel&, const ThresholdLevel&) = default;

private:
    // Each test clears direction and fired first; reaching the level counts
    // as crossing it, and a value that stays on the level keeps the
    // direction of that crossing.
    bool CheckRising(double current, double previous, bool fromStart);
    bool CheckFalling(double current, double previous, bool fromStart);

    double m_Level = kUnsetLevel;
    std::int32_t m_Mode = MODE_UNSET;
    std::int32_t m_Direction = DIRECTION_NONE;
    std::int32_t m_PreviousDirection = DIRECTION_NONE;
    bool m_Fired = false;
};

class AlarmThreshold : public MemberDump<AlarmThreshold> {
public:
    using enum ThresholdLevel::Mode;
    using enum ThresholdLevel::Direction;
    static constexpr double kUnsetLevel = ThresholdLevel::kUnsetLevel;

    // Not in a list (index -1), values 0, both levels unset.
    AlarmThreshold() = default;
    // Values 0, not in a list. The modes are defaulted: a set upper level
    // given MODE_UNSET watches rising crossings; a set lower level given
    // MODE_UNSET watches falling ones, or both when the upper mode (after
    // its own defaulting) is MODE_CROSSING. Other modes, and any mode of an
    // unset level, stay as given.
    AlarmThreshold(double upperLevel, std::int32_t upperMode, double lowerLevel = kUnsetLevel,
                   std::int32_t lowerMode = MODE_UNSET);
    // Index, values and both levels with their whole state.
    AlarmThreshold(const AlarmThreshold& other) = default;
    AlarmThreshold& operator=(const AlarmThreshold&) = delete;
    ~AlarmThreshold() = default;

    // The constructor's work on this threshold (values back to 0, levels
    // re-initialised with the same defaulting); the index stays.
    void Set(double upperLevel, std::int32_t upperMode, double lowerLevel, std::int32_t lowerMode);
    // One level re-initialised with exactly that mode (no defaulting).
    void SetUpperLevel(double level, std::int32_t mode);
    void SetLowerLevel(double level, std::int32_t mode);
    void SetIndex(int index) { m_Index = index; }

    // One period's evaluation: the current value becomes the previous one
    // and `value` the current one; the upper level is examined, and only
    // when it did not fire the lower level (which otherwise keeps what its
    // last examination left). True when a level fired. Values start at 0.0,
    // which lies on no side of a level of 0: the first value above it
    // crosses such a level, as the first value above any higher level does.
    bool Evaluate(double value);

    // Whether either level's latest examination reported a crossing.
    bool IsFired() const { return m_Upper.IsFired() || m_Lower.IsFired(); }
    // The upper level's latest examination found a rising crossing.
    bool IsUpperRising() const { return m_Upper.GetDirection() == DIRECTION_RISING; }

    int GetIndex() const { return m_Index; }
    double GetCurrentValue() const { return m_CurrentValue; }
    // The current value as the user interface shows and compares it: a
    // 32-bit integer truncated towards zero, clamped to the int range first
    // (so a huge rate reads as the largest int, never as a wrapped or
    // undefined one); NaN reads as 0.
    std::int32_t GetCurrentValueAsInt() const;
    double GetPreviousValue() const { return m_PreviousValue; }
    const ThresholdLevel& GetUpperLevel() const { return m_Upper; }
    const ThresholdLevel& GetLowerLevel() const { return m_Lower; }

    static const MemberDumpTable<AlarmThreshold> s_MemberTable;

private:
    int m_Index = -1;
    double m_CurrentValue = 0.0;
    double m_PreviousValue = 0.0;
    ThresholdLevel m_Upper;
    ThresholdLevel m_Lower;
    // Every value evaluated so far was 0.0, as the values start.
    bool m_ZeroSinceStart = true;
};
