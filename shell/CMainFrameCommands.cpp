// CMainFrame: the commands that belong to no document.
#include "shell/CMainFrame.h"

#include <QAction>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <memory>
#include <utility>

#include "config/CCfgWardline.h"
#include "config/CWardlineSystemDoc.h"
#include "editors/CDlg_ReportSelect.h"
#include "editors/CDlg_LogGroupSelect.h"
#include "platform/ui/Frame.h"
#include "platform/ui/MessageBox.h"
#include "editors/CDlgCfgPassword.h"
#include "editors/CDlg_AutoDiscover.h"
#include "editors/CDlg_CfgClassSelect.h"
#include "editors/CDlg_CfgDeviceSelect.h"
#include "editors/DiscoveryPinger.h"
#include "shell/CDlg_ClassSelect.h"
#include "shell/CDlg_DeviceSelect.h"
#include "shell/CDlg_LogSelect.h"
#include "shell/AppLogGroupEditorHost.h"
#include "shell/CDlg_Network_Select.h"
#include "shell/CWardlineApp.h"
#include "shell/ViewAdmin.h"

namespace {

constexpr unsigned kStringNewDatabase = 341;
constexpr unsigned kStringAnotherDatabase = 342;
constexpr unsigned kStringMustStop = 343;
constexpr int kSystemEventMonitorReset = 492;

// The selection dialogs' commands (the network's is ID_VIEW_NETWORK).
constexpr unsigned kCommandSelectDevice = 32838;
constexpr unsigned kCommandSelectDeviceSummary = 32840;
constexpr unsigned kCommandSelectClass = 32975;
constexpr unsigned kCommandSelectLog = 32801;

// Commands whose dialogs or windows do not exist yet: shown, never enabled.
constexpr unsigned kNotYetAvailable[] = {
    CMainFrame::ID_VIEW_TOOLBARS, // toolbar customising
};
// Configuration dialogs that need configuration access.
constexpr unsigned kAccessOnlyDialogs[] = {32952, 32951, 32949};
// Enabled with configuration access; their handlers live with the views.
constexpr unsigned kAccessOnlyElsewhere[] = {32854, 32953};
// Commands that do nothing here.
constexpr unsigned kNoAction[] = {32790, 169};
// "Launch Report configuration".
constexpr unsigned kCommandReportSelect = 33051;
// The configuration password dialog.
constexpr unsigned kConfigPassword = 32925;
// The "Modify" entry of the network root.
constexpr unsigned kModifyNetworkRoot = 32950;
// The configuration selection dialogs of devices and classes.
constexpr unsigned kModifyDevice = 32952;
constexpr unsigned kModifyClass = 32951;
// The automatic discovery.
constexpr unsigned kAutoDiscovery = 1254;

// The "Configure Log Group" dialog's commands: the first always enabled,
// the second only with configuration access.
constexpr unsigned kCommandLogGroupSelect = 32942;
constexpr unsigned kCommandLogGroupSelectAccess = 32949;

// "Configure Log Group", modal; it opens the editor of the group it names.
void RunLogGroupSelect(CMainFrame& frame, CWardlineApp& app)
{
    AppLogGroupEditorHost host(app);
    CDlg_LogGroupSelect dialog(host, &frame);
    dialog.exec();
}

// The frame's one dialog of that class, made on first use and kept as the
// frame's child, so that it goes with the frame.
template <class Dialog>
Dialog& KeptSelectionDialog(CMainFrame& frame, CWardlineApp& app)
{
    auto* dialog = frame.findChild<Dialog*>(QString(), Qt::FindDirectChildrenOnly);
    if (dialog == nullptr)
        dialog = new Dialog(app, &frame);
    return *dialog;
}

template <std::size_t N>
bool Contains(const unsigned (&ids)[N], unsigned id)
{
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

} // namespace

bool CMainFrame::OnCommand(unsigned id)
{
    if (id == kCommandLogGroupSelect || id == kCommandLogGroupSelectAccess) {
        RunLogGroupSelect(*this, m_App);
        return true;
    }
    switch (id) {
    case ID_VIEW_EXPLORER:
    case ID_VIEW_SHORTCUTS:
    case ID_VIEW_LOG: {
        QDockWidget* bar = id == ID_VIEW_EXPLORER ? m_ExplorerBar : id == ID_VIEW_SHORTCUTS ? m_ShortcutBar : m_LogBar;
        if (bar != nullptr)
            bar->setVisible(bar->isHidden());
        return true;
    }
    case ID_VIEW_STATUS_BAR:
        statusBar()->setVisible(statusBar()->isHidden());
        return true;
    case ID_WINDOW_CASCADE:
    case ID_WINDOW_TILE_HORZ:
    case ID_WINDOW_TILE_VERT:
        ArrangeFrames(id);
        return true;
    case ID_SYSTEM_SETTINGS:
        if (m_App.IsConfigAccessGranted())
            Views().OpenSystemSettings();
        return true;
    case kCommandSelectDevice:
    case kCommandSelectDeviceSummary:
        KeptSelectionDialog<CDlg_DeviceSelect>(*this, m_App).exec();
        return true;
    case kCommandSelectClass:
        KeptSelectionDialog<CDlg_ClassSelect>(*this, m_App).exec();
        return true;
    case ID_VIEW_NETWORK:
        KeptSelectionDialog<CDlg_Network_Select>(*this, m_App).exec();
        return true;
    case kCommandSelectLog: {
        CDlg_LogSelect dialog(m_App, this);
        dialog.exec();
        return true;
    }
    case ID_LOG_ACTIVITY:
        Views().OpenLogActivityDialog();
        return true;
    case kCommandReportSelect: {
        CDlg_ReportSelect dialog(
            m_App.GetSystemDoc().GetReportList(),
            [this](const std::string& name) { Views().OpenReportConfiguration(name); }, this);
        dialog.exec();
        return true;
    }
    case ID_ACTIVE_TEST_STATUS:
        if (m_App.IsActiveTesting())
            Views().OpenActiveTestMonitorDialog();
        return true;
    case ID_LOG_CLEAR:
        m_SelectedEvent = 0;
        return true;
    case ID_DATABASE_NEW:
        ChangeDatabase(false);
        return true;
    case ID_DATABASE_OPEN:
        ChangeDatabase(true);
        return true;
    case ID_RESET_DATA:
        m_App.AddSystemEvent(kSystemEventMonitorReset, std::string());
        m_App.RestartMonitor();
        return true;
    case kModifyDevice:
        if (m_App.IsConfigAccessGranted()) {
            CDlg_CfgDeviceSelect dialog(m_App.GetConfigSelectHost(), this);
            dialog.exec();
        }
        return true;
    case kModifyClass:
        if (m_App.IsConfigAccessGranted()) {
            CDlg_CfgClassSelect dialog(m_App.GetConfigSelectHost(), this);
            dialog.exec();
        }
        return true;
    case kConfigPassword: {
        CDlgCfgPassword dialog(m_App.GetConfigSelectHost(), this);
        dialog.exec();
        return true;
    }
    case kAutoDiscovery: {
        // One discovery window at a time: a new one replaces the old.
        delete findChild<CDlg_AutoDiscover*>(QString(), Qt::FindDirectChildrenOnly);
        auto* dialog =
            new CDlg_AutoDiscover(m_App.GetConfigSelectHost(), std::make_unique<IcmpDiscoveryPinger>(), this);
        dialog->show();
        return true;
    }
    case ID_APP_EXIT:
        // The same as closing the main window, and nothing more.
        close();
        return true;
    case ID_FILE_CLOSE:
        if (ui::Frame* frame = ActiveFrame())
            frame->close();
        return true;
    default:
        break;
    }
    if (Contains(kNoAction, id) || Contains(kAccessOnlyDialogs, id) || id == kModifyNetworkRoot)
        return true;
    return false;
}

bool CMainFrame::OnUpdateCommand(ui::CmdUI& ui)
{
    const unsigned id = ui.GetId();
    const bool access = m_App.IsConfigAccessGranted();
    if (id == kCommandLogGroupSelect) {
        ui.Enable(true);
        return true;
    }
    switch (id) {
    case ID_VIEW_EXPLORER:
    case ID_VIEW_SHORTCUTS:
    case ID_VIEW_LOG: {
        const QDockWidget* bar =
            id == ID_VIEW_EXPLORER ? m_ExplorerBar : id == ID_VIEW_SHORTCUTS ? m_ShortcutBar : m_LogBar;
        ui.Enable(bar != nullptr);
        ui.SetCheck(bar != nullptr && !bar->isHidden() ? 1 : 0);
        return true;
    }
    case ID_VIEW_STATUS_BAR:
        ui.Enable(true);
        ui.SetCheck(statusBar()->isHidden() ? 0 : 1);
        return true;
    case ID_WINDOW_CASCADE:
    case ID_WINDOW_TILE_HORZ:
    case ID_WINDOW_TILE_VERT:
        ui.Enable(!Frames().empty());
        return true;
    case ID_WINDOW_ARRANGE:
        // The workbook keeps no minimised windows to line up.
        ui.Enable(false);
        return true;
    case ID_SYSTEM_SETTINGS:
        ui.Enable(access);
        return true;
    case ID_LOG_ACTIVITY: {
        // Nothing to list while the event log keeps no entries.
        const CCfgWardline* settings = m_App.GetSystemSettings();
        ui.Enable(settings != nullptr && settings->GetEventStatusEntries() > 0);
        return true;
    }
    case ID_ACTIVE_TEST_STATUS:
        ui.Enable(m_App.IsActiveTesting());
        return true;
    case kConfigPassword:
        // The mark shows the access.
        ui.Enable(true);
        ui.SetCheck(access ? 1 : 0);
        return true;
    case kAutoDiscovery:
        ui.Enable(true);
        return true;
    case kModifyNetworkRoot:
        ui.Enable(access);
        return true;
    case ID_FILE_CLOSE:
        ui.Enable(ActiveFrame() != nullptr);
        return true;
    case ID_APP_EXIT:
    case ID_LOG_CLEAR:
    case kCommandSelectDevice:
    case kCommandSelectDeviceSummary:
    case kCommandSelectClass:
    case ID_VIEW_NETWORK:
    case kCommandSelectLog:
    case ID_DATABASE_NEW:
    case ID_DATABASE_OPEN:
    case ID_RESET_DATA:
    case kCommandReportSelect:
        ui.Enable(true);
        return true;
    default:
        break;
    }
    if (Contains(kNotYetAvailable, id)) {
        ui.Enable(false);
        return true;
    }
    if (Contains(kAccessOnlyDialogs, id) || Contains(kAccessOnlyElsewhere, id)) {
        ui.Enable(access);
        return true;
    }
    if (Contains(kNoAction, id)) {
        ui.Enable(true);
        return true;
    }
    return false;
}

void CMainFrame::UpdateToolBar()
{
    if (m_UserInterfaceBar == nullptr)
        return;
    for (QAction* action : m_UserInterfaceBar->actions()) {
        const unsigned id = ui::CommandIdOf(*action);
        if (id == 0)
            continue;
        ui::CmdUI state(id);
        // A button no target answers for has no handler: grey.
        if (!ui::RouteUpdate(state))
            state.Enable(false);
        state.ApplyTo(*action);
    }
}

void CMainFrame::ArrangeFrames(unsigned id)
{
    QMdiArea* workbook = Workbook();
    const QList<QMdiSubWindow*> windows = workbook->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty())
        return;
    // Arranged windows stand side by side rather than behind tabs.
    workbook->setViewMode(QMdiArea::SubWindowView);
    if (id == ID_WINDOW_CASCADE) {
        workbook->cascadeSubWindows();
        return;
    }
    // Horizontal tiling stacks the windows one above the other; vertical
    // tiling puts them side by side.
    const QRect area = workbook->viewport()->rect();
    const int count = static_cast<int>(windows.size());
    int index = 0;
    for (QMdiSubWindow* window : windows) {
        if (window->isMinimized() || window->isMaximized())
            window->showNormal();
        QRect place;
        if (id == ID_WINDOW_TILE_HORZ) {
            const int top = area.height() * index / count;
            const int bottom = area.height() * (index + 1) / count;
            place = QRect(0, top, area.width(), bottom - top);
        } else {
            const int left = area.width() * index / count;
            const int right = area.width() * (index + 1) / count;
            place = QRect(left, 0, right - left, area.height());
        }
        window->setGeometry(place);
        ++index;
    }
}

void CMainFrame::UpdateCloseCommand()
{
    if (m_CloseWindowAction != nullptr)
        m_CloseWindowAction->setEnabled(ActiveFrame() != nullptr);
}

void CMainFrame::FillWindowList()
{
    if (m_WindowMenu == nullptr)
        return;
    for (QAction* action : std::exchange(m_WindowListActions, {})) {
        m_WindowMenu->removeAction(action);
        delete action;
    }
    std::vector<ui::Frame*> frames;
    for (ui::Frame* frame : Frames()) {
        // Frames without a view to show (data logging) are not windows.
        if (!frame->IsClosing() && !frame->isHidden())
            frames.push_back(frame);
    }
    if (frames.empty())
        return;
    m_WindowListActions.append(m_WindowMenu->addSeparator());
    const ui::Frame* active = ActiveFrame();
    int number = 0;
    for (ui::Frame* frame : frames) {
        ++number;
        QString title = frame->windowTitle();
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The first nine are chosen by their digit.
        const QString text = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title)
                                         : QStringLiteral("%1 %2").arg(number).arg(title);
        QAction* action = m_WindowMenu->addAction(text);
        action->setCheckable(true);
        action->setChecked(frame == active);
        connect(action, &QAction::triggered, this, [this, target = QPointer<ui::Frame>(frame)] {
            if (target && !target->IsClosing())
                ActivateFrame(target);
        });
        m_WindowListActions.append(action);
    }
}

void CMainFrame::ChangeDatabase(bool another)
{
    CWardlineSystemDoc& systemDoc = m_App.GetSystemDoc();
    std::string folder = systemDoc.GetDatabasePath();
    std::string name = another ? systemDoc.GetDatabaseName() : std::string();
    const QString prompt = ui::LoadString(another ? kStringAnotherDatabase : kStringNewDatabase);
    if (!m_App.SelectDatabase(true, folder, name, &prompt))
        return;
    if (ui::MessageBox(kStringMustStop, ui::MB_YESNO, ui::MB_ICONQUESTION) != ui::IDYES)
        return;
    // The chosen database is remembered when the program ends and opens at
    // the next start; the workspace of this one is not saved for it.
    systemDoc.SetDatabaseName(name);
    systemDoc.SetDatabasePath(folder);
    m_SaveWorkspaceOnClose = false;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}
