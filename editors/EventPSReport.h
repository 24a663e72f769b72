// EventPSReport: the "Report" page of the event configuration window: the
// log-group levels a raised event is reported to (primary and secondary,
// each "group:level" or empty), the status the event gives its item
// ("Update Status" with OK, Warning or Fault), the message, and whether the
// event clears itself when the normal condition is detected.
// User-interface thread only.
#pragma once

#include "editors/EventPage.h"

class EventEditorHost;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

class EventPSReport : public EventPage {
    Q_OBJECT

public:
    static constexpr int IDD = 204;
    static constexpr int IDC_PRIMARY = 1070;
    static constexpr int IDC_SECONDARY = 1007;
    static constexpr int IDC_UPDATE_STATUS = 1046;
    static constexpr int IDC_STATUS_OK = 1068;
    static constexpr int IDC_STATUS_WARNING = 1073;
    static constexpr int IDC_STATUS_FAULT = 1074;
    static constexpr int IDC_MESSAGE = 1169;
    static constexpr int IDC_RESET = 1187;

    EventPSReport(CCfgEvent& record, EventEditorHost& host, QWidget* parent = nullptr);
    ~EventPSReport() override;

    void OnInitialUpdate() override;
    void SaveSettings() override;

    QComboBox* GetPrimaryCombo() const { return m_Primary; }
    QComboBox* GetSecondaryCombo() const { return m_Secondary; }
    QCheckBox* GetUpdateStatus() const { return m_UpdateStatus; }

private:
    void FillCombo(QComboBox& combo, const std::string& group, const std::string& level);
    // The chosen entry's group and level names; both empty for the empty
    // entry or no selection.
    static void ReadCombo(const QComboBox& combo, std::string& group, std::string& level);
    void EnableStatusButtons();

    EventEditorHost& m_Host;
    int m_StoredStatus = 0;
    QComboBox* m_Primary = nullptr;
    QComboBox* m_Secondary = nullptr;
    QCheckBox* m_UpdateStatus = nullptr;
    QRadioButton* m_StatusButtons[3] = {};
    QLineEdit* m_Message = nullptr;
    QCheckBox* m_Reset = nullptr;
};
