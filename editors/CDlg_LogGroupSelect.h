// CDlg_LogGroupSelect: "Configure Log Group" (dialog 215), which picks the
// log group to edit, or names a new one: an editable list of the configured
// groups (at most 32 characters) with "Edit", "New" and "Cancel".
#pragma once

#include <QDialog>

#include <string>

class LogGroupEditorHost;
class QComboBox;

class CDlg_LogGroupSelect : public QDialog {
    Q_OBJECT

public:
    static constexpr int kNameLimit = 32;
    // "Please enter or select a name".
    static constexpr unsigned kStringEnterName = 192;
    // "Name %1 is already in use."
    static constexpr unsigned kStringNameInUse = 193;

    explicit CDlg_LogGroupSelect(LogGroupEditorHost& host, QWidget* parent = nullptr);

    QComboBox* GetGroupCombo() const { return m_Group; }

    // "Edit": the editor of the group named (a new group for an unknown
    // name); box 192 for an empty one. The dialog closes in every case.
    void OnEdit();
    // "New": a new group of that name and its editor; box 192 for an empty
    // name and 193 for a name in use, and the dialog stays.
    void OnNew();

private:
    std::string Name() const;

    LogGroupEditorHost& m_Host;
    QComboBox* m_Group;
};
