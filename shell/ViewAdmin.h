// ViewAdmin: finds, opens, activates and closes the windows of the
// configured objects: display windows of devices, classes and networks,
// log views, configuration windows, the system-settings window, the
// view-less data-logging documents of devices and the modeless dialogs.
// Every caller that wants the window of an object comes here, so the rules
// of reuse and titling live in one place. Beside it, two helpers fill combo
// boxes from the configuration.
//
// The documents and views it handles answer it through AdministeredDocument
// and AdministeredView (the item a document is about, the kind of its first
// view, a log document's filter, ...).
//
// User-interface thread only (OpenActiveTestDialog hands a call from
// another thread over to it).
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/ViewAdministration.h"
#include "displays/DisplayHost.h"
#include "editors/ConfigCombos.h"

class AdministeredDocument;
class CDlgNames;
class CWardlineApp;
class CWardlineSystemDoc;
class EventInfo;
class ExplorerInfo;
class QComboBox;
class TraceThreads;

namespace ui {
class Document;
class Frame;
class View;
} // namespace ui

class ViewAdmin : public ViewAdministration, public DisplayWindows {
public:
    explicit ViewAdmin(CWardlineApp& app);
    ~ViewAdmin() override;
    ViewAdmin(const ViewAdmin&) = delete;
    ViewAdmin& operator=(const ViewAdmin&) = delete;

    // ---- Find or open ----------------------------------------------------------
    // A new display window of the device every call; false (and a system
    // event naming the device) when it has no address type.
    bool OpenDeviceView(ExplorerInfo& device) override;
    // The class's summary window, activated when open; false when a
    // document of the class has no view.
    bool OpenClassView(ExplorerInfo& classItem);
    // A new display window of the network; false (message box 488) when the
    // network's adapter index is -1.
    bool OpenNetworkView(ExplorerInfo& network);
    // The log view of the filter (empty: all events), activated when open.
    void OpenLogView(const std::string& filterName);
    void OpenDeviceConfiguration(ExplorerInfo& device) override;
    void OpenClassConfiguration(ExplorerInfo& classItem);
    void OpenNetworkConfiguration(ExplorerInfo& network) override;
    // Nothing while an event editor is open.
    void OpenEventConfiguration(EventInfo& event, ui::View* owner);
    // Closes the event editor opened for `owner` at once, writing nothing.
    void CloseEventConfiguration(const ui::View* owner);
    // Nothing while a log-group editor is open.
    void OpenLogGroupConfiguration(ExplorerInfo& logGroup) override;
    void OpenReportConfiguration(const std::string& reportName);
    void OpenSystemSettings();

    // ---- Other operations -------------------------------------------------------
    // The frame of the first network summary window, activated; null for none.
    ui::Frame* ActivateNetworkSummary();
    // The device's view-less data-logging document; false when CSV logging
    // is off or its start failed (system event 609).
    bool StartDeviceLogging(ExplorerInfo& device);
    // The network's view-less data-logging document, the same way; nothing
    // is started (false) for a network bound to no adapter.
    bool StartNetworkLogging(ExplorerInfo& network);
    // Only while the monitor runs (else message box 519).
    void OpenTraceRouteDialog(const std::string& target, const std::string& address,
                              const std::string& description) override;
    // Closes the trace-route dialogs and ends their traces (the threads
    // joined; their last results are left in the application's queue).
    void CloseTraces();
    void OpenActiveTestDialogForAddress(const std::string& target, const std::string& address,
                                        const std::string& description) override;
    // Only while active testing runs (else message box 519). From another
    // thread the request is posted to the user-interface thread.
    void OpenActiveTestDialog(ExplorerInfo& device);
    // The modeless "Active Test Monitor", attached to the scheduler. Null
    // (and message box 519) while no active testing runs, or when the
    // dialog exists (it is activated).
    QDialog* OpenActiveTestMonitorDialog();
    QDialog* GetActiveTestMonitorDialog() const { return m_ActiveTestMonitor; }
    // Only when the settings keep event status entries.
    void OpenLogActivityDialog();
    void ClearActiveTestMonitorDialog() { m_ActiveTestMonitor = nullptr; }
    void ClearLogActivityDialog() { m_LogActivity = nullptr; }
    // The open "Log Activity" window, or null.
    QDialog* GetLogActivityDialog() const { return m_LogActivity; }
    // The modeless "Name Detail" dialog of a host: its DNS name, MAC, IP
    // and IPX address texts (each empty when unknown). The dialog deletes
    // itself when closed; the pointer is for the caller's immediate use.
    CDlgNames* OpenAddressDetailsDialog(const std::string& name, const std::string& mac, const std::string& ip,
                                        const std::string& ipx, int value);
    void ShowAddressDetails(const std::string& name, const std::string& mac, const std::string& ip,
                            const std::string& ipx) override
    {
        OpenAddressDetailsDialog(name, mac, ip, ipx, 0);
    }
    // A system event of the user-interface thread.
    void RaiseSystemEvent(int id, const std::string& text);
    // The device "History" command: nothing.
    void DiscardName(const std::string&) {}

    // ---- Workspaces ------------------------------------------------------------------
    // What a workspace keeps of a window: the kind of object it shows
    // (ExplorerInfo::Kind; a log view counts as a log group's, with an empty
    // name for all events) and the object's name.
    struct WindowObject {
        int kind = 0;
        std::string name;
    };
    // The object of a display window of a device, network or class, or of a
    // log view; none for another window (configuration windows, dialogs,
    // the display of a device that is not stored).
    std::optional<WindowObject> DescribeWindow(ui::Frame& frame) const;
    // Opens the window of the object again; its frame, or null when the
    // object is gone or its window did not open.
    ui::Frame* ReopenWindow(const WindowObject& object);

    // ---- Closing ------------------------------------------------------------------
    // With `now` the windows are closed before the call returns (a record
    // about to be deleted); else their close is queued.
    void CloseDeviceWindows(ExplorerInfo& device, bool now = false) override;
    void CloseTemporaryDeviceDisplays();
    void CloseNetworkWindows(ExplorerInfo& network, bool now = false) override;
    void CloseClassWindows(ExplorerInfo& classItem, bool now = false) override;
    void CloseLogWindows(ExplorerInfo& logGroup) override;
    void CloseAllConfigurationWindows();
    // Stops the device's data logging (closes its logging document).
    void StopDeviceLogging(ExplorerInfo& device);
    // Stops the network's data logging (closes its logging document).
    void StopNetworkLogging(ExplorerInfo& network);

private:
    // The data-logging document of the item made with the template and
    // started; the start's result.
    bool StartLogging(int templateIndex, ExplorerInfo& item);
    void StopLogging(int templateIndex, ExplorerInfo& item);
    // How a new window is opened: the document is made by the template,
    // bound to the item, given a frame, opened (by name, or as a new
    // document), prepared, shown, titled, captioned and activated.
    struct OpenRequest {
        int templateIndex = 0;
        ExplorerInfo* item = nullptr;
        std::string name;
        bool openByName = true;
        // After the open; false discards the document and its frame.
        std::function<bool(ui::Document*, AdministeredDocument*)> prepare;
        // The document title; the name when not given.
        std::function<std::string(ui::Document*, AdministeredDocument*)> title;
        // A fixed frame caption; without one the frame shows the title.
        std::optional<std::string> caption;
    };

    std::vector<ui::Document*> DocumentsOf(int templateIndex) const;
    // Whether the document's first view is the first view of template
    // `templateIndex` (false without a view).
    bool FirstViewIs(ui::Document* document, int templateIndex) const;
    // The log view document of the filter (empty: all events) that view
    // administration opened, or null.
    ui::Document* FindLogView(const std::string& filterName) const;
    // The first document of the template about `item`.
    ui::Document* FindItemDocument(int templateIndex, const ExplorerInfo& item) const;
    // The document, or null when the template made none or it failed to open.
    ui::Document* OpenWindow(const OpenRequest& request);
    void OpenItemConfiguration(int templateIndex, ExplorerInfo& item);
    // Activates the configuration window of the item; true when one was
    // found (with `anyFirstView`, a document of the item without a window
    // counts as found).
    bool ActivateConfiguration(int templateIndex, ExplorerInfo& item, bool anyFirstView);
    // Message box 519 when not available.
    static bool FeatureAvailable(bool available);

    CWardlineApp& m_App;
    // Lives on the user-interface thread: requests from other threads are
    // queued to it.
    QObject m_Receiver;
    // Guarded: a dialog deleted with its parent window leaves null behind.
    QPointer<QDialog> m_ActiveTestMonitor;
    QPointer<QDialog> m_LogActivity;
    // The traces of the trace-route dialogs, made with the first one.
    std::unique_ptr<TraceThreads> m_TraceThreads;
    std::vector<QPointer<QDialog>> m_TraceDialogs;
};

