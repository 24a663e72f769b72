// CDlg_PrintSelection: "Print Selection", the devices and networks a report
// prints ("Enabled") and skips ("Disabled"). The buttons move the selected
// rows, or every row, from one list to the other; the moves act on the two
// lists it was given at once (the report document's lists, which become the
// report's selection only when the report is saved).
// User-interface thread only.
#pragma once

#include <QDialog>

#include <vector>

class ExplorerInfo;
class QListView;
class QStandardItemModel;

class CDlg_PrintSelection : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 617;
    static constexpr int IDC_ENABLED = 1134;
    static constexpr int IDC_DISABLED = 1133;
    static constexpr int IDC_DISABLE = 1261;
    static constexpr int IDC_ENABLE = 1262;
    static constexpr int IDC_DISABLE_ALL = 1263;
    static constexpr int IDC_ENABLE_ALL = 1264;
    static constexpr int IDC_CLOSE = 1;
    // The role that holds a row's item.
    static constexpr int kItemRole = Qt::UserRole + 1;

    explicit CDlg_PrintSelection(QWidget* parent = nullptr);

    // The printed and skipped lists the dialog shows and changes; both are
    // shown at once.
    void SetLists(std::vector<ExplorerInfo*>* printed, std::vector<ExplorerInfo*>* skipped);
    // Both lists shown afresh from the item lists, sorted by name.
    void RefillLists();

    // ">>>", "<<<", "Disable All", "Enable All".
    void OnDisable();
    void OnEnable();
    void OnDisableAll();
    void OnEnableAll();

    QListView* EnabledList() const { return m_EnabledList; }
    QListView* DisabledList() const { return m_DisabledList; }

private:
    // The items of the selected rows of `view`, moved from `from` to the end
    // of `to`.
    void MoveSelected(QListView* view, std::vector<ExplorerInfo*>& from, std::vector<ExplorerInfo*>& to);
    static void Fill(QStandardItemModel& model, const std::vector<ExplorerInfo*>& items);

    QListView* m_EnabledList = nullptr;
    QListView* m_DisabledList = nullptr;
    QStandardItemModel* m_EnabledModel = nullptr;
    QStandardItemModel* m_DisabledModel = nullptr;
    std::vector<ExplorerInfo*>* m_Printed = nullptr;
    std::vector<ExplorerInfo*>* m_Skipped = nullptr;
};
