// CDlg_ActiveTestMonitor: the modeless "Active Test Monitor" window. It
// lists the scheduled active tests, one row a device, with the device's
// test interval, when it is tested next, when it was tested last and how
// that went, and the number of tests. The application feeds it what the
// scheduler reports (a test added, tested or removed, every test dropped);
// each row is the window's own copy. A column header sorts the list (again:
// the other way round); "Print" sends the list to a printer chosen by the
// user. Closing it, by any way, tells its host once; it then deletes
// itself.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QString>

#include <array>
#include <string>
#include <vector>

#include "events/ActiveTestManager.h"
#include "events/ActiveTestMonitorModel.h"
#include "events/ActiveTestResult.h"
#include "foundation/RequestRegistry.h"

class ActiveTestMonitorHost;
class ActiveTestMonitorTable;
class CTextPrint;
class QLineEdit;
class QTreeView;

class CDlg_ActiveTestMonitor : public QDialog, public RequestOwner {
    Q_OBJECT

public:
    static constexpr int IDD = 337;
    // Controls (object names are their numbers).
    static constexpr int ID_OK = 1;
    static constexpr int IDC_LIST = 150;
    static constexpr int IDC_NUMBER_OF_TESTS = 1171;
    static constexpr int ID_PRINT = 580;
    // The columns, left to right.
    using Column = ActiveTestMonitorModel::Column;
    static constexpr int COLUMN_COUNT = ActiveTestMonitorModel::COLUMN_COUNT;
    // Their shares (%) of the list's width.
    static constexpr std::array<int, COLUMN_COUNT> kColumnShares = {20, 15, 20, 20, 25};

    using RowTexts = ActiveTestMonitorModel::Texts;

    explicit CDlg_ActiveTestMonitor(ActiveTestMonitorHost& host, QWidget* parent = nullptr);
    ~CDlg_ActiveTestMonitor() override;

    // A test scheduled: a row at the bottom, with the device's last result
    // as the host has it.
    void OnTestAdded(const ActiveTestManager::ActiveTestInfo& test);
    // A test's result: the row of its device takes it (none: nothing).
    void OnTestTested(const ActiveTestResult& result);
    // A test removed: the row of that name goes.
    void OnTestRemoved(const std::string& name);
    // Every row goes.
    void OnTestsCleared();

    // As a click on the column's header: the rows sorted by it, the other
    // way round when it is the column sorted by last.
    void SortByColumn(int column);
    int GetSortColumn() const { return m_Rows.GetSortColumn(); }
    bool IsSortAscending() const { return m_Rows.IsSortAscending(); }

    // "Print": a destination (OpenPrinter), the list (PrintList), then the
    // output is closed (ClosePrinter). Nothing when no destination opened.
    void OnPrint();
    // Five columns titled as the list's, one blank line, then every row as
    // shown. False when a line did not reach its destination.
    bool PrintList(CTextPrint& print) const;

    // The rows as shown, top to bottom.
    std::vector<RowTexts> GetRows() const;
    int GetNumberOfTests() const { return m_Rows.GetCount(); }
    // The list's view.
    QTreeView* GetList() const { return m_List; }
    // The text of control IDC_NUMBER_OF_TESTS.
    QString GetControlText(int control) const;

    void done(int result) override;

protected:
    // The destination chooser with this window as parent.
    virtual bool OpenPrinter(CTextPrint& print);
    virtual void ClosePrinter(CTextPrint& print);

private:
    void ShowCount();
    // Tells the host, once, that the window is closing.
    void LeaveHost();

    ActiveTestMonitorHost* m_Host;
    ActiveTestMonitorModel m_Rows;
    ActiveTestMonitorTable* m_Table = nullptr;
    QTreeView* m_List = nullptr;
    QLineEdit* m_Count = nullptr;
};
