// AlarmThreshold and ThresholdLevel: the edge detection of an alarm.
#include "monitor/AlarmThreshold.h"

#include <climits>
#include <cmath>

namespace {

// A set level given MODE_UNSET gets the mode it watches by default.
std::int32_t DefaultUpperMode(double level, std::int32_t mode)
{
    if (level != ThresholdLevel::kUnsetLevel && mode == ThresholdLevel::MODE_UNSET)
        return ThresholdLevel::MODE_RISING;
    return mode;
}

// Expects the upper level's mode after its own default is applied. A lower level left at
// MODE_UNSET becomes MODE_CROSSING beside a crossing upper level and MODE_FALLING beside any
// other; an explicit mode passes through.
std::int32_t DefaultLowerMode(double level, std::int32_t mode, std::int32_t upperMode)
{
    if (level != ThresholdLevel::kUnsetLevel && mode == ThresholdLevel::MODE_UNSET)
        return upperMode == ThresholdLevel::MODE_CROSSING ? ThresholdLevel::MODE_CROSSING
                                                          : ThresholdLevel::MODE_FALLING;
    return mode;
}

} // namespace

// ---------------------------------------------------------------------------
// ThresholdLevel

const char* ThresholdLevel::GetModeName(std::int32_t mode)
{
    switch (mode) {
    case MODE_UNSET: return "MODE_UNSET";
    case MODE_RISING: return "MODE_RISING";
    case MODE_FALLING: return "MODE_FALLING";
    case MODE_CROSSING: return "MODE_CROSSING";
    default: return "unknown";
    }
}

// Clears the direction as well, so that history gathered against an old level cannot decide a
// crossing of the new one.
void ThresholdLevel::Init(double level, std::int32_t mode)
{
    m_Level = level;
    m_Mode = mode;
    m_Direction = DIRECTION_NONE;
    m_PreviousDirection = DIRECTION_NONE;
    m_Fired = false;
}

bool ThresholdLevel::Check(double current, double previous, bool fromStart)
{
    // Saved before either check runs, because both reset m_Direction and still need the direction
    // of the preceding value.
    m_PreviousDirection = m_Direction;
    switch (m_Mode) {
    case MODE_RISING: return CheckRising(current, previous, fromStart);
    case MODE_FALLING: return CheckFalling(current, previous, fromStart);
    case MODE_CROSSING:
        // The order matters: when the rising check fires, the falling one is skipped and cannot
        // wipe the direction and fired flag just set.
        return CheckRising(current, previous, fromStart) || CheckFalling(current, previous, fromStart);
    default: return false;
    }
}

bool ThresholdLevel::CheckRising(double current, double previous, bool fromStart)
{
    m_Direction = DIRECTION_NONE;
    m_Fired = false;
    // The comparisons alone keep an unset level quiet for every ordinary
    // value; the explicit test also covers the extremes (-inf, a previous
    // value of exactly the unset level).
    if (!IsSet())
        return false;
    const double level = m_Level;
    bool fires = false;
    // With level 80 and values 70, 80, 90, the step to 80 fires and the step to 90 does not, so
    // one climb gives one alarm. In MODE_CROSSING, 90, 80, 90 fires twice: falling onto the level,
    // then rising off it. A NaN on either side makes the comparisons false and nothing fires.
    if (current > level) {
        // Leaving the level upwards is a crossing only when the value had
        // arrived on it from above, or had lain on it since the start.
        fires = previous < level ||
                (previous == level && (m_PreviousDirection == DIRECTION_FALLING || fromStart));
    } else if (current == level) {
        if (previous < level)
            fires = true;
        else if (previous == level)
            m_Direction = m_PreviousDirection; // staying on the level keeps its direction
    }
    if (fires) {
        m_Direction = DIRECTION_RISING;
        m_Fired = true;
    }
    return fires;
}

// Mirror of CheckRising. With level 10, the values 15, 10, 5 fire once, on reaching 10. The
// departure from 10 to 5 fires only if the value had risen onto 10, a direction only CheckRising
// records, or had been there since the start.
bool ThresholdLevel::CheckFalling(double current, double previous, bool fromStart)
{
    m_Direction = DIRECTION_NONE;
    m_Fired = false;
    if (!IsSet())
        return false;
    const double level = m_Level;
    bool fires = false;
    if (current < level) {
        fires = previous > level ||
                (previous == level && (m_PreviousDirection == DIRECTION_RISING || fromStart));
    } else if (current == level) {
        if (previous > level)
            fires = true;
        else if (previous == level)
            m_Direction = m_PreviousDirection;
    }
    if (fires) {
        m_Direction = DIRECTION_FALLING;
        m_Fired = true;
    }
    return fires;
}

// ---------------------------------------------------------------------------
// AlarmThreshold

AlarmThreshold::AlarmThreshold(double upperLevel, std::int32_t upperMode, double lowerLevel, std::int32_t lowerMode)
{
    Set(upperLevel, upperMode, lowerLevel, lowerMode);
}

void AlarmThreshold::Set(double upperLevel, std::int32_t upperMode, double lowerLevel, std::int32_t lowerMode)
{
    // Values count as starting from 0, so a first value of 90 already fires a rising level of 80.
    m_CurrentValue = 0.0;
    m_PreviousValue = 0.0;
    m_ZeroSinceStart = true;
    const std::int32_t upper = DefaultUpperMode(upperLevel, upperMode);
    m_Upper.Init(upperLevel, upper);
    m_Lower.Init(lowerLevel, DefaultLowerMode(lowerLevel, lowerMode, upper));
}

void AlarmThreshold::SetUpperLevel(double level, std::int32_t mode)
{
    // Takes the mode as given, without the defaults Set applies, and keeps the current value and
    // start flag.
    m_Upper.Init(level, mode);
}

void AlarmThreshold::SetLowerLevel(double level, std::int32_t mode)
{
    m_Lower.Init(level, mode);
}

bool AlarmThreshold::Evaluate(double value)
{
    m_PreviousValue = m_CurrentValue;
    m_CurrentValue = value;
    // Taken before this value is counted: with a rising level of 0, the values 0, 0, 5 fire at 5.
    // The first nonzero value clears the flag until the next Set.
    const bool fromStart = m_ZeroSinceStart;
    m_ZeroSinceStart = fromStart && value == 0.0;
    // When the upper level fires, the lower one is not checked and keeps its state from the
    // preceding evaluation.
    if (m_Upper.Check(m_CurrentValue, m_PreviousValue, fromStart))
        return true;
    return m_Lower.Check(m_CurrentValue, m_PreviousValue, fromStart);
}

std::int32_t AlarmThreshold::GetCurrentValueAsInt() const
{
    const double value = m_CurrentValue;
    // NaN must be caught first, since it fails both range tests below and would reach the cast.
    if (std::isnan(value))
        return 0;
    // Converting a double outside the int range is undefined: clamp first.
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<std::int32_t>(value); // towards zero
}

namespace {

const MemberDumpRow<AlarmThreshold> s_ThresholdRows[] = {
    {"m_Index", "Index", 6, "%d",
     [](const AlarmThreshold& t, const char* format, std::uint32_t, int) {
         return FormatValue(static_cast<std::int32_t>(t.GetIndex()), format);
     }},
    {"m_CurrentValue", "Current", 8, "%g",
     [](const AlarmThreshold& t, const char* format, std::uint32_t, int) {
         return FormatValue(t.GetCurrentValue(), format);
     }},
    {"m_PreviousValue", "Previous", 8, "%g",
     [](const AlarmThreshold& t, const char* format, std::uint32_t, int) {
         return FormatValue(t.GetPreviousValue(), format);
     }},
};

} // namespace

// Defined after the rows because objects in one source file are initialized in order of
// definition.
const MemberDumpTable<AlarmThreshold> AlarmThreshold::s_MemberTable{
    {"AlarmThreshold", "AlarmThreshold", "AlarmThreshold"}, s_ThresholdRows};
