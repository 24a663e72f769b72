// CDlg_Startup: the "Korvane Initialization" dialog. It starts the monitor,
// shows the version, the database and the monitor's state, and closes by
// itself once the monitor runs and ten seconds have passed; "Continue"
// closes it at any time. When no adapter opened for want of the rights to
// capture, it shows that and the remedy and stays until "Continue". When
// the machine has no adapter at all, it says so and closes after the same
// ten seconds.
#pragma once

#include <QDialog>

class CWardlineApp;
class QLabel;
class QPushButton;
class QTimer;

class CDlg_Startup : public QDialog {
    Q_OBJECT

public:
    static constexpr int kTickMs = 1000;
    static constexpr int kSecondsBeforeClose = 10;

    explicit CDlg_Startup(CWardlineApp& app, QWidget* parent = nullptr);

    int GetSeconds() const { return m_Seconds; }
    QLabel* VersionText() const { return m_VersionText; }
    QLabel* DatabaseText() const { return m_DatabaseText; }
    QLabel* StatusText() const { return m_StatusText; }
    QPushButton* ContinueButton() const { return m_ContinueButton; }

public Q_SLOTS:
    // One timer tick: counts a second and shows the monitor's state; when
    // the program may not capture, shows why and stops counting.
    void OnTimer();
    // "Continue": the timer stops and the dialog closes.
    void reject() override;

private:
    CWardlineApp& m_App;
    QLabel* m_VersionText = nullptr;
    QLabel* m_DatabaseText = nullptr;
    QLabel* m_StatusText = nullptr;
    QLabel* m_SecondsText = nullptr;
    QPushButton* m_ContinueButton = nullptr;
    QTimer* m_Timer = nullptr;
    int m_Seconds = 0;
};
