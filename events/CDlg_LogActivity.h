// CDlg_LogActivity: the modeless "Log Activity" window. It lists the event
// log's transactions (every raise, acknowledgement and system event kept in
// memory), newest at the top, with the number of entries and the most the
// log keeps. The event log feeds it while it is open; a column header sorts
// the list (again: the other way round); "Print" sends the list to a printer
// chosen by the user. It deletes itself when closed.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "events/LogActivityRow.h"
#include "events/LogActivityTarget.h"
#include "events/LogTransaction.h"

class CTextPrint;
class LogActivityModel;
class LogActivitySortModel;
class LogDoc;
class QLabel;
class QTreeView;

class CDlg_LogActivity : public QDialog, public LogActivityTarget {
    Q_OBJECT

public:
    static constexpr int IDD = 349;
    // Controls (object names are their numbers).
    static constexpr int IDC_LIST = 152;
    static constexpr int IDC_NUMBER_OF_ENTRIES = 1171;
    static constexpr int IDC_MAXIMUM_ENTRIES = 1172;
    static constexpr int ID_PRINT = 581;
    // The columns, left to right (a row's).
    using Column = LogActivityRow::Column;
    static constexpr Column COLUMN_OBJECT_NAME = LogActivityRow::COLUMN_OBJECT_NAME;
    static constexpr Column COLUMN_EVENT = LogActivityRow::COLUMN_EVENT;
    static constexpr Column COLUMN_TIME = LogActivityRow::COLUMN_TIME;
    static constexpr Column COLUMN_ACTION = LogActivityRow::COLUMN_ACTION;
    static constexpr Column COLUMN_COUNT = LogActivityRow::COLUMN_COUNT;
    // Their titles' string numbers and their shares (%) of the list's width.
    static constexpr std::array<unsigned, COLUMN_COUNT> kColumnTitles = LogActivityRow::kColumnTitles;
    static constexpr std::array<int, COLUMN_COUNT> kColumnShares = {25, 20, 30, 25};

    using RowTexts = LogActivityRow::Texts;

    explicit CDlg_LogActivity(LogDoc& log, QWidget* parent = nullptr);
    ~CDlg_LogActivity() override;

    // Registers with the event log, then lists every transaction it holds;
    // what the log adds or drops meanwhile is taken once the list is full.
    void OnInitDialog();

    // LogActivityTarget: a new transaction at the top; the rows of a
    // dropped one removed. Held back while the list is being filled.
    void AddTransactionRow(const LogTransaction& transaction) override;
    void RemoveTransactionRow(std::uint64_t transactionId) override;
    void DetachFromLog() override;

    // True while the list is being filled.
    bool IsBusy() const { return m_Busy; }
    bool IsOpen() const { return m_Open; }

    // As a click on the column's header: the proxy sorts by it (and keeps
    // the rows sorted as they come), the other way round when it is the
    // column sorted by last.
    void SortByColumn(int column);
    int GetSortColumn() const { return m_SortColumn; }
    bool IsSortAscending() const { return m_SortAscending; }

    // "Print": the printer chooser, then the list (PrintList), then the
    // output is closed. Nothing when the chooser is cancelled.
    void OnPrint();
    // Four columns titled as the list's, one blank line, then every row as
    // shown. False when a line did not reach its destination.
    bool PrintList(CTextPrint& print) const;

    // The texts of a transaction's row.
    static RowTexts TransactionRowTexts(const LogTransaction& transaction);
    // The rows as shown, top to bottom.
    std::vector<RowTexts> GetRows() const;
    // The transaction id of each row, top to bottom.
    std::vector<std::uint64_t> GetRowIds() const;
    int GetNumberOfEntries() const { return m_NumberOfEntries; }
    int GetMaximumEntries() const { return m_MaximumEntries; }
    // The list: the rows' model through the sorting proxy.
    QTreeView* GetList() const { return m_List; }
    // The text of control IDC_NUMBER_OF_ENTRIES or IDC_MAXIMUM_ENTRIES.
    QString GetControlText(int control) const;

    void done(int result) override;

private:
    // A call of the log that came while the list was being filled.
    struct Pending {
        bool remove = false;
        LogTransaction transaction;
    };

    void ShowNumbers();
    // Tells the log to forget this window (once).
    void LeaveLog();

    LogDoc* m_LogDoc;
    int m_MaximumEntries = 0;
    int m_NumberOfEntries = 0;
    int m_SortColumn = -1;
    bool m_SortAscending = true;
    bool m_Busy = false;
    bool m_Open = false;
    std::vector<Pending> m_Pending;
    LogActivityModel* m_Rows = nullptr;
    LogActivitySortModel* m_Sorted = nullptr;
    QTreeView* m_List = nullptr;
    QLabel* m_NumberOfEntriesText = nullptr;
    QLabel* m_MaximumEntriesText = nullptr;
};
