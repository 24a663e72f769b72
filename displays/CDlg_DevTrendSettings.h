// CDlg_DevTrendSettings: the "Device Trend Settings" dialog of a trend view.
// A value editor: the caller fills the public fields, runs DoModal and,
// when m_Accepted is set, reads them back. The sample rate and the review
// period are shown as a number of seconds, minutes or hours; OK turns them
// into an update rate (seconds) and a sample size (samples in the review
// period), refusing values that make no trend.
#pragma once

#include <string>

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QSpinBox;

class CDlg_DevTrendSettings : public QDialog {
    Q_OBJECT

public:
    static constexpr int kTemplateId = 242;
    // Seconds of the units Seconds, Minutes, Hours.
    static constexpr int kUnitSeconds[] = {1, 60, 3600};
    static constexpr int kUnitCount = 3;

    explicit CDlg_DevTrendSettings(QWidget* parent = nullptr);

    // ---- Filled by the caller, read back after an accepted OK ----------------------
    int m_ChartStyle = 0;
    // Seconds between samples.
    int m_UpdateRate = 0;
    // Samples in the review period.
    int m_SampleSize = 0;
    // 0 packets, 1 bytes, 2 size.
    int m_DataType = 0;
    bool m_AutoScale = false;
    int m_PacketScale = 0;
    int m_ByteScale = 0;
    bool m_ThickLines = false;
    // "Multiple Trends": 1 checked, 0 not.
    int m_ViewType = 0;
    bool m_IsNetworkTrend = false;
    std::string m_Title;
    // 0: the plot limit.
    int m_MaxPlots = 0;
    int m_PlotLimit = 12;
    bool m_LoadHistory = false;
    bool m_IncludeCurrent = false;
    bool m_ChartPrint = false;
    // Set only by an OK that passed every check.
    bool m_Accepted = false;

    // Shown sample rate and review period: a number and a unit index.
    std::string m_SampleRateText;
    int m_SampleRateUnit = 0;
    std::string m_ReviewText;
    int m_ReviewUnit = 0;

    // OnInitDialog, then the dialog runs modally.
    int DoModal();
    // Chooses the units of the sample rate and review period and fills the
    // controls from the fields.
    void OnInitDialog();
    // Checks the controls; a refusal is an error box and the dialog stays.
    void OnOK();

    // The unit to show `seconds` in: the largest unit it reaches, or the
    // next smaller one where it is not a whole number of that unit, down to
    // seconds, so the value shown is exact; the number in `value`. Zero or
    // less shows as 0 seconds.
    static int ChooseUnit(int seconds, int& value);

private:
    void OnAutoScale();
    void OnHistory();

    QComboBox* m_StyleCombo = nullptr;
    QButtonGroup* m_DataTypeGroup = nullptr;
    QLineEdit* m_PacketScaleEdit = nullptr;
    QLineEdit* m_ByteScaleEdit = nullptr;
    QCheckBox* m_AutoScaleCheck = nullptr;
    QCheckBox* m_ThickLinesCheck = nullptr;
    QLineEdit* m_SampleRateEdit = nullptr;
    QSpinBox* m_SampleRateSpin = nullptr;
    QComboBox* m_SampleRateUnitCombo = nullptr;
    QLineEdit* m_ReviewEdit = nullptr;
    QSpinBox* m_ReviewSpin = nullptr;
    QComboBox* m_ReviewUnitCombo = nullptr;
    QCheckBox* m_MultipleCheck = nullptr;
    QCheckBox* m_ChartPrintCheck = nullptr;
    QSpinBox* m_PlotTopSpin = nullptr;
    QCheckBox* m_LoadHistoryCheck = nullptr;
    QCheckBox* m_IncludeCurrentCheck = nullptr;
    QDateTimeEdit* m_StartEdit = nullptr;
    QDateTimeEdit* m_FinishEdit = nullptr;
};
