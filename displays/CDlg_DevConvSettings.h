// CDlg_DevConvSettings: the settings dialog of the conversation and protocol
// tabs. A value editor: the caller fills the public fields, runs DoModal and,
// when m_Accepted is set, reads them back. The sample rate is shown as a
// number of seconds, minutes or hours, the time-out as hours and minutes.
#pragma once

#include <string>

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QSpinBox;

class CDlg_DevConvSettings : public QDialog {
    Q_OBJECT

public:
    static constexpr int kTemplateId = 245;

    explicit CDlg_DevConvSettings(QWidget* parent = nullptr);

    // ---- Filled by the caller, read back after an accepted OK ----------------------
    // 0 "In and Out", 1 "Out only", 2 "In only".
    int m_TrafficView = 0;
    // 0 "Actual", 1 "Cumulative".
    int m_TrafficMeasure = 0;
    // 0 packets, 1 bytes.
    int m_TrafficType = 0;
    // 0 pie chart, 1 vertical bars, 2 one horizontal bar.
    int m_ChartStyle = 2;
    // Seconds between the monitor's updates.
    int m_SampleRate = 10;
    // Span of the monitor's display window, minutes; 0 none.
    int m_DataTimeout = 60;
    // Items the monitor's display window keeps at least.
    int m_DataItems = 10;
    // Shown in the title after "Settings: ".
    std::string m_ObjectName;
    // Set only by an OK that passed every check.
    bool m_Accepted = false;

    // OnInitDialog, then the dialog runs modally.
    int DoModal();
    // Chooses the unit of the sample rate and fills the controls from the fields.
    void OnInitDialog();
    // Checks the controls; a sample rate of 0 is an error box and the dialog stays.
    void OnOK();

private:
    QComboBox* m_ViewCombo = nullptr;
    QComboBox* m_MeasureCombo = nullptr;
    QButtonGroup* m_TypeGroup = nullptr;
    QComboBox* m_StyleCombo = nullptr;
    QLineEdit* m_SampleRateEdit = nullptr;
    QSpinBox* m_SampleRateSpin = nullptr;
    QComboBox* m_SampleRateUnitCombo = nullptr;
    QSpinBox* m_HoursSpin = nullptr;
    QSpinBox* m_MinutesSpin = nullptr;
    QSpinBox* m_ItemsSpin = nullptr;
};
