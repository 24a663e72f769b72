// CWardlineApp: the one application object. It is the user-interface
// thread as the engine sees it (g_ThreadPool's main thread, the reply target
// of the monitor), owns the in-memory configuration (the system document and
// its settings record), the event log, the name maps of the configured items
// and the program settings, and runs the start-up and shut-down of the
// program: settings and command line, the database check and selection, the
// resources made at start-up, the main window and the start-up dialog that
// starts the monitor.
//
// Runs on the user-interface thread, except IsMacReported, which any thread
// may call.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <QPixmap>
#include <QString>

#include "capture/source/AdapterSet.h"
#include "config/CCfgWardline.h"
#include "config/LogTabs.h"
#include "config/MemoryApplicationState.h"
#include "config/MessageBoxes.h"
#include "displays/DisplayHost.h"
#include "displays/DocumentTemplates.h"
#include "events/ActiveTestManager.h"
#include "events/EventLogHost.h"
#include "events/LogDoc.h"
#include "events/NewDeviceEventGate.h"
#include "foundation/ApplicationServices.h"
#include "foundation/RequestRegistry.h"
#include "platform/DateTime.h"
#include "platform/mail/MailService.h"
#include "platform/ui/CommandTarget.h"
#include "shell/AppProfile.h"
#include "shell/CEventHandler.h"
#include "shell/ExplorerItemNotifier.h"
#include "shell/ForwardingExplorerTree.h"
#include "displays/ReportHost.h"
#include "shell/AppShortcutHost.h"
#include "shell/AppConfigEditorHost.h"
#include "shell/AppConfigSelectHost.h"
#include "shell/AppSystemSettingsHost.h"
#include "shell/ReportRunner.h"
#include "shell/ShortcutBarsModel.h"
#include "shell/ShortcutSetupMain.h"
#include "shell/ViewAdmin.h"

class CMainFrame;
class CWardlineSystemDoc;
class DataSetClock;
class DisplayReplyTarget;
class ExplorerWindow;
class ExplorerInfo;
class Monitor;
class MonitorActionReply;
class MonitorClock;
class QMenu;
class ThreadMessage;
struct ActiveTestResult;
struct TraceResult;

namespace ui {
class DocTemplate;
class Document;
class Frame;
class QueueDispatcher;
class View;
} // namespace ui

class CWardlineApp : public ApplicationServices,
                     public MemoryApplicationState,
                     public MessageBoxes,
                     public EventLogHost,
                     public DisplayHost,
                     public ReportHost,
                     public DocumentTemplateRegistry,
                     public LogTabs,
                     public ui::CommandTarget {
public:
    // Exit codes of the start-up failures.
    static constexpr int kExitMenus = 777;
    static constexpr int kExitConfiguration = 778;
    // Start-up failed in any other way (the main window or the database).
    static constexpr int kExitStartupFailed = 1;
    // The program ran, but its settings could not be saved at the end.
    static constexpr int kExitSettingsNotSaved = 3;
    // Seconds a notification mail's whole exchange with the server may take.
    static constexpr long kMailTimeoutSeconds = 30;
    // The "Database Selection" dialog's result for "create this database".
    static constexpr int kResultCreate = 1078;
    // Registry section of the program settings.
    static constexpr const char* kSection = "Configuration";
    // The data-log intervals, seconds, by the settings' frequency index.
    static constexpr std::array<int, 15> kCsvIntervals{1,    5,    15,   30,    60,    300,   600,  900,
                                                       1800, 3600, 7200, 10800, 14400, 28800, 43200};
    // The help-command numbers of the help hook.
    static constexpr unsigned kHelpContext = 1;
    // The fourteen document templates, in the order they are made
    // (DocumentTemplates.h).
    using TemplateIndex = ::TemplateIndex;
    using enum ::TemplateIndex;

    // Builds the members with their defaults and makes the system document;
    // the calling thread becomes g_ThreadPool's main thread.
    CWardlineApp();
    ~CWardlineApp() override;
    CWardlineApp(const CWardlineApp&) = delete;
    CWardlineApp& operator=(const CWardlineApp&) = delete;

    // The application object, or nullptr while there is none.
    static CWardlineApp* Instance();

    // The command line's word (the first argument; empty for none).
    void SetCommandLine(std::string word) { m_CommandLine = std::move(word); }

    // ---- Start-up and shut-down (CWardlineApp.cpp) -------------------------
    // The start-up sequence; true when the program runs on. A failure of the
    // settings, menus or clipboard formats ends the process with its code.
    bool InitInstance();
    // Writes the settings back, stops the monitor and frees what start-up
    // made. Returns 0, or kExitSettingsNotSaved when the settings could
    // not be saved.
    int ExitInstance();
    // Makes sure a configuration database file can be opened, asking the
    // user when not (always when `force`); folder and name are handed back
    // as chosen. True when a database was chosen or made.
    bool SelectDatabase(bool force, std::string& folder, std::string& name, const QString* prompt);
    // False when the database is open already; else the configuration load.
    bool LoadConfigurationIfNeeded() override;
    bool IsConfigurationLoaded() const override { return m_ConfigurationLoaded; }
    bool LoadContextMenus();
    bool RegisterClipboardFormats();
    bool CreateDocumentTemplates();

    // ---- Settings (CWardlineAppSettings.cpp) -------------------------------
    // Reads the settings, applies the command-line word and checks the
    // database (SelectDatabase); folder and name are handed back.
    bool LoadSettings(const std::string& commandLine, std::string& folder, std::string& name);
    // Writes the settings of the Configuration section back ("Path" and
    // "Name" only when the configuration loaded). False, after telling the
    // user why, when the store refused them.
    bool SaveSettings();
    bool IsMacOnlyReporting() const { return m_MacOnlyReporting.load(); }
    // Also the run flags' copy read on the monitor thread. The setters and
    // the set's changes reach a running monitor as a copy of the set.
    void SetMacOnlyReporting(bool on);
    bool IsMacOnlyReverse() const { return m_MacOnlyReverse.load(); }
    void SetMacOnlyReverse(bool on);
    // True when MAC-only reporting is off or the text is in the set. The
    // monitor decides per frame on its own copy of the set (HostTable).
    bool IsMacReported(const std::string& macText) const;
    void AddMacOnlyAddress(const std::string& macText) override;
    void RemoveMacOnlyAddress(const std::string& macText) override;
    int GetMaxMonitorDataHours() const { return m_MaxMonitorDataHours; }
    void SetMaxMonitorDataHours(int hours) { m_MaxMonitorDataHours = hours; }
    bool IsDnsDisabled() const { return m_DnsDisabled; }
    void SetDnsDisabled(bool disabled) { m_DnsDisabled = disabled; }
    bool IsUseWorkspace() const { return m_UseWorkspace; }
    void SetUseWorkspace(bool use) { m_UseWorkspace = use; }
    const std::string& GetWorkspaceName() const { return m_WorkspaceName; }
    const std::string& GetWorkspacePath() const { return m_WorkspacePath; }
    void SetWorkspaceName(std::string name) { m_WorkspaceName = std::move(name); }
    void SetWorkspacePath(std::string path) { m_WorkspacePath = std::move(path); }
    // The shortcut bars (for the whole run) and what the "Shortcuts" window
    // asks of the application.
    ShortcutBarsModel& GetShortcutBars() { return m_ShortcutBars; }
    ShortcutHost& GetShortcutHost() { return m_ShortcutHost; }
    // The shortcut layout read with the workspace, until the bars are built
    // from it (null: none).
    void SetShortcutSetup(std::unique_ptr<ShortcutSetupMain> setup) { m_ShortcutSetup = std::move(setup); }
    const ShortcutSetupMain* GetShortcutSetup() const { return m_ShortcutSetup.get(); }
    // Builds the shortcut bars from the layout read with the workspace (one
    // bar "Shortcuts" without one) and lets the layout go.
    void CreateShortcutBars();
    // Seconds of the settings' data-log frequency; 300 for an index outside
    // the table or without settings. Virtual for tests that log at another
    // pace.
    int GetCsvLoggingInterval() override;
    bool IsCsvLoggingEnabled();
    // Decodes the reset time of the system settings; returns its year (0
    // without settings).
    int LoadMonitorResetSchedule();
    bool IsResetScheduleActive() const { return m_ResetScheduleActive; }
    const platform::OleDateTime& GetResetTime() const { return m_ResetTime; }
    const platform::OleDateTimeSpan& GetResetInterval() const { return m_ResetInterval; }
    void WriteEventLogSetting(const std::string& path) override;
    int GetProfileValue(const std::string& section, const std::string& entry, int fallback) override;
    void WriteProfileValue(const std::string& section, const std::string& entry, int value) override;
    std::string GetProfileText(const std::string& section, const std::string& entry) override;
    void WriteProfileText(const std::string& section, const std::string& entry, const std::string& value) override;
    AppProfile& GetProfile() { return m_Profile; }

    // ---- Monitor (CWardlineAppMonitor.cpp) ------------------------------------
    // Posts a message (a control message, a display request or cancel) to
    // the monitor thread; false (and the message freed) when it could not
    // be posted.
    bool PostToMonitor(std::unique_ptr<ThreadMessage> message) override;
    // The clock the monitor runs on (the program's steady clock unless a
    // test set its own): the display documents and the event handler build
    // their actions on it, so that an action's periods fall on the
    // monitor's ticks. It lives as long as the application, longer than
    // any action that points to it.
    const DataSetClock& GetMonitorClock() const override;
    // Builds the monitor with its eight-hour history and starts its thread,
    // unless it runs, was started or is blocked; logs the outcome.
    void StartMonitor();
    // Stops the monitor thread; the registered events are withdrawn.
    void StopMonitor();
    // The reset of monitor data: display replies are ignored until the
    // monitor's answer has been handled; the look-up switch follows.
    void RestartMonitor();
    // The same with a reset message (flags 15), without the look-up switch.
    void ResetMonitor();
    // Name look-ups off in the monitor when the settings disable them.
    void SendLookupSwitch();
    // Capture files: false (and capture off) when the settings do not
    // enable packet capture. The start carries a copy of the capture
    // settings and the networks.
    bool StartCapture();
    void StopCapture();
    bool IsCaptureOn() const { return m_CaptureOn; }
    // Starts the active-test scheduler (unless the settings disable active
    // testing) with a test for every device whose record asks for one.
    bool StartActiveTests();
    // Stops the scheduler: its pings are cancelled and its workers have
    // ended when this returns.
    void StopActiveTests();
    bool IsActiveTesting() const { return m_ActiveTesting; }
    // The device's test as the scheduler gets it; null for an item that is
    // not a device to test (not asked for, or not known by IP address or
    // domain name).
    static std::unique_ptr<ActiveTestManager::ActiveTestInfo> MakeActiveTest(const ExplorerInfo& item);
    // Requests to the scheduler; false (nothing sent) while it does not run.
    bool AddActiveTest(const ExplorerInfo& item);
    void RemoveActiveTest(const std::string& name);
    // The scheduler's second; sent while active testing runs.
    void TickActiveTests();
    // The "Active Test" dialog for a device, asked of the scheduler.
    void RequestActiveTestDialog(const ExplorerInfo& item);
    // The monitor dialog (by its request id) attached to the scheduler and
    // detached from it.
    void AttachActiveTestMonitor(std::uint64_t dialogId);
    void DetachActiveTestMonitor(std::uint64_t dialogId);
    // ApplicationState: a device's configuration was saved: its test is
    // replaced.
    void OnDeviceSaved(ExplorerInfo& item, const std::string& oldName) override;
    // What the scheduler pings with and times its pings by (tests put their
    // own; empty: CPing and the local time). Before StartActiveTests.
    void SetActiveTestPinging(ActiveTestExec::PingFunction ping, ActiveTestExec::Clock clock);
    ActiveTestManager* GetActiveTestManager() { return m_ActiveTestManager.get(); }
    // Binds each configured network to the adapter of the snapshot whose
    // MAC address its adapter MAC text names (letters in either case);
    // true when every network found its adapter.
    bool MatchNetworkAdapters(const AdapterInfoSet& snapshot);
    // Starts the data logging of the devices that ask for it.
    void StartCsvLogging();
    void CreateReportDocument();
    // Every open device, class and network display and every device and
    // network data-logging document refreshes; replies are ignored
    // meanwhile.
    void ResetDisplayDocuments();
    int GetMonitorState() const override { return m_MonitorState; }
    bool IsMonitorThreadStarted() const { return m_MonitorThreadStarted; }
    bool IsMonitorStartBlocked() const { return m_MonitorStartBlocked; }
    void SetDataMonitorDisabled(bool disabled) override { m_MonitorStartBlocked = disabled; }
    bool IsIgnoringReplies() const { return m_IgnoringReplies; }
    bool IsAdaptersPending() const { return m_AdaptersPending; }
    bool IsFirstStart() const { return m_FirstStart; }
    bool IsAlarmsRegistered() const { return m_AlarmsRegistered; }
    // Why the monitor could open no adapter when the program lacks the
    // rights to capture, with the remedy; empty otherwise.
    const std::string& GetCaptureRightsProblem() const { return m_CaptureRightsProblem; }
    // That the monitor found no adapter to capture on; empty otherwise.
    const std::string& GetNoAdapterProblem() const { return m_NoAdapterProblem; }
    // The adapters the monitor reported last (nullptr before the first report).
    const AdapterInfoSet* GetAdapterSnapshot() const { return m_AdapterSnapshot.get(); }
    // When the system has an adapter that the running monitor has not
    // opened (one that came since the start), the monitor is asked to open
    // the adapters anew (its data restarts) and the adapter assignment
    // dialog opens on the new list once it arrives: true. False when there
    // is nothing new, no monitor runs or an adapter report is awaited.
    bool RescanAdaptersForView();
    // The main frame's one-second tick: the count of new stations held back
    // in a second that is over (see OnStateAddress), and every sixtieth
    // the minute work (the automatic reset of monitor data) with the local
    // time.
    void OnSecondTick();
    void OnMinuteTick(int hour, int minute);
    int GetResetMinuteCounter() const { return m_ResetMinuteCounter; }

    // ---- Thread messages (CWardlineAppMessages.cpp) ---------------------------
    // The user-interface thread's own message numbers.
    static constexpr std::uint32_t WM_Log_SystemEvent = 0x404;
    static constexpr std::uint32_t WM_Report_Request = 0x40C;
    static constexpr std::uint32_t WM_ActiveTest_Result = 0x468;
    static constexpr std::uint32_t WM_ActiveTest_EventRaised = 0x46E;
    static constexpr std::uint32_t WM_Trace_Hop = 0x484;
    static constexpr std::uint32_t WM_Trace_Cancelled = 0x488;

    // A system event of the user-interface thread, handed to the event log
    // at once; discarded before the system settings are loaded.
    void AddSystemEvent(int id, const std::string& text);
    // Dispatches one entry of the user-interface thread's queue to the
    // handler of its number.
    void DispatchQueueEntry(const platform::QueueEntry& entry);
    // The ids of display requests, event alarms and other replies' owners.
    RequestRegistry& GetRequestRegistry() override { return m_Requests; }
    // Where alarm and active-test values are evaluated (the event handler
    // unless a test puts its own there); null restores the event handler.
    void SetEventEvaluation(EventEvaluation* evaluation);
    CEventHandler& GetEventHandler() { return m_EventHandler; }
    ViewAdmin& GetViewAdministration() { return m_ViewAdministration; }
    DisplayWindows& GetDisplayWindows() override { return m_ViewAdministration; }

    void OnSystemEvent(std::unique_ptr<SystemEventInfo> event);
    void OnReportRequest(std::uintptr_t which, void* report);
    void OnActiveTestResult(std::unique_ptr<ActiveTestResult> result);
    void OnActiveTestEventRaised(const ActiveTestManager::RaisedEvent& raised, int value);
    void OnActiveTestOpen(std::unique_ptr<ActiveTestManager::ActiveTestInfo> request);
    // The rows of the monitor dialog the message names by its request id.
    void OnActiveTestMonitorMessage(const platform::QueueEntry& entry);
    void OnTraceResult(std::uint32_t number, std::unique_ptr<TraceResult> result);
    void OnMisdirectedRequest(ThreadMessage* message);
    void OnMonitorStart(ThreadMessage& message);
    void OnMonitorReset(ThreadMessage& message);
    void OnMonitorRestart(ThreadMessage& message);
    void OnMonitorRescan(ThreadMessage& message);
    void OnStateAdapters(ThreadMessage& message);
    // The system events of a host's address changes. The events that tell
    // of a new station (new local device, device added, new IP or IPX
    // device) pass a gate on the monitor clock: the first few stations of a
    // second are told one by one, the rest as one "N new local devices"
    // event once their second is over.
    void OnStateAddress(ThreadMessage& message);
    void OnAlarmTriggered(ThreadMessage& message);
    // The six display replies: the reply to its document when the id is
    // registered to a display document that takes it.
    void OnDisplayReply(ThreadMessage& message);

    // ---- Access and editor flags -------------------------------------------
    bool IsConfigAccessGranted() const { return m_ConfigAccessGranted; }
    void SetConfigAccessGranted(bool granted) { m_ConfigAccessGranted = granted; }
    bool IsEventEditorOpen() const { return m_EventEditorOpen; }
    void SetEventEditorOpen(bool open) { m_EventEditorOpen = open; }
    bool IsLogGroupEditorOpen() const { return m_LogGroupEditorOpen; }
    void SetLogGroupEditorOpen(bool open) { m_LogGroupEditorOpen = open; }
    // True while the system settings name a mail server.
    bool IsMailAvailable() const;

    // ---- Display documents after a configuration change --------------------
    void RebindDeviceDocuments(const ExplorerInfo& item, ExplorerInfo* replacement) override;
    void RebindNetworkDocuments(const ExplorerInfo& item, ExplorerInfo* replacement) override;
    void RetitleNetworkDocuments();

    // ---- Help --------------------------------------------------------------
    // The help topic of a help request: a context request looks the low 16
    // bits of `data` up; anything else, or an unknown id, is topic 0 (the
    // default topic).
    static int HelpTopicOf(unsigned data, unsigned command);
    // Opens the help file (at its default page: a desktop viewer takes no
    // topic number).
    void WinHelp(unsigned data, unsigned command);
    // A view's context help: WinHelp of the topic as a context request.
    void ShowHelpTopic(unsigned topic) override { WinHelp(topic, kHelpContext); }
    const std::string& GetHelpFile() const { return m_HelpFile; }
    const std::string& GetProgramFolder() const { return m_ProgramFolder; }

    // ---- Commands ----------------------------------------------------------
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommand(ui::CmdUI& ui) override;

    // ---- MessageBoxes --------------------------------------------------------
    void ShowMessage(const std::string& text) override;

    // ---- EventLogHost ----------------------------------------------------------
    CCfgWardline* GetEventLogSettings() override { return m_Settings.get(); }
    std::string GetEventLogDatabaseFolder() override;
    std::string GetEventLogDatabaseName() override;
    // Handed to the event log at once, as AddSystemEvent does.
    void RaiseEventLogSystemEvent(int id) override { AddSystemEvent(id, std::string()); }
    CCfgLogGroupLevel* FindEventLogLevel(const std::string& groupName, const std::string& levelName) override;
    void UpdateEventLogViews(int hint, std::uint64_t entryId) override;
    // Thread-safe: the queue of this thread takes the message.
    bool PostEventLogMessage(std::uint32_t number, std::uintptr_t wParam) override;
    // Queues the mail with the system settings' server and login (a 30 s
    // exchange); a mail that is refused or not sent raises a system event
    // (277 logon failed, 278 recipient not valid, 279 not sent), posted from
    // the mail thread. False when no server is set.
    bool SendEventLogMail(platform::mail::MailMessage message) override;
    // The main window keeps the row as its selected event.
    void SelectLogEvent(std::uint64_t entryId) override;

    // ---- LogTabs -------------------------------------------------------------------
    // The "Log" bar's tabs start again with one tab "All" (nothing before
    // the main window exists).
    void ResetLogTabs() override;

    // Certificates the mail service trusts instead of the system's (a mail
    // server with a certificate of its own).
    void SetMailCertificateFile(std::string file) { m_MailCertificateFile = std::move(file); }

    // ---- What start-up made, for the windows and tests ------------------------
    CWardlineSystemDoc& GetSystemDoc() override { return *m_SystemDoc; }
    ApplicationState& GetConfiguration() override { return *this; }
    LogDoc* GetLogDoc() override { return m_LogDoc.get(); }
    CMainFrame* GetMainFrame() { return m_MainFrame.get(); }
    // What the system settings window asks of the application.
    SystemSettingsHost& GetSystemSettingsHost() { return m_SettingsHost; }
    ConfigEditorHost& GetConfigEditorHost() { return m_ConfigEditorHost; }
    ConfigSelectHost& GetConfigSelectHost() { return m_ConfigSelectHost; }
    ui::DocTemplate* GetTemplate(int index) const override;
    // Template `index` makes its documents, frames and views with the given
    // factories: installed before start-up they are used when the templates
    // are made; afterwards the template is replaced at once (the old one
    // closes its documents).
    void SetReportRunnerFactory(std::function<std::unique_ptr<ReportRunner>()> newRunner) override
    {
        m_ReportRunnerFactory = std::move(newRunner);
    }
    // ---- ReportHost ----------------------------------------------------------------------
    ReportHost& GetReportHost() override { return *this; }
    bool PostReportRequest(int kind, std::uint64_t id) override;
    bool SendReportMail(const std::string& address, const std::string& subject, const std::string& body) override;
    void RaiseSystemEvent(int id, const std::string& text) override { AddSystemEvent(id, text); }
    ReportRunner* GetReportRunner() override { return m_ReportRunner.get(); }

    void SetTemplateFactories(int index, std::function<std::unique_ptr<ui::Document>()> newDocument,
                              std::function<ui::Frame*()> newFrame, std::function<ui::View*()> newView) override;
    QMenu* GetContextMenu(int which) const;
    const std::array<QString, 5>& GetClipboardFormats() const { return m_ClipboardFormats; }
    MemoryExplorerTree& GetExplorerTree() { return m_ExplorerTree; }
    // The explorer window that shows the tree from now on (null: none).
    void SetExplorerWindow(ExplorerWindow* window) { m_ExplorerTree.Attach(window); }
    ExplorerWindow* GetExplorerWindow() const { return m_ExplorerTree.GetWindow(); }
    // WM_Explorer_ItemChanged: the live item with that serial is redrawn,
    // in the explorer and in the shortcut bars.
    void OnExplorerItemChanged(std::uint64_t serial);
    ExplorerItemNotifier& GetItemNotifier() { return m_ItemNotifier; }
    std::set<std::string> GetMacOnlySet() const;

protected:
    // The monitor StartMonitor runs: the machine's interfaces with the
    // application's history span, on the application's monitor clock.
    virtual std::unique_ptr<Monitor> CreateMonitor();
    // The monitor and every action run on `clock` from now on (tests drive
    // a clock of their own). Only before the monitor first starts: false,
    // and the clock kept, for a null clock or once the monitor has started.
    bool SetMonitorClock(std::shared_ptr<MonitorClock> clock);
    // Sends the MAC-only set and its reverse option to the running monitor
    // (it keeps its own copy).
    void SendMacOnlySet();
    // The adapter-assignment dialog for the snapshot; true when the
    // assignment was settled (by the dialog itself or OK).
    virtual bool RunAdapterAssignment(const AdapterInfoSet& snapshot);
    // Whether the active-test scheduler runs (the scheduler sets it).
    void SetActiveTesting(bool on) { m_ActiveTesting = on; }
    // Registers every device and network event with the monitor (again
    // after a restart, which deleted the monitor's alarms).
    void RegisterAllEvents();
    void UnregisterAllEvents();
    // Tells the user (a message box, and stderr) when the settings folder
    // cannot be used or the settings file cannot be read.
    void CheckSettingsStore();
    // One settings problem, in a message box with `icon` and on stderr.
    void ReportSettingsProblem(const std::string& text, unsigned icon);
    // Ends the process with `code` (the monitor stopped first).
    [[noreturn]] void ExitProcess(int code);

private:
    // The new-station count the gate holds for a second that is over, as
    // one system event.
    void RaiseDueNewDeviceCount();
    // A request to the running scheduler; false (the request dropped) when
    // it does not run or its queue refused.
    bool PostToActiveTests(std::uint32_t number, std::unique_ptr<ActiveTestManager::ActiveTestInfo> request);
    // First, so that it goes last: actions point to it wherever they are.
    std::shared_ptr<MonitorClock> m_MonitorClock;
    std::string m_CommandLine;
    NewDeviceEventGate m_NewDeviceGate;
    AppProfile m_Profile;

    // Stand-ins of the windows the system document reaches.
    ForwardingExplorerTree m_ExplorerTree;
    ViewAdmin m_ViewAdministration{*this};
    ShortcutBarsModel m_ShortcutBars;
    AppSystemSettingsHost m_SettingsHost{*this};
    AppConfigEditorHost m_ConfigEditorHost{*this};
    AppConfigSelectHost m_ConfigSelectHost{*this};
    AppShortcutHost m_ShortcutHost{*this, m_ViewAdministration, [this] { return m_ConfigAccessGranted; }};
    std::unique_ptr<ShortcutSetupMain> m_ShortcutSetup;
    RequestRegistry m_Requests;
    // After the registry: it unregisters its ids when it goes.
    CEventHandler m_EventHandler{*this};
    EventEvaluation* m_EventEvaluation = &m_EventHandler;
    // Item state changes posted to this thread's queue for the explorer and
    // shortcut windows.
    ExplorerItemNotifier m_ItemNotifier{GetQueue()};

    std::string m_DatabaseFolder;
    bool m_ResetScheduleActive = false;
    platform::OleDateTime m_ResetTime;
    platform::OleDateTimeSpan m_ResetInterval;
    bool m_MonitorThreadStarted = false;
    bool m_UseWorkspace = false;
    std::string m_WorkspaceName;
    std::string m_WorkspacePath;
    std::string m_ProgramFolder;
    bool m_MonitorStartBlocked = false;
    bool m_IgnoringReplies = false;
    // Monitor control: the first adapters message and the first start
    // answer are acted on once each.
    bool m_AdaptersPending = true;
    bool m_FirstStart = true;
    // Set while the adapter-assignment dialog runs its own event loop.
    bool m_AssigningAdapters = false;
    // The adapters report awaited after a rescan opens the assignment dialog.
    bool m_AssignAfterRescan = false;
    bool m_AlarmsRegistered = false;
    bool m_CaptureOn = false;
    bool m_ActiveTesting = false;
    ActiveTestExec::PingFunction m_ActiveTestPing;
    ActiveTestExec::Clock m_ActiveTestClock;
    std::unique_ptr<AdapterInfoSet> m_AdapterSnapshot;
    std::string m_CaptureRightsProblem;
    std::string m_NoAdapterProblem;
    // The MAC texts "New Local Device" was raised for in this run.
    std::unordered_set<std::string> m_AnnouncedLocalDevices;
    int m_ResetYear = 0;
    int m_ResetSecondCounter = 0;
    int m_ResetMinuteCounter = 0;
    std::unique_ptr<LogDoc> m_LogDoc;
    // Made at the first monitor start; it runs the reports until the end.
    std::function<std::unique_ptr<ReportRunner>()> m_ReportRunnerFactory;
    std::unique_ptr<ReportRunner> m_ReportRunner;
    // Made at the first mail; stopped before the event log goes, since its
    // thread posts the log's system events.
    std::unique_ptr<platform::mail::MailService> m_MailService;
    // Makes the mail service when there is none and gives it the system
    // settings' server and login as they are now.
    void ConfigureMailService();
    std::string m_MailCertificateFile;
    std::array<QString, 5> m_ClipboardFormats;
    std::array<std::unique_ptr<QMenu>, 2> m_Menus;
    std::array<std::unique_ptr<ui::DocTemplate>, TEMPLATE_COUNT> m_Templates;
    struct TemplateFactories {
        std::function<std::unique_ptr<ui::Document>()> newDocument;
        std::function<ui::Frame*()> newFrame;
        std::function<ui::View*()> newView;
    };
    std::array<TemplateFactories, TEMPLATE_COUNT> m_TemplateFactories;
    // The MAC-only set; the mutex lets any thread test it.
    mutable std::mutex m_MacOnlyLock;
    std::set<std::string> m_MacOnlySet;
    bool m_DnsDisabled = false;
    int m_MaxMonitorDataHours = 8;
    // Read by IsMacReported on any thread.
    std::atomic<bool> m_MacOnlyReporting{false};
    std::atomic<bool> m_MacOnlyReverse{false};
    std::string m_HelpFile;
    std::string m_HelpFileCopy;
    int m_MonitorState = 0;
    bool m_LogGroupEditorOpen = false;
    bool m_EventEditorOpen = false;
    bool m_ConfigAccessGranted = false;
    bool m_ConfigurationLoaded = false;
    std::unique_ptr<CWardlineSystemDoc> m_SystemDoc;
    std::unique_ptr<CMainFrame> m_MainFrame;
    std::unique_ptr<ui::QueueDispatcher> m_Dispatcher;
    // Last, so that it goes first: its thread and pings end before anything
    // they post to is gone.
    std::unique_ptr<ActiveTestManager> m_ActiveTestManager;
};
