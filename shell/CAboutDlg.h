// CAboutDlg: the About box, showing the program's name and version.
#pragma once

#include <QDialog>

class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    QLabel* VersionText() const { return m_VersionText; }

private:
    QLabel* m_VersionText = nullptr;
};
