// ConfigNetworkView: the configuration window of one network interface
// ("Configure Network I/F"): its name, description and network events; it
// shows the adapter's MAC address the interface is bound to and whether the
// record is in use (bound to an adapter of the running monitor). The view
// works on its document's edit copy of the network; OK commits the copy,
// Cancel drops it. The check boxes "Enable CSV Logging" and "Assign
// discovered devices to class" and the class combo edit no record field:
// they are shown disabled.
//
// User-interface thread only.
#pragma once

#include <string>

#include "editors/EventEditorOwner.h"
#include "platform/ui/View.h"

class CCfgNet;
class ConfigEditDocument;
class ConfigEditorHost;
class ConfigEventList;
class DisplayDocument;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

class ConfigNetworkView : public ui::View, public EventEditorOwner {
    Q_OBJECT

public:
    // Control ids (the widgets' object names).
    static constexpr int ID_OK = 1;
    static constexpr int ID_CANCEL = 2;
    static constexpr int IDC_NEW = 1021;
    static constexpr int IDC_EDIT = 1022;
    static constexpr int IDC_DELETE = 1023;
    static constexpr int IDC_NAME = 1101;
    static constexpr int IDC_MAC = 1102;
    static constexpr int IDC_CLASS = 1136;
    static constexpr int IDC_DESCRIPTION = 1154;
    static constexpr int IDC_CSV_LOGGING = 1155;
    static constexpr int IDC_ASSIGN_CLASS = 1156;
    static constexpr int IDC_EVENTS = 1174;
    static constexpr int IDC_STATUS = 1234;

    explicit ConfigNetworkView(ConfigEditorHost& host, QWidget* parent = nullptr);
    // A window closed without OK or Cancel drops its edit as Cancel does.
    ~ConfigNetworkView() override;

    // Fills the window from the edit copy and gives the frame its fixed size.
    void OnInitialUpdate() override;
    // Document updates do not touch the form.
    void OnUpdate(ui::View*, long, void*) override {}

    // Name, description, adapter MAC address and status from the record,
    // the edit copy's events into the list.
    void LoadFromRecord();
    // Stores name and description into the edit copy and commits it (with
    // Retry while the store refuses); the window closes. False, with the
    // window left open and nothing stored, for an empty name (192) or one
    // another network has (193).
    bool OnOK();
    // Drops the edit copy; the window closes.
    void OnCancel();
    // A new network event of the kind (1001 to 1012) on the edit copy,
    // opened in the event editor.
    void OnNewEvent(int kind);
    // The selected event in the event editor; nothing without a selection.
    void OnEditEvent();
    // The selected event leaves the edit copy; nothing without a selection.
    void OnDeleteEvent();
    // The event editor closed: the events are shown again (what is typed
    // in the name and description stays).
    void OnEventEditorClosed() override;

    ConfigEventList* GetEventList() const { return m_Events; }
    QMenu* GetEventMenu() const { return m_EventMenu; }

private:
    DisplayDocument* Display() const;
    ConfigEditDocument* Edit() const;
    void RefillEventList();
    void CloseEventEditor();
    void CloseWindow();
    void SizeFrame();

    ConfigEditorHost& m_Host;
    QLineEdit* m_Name = nullptr;
    QLineEdit* m_Description = nullptr;
    QLineEdit* m_Mac = nullptr;
    QLabel* m_Status = nullptr;
    QCheckBox* m_CsvLogging = nullptr;
    QCheckBox* m_AssignClass = nullptr;
    QComboBox* m_Class = nullptr;
    ConfigEventList* m_Events = nullptr;
    QToolButton* m_New = nullptr;
    QMenu* m_EventMenu = nullptr;

    CCfgNet* m_Record = nullptr;
    std::string m_LoadedName;
    bool m_Initialised = false;
    // OK or Cancel has ended the edit.
    bool m_Finished = false;
};
