// ActiveTestMonitorModel: the rows of the "Active Test Monitor" list, one a
// scheduled test, top to bottom. Each row is a copy of what it shows (the
// test's number, the device's name and interval, the times and outcome of
// its last and next test) and its five cell texts, so the list never reads
// an object of the scheduler, which may drop a test at any time.
//
// Rows are appended as tests are added and stay in place as they are
// tested; a column sort reorders them once (a new row goes to the bottom).
// Times are written with English month names whatever the user's locale.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "events/ActiveTestManager.h"
#include "events/ActiveTestResult.h"
#include "platform/DateTime.h"

class ActiveTestMonitorModel {
public:
    enum Column : int {
        COLUMN_DEVICE,
        COLUMN_FREQUENCY,
        COLUMN_NEXT_TEST,
        COLUMN_LAST_TEST,
        COLUMN_LAST_RESULT,
        COLUMN_COUNT
    };
    static constexpr std::array<const char*, COLUMN_COUNT> kColumnTitles = {"Device", " Freq.", "Next Test",
                                                                             "Last Test", "Last Result"};
    // The format of the "Next Test" and "Last Test" cells.
    static constexpr const char* kTimeFormat = "%d-%b - %H:%M";
    static constexpr const char* kNoResponse = "No Response";

    using Texts = std::array<std::string, COLUMN_COUNT>;

    // A device's last result as the host reads it from the device: the
    // status (ActiveTestResult's values), the round trip in milliseconds,
    // when it was tested and the result's text.
    struct LastResult {
        int status = ActiveTestResult::kStatusNone;
        int roundTrip = -1;
        platform::OleDateTime time;
        std::string text;
    };

    struct Row {
        std::uint64_t testId = 0;
        std::string deviceName;
        int intervalMinutes = 0;
        platform::OleDateTime nextTime;
        // Invalid while the device has no result.
        platform::OleDateTime lastTestTime;
        int status = ActiveTestResult::kStatusNoResult;
        int roundTrip = -1;
        Texts texts;
    };

    // A row for the test at the bottom: its last result as the device has
    // it, its next test the test's remaining minutes from `now`.
    void Added(const ActiveTestManager::ActiveTestInfo& test, const LastResult& last,
               const platform::OleDateTime& now);
    // The row of the result's device (its name exactly) takes the result.
    // The row's index, or -1 when no row has that name (nothing changes).
    int Tested(const ActiveTestResult& result);
    // The first row of that name goes; its index, or -1 for none.
    int Removed(const std::string& name);
    void Cleared();

    // The first row whose "Device" text is `name` exactly; -1 for none.
    int FindDevice(const std::string& name) const;
    int GetCount() const { return static_cast<int>(m_Rows.size()); }
    // Row `row`; must be in range.
    const Row& GetRow(int row) const { return m_Rows[static_cast<std::size_t>(row)]; }
    const std::vector<Row>& GetRows() const { return m_Rows; }

    // Sorts the rows by the column, ascending (rows equal there keep their
    // order); by the column sorted last, the other way round (that order
    // upside down). The former
    // index of each row, in the new order (empty for a column out of range:
    // nothing changes).
    std::vector<int> SortByColumn(int column);
    // -1 until a column is sorted.
    int GetSortColumn() const { return m_SortColumn; }
    bool IsSortAscending() const { return m_SortAscending; }

    // What "Print" writes: the titles, then each row's five cells.
    std::vector<Texts> GetPrintLines() const;

    // The cell texts of an interval (" 00:05") and of a time.
    static std::string IntervalText(int intervalMinutes);
    static std::string TimeText(const platform::OleDateTime& time);

private:
    // True when `left` comes before `right` by the column, ascending.
    static bool Less(int column, const Row& left, const Row& right);

    std::vector<Row> m_Rows;
    int m_SortColumn = -1;
    bool m_SortAscending = true;
};
