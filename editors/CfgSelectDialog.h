// CfgSelectDialog: the shape the three configuration selection dialogs
// share: an editable, sorted name box beside its label, "New", "Edit" (the
// default) and "Cancel". The box lists the names of the configuration's
// records of one kind; "Edit" opens the named record's configuration window
// and "New" creates a record of the typed name first. What a kind does is
// in its subclass (CDlg_CfgDeviceSelect, CDlg_CfgClassSelect,
// CDlg_CfgNetworkSelect).
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class ConfigSelectHost;
class ExplorerInfo;
class QComboBox;
class QPushButton;

class CfgSelectDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxNameLength = 32;
    static constexpr int IDC_NEW = 1078;
    // "Please enter or select a name"
    static constexpr unsigned kStringEnterName = 192;
    // "Name %1 is already in use."
    static constexpr unsigned kStringNameInUse = 193;

    QComboBox* NameBox() const { return m_NameBox; }
    QPushButton* NewButton() const { return m_NewButton; }
    QPushButton* EditButton() const { return m_EditButton; }

    // The typed name, at most 32 characters.
    std::string GetName() const;

    // "Edit": opens the named record's configuration window (a name the
    // kind does not know goes its own way, see the subclasses); the dialog
    // ends.
    virtual void OnOK() = 0;
    // "New": an empty name shows 192 and the dialog stays; else the record
    // is created and its configuration window opens, and the dialog ends;
    // a taken name shows 193 and the dialog stays.
    void OnNew();

public Q_SLOTS:
    void accept() override { OnOK(); }

protected:
    CfgSelectDialog(ConfigSelectHost& host, const QString& title, const QString& label, int boxId,
                    const std::vector<std::string>& names, QWidget* parent);

    // Creates the record of the (non-empty) name and opens its window:
    // true when done, false (the reason shown) when the dialog stays.
    virtual bool CreateAndOpen(const std::string& name) = 0;
    // "New" without ending the dialog: true when the record was made.
    bool NewRecord();
    // The live item of that name in the kind's map, or null.
    ExplorerInfo* FindLive(const std::string& name, int kind) const;
    // Message 193 for the name, with the given icon.
    static void ShowNameInUse(const std::string& name, unsigned icon);
    // Ends the dialog with OK.
    void End() { QDialog::accept(); }

    ConfigSelectHost& m_Host;

private:
    QComboBox* m_NameBox = nullptr;
    QPushButton* m_NewButton = nullptr;
    QPushButton* m_EditButton = nullptr;
};
