// WardlineConfigView: the system settings window's tabs, OK and Cancel.
#include "editors/WardlineConfigView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <string>

#include "config/CCfgWardline.h"
#include "config/CWardlineSystemDoc.h"
#include "editors/CCfgWardlinePSConfig.h"
#include "editors/CCfgWardlinePSLog.h"
#include "editors/CCfgWardlinePSMonitor.h"
#include "editors/CCfgWardlinePSPacket.h"
#include "editors/SystemSettingsHost.h"
#include "platform/ui/Frame.h"

namespace {

// What OK may have to put back when a page refuses: the record, the
// database chosen for the next start and the registry setting the
// configuration page writes before the later pages are asked.
struct SettingsBefore {
    CCfgWardline record;
    std::string databasePath;
    std::string databaseName;
    bool useWorkspace = false;

    // Must be constructed before the first page saves: the pages edit the host's record in place,
    // so only these by-value copies still hold the old settings afterwards.
    explicit SettingsBefore(SystemSettingsHost& host)
        : record(host.GetSettings())
        , databasePath(host.GetSystemDoc().GetDatabasePath())
        , databaseName(host.GetSystemDoc().GetDatabaseName())
        , useWorkspace(host.IsUseWorkspace())
    {
    }

    // Assigns into the host's existing record instead of replacing it, so references to that
    // record stay valid and see the old values again.
    void Restore(SystemSettingsHost& host) const
    {
        host.GetSettings() = record;
        host.GetSystemDoc().SetDatabasePath(databasePath);
        host.GetSystemDoc().SetDatabaseName(databaseName);
        host.SetUseWorkspace(useWorkspace);
    }
};

} // namespace

WardlineConfigView::WardlineConfigView(SystemSettingsHost& host, QWidget* parent) : ui::View(parent), m_Host(host)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("System Settings"));
}

WardlineConfigView::~WardlineConfigView() = default;

void WardlineConfigView::OnInitialUpdate()
{
    // A second call would build another set of pages and buttons over the first.
    if (m_Built)
        return;
    m_Built = true;
    m_Tabs = new QTabWidget(this);
    // The pages start without a parent; addTab below gives them to the tab widget, which deletes
    // them with the view, so the destructor has nothing to free.
    m_Config = new CCfgWardlinePSConfig(m_Host);
    m_Monitor = new CCfgWardlinePSMonitor(m_Host);
    m_Log = new CCfgWardlinePSLog(m_Host);
    m_Packet = new CCfgWardlinePSPacket(m_Host);
    m_Tabs->addTab(m_Config, QStringLiteral("Configuration"));
    m_Tabs->addTab(m_Monitor, QStringLiteral("Monitor"));
    m_Tabs->addTab(m_Log, QStringLiteral("Log"));
    m_Tabs->addTab(m_Packet, QStringLiteral("Packet Capture"));
    m_Config->OnInitialUpdate();
    m_Monitor->OnInitialUpdate();
    m_Log->OnInitialUpdate();
    m_Packet->OnInitialUpdate();
    m_Tabs->setCurrentIndex(0);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(ID_OK));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QString::number(ID_CANCEL));
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Tabs, 1);
    layout->addLayout(buttons);

    // The resize comes after the layout is filled, so the size hint can take the tabs and buttons
    // into account. A view without a frame skips this.
    if (ui::Frame* frame = GetParentFrame()) {
        frame->setWindowTitle(QStringLiteral("System Settings"));
        frame->SetCaption(QStringLiteral("System Settings"));
        frame->resize(frame->sizeHint());
    }
}

bool WardlineConfigView::OnOK()
{
    // Before OnInitialUpdate the page pointers are still null, so there is nothing to save.
    if (!m_Built)
        return false;
    const SettingsBefore before(m_Host);
    // The configuration page goes first. Its refusal returns without a Restore, which relies on
    // that page refusing before it has written anything.
    const CCfgWardlinePSConfig::SaveResult configured = m_Config->SaveSettings();
    if (configured == CCfgWardlinePSConfig::SaveResult::Refused)
        return false;
    // A refusal by the log page means the packet page is not asked. Either refusal undoes what the
    // configuration page has already written: for example, a newly chosen database name goes back
    // to the old one.
    if (!m_Log->SaveSettings() || !m_Packet->SaveSettings()) {
        before.Restore(m_Host);
        return false;
    }
    // Runs after the last page whose refusal is checked, so nothing this page writes ever has to
    // be put back.
    m_Monitor->SaveSettings();
    std::string errorText;
    if (!m_Host.SaveSystemSettings(errorText)) {
        // Ends the program.
        m_Host.ExitWithFatalError(kSaveFailedExitCode, errorText);
        // Reached only if the host's exit call returns; the archive and the closing of the window
        // are then skipped.
        return false;
    }
    m_Host.WriteArchive();
    // This only queues the close, so the view is still alive for the lines below, and the request
    // to close the main window is made before this frame goes.
    CloseWindow();
    if (configured == CCfgWardlinePSConfig::SaveResult::DatabaseChanged)
        m_Host.CloseMainWindow();
    return true;
}

void WardlineConfigView::OnCancel()
{
    CloseWindow();
}

void WardlineConfigView::CloseWindow()
{
    // Posted: the frame goes once the button's click has returned.
    if (ui::Frame* frame = GetParentFrame())
        QMetaObject::invokeMethod(frame, "close", Qt::QueuedConnection);
}
