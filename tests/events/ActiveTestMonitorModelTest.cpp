// The rows of the "Active Test Monitor" list: a row added with each kind of
// last result, a row tested, unknown names ignored, rows removed and
// cleared, sorting by every column and back, the printed lines, and English
// month names under another locale.
#include "events/ActiveTestMonitorModel.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/ScopedUserLocale.h"

namespace monitor_model_test {

using Model = ActiveTestMonitorModel;
using Texts = Model::Texts;
using platform::OleDateTime;

// Both times are minutes. The model adds remainingMinutes to the time it is given to get the next
// test, and shows intervalMinutes only as the frequency, so the two can differ within one case.
ActiveTestManager::ActiveTestInfo Scheduled(const std::string& name, int intervalMinutes, int remainingMinutes,
                                            std::uint64_t id = 1)
{
    ActiveTestManager::ActiveTestInfo test;
    test.id = id;
    test.name = name;
    test.address = "10.77.0.2";
    test.intervalMinutes = intervalMinutes;
    test.remainingMinutes = remainingMinutes;
    return test;
}

// The defaults describe a device that was never tested: round trip -1, a default-constructed time
// and no text. The status is a plain int, so tests can also pass raw numbers such as 0 or 1. The
// initializer is positional and has to follow the field order of LastResult.
Model::LastResult Last(int status, int roundTrip = -1, OleDateTime time = OleDateTime(), std::string text = "")
{
    return Model::LastResult{status, roundTrip, time, std::move(text)};
}

// Here the next test's time comes ready-made in nextTime, whereas a row that is added has it
// worked out from the remaining minutes.
ActiveTestResult Result(const std::string& device, int status, int roundTrip, OleDateTime testTime,
                        OleDateTime nextTime, std::string text = "")
{
    ActiveTestResult result;
    result.deviceName = device;
    result.status = status;
    result.roundTrip = roundTrip;
    result.testTime = testTime;
    result.nextTime = nextTime;
    result.text = std::move(text);
    return result;
}

// Reads the names from the displayed cells in row order, so comparing the list checks both which
// rows exist and how they are ordered.
std::vector<std::string> Names(const Model& model)
{
    std::vector<std::string> names;
    for (const Model::Row& row : model.GetRows())
        names.push_back(row.texts[Model::COLUMN_DEVICE]);
    return names;
}

// A fixed present, so that next-test times can be worked out by hand: 14:00 plus 5 remaining
// minutes is 14:05, and plus 600 it is midnight, which already shows as 17-Dec.
const OleDateTime kNow(2024, 12, 16, 14, 0, 0);

// ---- A row added -----------------------------------------------------------------

struct AddedCase {
    // Used as the suffix of the generated test's name, so it must be unique within the suite and
    // hold only letters, digits and underscores.
    const char* name;
    int intervalMinutes;
    int remainingMinutes;
    Model::LastResult last;
    Texts texts;
    // The status expected in the row, which need not be the one passed in: the unknown status 1
    // ends up as 4, the same as no result.
    int status;
};

// GoogleTest finds this overload through the parameter's namespace. Without it, a failing case
// would be printed as raw bytes instead of by its name.
void PrintTo(const AddedCase& added, std::ostream* out)
{
    *out << added.name;
}

class ActiveTestMonitorRowAdded : public testing::TestWithParam<AddedCase> {};

TEST_P(ActiveTestMonitorRowAdded, ShowsTheDevicesLastResultAndItsNextTest)
{
    const AddedCase& added = GetParam();
    Model model;
    // The id 7 differs from the default of 1, so the check on testId shows that the row really
    // took it from the test.
    model.Added(Scheduled("srv", added.intervalMinutes, added.remainingMinutes, 7), added.last, kNow);
    // An assertion rather than an expectation, because reading row 0 below makes no sense when no
    // row was added.
    ASSERT_EQ(model.GetCount(), 1);
    const Model::Row& row = model.GetRow(0);
    EXPECT_EQ(row.texts, added.texts);
    EXPECT_EQ(row.status, added.status);
    EXPECT_EQ(row.testId, 7u);
    EXPECT_EQ(row.deviceName, "srv");
    EXPECT_EQ(row.intervalMinutes, added.intervalMinutes);
}

// Five minutes before kNow, so a last-test cell and a next-test cell can't be mixed up without a
// case failing.
const OleDateTime kTested(2024, 12, 16, 13, 55, 0);

// The next test follows the remaining minutes and not the interval: with 90 and 30 the frequency
// reads 01:30 while the next test is at 14:30. The interval 23 * 60 + 59 is 1439 minutes, shown as
// 23:59. Both "stale" cases pass a time, a round trip and a text along with a status that has no
// result, to show that none of them reaches the cells.
INSTANTIATE_TEST_SUITE_P(
    EachStatus, ActiveTestMonitorRowAdded,
    testing::Values(
        AddedCase{"AnAnsweredResultShowsItsTimeAndRoundTripInMilliseconds", 5, 5,
                  Last(ActiveTestResult::kStatusAnswered, 12, kTested, "Ping reply"),
                  {"srv", " 00:05", "16-Dec - 14:05", "16-Dec - 13:55", " 12 msec "}, 2},
        AddedCase{"AFailedResultShowsItsTimeAndTheDevicesText", 90, 30,
                  Last(ActiveTestResult::kStatusFailed, -1, kTested, "Ping Error: timed out"),
                  {"srv", " 01:30", "16-Dec - 14:30", "16-Dec - 13:55", "Ping Error: timed out"}, 3},
        AddedCase{"AFailedResultWithoutTextShowsNoResponse", 0, 0, Last(ActiveTestResult::kStatusFailed, -1, kTested),
                  {"srv", " 00:00", "16-Dec - 14:00", "16-Dec - 13:55", "No Response"}, 3},
        AddedCase{"NoResultLeavesTheLastTestEmptyAndCountsAsNoResult", 23 * 60 + 59, 600,
                  Last(ActiveTestResult::kStatusNone, 40, kTested, "stale"),
                  {"srv", " 23:59", "17-Dec - 00:00", "", ""}, 4},
        AddedCase{"AnUnknownStatusIsShownAsNoResult", 5, 5, Last(1, 40, kTested, "stale"),
                  {"srv", " 00:05", "16-Dec - 14:05", "", ""}, 4}),
    [](const testing::TestParamInfo<AddedCase>& info) { return std::string(info.param.name); });

// Besides the empty cell, the row's time value itself must be invalid, so that code working with
// the value can't take a missing test for a real date.
TEST(ActiveTestMonitorRows, ARowWithoutResultHasNoValidLastTestTime)
{
    Model model;
    model.Added(Scheduled("srv", 5, 5), Last(ActiveTestResult::kStatusNone), kNow);
    EXPECT_FALSE(model.GetRow(0).lastTestTime.IsValid());
}

TEST(ActiveTestMonitorRows, NewRowsGoToTheBottomInTheOrderTheyCome)
{
    // The names are added out of alphabetical order, so a model that sorted on insertion would
    // fail here. Last(0) is a status without a result, used where the outcome doesn't matter.
    Model model;
    model.Added(Scheduled("b", 5, 5), Last(0), kNow);
    model.Added(Scheduled("a", 5, 5), Last(0), kNow);
    model.Added(Scheduled("c", 5, 5), Last(0), kNow);
    EXPECT_EQ(Names(model), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(ActiveTestMonitorRows, TheNextTestCrossesTheYearWithTheDate)
{
    Model model;
    // Ten minutes after 23:58 is 00:08 on the next day, so day, month and year all have to roll
    // over together.
    model.Added(Scheduled("srv", 10, 10), Last(0), OleDateTime(2024, 12, 31, 23, 58, 0));
    EXPECT_EQ(model.GetRow(0).texts[Model::COLUMN_NEXT_TEST], "01-Jan - 00:08");
}

// ---- A row tested ----------------------------------------------------------------

struct TestedCase {
    const char* name;
    int status;
    int roundTrip;
    // The expected last cell. A tested row words it differently from an added one: a round trip of
    // 42 is shown as the bare "42", where adding a row with 12 gives " 12 msec ".
    std::string lastResult;
};

void PrintTo(const TestedCase& tested, std::ostream* out)
{
    *out << tested.name;
}

class ActiveTestMonitorRowTested : public testing::TestWithParam<TestedCase> {};

TEST_P(ActiveTestMonitorRowTested, TakesTheResultsTimesAndOutcome)
{
    const TestedCase& tested = GetParam();
    Model model;
    // A second row stands in front, so the returned index 1 proves that the row was searched for
    // by name and that the first one wasn't simply taken.
    model.Added(Scheduled("other", 5, 5), Last(0), kNow);
    model.Added(Scheduled("srv", 5, 5), Last(ActiveTestResult::kStatusAnswered, 12, kTested), kNow);
    // Both times lie months after kNow, so the cells can only match if they are taken from the
    // result and not computed from the row's earlier schedule.
    const OleDateTime pinged(2025, 3, 4, 9, 7, 0);
    const OleDateTime next(2025, 3, 4, 9, 12, 0);
    // Every case passes the same error text. The failed one still expects "No Response", although
    // adding a row with a failed result does show its text.
    EXPECT_EQ(model.Tested(Result("srv", tested.status, tested.roundTrip, pinged, next, "Ping Error: x")), 1);

    const Model::Row& row = model.GetRow(1);
    EXPECT_EQ(row.texts, (Texts{"srv", " 00:05", "04-Mar - 09:12", "04-Mar - 09:07", tested.lastResult}));
    // The row keeps the result's own status number, even where two statuses share the same "No
    // Response" text.
    EXPECT_EQ(row.status, tested.status);
    EXPECT_EQ(row.roundTrip, tested.roundTrip);
    // The other row is left as it was.
    EXPECT_EQ(model.GetRow(0).texts[Model::COLUMN_LAST_RESULT], "");
    EXPECT_EQ(model.GetRow(0).texts[Model::COLUMN_NEXT_TEST], "16-Dec - 14:05");
}

INSTANTIATE_TEST_SUITE_P(
    EachStatus, ActiveTestMonitorRowTested,
    testing::Values(TestedCase{"AnAnswerShowsTheBareRoundTrip", ActiveTestResult::kStatusAnswered, 42, "42"},
                    TestedCase{"AFailureShowsNoResponseWhateverItsText", ActiveTestResult::kStatusFailed, -1,
                               "No Response"},
                    TestedCase{"NoResultShowsNoResponse", ActiveTestResult::kStatusNoResult, -1, "No Response"}),
    [](const testing::TestParamInfo<TestedCase>& info) { return std::string(info.param.name); });

TEST(ActiveTestMonitorRows, AResultForANameNoRowHasChangesNothing)
{
    Model model;
    model.Added(Scheduled("srv", 5, 5), Last(0), kNow);
    // This has to be a copy: a reference would follow the row and make the comparisons below hold
    // whatever changed.
    const Texts before = model.GetRow(0).texts;
    const OleDateTime pinged(2025, 3, 4, 9, 7, 0);
    // Names are matched exactly: another case is another device.
    for (const char* name : {"gone", "SRV", "srv ", ""}) {
        // The result is an answered one with new times, so a wrong match would visibly change the
        // cells as well as return an index other than -1.
        EXPECT_EQ(model.Tested(Result(name, ActiveTestResult::kStatusAnswered, 9, pinged, pinged)), -1) << name;
        EXPECT_EQ(model.GetRow(0).texts, before) << name;
    }
}

// ---- Rows removed and cleared ------------------------------------------------------

TEST(ActiveTestMonitorRows, RemovingANameTakesOnlyItsRowAndUnknownNamesNothing)
{
    Model model;
    for (const char* name : {"a", "b", "c"})
        model.Added(Scheduled(name, 5, 5), Last(0), kNow);
    // The return value is the index the row had before it was taken out, here 1, or -1 when no row
    // has the name. Repeating the call afterwards shows that the row is really gone.
    EXPECT_EQ(model.Removed("b"), 1);
    EXPECT_EQ(Names(model), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(model.Removed("B"), -1);
    EXPECT_EQ(model.Removed("b"), -1);
    EXPECT_EQ(model.GetCount(), 2);
}

TEST(ActiveTestMonitorRows, ClearingTakesEveryRow)
{
    Model model;
    for (const char* name : {"a", "b", "c"})
        model.Added(Scheduled(name, 5, 5), Last(0), kNow);
    model.Cleared();
    EXPECT_EQ(model.GetCount(), 0);
    // A cleared model stays usable: the next row added becomes its only one.
    model.Added(Scheduled("d", 5, 5), Last(0), kNow);
    EXPECT_EQ(Names(model), std::vector<std::string>{"d"});
}

// ---- Sorting ---------------------------------------------------------------------

// Rows whose texts, sorted as text, would come in another order than their
// values: times across a month and a year's end, round trips of one and two
// digits, names of both cases.
class ActiveTestMonitorSort : public testing::Test {
protected:
    ActiveTestMonitorSort()
    {
        // Ten minutes before midnight on the last day of the year, so 20 remaining minutes cross
        // into January while 5 and 1 do not. Sorted as text, "01-Jan" would wrongly come before
        // "31-Dec".
        const OleDateTime now(2024, 12, 31, 23, 50, 0);
        // Next tests: 23:55, 01-Jan 00:10, 23:51.
        m_Model.Added(Scheduled("Beta", 30, 5, 1), Last(ActiveTestResult::kStatusAnswered, 50, OleDateTime(2024, 2, 9, 8, 0, 0)), now);
        // With Beta on 9 February and gamma on 1 March, this 10 January is the earliest date but
        // would be the last as text. In the same way the round trips 50 and 7 would swap places as
        // text.
        m_Model.Added(Scheduled("alpha", 120, 20, 2), Last(ActiveTestResult::kStatusFailed, -1, OleDateTime(2024, 1, 10, 8, 0, 0)), now);
        m_Model.Added(Scheduled("gamma", 5, 1, 3), Last(ActiveTestResult::kStatusAnswered, 7, OleDateTime(2024, 3, 1, 8, 0, 0)), now);
        m_Model.Added(Scheduled("delta", 60, 20, 4), Last(ActiveTestResult::kStatusNone), now);
    }

    // Starts unsorted, with Beta, alpha, gamma and delta at the indexes 0 to 3.
    Model m_Model;
};

struct SortCase {
    const char* name;
    int column;
    std::vector<std::string> ascending;
};

void PrintTo(const SortCase& sort, std::ostream* out)
{
    *out << sort.name;
}

// Adds only the parameter interface, because the fixture already derives from testing::Test and
// TestWithParam would bring in that base a second time.
class ActiveTestMonitorSortByColumn : public ActiveTestMonitorSort, public testing::WithParamInterface<SortCase> {};

TEST_P(ActiveTestMonitorSortByColumn, SortsAscendingThenTheOtherWayRoundOnTheSecondClick)
{
    const SortCase& sort = GetParam();
    m_Model.SortByColumn(sort.column);
    EXPECT_EQ(m_Model.GetSortColumn(), sort.column);
    EXPECT_TRUE(m_Model.IsSortAscending());
    EXPECT_EQ(Names(m_Model), sort.ascending);

    m_Model.SortByColumn(sort.column);
    EXPECT_FALSE(m_Model.IsSortAscending());
    // The second click must give the exact reverse, equal rows included: by next test alpha and
    // delta tie, and descending has to show delta first. A stable sort with only the comparison
    // turned round would leave alpha first and fail.
    const std::vector<std::string> descending(sort.ascending.rbegin(), sort.ascending.rend());
    EXPECT_EQ(Names(m_Model), descending);
}

INSTANTIATE_TEST_SUITE_P(
    EachColumn, ActiveTestMonitorSortByColumn,
    testing::Values(
        SortCase{"DeviceNamesWithoutRegardToCase", Model::COLUMN_DEVICE, {"alpha", "Beta", "delta", "gamma"}},
        SortCase{"FrequencyByTheIntervals", Model::COLUMN_FREQUENCY, {"gamma", "Beta", "delta", "alpha"}},
        // alpha and delta are due at the same minute: they keep their order
        // ascending (and, reversed, come the other way round).
        SortCase{"NextTestByTheTimesAcrossTheYearsEnd", Model::COLUMN_NEXT_TEST, {"gamma", "Beta", "alpha", "delta"}},
        SortCase{"LastTestByTheTimesWithNoResultOnItsOwnSide", Model::COLUMN_LAST_TEST,
                 {"delta", "alpha", "Beta", "gamma"}},
        SortCase{"LastResultAnsweredByRoundTripBeforeTheOthers", Model::COLUMN_LAST_RESULT,
                 {"gamma", "Beta", "alpha", "delta"}}),
    [](const testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

TEST_F(ActiveTestMonitorSort, AnotherColumnStartsAscendingAgain)
{
    m_Model.SortByColumn(Model::COLUMN_DEVICE);
    m_Model.SortByColumn(Model::COLUMN_DEVICE);
    // Makes sure the direction really is descending before the column changes; otherwise the check
    // for ascending below would prove nothing.
    ASSERT_FALSE(m_Model.IsSortAscending());
    m_Model.SortByColumn(Model::COLUMN_FREQUENCY);
    EXPECT_TRUE(m_Model.IsSortAscending());
    EXPECT_EQ(Names(m_Model), (std::vector<std::string>{"gamma", "Beta", "delta", "alpha"}));
}

TEST_F(ActiveTestMonitorSort, ReportsWhereEachRowCameFrom)
{
    // Each entry is the former index of the row that now stands at that position: alpha came from
    // 1, Beta from 0, delta from 3 and gamma from 2.
    EXPECT_EQ(m_Model.SortByColumn(Model::COLUMN_DEVICE), (std::vector<int>{1, 0, 3, 2}));
}

TEST_F(ActiveTestMonitorSort, AColumnOutOfRangeChangesNothing)
{
    const std::vector<std::string> before = Names(m_Model);
    // COLUMN_COUNT is the first value past the last column. The empty result tells the caller that
    // no row moved, and the sort column stays at -1, which stands for not sorted.
    EXPECT_TRUE(m_Model.SortByColumn(Model::COLUMN_COUNT).empty());
    EXPECT_TRUE(m_Model.SortByColumn(-1).empty());
    EXPECT_EQ(Names(m_Model), before);
    EXPECT_EQ(m_Model.GetSortColumn(), -1);
}

TEST_F(ActiveTestMonitorSort, ARowTestedAfterASortIsFoundWhereItNowStands)
{
    m_Model.SortByColumn(Model::COLUMN_DEVICE);
    const OleDateTime pinged(2025, 1, 1, 0, 1, 0);
    // gamma was added at index 2 and the sort moved it to 3, so the name must be looked up in the
    // current order and not through a remembered index.
    EXPECT_EQ(m_Model.Tested(Result("gamma", ActiveTestResult::kStatusAnswered, 3, pinged, pinged)), 3);
    EXPECT_EQ(m_Model.GetRow(3).texts[Model::COLUMN_LAST_RESULT], "3");
}

// ---- Printing and the locale -------------------------------------------------------

TEST(ActiveTestMonitorRows, PrintLinesAreTheTitlesThenEachRowsCells)
{
    Model model;
    model.Added(Scheduled("srv", 5, 5), Last(ActiveTestResult::kStatusAnswered, 12, kTested), kNow);
    model.Added(Scheduled("pc", 10, 10), Last(0), kNow);
    // A row without a result still yields all five cells, the last two empty, so each line keeps
    // the same columns as the titles.
    EXPECT_EQ(model.GetPrintLines(),
              (std::vector<Texts>{{"Device", " Freq.", "Next Test", "Last Test", "Last Result"},
                                  {"srv", " 00:05", "16-Dec - 14:05", "16-Dec - 13:55", " 12 msec "},
                                  {"pc", " 00:10", "16-Dec - 14:10", "", ""}}));
}

TEST(ActiveTestMonitorRows, MonthNamesAreEnglishUnderAGermanLocale)
{
    // Must be in place before the model formats anything, since the texts are made while rows are
    // added and tested.
    ScopedUserLocale german(kDecimalCommaLocale);
    if (!german.IsActive())
        GTEST_SKIP() << german.MissingText();
    Model model;
    // Months whose German abbreviations differ: Mär, Mai, Okt, Dez.
    model.Added(Scheduled("srv", 5, 5), Last(ActiveTestResult::kStatusAnswered, 12, OleDateTime(2024, 3, 5, 7, 4, 0)),
                OleDateTime(2024, 5, 1, 8, 0, 0));
    // Replaces both times set when the row was added, so this model ends up checking only October
    // and December.
    model.Tested(Result("srv", ActiveTestResult::kStatusAnswered, 12, OleDateTime(2024, 10, 2, 9, 0, 0),
                        OleDateTime(2024, 12, 24, 18, 30, 0)));
    EXPECT_EQ(model.GetRow(0).texts[Model::COLUMN_NEXT_TEST], "24-Dec - 18:30");
    EXPECT_EQ(model.GetRow(0).texts[Model::COLUMN_LAST_TEST], "02-Oct - 09:00");

    // A second model that is never tested keeps the March and May texts, which checks the
    // formatting done when a row is added.
    Model added;
    added.Added(Scheduled("srv", 5, 5), Last(ActiveTestResult::kStatusFailed, -1, OleDateTime(2024, 3, 5, 7, 4, 0)),
                OleDateTime(2024, 5, 1, 8, 0, 0));
    EXPECT_EQ(added.GetRow(0).texts[Model::COLUMN_LAST_TEST], "05-Mar - 07:04");
    EXPECT_EQ(added.GetRow(0).texts[Model::COLUMN_NEXT_TEST], "01-May - 08:05");
}

} // namespace monitor_model_test
