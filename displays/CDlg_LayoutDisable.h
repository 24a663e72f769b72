// CDlg_LayoutDisable: the "Device Enable/Disable" dialog of the layout
// diagram: the device elements in two lists, "Enabled" and "Disabled";
// moving a line from one list to the other enables or disables its element
// at once.
//
// User-interface thread only.
#pragma once

#include <list>
#include <memory>

#include <QDialog>

struct LayoutElement;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CDlg_LayoutDisable : public QDialog {
    Q_OBJECT
public:
    // The device elements of `elements` (type 0 with a device) fill the
    // lists; the elements must outlive the dialog.
    explicit CDlg_LayoutDisable(std::list<std::unique_ptr<LayoutElement>>& elements, QWidget* parent = nullptr);

    QTreeWidget* EnabledList() const { return m_Enabled; }
    QTreeWidget* DisabledList() const { return m_Disabled; }

    // ">>>": the selected lines of the Enabled list to the Disabled list.
    void DisableSelected();
    // "<<<": the selected lines of the Disabled list to the Enabled list.
    void EnableSelected();
    // "Disable All", "Enable All": every line.
    void DisableAll();
    void EnableAll();

    // The element a line stands for.
    static LayoutElement* ElementOf(const QTreeWidgetItem& line);

private:
    // Moves the lines (all, or the selected ones) of `from` to the top of
    // `to`, their elements taking `enabled`.
    void Move(QTreeWidget& from, QTreeWidget& to, bool onlySelected, bool enabled);
    // A line for the element at the top of `list`.
    static void InsertLine(QTreeWidget& list, LayoutElement& element, const QString& name);

    QTreeWidget* m_Enabled = nullptr;
    QTreeWidget* m_Disabled = nullptr;
};
