// CDlgAddSCBar: asks the title of a new shortcut bar, or the new title of
// the active one. OK with an empty title cancels.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

class CDlgAddSCBar : public QDialog {
    Q_OBJECT

public:
    // The title field.
    static constexpr int IDC_TITLE = 1182;

    // `rename`: the title replaces the active bar's.
    explicit CDlgAddSCBar(bool rename, QWidget* parent = nullptr);

    bool IsRename() const { return m_Rename; }
    // The title read by OK (empty until then).
    const QString& GetTitle() const { return m_Title; }
    QLineEdit* TitleEdit() const { return m_Edit; }

private:
    void OnOk();

    bool m_Rename;
    QString m_Title;
    QLineEdit* m_Edit = nullptr;
};
