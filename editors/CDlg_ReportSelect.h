// CDlg_ReportSelect: "Configure Report", the list of reports with when they
// run ("Trigger") and how often they repeat ("Period"). "Edit" opens the
// chosen report's configuration window, "New" one for a new report.
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCfgReport;
class QStandardItemModel;
class QTreeView;

class CDlg_ReportSelect : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 616;
    static constexpr int IDC_LIST = 1133;
    static constexpr int IDC_EDIT = 1;
    static constexpr int IDC_NEW = 1078;
    static constexpr int IDC_CANCEL = 2;

    // Opens the configuration window of the report of that name (an empty
    // name: a new report).
    using OpenReport = std::function<void(const std::string& name)>;

    CDlg_ReportSelect(const std::vector<std::unique_ptr<CCfgReport>>& reports, OpenReport openReport,
                      QWidget* parent = nullptr);

    // "Edit": the selected report's window; without a selection the dialog
    // stays.
    void OnOK();
    // "New": a window for a new report.
    void OnNew();

    QTreeView* List() const { return m_List; }

    // A row's texts: the trigger ("Tuesday 08:05") and the period ("2
    // Hour(s)", empty for a report that repeats only weekly).
    static QString TriggerText(const CCfgReport& report);
    static QString PeriodText(const CCfgReport& report);

private:
    void FillList();

    const std::vector<std::unique_ptr<CCfgReport>>& m_Reports;
    OpenReport m_OpenReport;
    QTreeView* m_List = nullptr;
    QStandardItemModel* m_Model = nullptr;
};
