// ConfigReportView: the report configuration window. It edits the report
// document's copy of one report: its name, the weekly day and time, the
// repeat frequency in hours or days, the outputs (printer, file, e-mail) and
// the content (all data or the items chosen with "Select"). OK stores the
// copy and its selection and closes the window; a name that is empty or
// another report's, or a save the store refuses, keeps the window open with
// nothing changed. Cancel closes it and stores nothing; "Delete" removes the
// report.
// User-interface thread only.
#pragma once

#include <QString>

#include "platform/ui/View.h"

class CCfgReport;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class ReportEditDocument;
class ScheduleTimeEdit;

class ConfigReportView : public ui::View {
    Q_OBJECT

public:
    static constexpr int IDD = 614;
    static constexpr int ID_OK = 1;
    static constexpr int ID_CANCEL = 2;
    static constexpr int IDC_SELECT = 1277;
    static constexpr int IDC_PRINT_NOW = 1273;
    static constexpr int IDC_DELETE = 1279;
    static constexpr int IDC_DAY = 1071;
    // The frequency's edit and its spin are one spin box, named after the edit.
    static constexpr int IDC_FREQUENCY = 1184;
    static constexpr int IDC_NAME = 1171;
    static constexpr int IDC_SEND_EMAIL = 1188;
    static constexpr int IDC_PRINTER = 1046;
    static constexpr int IDC_PRINT_TO_FILE = 1047;
    static constexpr int IDC_EMAIL_ADDRESS = 1103;
    static constexpr int IDC_HOURS = 1048;
    static constexpr int IDC_DAYS = 1271;
    static constexpr int IDC_ALL_DATA = 1275;
    static constexpr int IDC_ITEM = 1276;
    static constexpr int IDC_TIME = 1172;
    static constexpr int kMaxFrequency = 31;

    explicit ConfigReportView(QWidget* parent = nullptr);
    ~ConfigReportView() override;

    // Builds the controls and fills them from the document's report.
    void OnInitialUpdate() override;
    // Stores the report; false (the window stays) when the name is refused
    // or the store refused the save.
    bool OnOK();
    void OnCancel();
    // Removes the report; false (the window stays) when the store refused.
    bool OnDelete();
    void OnPrintNow();
    // The print selection, on the document's lists.
    void OnSelect();

    CCfgReport* GetReport() const { return m_Report; }

private:
    ReportEditDocument* EditDocument() const;
    void BuildControls();
    // The controls from the report, and back.
    void FillControls();
    void ReadControls();
    // "Print Now" follows "Printer", "Select" follows "Item".
    void UpdateButtons();
    void SizeFrame();
    void CloseWindow();

    // Controls, in the order the window keeps them.
    QPushButton* m_Select = nullptr;
    QPushButton* m_PrintNow = nullptr;
    QComboBox* m_Day = nullptr;
    QSpinBox* m_FrequencySpin = nullptr;
    QLineEdit* m_NameEdit = nullptr;
    QCheckBox* m_SendEmailBox = nullptr;
    QCheckBox* m_PrinterBox = nullptr;
    QCheckBox* m_PrintToFileBox = nullptr;
    QLineEdit* m_EmailEdit = nullptr;
    QButtonGroup* m_UnitGroup = nullptr;
    QButtonGroup* m_ContentGroup = nullptr;
    ScheduleTimeEdit* m_Time = nullptr;

    // The members the controls are read into.
    QString m_Name;
    int m_SendEmail = 0;
    int m_Printer = 0;
    int m_PrintToFile = 0;
    QString m_EmailAddress;
    int m_Frequency = 0;
    int m_Unit = -1;
    int m_Content = -1;
    bool m_Initialised = false;
    CCfgReport* m_Report = nullptr;
};
