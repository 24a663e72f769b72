// CCfgWardlinePSLog: the "Log" page of the system settings window. It edits
// the event defaults of the settings record (the default log group and
// level, automatic clearing, the event status memory, the event monitor
// switch), the messaging logon, CSV data logging and the mail server.
// The messaging password is never shown: its edit opens empty, an empty
// edit keeps the stored password and a typed one replaces it.
// User-interface thread only.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class SystemSettingsHost;

class CCfgWardlinePSLog : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDD = 229;
    // The CSV frequency list: 15 entries; from index 5 ("5 Minutes") on no
    // warning is given; a stored index outside the list shows as 5.
    static constexpr int kCsvFrequencyCount = 15;
    static constexpr int kCsvFrequencyNoWarning = 5;

    explicit CCfgWardlinePSLog(SystemSettingsHost& host, QWidget* parent = nullptr);

    // Fills the controls from the settings record.
    void OnInitialUpdate();
    // Stores the page into the settings record. False when the page was
    // refused: a mail setting is not valid (a box says which), the CSV
    // frequency warning was cancelled, or the messaging password could not
    // be encrypted; nothing of the page is stored then.
    bool SaveSettings();

private:
    SystemSettingsHost& m_Host;
    QComboBox* m_GroupLevel = nullptr;
    QCheckBox* m_UseDefault = nullptr;
    QSpinBox* m_ClearMinutes = nullptr;
    QCheckBox* m_SaveStatus = nullptr;
    QSpinBox* m_Entries = nullptr;
    QCheckBox* m_DisableEventMonitor = nullptr;
    QLineEdit* m_UserName = nullptr;
    QLineEdit* m_Password = nullptr;
    QCheckBox* m_DefaultLogon = nullptr;
    QCheckBox* m_CsvOn = nullptr;
    QComboBox* m_CsvFrequency = nullptr;
    QLineEdit* m_SmtpServer = nullptr;
    QLineEdit* m_SmtpPort = nullptr;
    QLineEdit* m_SmtpSender = nullptr;
    QComboBox* m_SmtpTlsMode = nullptr;
};
