// DeviceFrm, ClassFrm: the tabbed windows of devices and classes.
#include "displays/DeviceFrm.h"

#include <QCloseEvent>

#include "config/CCfgDevice.h"
#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/DeviceConversation.h"
#include "displays/DeviceProtocol.h"
#include "displays/CDisplaySummary.h"
#include "displays/ClassSummary.h"
#include "displays/DeviceTrend.h"
#include "displays/DisplayFrameTabs.h"
#include "displays/NetworkLayoutView.h"
#include "events/LogView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Pictures.h"

namespace {

constexpr unsigned kStringSummaryTab = 122;
constexpr unsigned kStringTrendsTab = 123;
constexpr unsigned kStringProtocolsTab = 124;
constexpr unsigned kStringConversationsTab = 125;
constexpr unsigned kStringLogTab = 127;
constexpr unsigned kStringDeviceViewCaption = 491;
constexpr unsigned kStringClassViewCaption = 506;
constexpr unsigned kStringLayoutTab = 616;

} // namespace

using display_tabs::AddViewTab;
using display_tabs::MakeTabWindow;
using display_tabs::NewLogTabView;
using display_tabs::RemoveViewTab;

// ---- DeviceFrm ---------------------------------------------------------------------------

DeviceFrm::DeviceFrm(QWidget* parent) : ui::Frame(parent) {}

DeviceFrm::~DeviceFrm() = default;

bool DeviceFrm::OnCreateClient(ui::CreateContext& context)
{
    m_TabWindow = MakeTabWindow(*this);
    ui::Document* document = context.m_pCurrentDoc;
    m_TabViews[TAB_SUMMARY] = AddViewTab(*this, *m_TabWindow, context, document, kStringSummaryTab,
                                         []() -> ui::View* { return new CDisplaySummary(); });
    m_TabViews[TAB_TRENDS] = AddViewTab(*this, *m_TabWindow, context, document, kStringTrendsTab,
                                        []() -> ui::View* { return new DeviceTrend(); });
    m_TabViews[TAB_CONVERSATIONS] = AddViewTab(*this, *m_TabWindow, context, document, kStringConversationsTab,
                                               []() -> ui::View* { return new DeviceConversation(); });
    m_TabViews[TAB_PROTOCOLS] = AddViewTab(*this, *m_TabWindow, context, document, kStringProtocolsTab,
                                           []() -> ui::View* { return new DeviceProtocol(); });
    // The log view shows the event log, not the frame's document.
    m_TabViews[TAB_LOG] = AddViewTab(*this, *m_TabWindow, context, nullptr, kStringLogTab,
                                     [document] { return NewLogTabView(ui::LoadString(kStringLogTab), LogView::KIND_DEVICE, document); });
    m_LogView = m_TabViews[TAB_LOG];
    for (const QPointer<ui::View>& view : m_TabViews)
        if (!view)
            return false;
    // The shown tab is the active view: the main window's commands (the
    // conversation buttons among them) reach it.
    connect(m_TabWindow, &QTabWidget::currentChanged, this, [this](int index) {
        if (auto* view = qobject_cast<ui::View*>(m_TabWindow->widget(index)))
            SetActiveView(view);
    });
    return true;
}

void DeviceFrm::InitialUpdateFrame(ui::Document* document, bool makeVisible)
{
    // Bound before its views' first update and before it is shown, so the
    // views find their tabs as they stay and the window appears with its
    // caption and tabs.
    BindDocument(dynamic_cast<CDisplayDoc*>(document));
    ui::Frame::InitialUpdateFrame(document, false);
    if (makeVisible)
        ActivateFrame();
}

void DeviceFrm::BindDocument(CDisplayDoc* document)
{
    // Once: the summary view binds the frame again at its first update.
    if (m_Bound)
        return;
    m_Bound = true;
    m_Document = document;
    ExplorerInfo* item = document != nullptr ? document->GetExplorerItem() : nullptr;
    const bool open = document != nullptr && document->IsObjectOpen();
    // The log tab shows the device's events once the window shows a device,
    // and hears of them from the event log until the window closes.
    if (auto* log = qobject_cast<LogView*>(m_LogView.data())) {
        log->SetOwnerDocument(document, open);
        log->SetDeviceName(open && item != nullptr ? item->GetName() : std::string());
        log->RegisterWithEventLog();
        if (open) {
            const CCfgDevice* record = document->GetDeviceRecord();
            if (record != nullptr)
                log->SetDeviceName(record->GetName());
            log->SetFilterMode(LogView::FILTER_DEVICE);
        }
    }
    if (document != nullptr && document->IsObjectOpen() && item != nullptr) {
        SetCaption(QString::fromStdString(item->GetDisplayTitle()));
        setWindowIcon(ui::PictureIcon(ui::Picture::FrameDeviceOrClass));
    } else {
        SetCaption(ui::LoadString(kStringDeviceViewCaption));
    }

    if (item != nullptr && m_TabWindow) {
        // From the highest index down, as the item switches them off.
        if (!item->IsProtocolViewEnabled())
            RemoveViewTab(*m_TabWindow, m_TabViews[TAB_PROTOCOLS]);
        if (!item->IsHostViewEnabled())
            RemoveViewTab(*m_TabWindow, m_TabViews[TAB_CONVERSATIONS]);
        if (!item->IsTrendViewEnabled())
            RemoveViewTab(*m_TabWindow, m_TabViews[TAB_TRENDS]);
    }
    if (m_TabWindow && m_TabWindow->count() > 0)
        m_TabWindow->setCurrentIndex(TAB_SUMMARY);
}

void DeviceFrm::OnRefreshDisplay()
{
    // A closing frame may outlive its document.
    if (m_Document != nullptr && !IsClosing())
        m_Document->RefreshAllViews();
}

void DeviceFrm::closeEvent(QCloseEvent* event)
{
    // The log view leaves the event log; then the frame closes as any other.
    if (auto* log = qobject_cast<LogView*>(m_LogView.data()))
        log->UnregisterFromEventLog();
    ui::Frame::closeEvent(event);
}

// ---- ClassFrm ----------------------------------------------------------------------------

ClassFrm::ClassFrm(QWidget* parent) : ui::Frame(parent) {}

ClassFrm::~ClassFrm() = default;

bool ClassFrm::OnCreateClient(ui::CreateContext& context)
{
    m_TabWindow = MakeTabWindow(*this);
    ui::Document* document = context.m_pCurrentDoc;
    ui::View* summary = AddViewTab(*this, *m_TabWindow, context, document, kStringSummaryTab,
                                   []() -> ui::View* { return new ClassSummary(); });
    m_LayoutView = AddViewTab(*this, *m_TabWindow, context, document, kStringLayoutTab,
                              []() -> ui::View* { return new NetworkLayoutView(); });
    return summary != nullptr && m_LayoutView;
}

void ClassFrm::InitialUpdateFrame(ui::Document* document, bool makeVisible)
{
    BindDocument(dynamic_cast<CDisplayDoc*>(document));
    ui::Frame::InitialUpdateFrame(document, false);
    if (makeVisible)
        ActivateFrame();
}

void ClassFrm::BindDocument(CDisplayDoc* document)
{
    if (m_Bound)
        return;
    m_Bound = true;
    m_Document = document;
    ExplorerInfo* item = document != nullptr ? document->GetExplorerItem() : nullptr;
    // "Class View: " followed by the class's name; without an open class
    // the bare prefix. View administration captions the windows it opens the
    // same way.
    QString caption = ui::LoadString(kStringClassViewCaption);
    if (document != nullptr && document->IsObjectOpen() && item != nullptr) {
        caption += QString::fromStdString(item->GetName());
        setWindowIcon(ui::PictureIcon(ui::Picture::FrameDeviceOrClass));
    }
    SetCaption(caption);

    if (!m_TabWindow || m_TabWindow->count() == 0)
        return;
    // The window reopens on the tab last active; a stored index out of range
    // opens the first.
    int tab = document != nullptr ? document->m_ActivePsTab : 0;
    if (tab < 0 || tab >= m_TabWindow->count())
        tab = 0;
    m_TabWindow->setCurrentIndex(tab);
}
