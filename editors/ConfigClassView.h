// ConfigClassView: the configuration window of one device class: its name,
// description, icon, the access test with its schedule and the class's
// events (which a device can copy when it joins the class). The view works
// on its document's edit copy of the class; OK commits the copy, Cancel
// drops it. The document is the class's (a DisplayDocument with a
// ConfigEditDocument edit); everything else comes through the host.
//
// User-interface thread only.
#pragma once

#include <string>

#include "editors/EventEditorOwner.h"
#include "platform/DateTime.h"
#include "platform/ui/View.h"

class CCfgClass;
class ConfigEditDocument;
class ConfigEditorHost;
class ConfigEventList;
class DisplayDocument;
class EventInfo;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class ScheduleTimeEdit;

class ConfigClassView : public ui::View, public EventEditorOwner {
    Q_OBJECT

public:
    // Control ids (the widgets' object names).
    static constexpr int ID_OK = 1;
    static constexpr int ID_CANCEL = 2;
    static constexpr int IDC_NAME = 1000;
    static constexpr int IDC_DESCRIPTION = 1001;
    static constexpr int IDC_ACCESS_TEST = 1007;
    static constexpr int IDC_BITMAP = 1011;
    static constexpr int IDC_EVENTS = 1020;
    static constexpr int IDC_NEW = 1021;
    static constexpr int IDC_EDIT = 1022;
    static constexpr int IDC_NO_CHANGES = 1046;
    static constexpr int IDC_SCHEDULE_KIND = 1135;
    static constexpr int IDC_TEST_LABEL = 1164;
    static constexpr int IDC_TIME_LABEL = 1165;
    static constexpr int IDC_SCHEDULE = 1166;
    static constexpr int IDC_DELETE = 1167;

    explicit ConfigClassView(ConfigEditorHost& host, QWidget* parent = nullptr);
    // A window closed without OK or Cancel drops its edit as Cancel does.
    ~ConfigClassView() override;

    // Fills the window from the edit copy and sizes the frame.
    void OnInitialUpdate() override;
    // Document updates do not touch the form.
    void OnUpdate(ui::View*, long, void*) override {}

    // The record's name, description, access test and schedule into the
    // controls, and the edit copy's events into the list.
    void LoadFromRecord();
    // The schedule control and the kind follow the schedule; the access
    // test's labels are enabled while the test is on.
    void ApplySchedule();
    // Stores the window into the edit copy and commits it (with Retry while
    // the store refuses); the window closes. False, with the window left
    // open and nothing stored, for an empty name (192) or one another class
    // has (193).
    bool OnOK();
    // Drops the edit copy; the window closes.
    void OnCancel();
    // A new event of the kind (1 to 15) on the edit copy, opened in the
    // event editor.
    void OnNewEvent(int kind);
    // The selected event in the event editor; nothing without a selection.
    void OnEditEvent();
    // The selected event leaves the edit copy; nothing without a selection.
    void OnDeleteEvent();
    // The event editor closed: the events and the stored schedule are shown
    // again (what is typed in the name and description stays).
    void OnEventEditorClosed() override;

    ConfigEventList* GetEventList() const { return m_Events; }
    QMenu* GetEventMenu() const { return m_EventMenu; }

private:
    DisplayDocument* Display() const;
    ConfigEditDocument* Edit() const;
    // The kind chosen in 1135: the schedule becomes 1 January 00:00:00 of
    // the kind's year.
    void OnScheduleKindChanged();
    void OnAccessTestClicked();
    void RefillEventList();
    // Ends the edit: the event editor of this window closes first.
    void CloseEventEditor();
    void CloseWindow();
    void SizeFrame();

    ConfigEditorHost& m_Host;
    QLineEdit* m_Name = nullptr;
    QLineEdit* m_Description = nullptr;
    QComboBox* m_Bitmap = nullptr;
    QCheckBox* m_NoChanges = nullptr;
    QCheckBox* m_AccessTest = nullptr;
    QComboBox* m_ScheduleKind = nullptr;
    QLabel* m_TestLabel = nullptr;
    QLabel* m_TimeLabel = nullptr;
    ScheduleTimeEdit* m_Schedule = nullptr;
    ConfigEventList* m_Events = nullptr;
    QToolButton* m_New = nullptr;
    QMenu* m_EventMenu = nullptr;

    CCfgClass* m_Record = nullptr;
    platform::OleDateTime m_ScheduleValue;
    std::string m_LoadedName;
    bool m_Initialised = false;
    // Set while the controls are filled, so that their change signals do
    // not count as the user's.
    bool m_Filling = false;
    // OK or Cancel has ended the edit.
    bool m_Finished = false;
};
