// CDlg_LogGroupLevelName: asks for the name of a new level of a log group
// (dialog 218): one edit of at most 32 characters, which has the focus.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

class CDlg_LogGroupLevelName : public QDialog {
    Q_OBJECT

public:
    static constexpr int kNameLimit = 32;

    explicit CDlg_LogGroupLevelName(QWidget* parent = nullptr);

    // The name typed (after OK).
    std::string GetName() const;

private:
    QLineEdit* m_Name;
};
