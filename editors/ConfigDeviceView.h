// ConfigDeviceView: the device configuration window. It edits the edit copy
// its document keeps of one device (name, description, class, address,
// icon, active test, maximum bandwidth, data logging, IP conversation
// reporting and the device's events); OK commits the copy through the
// document, offering Retry while the store refuses it; Cancel drops it.
// Until then nothing of the configuration changes.
//
// The document is the device's display document (it answers the record and
// item getters of DisplayDocument and the commit of ConfigEditDocument); the
// application is reached through ConfigEditorHost.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "editors/EventEditorOwner.h"
#include "platform/ui/View.h"

class CCfgDevice;
class ConfigEditDocument;
class ConfigEditorHost;
class ConfigEventList;
class DisplayDocument;
class EventInfo;
class ExplorerInfo;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class ScheduleTimeEdit;

class ConfigDeviceView : public ui::View, public EventEditorOwner {
    Q_OBJECT

public:
    static constexpr int IDD = 148;
    // Controls, by their numbers (also their object names).
    static constexpr int ID_OK = 1;
    static constexpr int ID_CANCEL = 2;
    static constexpr int IDC_NAME = 1000;
    static constexpr int IDC_DESCRIPTION = 1001;
    static constexpr int IDC_CLASS = 1003;
    static constexpr int IDC_ADDRESS = 1005;
    static constexpr int IDC_ACTIVE_TEST = 1007;
    static constexpr int IDC_INTERVAL = 1008;
    static constexpr int IDC_BITMAP = 1011;
    static constexpr int IDC_PREVIEW = 1018;
    static constexpr int IDC_NEW = 1021;
    static constexpr int IDC_EDIT = 1022;
    static constexpr int IDC_DELETE = 1023;
    static constexpr int IDC_DIAL_UP = 1046;
    static constexpr int IDC_CSV_LOGGING = 1047;
    static constexpr int IDC_IP_CONVERSATIONS = 1048;
    static constexpr int IDC_EVENTS = 1052;
    static constexpr int IDC_ADDRESS_TYPE = 1071;
    static constexpr int IDC_BANDWIDTH = 1075;

    // The address a dial-up destination stands for.
    static constexpr const char* kDialUpAddress = "53:45:4e:44:00:00";

    explicit ConfigDeviceView(ConfigEditorHost& host, QWidget* parent = nullptr);
    ~ConfigDeviceView() override;

    // Builds the controls, loads the edit copy and sizes the frame (once).
    void OnInitialUpdate() override;
    // Changes of the document are not shown: the window edits its copy.
    void OnUpdate(ui::View*, long, void*) override {}

    // The controls from the edit copy's record and events.
    void LoadFromRecord();
    // The controls into the edit copy's record (`bandwidth` in bit/s), then
    // the commit, repeated while the store refuses it and the user answers
    // Retry. False when the user gave up.
    bool SaveToRecord(std::uint32_t bandwidth);
    // Commits and closes the window. False, with the window left open and
    // nothing stored, when the name or the maximum bandwidth is refused (the
    // user is told why); false also when the user gave up a refused commit
    // (the window then closes with nothing stored).
    bool OnOK();
    // Drops the edit copy and closes the window.
    void OnCancel();

    // With `save`, takes the typed name when no other device has it (and it
    // is not empty); else shows why, puts the name in force back and returns
    // false. Without, shows the name in force.
    bool ValidateName(bool save);
    // The owner name of every event of the edit copy: the name as loaded
    // (`restore`) or the name in force, when the two differ.
    void RenameEventOwners(bool restore);
    // "Dial Up Dest." set: type MAC, the dial-up address, both fields and
    // "Perform Active Test" disabled; else the fields enabled.
    void ApplyDialUp();
    // Selects the speed's entry; a speed outside the table gets an entry of
    // its own (its text formatted), which gives the same speed back.
    void SelectBandwidth(std::uint32_t bitsPerSecond);
    // The chosen speed in bit/s; none for a typed text that is no speed (or
    // one beyond 32 bits).
    std::optional<std::uint32_t> GetBandwidth() const;

    // "Device Events" menu: a new event of the kind for the edit copy, then
    // the event editor on it.
    void OnEventCommand(int kind);
    // "Edit" and a double click: the event editor on the selected event.
    void OnEditEvent();
    // "Delete": the selected event leaves the edit copy.
    void OnDeleteEvent();
    // The event editor closed: the event list shows the edit copy again.
    void OnEventEditorClosed() override;

    // ---- For the window's users and tests ------------------------------------------
    // The bitmap resource the preview shows (146 for "Default", ...).
    int GetPreviewBitmap() const { return m_PreviewBitmap; }
    QMenu* GetEventMenu() const { return m_EventMenu; }
    ConfigEventList* GetEventList() const { return m_Events; }
    // The name in force and the name as loaded.
    const std::string& GetName() const { return m_Name; }
    const std::string& GetLoadedName() const { return m_LoadedName; }

private:
    void BuildControls();
    void OnClassChanged(int index);
    void OnBitmapChanged(int index);
    void OnAddressTypeChanged(int index);
    void OnBandwidthEdited();
    void ShowPreview(int entry);
    void EnableActiveTest();
    void CloseWindow();
    // The document's parts; null when the document is of another kind.
    DisplayDocument* Document() const;
    ConfigEditDocument* EditDocument() const;
    CCfgDevice* Record() const;
    ExplorerInfo* EditItem() const;
    // True while an edit copy is open and neither OK nor Cancel has ended it.
    bool IsEditing() const;

    ConfigEditorHost& m_Host;
    QComboBox* m_Bandwidth = nullptr;
    ConfigEventList* m_Events = nullptr;
    QComboBox* m_Bitmap = nullptr;
    QComboBox* m_Class = nullptr;
    QLineEdit* m_NameEdit = nullptr;
    QLineEdit* m_Description = nullptr;
    QCheckBox* m_ActiveTest = nullptr;
    QLineEdit* m_Address = nullptr;
    QComboBox* m_AddressType = nullptr;
    QCheckBox* m_DialUp = nullptr;
    QCheckBox* m_CsvLogging = nullptr;
    QCheckBox* m_IpConversations = nullptr;
    ScheduleTimeEdit* m_Interval = nullptr;
    QToolButton* m_New = nullptr;
    QPushButton* m_Edit = nullptr;
    QPushButton* m_Delete = nullptr;
    QLabel* m_Preview = nullptr;
    QMenu* m_EventMenu = nullptr;
    int m_PreviewBitmap = 0;
    // The name in force (the last one taken) and the name as loaded.
    std::string m_Name;
    std::string m_LoadedName;
    // The bandwidth text at the last selection change.
    QString m_BandwidthText;
    bool m_Initialised = false;
    // Set while the controls are filled from the record: their change
    // handlers then do nothing.
    bool m_Loading = false;
    // Set once OK or Cancel has ended the edit.
    bool m_Ended = false;
};
