// ActiveTestMonitorModel: the rows of the "Active Test Monitor" list.
#include "events/ActiveTestMonitorModel.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "foundation/StringPrintf.h"

namespace {

// Keeps the list's rows as copies, each with raw values for sorting and ready texts for display
// and printing. Added appends a row, Tested and Removed find theirs by the device's name, and each
// of these two returns the row's index, or -1, so that a view can follow the change. SortByColumn
// compares the raw values through Less, never the texts, and returns how the rows moved. The
// helpers here give Less its order for names and times.
unsigned char LowerAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// -1, 0 or 1 as `left` sorts before, with or after `right`, letters of
// either case alike.
int CompareNoCase(const std::string& left, const std::string& right)
{
    const std::size_t length = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char a = LowerAscii(static_cast<unsigned char>(left[i]));
        const unsigned char b = LowerAscii(static_cast<unsigned char>(right[i]));
        // Bytes are compared unsigned, so those above 127 sort after the ASCII letters whatever
        // the sign of char.
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (left.size() == right.size())
        return 0;
    // When one name begins the other, the shorter comes first: "ab" sorts before "ABc".
    return left.size() < right.size() ? -1 : 1;
}

// A time that is not valid sorts before every valid one; two such are equal.
bool TimeLess(const platform::OleDateTime& left, const platform::OleDateTime& right)
{
    // Two invalid times give false both ways round, which the sort needs in order to treat them as
    // equal.
    if (!left.IsValid() || !right.IsValid())
        return !left.IsValid() && right.IsValid();
    return left.GetDate() < right.GetDate();
}

platform::OleDateTime InvalidTime()
{
    platform::OleDateTime time;
    time.SetStatus(platform::DateTimeStatus::invalid);
    return time;
}

} // namespace

std::string ActiveTestMonitorModel::IntervalText(int intervalMinutes)
{
    // Only the hour and minute of the interval count, as in the device's
    // configuration.
    const int minutes = std::max(intervalMinutes, 0);
    // 90 minutes gives " 01:30". Whole days drop out: 1445 minutes is 24 hours and 5 minutes and
    // gives " 00:05".
    return StringPrintf(" %02d:%02d", minutes / 60 % 24, minutes % 60);
}

std::string ActiveTestMonitorModel::TimeText(const platform::OleDateTime& time)
{
    // The date-time formatting writes in the C locale: English month names.
    return time.Format(kTimeFormat);
}

void ActiveTestMonitorModel::Added(const ActiveTestManager::ActiveTestInfo& test, const LastResult& last,
                                   const platform::OleDateTime& now)
{
    // No check is made for a row of the same name; a second one is appended, and lookups by name
    // then find the first.
    Row row;
    row.testId = test.id;
    row.deviceName = test.name;
    row.intervalMinutes = test.intervalMinutes;
    row.status = last.status;
    row.roundTrip = last.roundTrip;
    row.texts[COLUMN_DEVICE] = test.name;
    row.texts[COLUMN_FREQUENCY] = IntervalText(test.intervalMinutes);
    switch (last.status) {
    case ActiveTestResult::kStatusAnswered:
        row.lastTestTime = last.time;
        row.texts[COLUMN_LAST_TEST] = TimeText(last.time);
        row.texts[COLUMN_LAST_RESULT] = StringPrintf(" %d msec ", last.roundTrip);
        break;
    case ActiveTestResult::kStatusFailed:
        row.lastTestTime = last.time;
        row.texts[COLUMN_LAST_TEST] = TimeText(last.time);
        row.texts[COLUMN_LAST_RESULT] = last.text.empty() ? std::string(kNoResponse) : last.text;
        break;
    default:
        // No result yet (or none the list can show).
        row.lastTestTime = InvalidTime();
        // Replaces whatever status came in, so unknown values do not stay in the row. The texts of
        // the last test and last result remain empty.
        row.status = ActiveTestResult::kStatusNoResult;
        break;
    }
    // Counted from now, not from the last test: 5 remaining minutes at 14:07 give 14:12.
    row.nextTime = now + platform::OleDateTimeSpan(0, 0, test.remainingMinutes, 0);
    row.texts[COLUMN_NEXT_TEST] = TimeText(row.nextTime);
    m_Rows.push_back(std::move(row));
}

int ActiveTestMonitorModel::Tested(const ActiveTestResult& result)
{
    // A result may arrive for a device without a row; it is then ignored.
    const int index = FindDevice(result.deviceName);
    if (index < 0)
        return -1;
    Row& row = m_Rows[static_cast<std::size_t>(index)];
    row.status = result.status;
    row.roundTrip = result.roundTrip;
    row.lastTestTime = result.testTime;
    // The scheduler has already worked out this time in the dialog's copy of the result, so
    // nothing is added here.
    row.nextTime = result.nextTime;
    row.texts[COLUMN_LAST_RESULT] = result.status == ActiveTestResult::kStatusAnswered
                                        ? StringPrintf("%d", result.roundTrip)
                                        : std::string(kNoResponse);
    row.texts[COLUMN_LAST_TEST] = TimeText(result.testTime);
    row.texts[COLUMN_NEXT_TEST] = TimeText(result.nextTime);
    return index;
}

int ActiveTestMonitorModel::Removed(const std::string& name)
{
    const int index = FindDevice(name);
    // The index is that of the row before it went; the rows below it each move up by one.
    if (index >= 0)
        m_Rows.erase(m_Rows.begin() + index);
    return index;
}

void ActiveTestMonitorModel::Cleared()
{
    // The sort column and direction stay, so sorting a refilled list by the same column still
    // turns the direction round.
    m_Rows.clear();
}

int ActiveTestMonitorModel::FindDevice(const std::string& name) const
{
    // Upper and lower case count here, unlike in the sort by device.
    for (std::size_t i = 0; i < m_Rows.size(); ++i)
        if (m_Rows[i].texts[COLUMN_DEVICE] == name)
            return static_cast<int>(i);
    return -1;
}

bool ActiveTestMonitorModel::Less(int column, const Row& left, const Row& right)
{
    switch (column) {
    case COLUMN_DEVICE:
        return CompareNoCase(left.deviceName, right.deviceName) < 0;
    case COLUMN_FREQUENCY:
        return left.intervalMinutes < right.intervalMinutes;
    case COLUMN_NEXT_TEST:
        return TimeLess(left.nextTime, right.nextTime);
    case COLUMN_LAST_TEST:
        return TimeLess(left.lastTestTime, right.lastTestTime);
    case COLUMN_LAST_RESULT: {
        // Answered results first, by round trip; the others after them.
        const bool leftAnswered = left.status == ActiveTestResult::kStatusAnswered;
        const bool rightAnswered = right.status == ActiveTestResult::kStatusAnswered;
        // Round trips of 35 and 20 and a failed test sort as 20, 35, failed. Two results without
        // an answer are equal, whatever their round trips hold.
        if (leftAnswered != rightAnswered)
            return leftAnswered;
        return leftAnswered && left.roundTrip < right.roundTrip;
    }
    default:
        return false;
    }
}

std::vector<int> ActiveTestMonitorModel::SortByColumn(int column)
{
    if (column < 0 || column >= COLUMN_COUNT)
        return {};
    // Must run before the column is stored, as it compares with the column sorted last. The first
    // sort by a column is ascending, the next by the same column descending, and another column
    // starts ascending again.
    m_SortAscending = column == m_SortColumn ? !m_SortAscending : true;
    m_SortColumn = column;

    // Indices are sorted instead of rows, so the rows stay put while they are compared and the
    // result doubles as the map of the move. Devices C, A, B give 1, 2, 0 ascending and 0, 2, 1
    // descending.
    std::vector<int> order(m_Rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this, column](int a, int b) {
        return Less(column, m_Rows[static_cast<std::size_t>(a)], m_Rows[static_cast<std::size_t>(b)]);
    });
    // The other way round is the ascending order upside down, rows equal
    // in the column included.
    if (!m_SortAscending)
        std::reverse(order.begin(), order.end());
    // Each index occurs once in the order, so each row is moved from exactly once.
    std::vector<Row> sorted;
    sorted.reserve(m_Rows.size());
    for (const int index : order)
        sorted.push_back(std::move(m_Rows[static_cast<std::size_t>(index)]));
    m_Rows = std::move(sorted);
    return order;
}

std::vector<ActiveTestMonitorModel::Texts> ActiveTestMonitorModel::GetPrintLines() const
{
    // The titles take the first line, so an empty list still gives one line. The cells are copies
    // and stay valid when the rows change.
    std::vector<Texts> lines;
    lines.reserve(m_Rows.size() + 1);
    Texts titles;
    for (std::size_t column = 0; column < titles.size(); ++column)
        titles[column] = kColumnTitles[column];
    lines.push_back(std::move(titles));
    for (const Row& row : m_Rows)
        lines.push_back(row.texts);
    return lines;
}
