// Alarm thresholds: every row of the level's comparison table, the crossing
// sequences of a threshold over several periods, the mode defaulting of the
// constructor, the integer value shown to the user interface, and the list
// that evaluates every threshold.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "monitor/AlarmThreshold.h"
#include "capture/accounting/Tuple.h"
#include "monitor/AlarmThresholds.h"
#include "monitor/StatisticArray.h"

namespace {

// Drives the threshold logic from the inside out. A single level is examined through Check with
// both values passed in, an AlarmThreshold then holds two levels and supplies the previous value
// itself from its last Evaluate, and a list hands one value, or a sum taken from statistic rows,
// to its thresholds. The table tests pair a plain case struct with an empty fixture, and
// GoogleTest builds a new fixture per row, so rows don't influence one another. Inside a test the
// order of calls matters, because an outcome depends on the value and direction left by the call
// before it.
constexpr double kLevel = 100.0;
// The marker for "no level" is an ordinary finite double, so it can also turn up as a measured
// value; the unset-level test below feeds it in as one.
constexpr double kUnset = ThresholdLevel::kUnsetLevel;
using L = ThresholdLevel;

// ---------------------------------------------------------------------------
// One examination of a level of 100

struct LevelCase {
    // Becomes the last part of the GoogleTest test name, so it must be unique within the suite and
    // hold only letters, digits and underscores.
    const char* m_Name;
    // Reaches the level unchanged: ThresholdLevel applies no defaulting of its own, that is done
    // by AlarmThreshold.
    std::int32_t m_Mode;
    // An examination that leaves the previous direction (skipped when
    // m_PrimeCurrent is NaN).
    double m_PrimeCurrent;
    // Not read when m_PrimeCurrent is NaN; those rows write 0 here as filler.
    double m_PrimePrevious;
    // The examination under test.
    double m_Current;
    // Passed in explicitly because the level remembers directions, not values. In the primed rows
    // it is 100, the same as m_PrimeCurrent, so that the two examinations form an unbroken series.
    double m_Previous;
    // The direction the level held when the examination under test began: 0 in the rows without a
    // priming call, otherwise what that call recorded.
    std::int32_t m_PreviousDirection;
    // Expected both as the return value of Check and from IsFired afterwards.
    bool m_Fires;
    // 0 is none, 1 rising, 2 falling. It isn't tied to firing: 100 after 100 fires nothing yet
    // keeps a direction of 1 or 2 recorded earlier.
    std::int32_t m_Direction;
};

// NaN compares unequal even to itself, so the test has to recognise it with std::isnan and not
// with ==.
constexpr double kNoPrime = std::numeric_limits<double>::quiet_NaN();

// GoogleTest finds this overload through the namespace of the argument, so it must stay beside the
// struct. Without it a failing row would be printed as raw bytes.
void PrintTo(const LevelCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class ThresholdLevelTable : public ::testing::TestWithParam<LevelCase> {};

// Examines a fresh level once or twice and compares the return value with the state that can be
// read back. For RisingAboveFromLevelAfterFallingFires, Check(100, 150) records falling (2);
// Check(150, 100) then leaves the level on the side it came from, so it fires with direction 1 and
// reports 2 as the previous direction.
TEST_P(ThresholdLevelTable, Check)
{
    const LevelCase& c = GetParam();
    ThresholdLevel level(kLevel, c.m_Mode);
    // The result of the priming call is dropped on purpose; it is made only for the direction it
    // records.
    if (!std::isnan(c.m_PrimeCurrent))
        level.Check(c.m_PrimeCurrent, c.m_PrimePrevious);
    const bool fired = level.Check(c.m_Current, c.m_Previous);
    // Read after the call under test, since it is that call which moves the old direction into the
    // previous one.
    EXPECT_EQ(level.GetPreviousDirection(), c.m_PreviousDirection);
    EXPECT_EQ(fired, c.m_Fires);
    EXPECT_EQ(level.IsFired(), c.m_Fires);
    EXPECT_EQ(level.GetDirection(), c.m_Direction);
}

// A rising direction is left by (100 after 50), a falling one by (100 after
// 150); a rising-only level never records a falling direction, so those rows
// of the rising test are reached with MODE_CROSSING (the rising test runs
// first), and likewise for the falling test.
INSTANTIATE_TEST_SUITE_P(
    Rows, ThresholdLevelTable,
    ::testing::Values(
        // rising test
        LevelCase{"RisingAboveFromBelowFires", L::MODE_RISING, kNoPrime, 0, 150, 50, 0, true, 1},
        LevelCase{"RisingAboveFromLevelAfterFallingFires", L::MODE_CROSSING, 100, 150, 150, 100, 2, true, 1},
        LevelCase{"RisingAboveFromLevelWithoutDirection", L::MODE_RISING, kNoPrime, 0, 150, 100, 0, false, 0},
        LevelCase{"RisingAboveFromLevelAfterRising", L::MODE_RISING, 100, 50, 150, 100, 1, false, 0},
        LevelCase{"RisingAboveFromAbove", L::MODE_RISING, kNoPrime, 0, 150, 120, 0, false, 0},
        LevelCase{"RisingOnLevelFromBelowFires", L::MODE_RISING, kNoPrime, 0, 100, 50, 0, true, 1},
        LevelCase{"RisingStaysOnLevelKeepsRising", L::MODE_RISING, 100, 50, 100, 100, 1, false, 1},
        LevelCase{"RisingStaysOnLevelKeepsNone", L::MODE_RISING, kNoPrime, 0, 100, 100, 0, false, 0},
        LevelCase{"RisingOnLevelFromAbove", L::MODE_RISING, kNoPrime, 0, 100, 150, 0, false, 0},
        LevelCase{"RisingBelowFromBelow", L::MODE_RISING, kNoPrime, 0, 50, 20, 0, false, 0},
        LevelCase{"RisingBelowFromLevel", L::MODE_RISING, 100, 50, 50, 100, 1, false, 0},
        LevelCase{"RisingBelowFromAbove", L::MODE_RISING, kNoPrime, 0, 50, 150, 0, false, 0},
        // falling test
        LevelCase{"FallingBelowFromAboveFires", L::MODE_FALLING, kNoPrime, 0, 50, 150, 0, true, 2},
        LevelCase{"FallingBelowFromLevelAfterRisingFires", L::MODE_CROSSING, 100, 50, 50, 100, 1, true, 2},
        LevelCase{"FallingBelowFromLevelWithoutDirection", L::MODE_FALLING, kNoPrime, 0, 50, 100, 0, false, 0},
        LevelCase{"FallingBelowFromLevelAfterFalling", L::MODE_FALLING, 100, 150, 50, 100, 2, false, 0},
        LevelCase{"FallingBelowFromBelow", L::MODE_FALLING, kNoPrime, 0, 50, 20, 0, false, 0},
        LevelCase{"FallingOnLevelFromAboveFires", L::MODE_FALLING, kNoPrime, 0, 100, 150, 0, true, 2},
        LevelCase{"FallingStaysOnLevelKeepsFalling", L::MODE_FALLING, 100, 150, 100, 100, 2, false, 2},
        LevelCase{"FallingOnLevelFromBelow", L::MODE_FALLING, kNoPrime, 0, 100, 50, 0, false, 0},
        LevelCase{"FallingAboveFromAbove", L::MODE_FALLING, kNoPrime, 0, 150, 120, 0, false, 0},
        LevelCase{"FallingAboveFromLevel", L::MODE_FALLING, 100, 150, 150, 100, 2, false, 0},
        LevelCase{"FallingAboveFromBelow", L::MODE_FALLING, kNoPrime, 0, 150, 50, 0, false, 0},
        // both: staying on the level keeps either direction
        LevelCase{"CrossingStaysOnLevelKeepsFalling", L::MODE_CROSSING, 100, 150, 100, 100, 2, false, 2},
        LevelCase{"CrossingStaysOnLevelKeepsRising", L::MODE_CROSSING, 100, 50, 100, 100, 1, false, 1},
        LevelCase{"CrossingOnLevelFromAboveFiresFalling", L::MODE_CROSSING, kNoPrime, 0, 100, 150, 0, true, 2}),
    [](const auto& info) { return std::string(info.param.m_Name); });

TEST(ThresholdLevel, WithoutAModeNoTestRunsAndTheOutcomeStays)
{
    // 7 and -1 lie outside the named modes but have the bits of both 1 (rising) and 2 (falling)
    // set. Their staying quiet shows that a mode is compared as a whole number and not tested bit
    // by bit.
    for (const std::int32_t mode : {std::int32_t{L::MODE_UNSET}, std::int32_t{7}, std::int32_t{-1}}) {
        ThresholdLevel level(kLevel, mode);
        // 150 after 50 passes 100 upwards and would fire on a rising or crossing level, so only
        // the mode can hold it back.
        EXPECT_FALSE(level.Check(150, 50)) << mode;
        EXPECT_FALSE(level.IsFired());
        EXPECT_EQ(level.GetDirection(), 0);
    }
    // EXPECT_STREQ compares the characters; EXPECT_EQ on C strings would compare pointers. 4 is
    // the first number above the named modes and gets the fallback text.
    EXPECT_STREQ(ThresholdLevel::GetModeName(0), "MODE_UNSET");
    EXPECT_STREQ(ThresholdLevel::GetModeName(1), "MODE_RISING");
    EXPECT_STREQ(ThresholdLevel::GetModeName(2), "MODE_FALLING");
    EXPECT_STREQ(ThresholdLevel::GetModeName(3), "MODE_CROSSING");
    EXPECT_STREQ(ThresholdLevel::GetModeName(4), "unknown");
}

TEST(ThresholdLevel, AnUnsetLevelNeverFiresWhateverItsMode)
{
    // Negative infinity lies below the unset marker, so 0 after negative infinity would be a
    // rising crossing if the marker were compared like a normal level. These values therefore fail
    // if the check for an unset level is dropped.
    const double values[] = {0.0,
                             -1.0,
                             -1e300,
                             1e300,
                             kUnset,
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (const std::int32_t mode : {L::MODE_RISING, L::MODE_FALLING, L::MODE_CROSSING}) {
        // One level goes through all 64 pairs of a mode, so a direction wrongly recorded by one
        // pair could still show up in a later one.
        ThresholdLevel level(kUnset, mode);
        EXPECT_FALSE(level.IsSet());
        for (const double current : values)
            for (const double previous : values)
                EXPECT_FALSE(level.Check(current, previous)) << mode << " " << current << " after " << previous;
    }
    // Pins the marker to the lowest finite double. Seventeen significant digits identify a double
    // exactly, so comparing with == is sound here.
    EXPECT_EQ(kUnset, -1.7976931348623157e308);
}

// ---------------------------------------------------------------------------
// A threshold over several periods

struct SequenceCase {
    const char* m_Name;
    // Only the upper level is given a mode and a value; the lower one stays unset, so the result
    // of Evaluate comes from the upper level alone.
    std::int32_t m_UpperMode;
    // Evaluated in order on one threshold. m_Fired and m_Directions need exactly one entry per
    // value, because the vectors are compared whole, length included.
    std::vector<double> m_Values;
    std::vector<bool> m_Fired;
    std::vector<std::int32_t> m_Directions; // of the upper level after each value
    // Comes last with a default so that rows can leave it out; the rows for a level of 0 supply
    // it.
    double m_Level = kLevel;
};

void PrintTo(const SequenceCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class ThresholdSequence : public ::testing::TestWithParam<SequenceCase> {};

// Feeds the series to one threshold and collects the outcome of every step. The vectors are
// compared after the loop, so a failure shows the whole series and not just the first wrong step.
TEST_P(ThresholdSequence, FiresOnTheCrossingsOnly)
{
    const SequenceCase& c = GetParam();
    AlarmThreshold threshold(c.m_Level, c.m_UpperMode, kUnset, AlarmThreshold::MODE_UNSET);
    std::vector<bool> fired;
    std::vector<std::int32_t> directions;
    // Mirrors the value a new threshold starts from, which makes 0 the expected previous value of
    // the first step.
    double previous = 0.0;
    for (const double value : c.m_Values) {
        fired.push_back(threshold.Evaluate(value));
        directions.push_back(threshold.GetUpperLevel().GetDirection());
        EXPECT_EQ(threshold.GetCurrentValue(), value);
        // Evaluate moves the current value into the previous one before it stores the new one. The
        // values are stored and not computed, so exact comparison holds.
        EXPECT_EQ(threshold.GetPreviousValue(), previous);
        EXPECT_EQ(threshold.IsFired(), fired.back());
        previous = value;
    }
    EXPECT_EQ(fired, c.m_Fired);
    EXPECT_EQ(directions, c.m_Directions);
}

// In AboveOntoLevelAndUp, 150 after 50 fires rising, 100 after 150 fires falling, and 150 after
// 100 fires again because falling was recorded. In the rising-only row the step to 100 leaves
// direction 0, so the same last step finds nothing to turn back from and stays quiet.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ThresholdSequence,
    ::testing::Values(
        // Reaching the level is the crossing; staying on it and leaving it on
        // the far side are not.
        SequenceCase{"ReachStayLeaveUpwards", L::MODE_CROSSING, {50, 100, 100, 150}, {false, true, false, false},
                     {0, 1, 1, 0}},
        // Back to the side it came from: a second crossing.
        SequenceCase{"ReachAndTurnBack", L::MODE_CROSSING, {50, 100, 50}, {false, true, true}, {0, 1, 2}},
        // Arriving on the level from above and leaving it upwards crosses.
        SequenceCase{"AboveOntoLevelAndUp", L::MODE_CROSSING, {50, 150, 100, 150}, {false, true, true, true},
                     {0, 1, 2, 1}},
        // A rising-only level records no falling direction.
        SequenceCase{"RisingOnlyAboveOntoLevelAndUp", L::MODE_RISING, {50, 150, 100, 150},
                     {false, true, false, false}, {0, 1, 0, 0}},
        // The first value is compared with 0.
        SequenceCase{"FirstValueAgainstZero", L::MODE_RISING, {150}, {true}, {1}},
        SequenceCase{"FirstValueZeroStaysQuiet", L::MODE_CROSSING, {0, 0}, {false, false}, {0, 0}},
        SequenceCase{"AFallingLevelIgnoresRisingValues", L::MODE_FALLING, {150, 200, 50}, {false, false, true},
                     {0, 0, 2}},
        // A level of 0: the values start on it, from no side, so the first
        // traffic crosses it as it crosses any higher level, whether it
        // comes in the first period or after quiet ones; a lone frame and a
        // pause cross it down and up again.
        SequenceCase{"ALevelOfZeroIsCrossedBySteadyTrafficFromTheStart", L::MODE_CROSSING, {40, 40, 40},
                     {true, false, false}, {1, 0, 0}, 0.0},
        SequenceCase{"ALevelOfZeroIsCrossedByTrafficAfterQuietPeriods", L::MODE_CROSSING, {0, 0, 40, 40},
                     {false, false, true, false}, {0, 0, 1, 0}, 0.0},
        SequenceCase{"ALevelOfZeroIsCrossedByALoneFrameAndAgainAfterAPause", L::MODE_CROSSING, {40, 0, 40},
                     {true, true, true}, {1, 2, 1}, 0.0},
        SequenceCase{"ARisingOnlyLevelOfZeroIsCrossedOnceByTrafficFromTheStart", L::MODE_RISING, {40, 0, 40},
                     {true, false, false}, {1, 0, 0}, 0.0}),
    [](const auto& info) { return std::string(info.param.m_Name); });

// Two levels with the modes asked for and the modes expected after defaulting. A mode is filled in
// only where the level is set and the mode is unset.
struct DefaultingCase {
    const char* m_Name;
    double m_Upper;
    std::int32_t m_UpperMode;
    double m_Lower;
    std::int32_t m_LowerMode;
    std::int32_t m_UpperExpected;
    std::int32_t m_LowerExpected;
};

void PrintTo(const DefaultingCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class ThresholdDefaulting : public ::testing::TestWithParam<DefaultingCase> {};

// Checks the defaulting through the constructor and then through Set on a threshold that already
// carries an index and values, expecting equal levels from both.
TEST_P(ThresholdDefaulting, ConstructorAndSet)
{
    const DefaultingCase& c = GetParam();
    const AlarmThreshold made(c.m_Upper, c.m_UpperMode, c.m_Lower, c.m_LowerMode);
    EXPECT_EQ(made.GetUpperLevel().GetMode(), c.m_UpperExpected);
    EXPECT_EQ(made.GetLowerLevel().GetMode(), c.m_LowerExpected);
    EXPECT_EQ(made.GetUpperLevel().GetLevel(), c.m_Upper);
    EXPECT_EQ(made.GetLowerLevel().GetLevel(), c.m_Lower);
    EXPECT_EQ(made.GetIndex(), -1);

    // Set does the same on a used threshold and keeps its index.
    AlarmThreshold used(500.0, AlarmThreshold::MODE_CROSSING);
    used.SetIndex(4);
    // 600 after 0 crosses the level of 500, so the threshold holds non-zero values that Set has to
    // clear.
    used.Evaluate(600.0);
    used.Set(c.m_Upper, c.m_UpperMode, c.m_Lower, c.m_LowerMode);
    EXPECT_EQ(used.GetUpperLevel(), made.GetUpperLevel());
    EXPECT_EQ(used.GetLowerLevel(), made.GetLowerLevel());
    // With both values back at 0, the next Evaluate compares with 0 as on a new threshold.
    EXPECT_EQ(used.GetCurrentValue(), 0.0);
    EXPECT_EQ(used.GetPreviousValue(), 0.0);
    EXPECT_EQ(used.GetIndex(), 4);
}

// An unset upper mode becomes rising. An unset lower mode becomes falling, or crossing when the
// upper mode is crossing, even if the upper level itself is unset: in
// AnUnsetUpperStillLeadsTheLower the lower level of 50 becomes crossing.
INSTANTIATE_TEST_SUITE_P(
    Modes, ThresholdDefaulting,
    ::testing::Values(
        DefaultingCase{"EventCode", 100, L::MODE_CROSSING, kUnset, L::MODE_UNSET, L::MODE_CROSSING, L::MODE_UNSET},
        DefaultingCase{"UpperUnsetModeRises", 100, L::MODE_UNSET, kUnset, L::MODE_UNSET, L::MODE_RISING,
                       L::MODE_UNSET},
        DefaultingCase{"LowerUnsetModeFalls", 100, L::MODE_UNSET, 50, L::MODE_UNSET, L::MODE_RISING, L::MODE_FALLING},
        DefaultingCase{"LowerFollowsACrossingUpper", 100, L::MODE_CROSSING, 50, L::MODE_UNSET, L::MODE_CROSSING,
                       L::MODE_CROSSING},
        DefaultingCase{"LowerOnly", kUnset, L::MODE_UNSET, 50, L::MODE_UNSET, L::MODE_UNSET, L::MODE_FALLING},
        DefaultingCase{"UnsetLevelsKeepTheirModes", kUnset, L::MODE_CROSSING, kUnset, L::MODE_RISING,
                       L::MODE_CROSSING, L::MODE_RISING},
        DefaultingCase{"AnUnsetUpperStillLeadsTheLower", kUnset, L::MODE_CROSSING, 50, L::MODE_UNSET,
                       L::MODE_CROSSING, L::MODE_CROSSING},
        DefaultingCase{"GivenModesStay", 100, L::MODE_FALLING, 50, L::MODE_RISING, L::MODE_FALLING, L::MODE_RISING}),
    [](const auto& info) { return std::string(info.param.m_Name); });

TEST(AlarmThreshold, DefaultIsUnsetAndOutOfAnyList)
{
    const AlarmThreshold threshold;
    EXPECT_EQ(threshold.GetIndex(), -1);
    EXPECT_EQ(threshold.GetCurrentValue(), 0.0);
    EXPECT_FALSE(threshold.GetUpperLevel().IsSet());
    EXPECT_FALSE(threshold.GetLowerLevel().IsSet());
    EXPECT_EQ(threshold.GetUpperLevel().GetMode(), L::MODE_UNSET);
    // Evaluate changes the threshold, so it needs a copy that isn't const.
    AlarmThreshold copy(threshold);
    EXPECT_FALSE(copy.Evaluate(1e9));
}

TEST(AlarmThreshold, ALowerLevelWatchesFallingCrossings)
{
    AlarmThreshold threshold(kUnset, L::MODE_UNSET, 50.0, L::MODE_UNSET);
    // 80 after 0 passes 50 upwards, which a falling-only level ignores; the step also leaves 80 as
    // the value that 40 then falls from.
    EXPECT_FALSE(threshold.Evaluate(80));
    EXPECT_TRUE(threshold.Evaluate(40));
    EXPECT_EQ(threshold.GetLowerLevel().GetDirection(), L::DIRECTION_FALLING);
    EXPECT_FALSE(threshold.Evaluate(80)); // rising over a falling-only level
    // With a crossing upper mode the lower level watches both directions.
    AlarmThreshold both(100.0, L::MODE_CROSSING, 50.0, L::MODE_UNSET);
    EXPECT_EQ(both.GetLowerLevel().GetMode(), L::MODE_CROSSING);
    EXPECT_TRUE(both.Evaluate(80)); // over the lower level from 0
    EXPECT_TRUE(both.Evaluate(40));
    EXPECT_TRUE(both.Evaluate(80));
    EXPECT_EQ(both.GetLowerLevel().GetDirection(), L::DIRECTION_RISING);
}

TEST(AlarmThreshold, WhenTheUpperLevelFiresTheLowerKeepsItsLastOutcome)
{
    AlarmThreshold threshold(100.0, L::MODE_CROSSING, 50.0, L::MODE_CROSSING);
    EXPECT_TRUE(threshold.Evaluate(60)); // the lower level, rising from 0
    EXPECT_TRUE(threshold.GetLowerLevel().IsFired());
    EXPECT_TRUE(threshold.Evaluate(150)); // the upper level; the lower is not examined
    EXPECT_TRUE(threshold.GetUpperLevel().IsFired());
    // This outcome is left from the step to 60. After the upper level fires, the lower level's
    // IsFired therefore says nothing about the current value.
    EXPECT_TRUE(threshold.GetLowerLevel().IsFired());
    EXPECT_EQ(threshold.GetLowerLevel().GetDirection(), L::DIRECTION_RISING);
    // Proves that the lower level was skipped: an examination would have moved the recorded rising
    // direction (1) in here.
    EXPECT_EQ(threshold.GetLowerLevel().GetPreviousDirection(), 0);
    // 120 after 150 stays above both 100 and 50. As the upper level doesn't fire, the lower one is
    // examined and its old outcome is cleared.
    EXPECT_FALSE(threshold.Evaluate(120)); // both examined now, neither fires
    EXPECT_FALSE(threshold.GetLowerLevel().IsFired());
    EXPECT_FALSE(threshold.IsFired());
}

TEST(AlarmThreshold, SetOneLevelTakesTheModeAsGiven)
{
    AlarmThreshold threshold;
    // Unlike the constructor and Set, the setters for one level don't turn an unset mode into
    // rising, so 150 after 0 stays quiet below.
    threshold.SetUpperLevel(100.0, L::MODE_UNSET);
    EXPECT_EQ(threshold.GetUpperLevel().GetMode(), L::MODE_UNSET);
    EXPECT_FALSE(threshold.Evaluate(150));
    threshold.SetLowerLevel(50.0, L::MODE_FALLING);
    // Fires because SetLowerLevel kept the current value: 20 after 150 falls through 50, while 20
    // after a value reset to 0 would not.
    EXPECT_TRUE(threshold.Evaluate(20));
    threshold.SetUpperLevel(100.0, L::MODE_RISING);
    EXPECT_TRUE(threshold.Evaluate(150));
}

TEST(AlarmThreshold, ACopyCarriesTheWholeState)
{
    AlarmThreshold threshold(100.0, L::MODE_CROSSING, 50.0, L::MODE_UNSET);
    threshold.SetIndex(3);
    threshold.Evaluate(40);
    // 150 after 40 passes both levels at once; the upper one fires, which gives the copy a rising
    // direction to carry.
    threshold.Evaluate(150);
    const AlarmThreshold copy(threshold);
    EXPECT_EQ(copy.GetIndex(), 3);
    EXPECT_EQ(copy.GetCurrentValue(), 150.0);
    EXPECT_EQ(copy.GetPreviousValue(), 40.0);
    EXPECT_EQ(copy.GetUpperLevel(), threshold.GetUpperLevel());
    EXPECT_EQ(copy.GetLowerLevel(), threshold.GetLowerLevel());
    EXPECT_TRUE(copy.IsUpperRising());
}

// Converting a double outside the range of int is undefined behaviour in C++, hence the clamp
// first. Truncation goes towards zero, so -149.9 gives -149 and 2147483646.7 stays one below
// INT_MAX. NaN fails every ordered comparison and has its own expected result, 0.
TEST(AlarmThreshold, TheValueAsAnIntegerIsClampedBeforeItIsTruncated)
{
    const struct {
        double m_Value;
        std::int32_t m_Expected;
    } cases[] = {
        {0.0, 0},
        {149.9, 149},
        {-149.9, -149},
        {2147483646.7, 2147483646},
        {2147483647.0, INT_MAX},
        {2147483648.0, INT_MAX},
        {1e300, INT_MAX},
        {std::numeric_limits<double>::infinity(), INT_MAX},
        {-2147483648.0, INT_MIN},
        {-1e300, INT_MIN},
        {-std::numeric_limits<double>::infinity(), INT_MIN},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        // A new threshold per value keeps the rows independent; the level and its mode play no
        // part in the integer value.
        AlarmThreshold threshold(kLevel, L::MODE_CROSSING);
        threshold.Evaluate(c.m_Value);
        EXPECT_EQ(threshold.GetCurrentValueAsInt(), c.m_Expected) << c.m_Value;
    }
}

TEST(AlarmThreshold, DumpShowsIndexAndValuesOnly)
{
    AlarmThreshold threshold(kLevel, L::MODE_CROSSING);
    threshold.SetIndex(2);
    threshold.Evaluate(1.5);
    threshold.Evaluate(250);
    const std::string dump = threshold.FormatDump(DumpStyleBareWithClass | DumpSeparatorBlank);
    // The row is index, current value, previous value, the same order as the header below; the
    // level of 100 does not appear.
    EXPECT_EQ(dump, "AlarmThreshold\n2 250 1.5\n");
    EXPECT_EQ(threshold.FormatMemberHeader(DumpSeparatorPad), "Index Current Previous");
}

// ---------------------------------------------------------------------------
// The list

TEST(AlarmThresholds, AddNumbersByPositionAndEveryThresholdIsEvaluated)
{
    AlarmThresholds list;
    EXPECT_TRUE(list.Add(std::make_unique<AlarmThreshold>(100.0, L::MODE_RISING)));
    EXPECT_TRUE(list.Add(std::make_unique<AlarmThreshold>(1000.0, L::MODE_RISING)));
    EXPECT_TRUE(list.Add(std::make_unique<AlarmThreshold>(kUnset, L::MODE_UNSET, 50.0, L::MODE_UNSET)));
    ASSERT_EQ(list.GetSize(), 3u);
    // The index is the position counted from 0 and is assigned by Add; before that a threshold
    // reports -1.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(list.GetAt(i)->GetIndex(), static_cast<int>(i));
    // One past the last position gives null, not an error.
    EXPECT_EQ(list.GetAt(3), nullptr);

    // The first fires; the others still take the value.
    EXPECT_TRUE(list.EvaluateValue(150));
    EXPECT_TRUE(list.GetAt(0)->IsFired());
    EXPECT_FALSE(list.GetAt(1)->IsFired());
    // The list must not stop at the first threshold that fires. If it did, the third would still
    // hold 0, and 20 after 0 would not be the fall through 50 that is expected next.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(list.GetAt(i)->GetCurrentValue(), 150.0) << i;
    // Only the last fires: still true.
    EXPECT_TRUE(list.EvaluateValue(20));
    EXPECT_FALSE(list.GetAt(0)->IsFired());
    EXPECT_TRUE(list.GetAt(2)->IsFired());
    // 30 after 20 stays below 50, 100 and 1000, so no threshold fires and the combined result is
    // false.
    EXPECT_FALSE(list.EvaluateValue(30));

    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.EvaluateValue(5000));
    // Numbering starts again at 0 once the list has been emptied.
    EXPECT_TRUE(list.Add(std::make_unique<AlarmThreshold>(1.0, L::MODE_RISING)));
    EXPECT_EQ(list.GetAt(0)->GetIndex(), 0);
}

TEST(AlarmThresholds, TheSumOfTheRowsValuesEachInItsOwnMode)
{
    // 6400 octets in 100 packets over 2 s.
    const auto row = [](std::int32_t mode, std::int32_t evaluation) {
        // The span of 2 s is what the rate is divided by; mode and evaluation decide which figure
        // the row contributes.
        auto element = std::make_unique<StatisticElement>(TimeSpan(2, TimeUnitSeconds), mode, evaluation, 1000.0);
        element->GetStatistic().Set(6400, 100, 0, 100, 0, 0, 0, 0, 0, 0, Timestamp(), Timestamp());
        return element;
    };
    StatisticArray rows;
    rows.AddElement(row(MonitorDataStatistic::MODE_PACKETS, MonitorDataStatistic::EVALUATE_RAW), &g_InvalidTuple,
                    -1, SafeObject::PointerAssignment);
    rows.AddElement(row(MonitorDataStatistic::MODE_OCTETS, MonitorDataStatistic::EVALUATE_RATE), &g_InvalidTuple,
                    -1, SafeObject::PointerAssignment);
    rows.AddElement(row(MonitorDataStatistic::MODE_AVERAGE, MonitorDataStatistic::EVALUATE_RAW), &g_InvalidTuple,
                    -1, SafeObject::PointerAssignment);

    AlarmThresholds list;
    list.Add(std::make_unique<AlarmThreshold>(3000.0, L::MODE_RISING));
    EXPECT_TRUE(list.Evaluate(&rows));
    // 100 packets, 6400 / 2 = 3200 octets per second and 6400 / 100 = 64 octets per packet add up
    // to 3364, above the level of 3000. The figures are computed, so the comparison allows
    // rounding in the last digits.
    EXPECT_DOUBLE_EQ(list.GetAt(0)->GetCurrentValue(), 100.0 + 3200.0 + 64.0);
    // No rows: the sum is 0 (a fall under the level, for a crossing one).
    AlarmThresholds falling;
    auto threshold = std::make_unique<AlarmThreshold>(50.0, L::MODE_CROSSING);
    // Done before the threshold joins the list, so that the sum of 0 has a value above 50 to fall
    // from.
    threshold->Evaluate(80.0);
    falling.Add(std::move(threshold));
    // A null row pointer is accepted and counts as a sum of 0; 0 after 80 falls through 50.
    EXPECT_TRUE(falling.Evaluate(nullptr));
    EXPECT_EQ(falling.GetAt(0)->GetCurrentValue(), 0.0);
    const StatisticArray empty;
    // An empty array also sums to 0, but now 0 follows 0 and nothing is crossed.
    EXPECT_FALSE(falling.Evaluate(&empty));
}

TEST(AlarmThresholds, DumpCountsTheThresholds)
{
    AlarmThresholds list;
    EXPECT_EQ(list.FormatDump(DumpStyleBareWithClass), "AlarmThresholds (empty)\n\n");
    list.Add(std::make_unique<AlarmThreshold>(100.0, L::MODE_RISING));
    list.Add(std::make_unique<AlarmThreshold>(200.0, L::MODE_RISING));
    const std::string elements = list.FormatElements(DumpStyleBareWithClass | DumpSeparatorBlank);
    // Each threshold contributes its class line and its row; the values are 0 because nothing has
    // been evaluated yet.
    EXPECT_EQ(elements, "AlarmThresholds (2 elements)\nAlarmThreshold\n0 0 0\nAlarmThreshold\n1 0 0\n");
    // The text for a single element row is empty even though position 0 is occupied.
    EXPECT_EQ(list.FormatElementRow(0), "");
}

} // namespace
