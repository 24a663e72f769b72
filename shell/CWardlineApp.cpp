// CWardlineApp: the application object, its start-up and shut-down.
#include "shell/CWardlineApp.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <new>
#include <utility>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

#include "config/CWardlineSystemDoc.h"
#include "events/LogDoc.h"
#include "events/LogTemplateDoc.h"
#include "events/LogView.h"
#include "events/OutputWindow.h"
#include "foundation/RunFlags.h"
#include "foundation/ThreadPool.h"
#include "foundation/TimeSpan.h"
#include "foundation/TimeUnit.h"
#include "monitor/Monitor.h"
#include "monitor/MonitorClock.h"
#include "platform/ui/CommandMenu.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QueueDispatcher.h"
#include "resources/StringTable.h"
#include "shell/CAboutDlg.h"
#include "shell/CDlg_DBPathName.h"
#include "shell/CDlg_Startup.h"
#include "shell/CMainFrame.h"
#include "shell/DatabaseMessages.h"
#include "shell/DatabasePaths.h"
#include "shell/RebindableDocument.h"

namespace {

constexpr unsigned kStringCannotAccess = 115;
constexpr unsigned kStringCannotLoad = 147;
constexpr unsigned kStringDatabaseError = 579;
constexpr int kSystemEventDatabaseAccess = 802;

// The context menus and the clipboard formats' strings, in their order.
constexpr unsigned kContextMenus[] = {210, 222};
constexpr unsigned kClipboardFormatStrings[] = {228, 230, 229, 231, 232};
// The resource of every document template.
constexpr unsigned kTemplateResource = 128;

// Help: identifier -> topic.
struct HelpTopic {
    unsigned id;
    int topic;
};
constexpr HelpTopic kHelpTopics[] = {
    {32838, 1}, {1000, 1},  {32800, 2}, {148, 3},  {242, 4},  {245, 5},  {154, 6},
    {155, 7},   {157, 8},   {156, 9},   {158, 10}, {159, 11}, {251, 12}, {196, 13},
    {193, 14},  {220, 15},  {194, 16},  {312, 17}, {408, 18}, {412, 19}, {160, 20},
};

CWardlineApp* g_App = nullptr;

// The clipboard format of a format name: "Korvane Log Group" ->
// "application/x-korvane-log-group".
QString ClipboardFormatName(const QString& name)
{
    QString format = name.toLower();
    format.replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral("application/x-") + format;
}

// The documents of a template that can be rebound, in the template's order
// (a snapshot: closing one during the walk changes nothing here).
DocumentRebind::DocumentList RebindableDocumentsOf(ui::DocTemplate* documentTemplate)
{
    DocumentRebind::DocumentList list;
    if (documentTemplate == nullptr)
        return list;
    for (ui::Document* document : documentTemplate->GetDocuments())
        if (auto* rebindable = dynamic_cast<RebindableDocument*>(document))
            list.push_back(rebindable);
    return list;
}

} // namespace

CWardlineApp::CWardlineApp()
    : m_MonitorClock(std::make_shared<SteadyMonitorClock>())
{
    g_App = this;
    AttachCurrentThread();
    g_ThreadPool.AddThread(this);
    g_ThreadPool.m_MainThread.store(this);

    SystemDocServices services;
    services.application = this;
    services.explorer = &m_ExplorerTree;
    services.messages = this;
    services.views = &m_ViewAdministration;
    services.shortcuts = &m_ShortcutBars;
    services.events = &m_EventHandler;
    services.logTabs = this;
    services.items = &m_ItemNotifier;
    m_SystemDoc = std::make_unique<CWardlineSystemDoc>(services);

    // The log windows: a view of the event log made once the log exists.
    m_TemplateFactories[TEMPLATE_LOG_VIEW] = TemplateFactories{
        [] { return std::unique_ptr<ui::Document>(std::make_unique<LogTemplateDoc>()); },
        []() -> ui::Frame* { return new LogFrm; },
        [this]() -> ui::View* { return m_LogDoc != nullptr ? new LogView(*m_LogDoc) : nullptr; }};
}

CWardlineApp::~CWardlineApp()
{
    m_ReportRunner.reset();
    // The scheduler and its pings end (when the main window has not closed
    // first).
    StopActiveTests();
    StopMonitor();
    // Trace threads end here, so that their last results are in the queue
    // that is emptied below.
    m_ViewAdministration.CloseTraces();
    m_MailService.reset();
    m_Dispatcher.reset();
    m_MainFrame.reset();
    m_LogDoc.reset();
    m_SystemDoc.reset();
    for (auto& entry : m_Templates)
        entry.reset();
    // What the engine still posted is handled (and freed) before the queue
    // goes.
    while (const auto entry = GetQueue().Get())
        DispatchQueueEntry(*entry);
    g_ThreadPool.RemoveThread(this);
    DetachThread();
    if (g_App == this)
        g_App = nullptr;
}

CWardlineApp* CWardlineApp::Instance()
{
    return g_App;
}

// ---- Start-up -------------------------------------------------------------------

bool CWardlineApp::IsMailAvailable() const
{
    return m_Settings && !m_Settings->GetSmtpServer().empty();
}

bool CWardlineApp::InitInstance()
{
    // Qt took the C library's locale from the environment when the
    // application object was made. Numbers go back to the C locale: the
    // data logs and dumps are read by other programs, which expect a
    // decimal point. Day and month names of files and mails are English
    // anyway (the date formatting uses the C locale), and windows follow
    // the user's locale through QLocale.
    std::setlocale(LC_NUMERIC, "C");

    // 1. Program folder and help file: the program's name with ".chm" beside
    //    the program.
    const QFileInfo program(QCoreApplication::applicationFilePath());
    m_ProgramFolder = program.absolutePath().toStdString();
    m_HelpFile = m_ProgramFolder + "/" + program.completeBaseName().toStdString() + ".chm";
    m_HelpFileCopy = m_HelpFile;

    // 2. Nothing of a previous run.
    m_IgnoringReplies = false;
    m_EventEditorOpen = false;
    m_LogGroupEditorOpen = false;
    // 3. Mail needs no start-up: it is available while the system settings
    //    name a mail server (IsMailAvailable).
    // The engine's messages to this thread are handled on the Qt loop.
    m_Dispatcher = std::make_unique<ui::QueueDispatcher>(
        GetQueue(), [this](const platform::QueueEntry& entry) { DispatchQueueEntry(entry); });

    // 6. Configuration access.
    m_ConfigAccessGranted = true;

    // 9. Settings and database check.
    std::string folder;
    std::string name;
    if (!LoadSettings(m_CommandLine, folder, name)) {
        ui::MessageBox(kStringCannotAccess, ui::MB_OK, ui::MB_ICONERROR);
        ExitProcess(kExitConfiguration);
    }
    // 10.
    m_SystemDoc->SetDatabaseName(name);
    m_SystemDoc->SetDatabasePath(folder);
    m_DatabaseFolder = folder;
    // 11-13.
    if (!LoadContextMenus())
        ExitProcess(kExitMenus);
    if (!RegisterClipboardFormats())
        ExitProcess(kExitConfiguration);
    if (!CreateDocumentTemplates())
        return false;
    // 14.
    m_LogDoc = std::make_unique<LogDoc>();

    // 16. The main window; its creation loads the configuration.
    m_MainFrame = std::make_unique<CMainFrame>(*this);
    if (!m_MainFrame->Create()) {
        m_MainFrame.reset();
        return false;
    }

    // 17. No configuration yet: the user picks a database, which is then
    //     loaded, until one loads or the user gives up.
    while (!m_ConfigurationLoaded) {
        std::string chosenFolder = m_SystemDoc->GetDatabasePath();
        std::string chosenName;
        if (!SelectDatabase(true, chosenFolder, chosenName, nullptr)) {
            AddSystemEvent(kSystemEventDatabaseAccess, LoadResourceString(kStringDatabaseError));
            break;
        }
        m_SystemDoc->SetDatabasePath(chosenFolder);
        m_SystemDoc->SetDatabaseName(chosenName);
        m_DatabaseFolder = chosenFolder;
        LoadConfigurationIfNeeded();
        m_MainFrame->UpdateDatabasePane();
    }
    if (!m_ConfigurationLoaded) {
        ui::MessageBox(kStringCannotLoad, ui::MB_OK, ui::MB_ICONERROR);
        return false;
    }
    // A configuration protected by its password opens locked: access comes
    // with the password (the configuration password dialog).
    if (const CCfgWardline* settings = GetSystemSettings(); settings != nullptr && settings->IsPasswordProtected())
        m_ConfigAccessGranted = false;

    // 18-19.
    m_LogDoc->Initialize(*this);
    {
        CDlg_Startup startup(*this, m_MainFrame.get());
        startup.exec();
    }
    // 20. The windows of the last run, or the default ones.
    m_MainFrame->RestoreLayout(m_UseWorkspace);
    // 21. The shortcut bars and the "Log" bar's tabs.
    CreateShortcutBars();
    ResetLogTabs();
    // 22-23.
    LoadMonitorResetSchedule();
    m_MainFrame->UpdateMonitorStatePane();
    m_MainFrame->show();
    return true;
}

int CWardlineApp::ExitInstance()
{
    // The report runner goes first: a run still waiting for the monitor
    // withdraws its requests.
    m_ReportRunner.reset();
    StopMonitor();
    const bool settingsSaved = SaveSettings();
    for (auto& menu : m_Menus)
        menu.reset();
    m_MainFrame.reset();
    for (auto& entry : m_Templates)
        entry.reset();
    // Mails still queued are dropped (each posts its "not sent" event, which
    // nobody logs any more) before the log goes; the event log's rows point
    // at the system document's event entries, so the log goes before it.
    m_MailService.reset();
    m_LogDoc.reset();
    m_SystemDoc.reset();
    m_Settings.reset();
    return settingsSaved ? 0 : kExitSettingsNotSaved;
}

std::string CWardlineApp::GetEventLogDatabaseFolder()
{
    return m_SystemDoc != nullptr ? m_SystemDoc->GetDatabasePath() : std::string();
}

std::string CWardlineApp::GetEventLogDatabaseName()
{
    return m_SystemDoc != nullptr ? m_SystemDoc->GetDatabaseName() : std::string();
}

CCfgLogGroupLevel* CWardlineApp::FindEventLogLevel(const std::string& groupName, const std::string& levelName)
{
    return m_SystemDoc != nullptr ? m_SystemDoc->FindLogGroupLevel(groupName, levelName) : nullptr;
}

void CWardlineApp::UpdateEventLogViews(int hint, std::uint64_t entryId)
{
    ui::DocTemplate* documentTemplate = GetTemplate(TEMPLATE_LOG_VIEW);
    if (documentTemplate == nullptr)
        return;
    for (ui::Document* document : documentTemplate->GetDocuments())
        document->UpdateAllViews(nullptr, hint, LogDoc::ObjectOfEntryId(entryId));
}

void CWardlineApp::SelectLogEvent(std::uint64_t entryId)
{
    if (m_MainFrame != nullptr)
        m_MainFrame->SetSelectedEvent(entryId);
}

void CWardlineApp::ResetLogTabs()
{
    if (m_MainFrame != nullptr)
        if (OutputWindow* output = m_MainFrame->GetOutputWindow())
            output->ResetLogTabs();
}

bool CWardlineApp::PostEventLogMessage(std::uint32_t number, std::uintptr_t wParam)
{
    return GetQueue().Post(number, wParam, nullptr);
}

bool CWardlineApp::SendEventLogMail(platform::mail::MailMessage message)
{
    if (!IsMailAvailable() || m_LogDoc == nullptr)
        return false;
    ConfigureMailService();
    // The outcome comes on the mail thread (or at once, for a mail refused
    // before any connection): it touches nothing but the log's thread-safe
    // post. The service is stopped before the log is deleted.
    LogDoc* log = m_LogDoc.get();
    m_MailService->Send(std::move(message), [log](const platform::mail::MailOutcome& outcome) {
        using platform::mail::MailResult;
        switch (outcome.result) {
        case MailResult::sent:
            return;
        case MailResult::logonFailed:
            log->PostSystemEvent(LogDoc::kStringMailLogonFailed);
            return;
        case MailResult::recipientNotValid:
            log->PostSystemEvent(LogDoc::kStringMailRecipientNotValid, outcome.detail);
            return;
        default:
            log->PostSystemEvent(LogDoc::kStringMailNotSent, outcome.detail);
            return;
        }
    });
    return true;
}

void CWardlineApp::ConfigureMailService()
{
    if (!m_MailService)
        m_MailService = std::make_unique<platform::mail::MailService>();
    // The settings as they stand now (an edit of the system settings takes
    // effect at the next mail).
    platform::mail::MailSettings settings = m_Settings->GetMailSettings();
    settings.timeoutSeconds = kMailTimeoutSeconds;
    settings.caFile = m_MailCertificateFile;
    m_MailService->Configure(std::move(settings));
}

bool CWardlineApp::SendReportMail(const std::string& address, const std::string& subject, const std::string& body)
{
    if (!IsMailAvailable() || m_LogDoc == nullptr) {
        AddSystemEvent(ReportHost::kStringReportNotMailed, "no mail server is set");
        return false;
    }
    ConfigureMailService();
    // Lines of a mail end with CR LF; the report's do already.
    platform::mail::MailMessage message{address, subject, body};
    LogDoc* log = m_LogDoc.get();
    m_MailService->Send(std::move(message), [log, address](const platform::mail::MailOutcome& outcome) {
        using platform::mail::MailResult;
        if (outcome.result == MailResult::sent)
            return;
        if (outcome.result == MailResult::recipientNotValid)
            log->PostSystemEvent(ReportHost::kStringReportRecipient, address);
        else
            log->PostSystemEvent(ReportHost::kStringReportNotMailed, outcome.text);
    });
    return true;
}

bool CWardlineApp::SelectDatabase(bool force, std::string& folder, std::string& name, const QString* prompt)
{
    // A database named without a folder ("korvane Net.kvt") is in the
    // working folder: everything derived from its folder (the log folder,
    // the settings) needs the folder itself.
    folder = MakeAbsoluteFolder(folder);
    for (;;) {
        // Without a name the dialog starts in the folder.
        std::string path = folder;
        if (!name.empty())
            path = MakeDatabasePath(folder, name);
        else if (!path.empty() && path.back() != kPathSeparator)
            path += kPathSeparator;
        if (!force) {
            const QFileInfo file(QString::fromStdString(path));
            if (file.isFile() && file.isReadable())
                return true;
        }
        CDlg_DBPathName dialog(QString::fromStdString(path), prompt, m_MainFrame.get());
        force = false;
        const int result = dialog.exec();
        if (result == CDlg_DBPathName::kResultOk) {
            name = SplitFilePath(dialog.GetChosenPath().toStdString(), folder);
            folder = MakeAbsoluteFolder(folder);
            return true;
        }
        if (result == CDlg_DBPathName::kResultCreate) {
            name = SplitFilePath(dialog.GetChosenPath().toStdString(), folder);
            folder = MakeAbsoluteFolder(folder);
            if (m_SystemDoc->CreateDatabaseFromTemplate(folder, name))
                return true;
            // The store refused (a folder that cannot be written, a file
            // that appeared meanwhile): say why and ask again.
            ShowMessage(m_SystemDoc->TakeStoreErrorText());
            force = true;
            continue;
        }
        return false;
    }
}

bool CWardlineApp::LoadConfigurationIfNeeded()
{
    if (m_ConfigurationLoaded)
        return false;
    m_ConfigurationLoaded = m_SystemDoc->LoadConfiguration();
    // The log groups may have changed with the configuration.
    if (m_ConfigurationLoaded)
        ResetLogTabs();
    return m_ConfigurationLoaded;
}

bool CWardlineApp::LoadContextMenus()
{
    for (std::size_t i = 0; i < m_Menus.size(); ++i) {
        m_Menus[i] = ui::BuildMenu(kContextMenus[i]);
        if (!m_Menus[i])
            return false;
    }
    return true;
}

bool CWardlineApp::RegisterClipboardFormats()
{
    for (std::size_t i = 0; i < m_ClipboardFormats.size(); ++i) {
        const QString name = ui::LoadString(kClipboardFormatStrings[i]);
        if (name.isEmpty())
            return false;
        m_ClipboardFormats[i] = ClipboardFormatName(name);
    }
    return true;
}

bool CWardlineApp::CreateDocumentTemplates()
{
    // Each window's part of the program installs its factories before
    // start-up; a template nobody installed makes nothing.
    for (std::size_t index = 0; index < m_Templates.size(); ++index) {
        const TemplateFactories& factories = m_TemplateFactories[index];
        if (factories.newDocument)
            m_Templates[index] = std::make_unique<ui::DocTemplate>(kTemplateResource, factories.newDocument,
                                                                   factories.newFrame, factories.newView);
        else
            m_Templates[index] = std::make_unique<ui::DocTemplate>(
                kTemplateResource, [] { return std::unique_ptr<ui::Document>(); }, [] { return nullptr; },
                [] { return nullptr; });
    }
    return true;
}

ui::DocTemplate* CWardlineApp::GetTemplate(int index) const
{
    if (index < 0 || index >= TEMPLATE_COUNT)
        return nullptr;
    return m_Templates[static_cast<std::size_t>(index)].get();
}

void CWardlineApp::SetTemplateFactories(int index, std::function<std::unique_ptr<ui::Document>()> newDocument,
                                        std::function<ui::Frame*()> newFrame, std::function<ui::View*()> newView)
{
    if (index < 0 || index >= TEMPLATE_COUNT)
        return;
    const auto slot = static_cast<std::size_t>(index);
    m_TemplateFactories[slot] = TemplateFactories{newDocument, newFrame, newView};
    // Templates made already are replaced at once (the old one closes its
    // documents).
    auto& entry = m_Templates[slot];
    if (entry == nullptr)
        return;
    entry.reset();
    entry = std::make_unique<ui::DocTemplate>(kTemplateResource, std::move(newDocument), std::move(newFrame),
                                              std::move(newView));
}

QMenu* CWardlineApp::GetContextMenu(int which) const
{
    if (which < 0 || which >= static_cast<int>(m_Menus.size()))
        return nullptr;
    return m_Menus[static_cast<std::size_t>(which)].get();
}

void CWardlineApp::ExitProcess(int code)
{
    EndProcess(code);
}

// ---- Display documents ------------------------------------------------------------

void CWardlineApp::RebindDeviceDocuments(const ExplorerInfo& item, ExplorerInfo* replacement)
{
    DocumentRebind::RebindDevices(RebindableDocumentsOf(GetTemplate(TEMPLATE_DEVICE_DISPLAY)),
                                  RebindableDocumentsOf(GetTemplate(TEMPLATE_CLASS_DISPLAY)),
                                  RebindableDocumentsOf(GetTemplate(TEMPLATE_NETWORK_DISPLAY)), item, replacement);
}

void CWardlineApp::RebindNetworkDocuments(const ExplorerInfo& item, ExplorerInfo* replacement)
{
    DocumentRebind::RebindNetworks(RebindableDocumentsOf(GetTemplate(TEMPLATE_NETWORK_DISPLAY)), item, replacement);
}

void CWardlineApp::RetitleNetworkDocuments()
{
    DocumentRebind::RetitleNetworks(RebindableDocumentsOf(GetTemplate(TEMPLATE_NETWORK_DISPLAY)));
}

// ---- Help and commands ------------------------------------------------------------

int CWardlineApp::HelpTopicOf(unsigned data, unsigned command)
{
    if (command != kHelpContext)
        return 0;
    const unsigned id = data & 0xFFFFu;
    for (const HelpTopic& entry : kHelpTopics)
        if (entry.id == id)
            return entry.topic;
    return 0;
}

void CWardlineApp::WinHelp(unsigned, unsigned)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(m_HelpFile)));
}

bool CWardlineApp::OnCommand(unsigned id)
{
    if (id == ui::ID_APP_ABOUT) {
        CAboutDlg about(m_MainFrame.get());
        about.exec();
        return true;
    }
    return false;
}

bool CWardlineApp::OnUpdateCommand(ui::CmdUI& ui)
{
    if (ui.GetId() == ui::ID_APP_ABOUT) {
        ui.Enable(true);
        return true;
    }
    return false;
}

void CWardlineApp::ShowMessage(const std::string& text)
{
    ui::MessageBox(text, ui::MB_OK, ui::MB_ICONNONE);
}
