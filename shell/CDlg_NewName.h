// CDlg_NewName: the "Paste" dialog: asks the name of a device, class or
// network pasted from the clipboard. The name must be free in the names of
// its kind: an empty or taken name is refused with a box and the dialog
// stays open.
#pragma once

#include <string>

#include <QDialog>

class CWardlineApp;
class QLabel;
class QLineEdit;

class CDlg_NewName : public QDialog {
    Q_OBJECT

public:
    // The results besides cancel (2).
    static constexpr int kResultOk = 1;
    static constexpr int kResultOkEdit = 1163;
    // The longest name.
    static constexpr int kMaxName = 32;

    // `format`: the clipboard format being pasted (ItemClipboard::Format).
    CDlg_NewName(int format, CWardlineApp& app, QWidget* parent = nullptr);

    const std::string& GetName() const { return m_Name; }
    QLineEdit* NameEdit() const { return m_Edit; }
    QString PromptText() const;

private:
    // OK and OK - Edit: the name is taken when it is free, and the dialog
    // ends with `result`.
    void Finish(int result);

    int m_Format;
    CWardlineApp& m_App;
    std::string m_Name;
    QLineEdit* m_Edit = nullptr;
    QLabel* m_Prompt = nullptr;
};
