// DisplayHost: what the display documents and their views need of the
// application that owns them: the program settings (profile values), the
// configuration (the system document, the name maps and settings record,
// loaded on demand), the windows of the configured objects, the monitor
// (posting requests, its state and clock, the ids of requests), the
// data-logging interval, the event log and help. The documents are given
// their host when they are made; the views reach it through their document.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>

class ApplicationState;
class CWardlineSystemDoc;
class DataSetClock;
class ExplorerInfo;
class LogDoc;
class ReportHost;
class RequestRegistry;
class ThreadMessage;

namespace ui {
class DocTemplate;
} // namespace ui

// The windows the display views open and close.
class DisplayWindows {
public:
    virtual ~DisplayWindows() = default;

    // A new display window of the device; false when it cannot be shown.
    virtual bool OpenDeviceView(ExplorerInfo& device) = 0;
    // The device's configuration window (its display windows closed).
    virtual void OpenDeviceConfiguration(ExplorerInfo& device) = 0;
    // With `now` the windows are closed before the call returns (a record
    // about to be deleted); else their close is queued.
    virtual void CloseDeviceWindows(ExplorerInfo& device, bool now = false) = 0;
    virtual void CloseNetworkWindows(ExplorerInfo& network, bool now = false) = 0;
    virtual void CloseClassWindows(ExplorerInfo& classItem, bool now = false) = 0;
    // The dialogs of a host's commands: active test and trace route to an
    // IP address under a name, and the host's "Name Detail" dialog (DNS
    // name, MAC, IP and IPX texts).
    virtual void OpenActiveTestDialogForAddress(const std::string& target, const std::string& address,
                                                const std::string& description) = 0;
    virtual void OpenTraceRouteDialog(const std::string& target, const std::string& address,
                                      const std::string& description) = 0;
    virtual void ShowAddressDetails(const std::string& name, const std::string& mac, const std::string& ip,
                                    const std::string& ipx) = 0;
};

class DisplayHost {
public:
    virtual ~DisplayHost() = default;

    // ---- Program settings ----------------------------------------------------
    virtual int GetProfileValue(const std::string& section, const std::string& entry, int fallback) = 0;
    virtual void WriteProfileValue(const std::string& section, const std::string& entry, int value) = 0;
    virtual std::string GetProfileText(const std::string& section, const std::string& entry) = 0;
    virtual void WriteProfileText(const std::string& section, const std::string& entry, const std::string& value) = 0;

    // ---- Configuration ---------------------------------------------------------
    virtual CWardlineSystemDoc& GetSystemDoc() = 0;
    // The name maps, the system settings record and the MAC-only addresses.
    virtual ApplicationState& GetConfiguration() = 0;
    virtual bool IsConfigurationLoaded() const = 0;
    virtual bool LoadConfigurationIfNeeded() = 0;
    // The display documents of another template (DocumentTemplates.h); null
    // when it is not made.
    virtual ui::DocTemplate* GetTemplate(int index) const = 0;
    // Every display document of the item takes the replacement item.
    virtual void RebindDeviceDocuments(const ExplorerInfo& item, ExplorerInfo* replacement) = 0;
    virtual void RebindNetworkDocuments(const ExplorerInfo& item, ExplorerInfo* replacement) = 0;

    // ---- Windows -----------------------------------------------------------------
    virtual DisplayWindows& GetDisplayWindows() = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    // Help on the topic (the context help of a view).
    virtual void ShowHelpTopic(unsigned topic) = 0;

    // ---- Monitor -------------------------------------------------------------------
    // False (and the message freed) when it could not be posted.
    virtual bool PostToMonitor(std::unique_ptr<ThreadMessage> message) = 0;
    // 1 while the monitor runs.
    virtual int GetMonitorState() const = 0;
    // The clock the monitor runs on: a display's actions are built on it.
    virtual const DataSetClock& GetMonitorClock() const = 0;
    // The ids the monitor's replies find their documents by.
    virtual RequestRegistry& GetRequestRegistry() = 0;

    // ---- Data logging and the event log ------------------------------------------
    // Seconds between the lines of a data log.
    virtual int GetCsvLoggingInterval() = 0;
    // Null while there is no event log.
    virtual LogDoc* GetLogDoc() = 0;
    // ---- Reports ----------------------------------------------------------------------
    virtual ReportHost& GetReportHost() = 0;
};
