// NetworkFrm: the tabbed window of a network interface.
#include "displays/NetworkFrm.h"

#include <QCloseEvent>

#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/DisplayFrameTabs.h"
#include "displays/NetworkConversation.h"
#include "displays/NetworkLayoutView.h"
#include "displays/NetworkProtocol.h"
#include "displays/NetworkSummary.h"
#include "displays/NetworkTrend.h"
#include "events/LogView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Pictures.h"

namespace {

constexpr unsigned kStringNetworkViewCaption = 10;
constexpr unsigned kStringSummaryTab = 122;
constexpr unsigned kStringTrendsTab = 123;
constexpr unsigned kStringProtocolsTab = 124;
constexpr unsigned kStringConversationsTab = 125;
constexpr unsigned kStringLogTab = 127;
constexpr unsigned kStringLayoutTab = 616;

} // namespace

using display_tabs::AddViewTab;
using display_tabs::MakeTabWindow;
using display_tabs::NewLogTabView;

NetworkFrm::NetworkFrm(QWidget* parent) : ui::Frame(parent) {}

NetworkFrm::~NetworkFrm() = default;

bool NetworkFrm::OnCreateClient(ui::CreateContext& context)
{
    m_TabWindow = MakeTabWindow(*this);
    ui::Document* document = context.m_pCurrentDoc;
    m_TabViews[TAB_SUMMARY] = AddViewTab(*this, *m_TabWindow, context, document, kStringSummaryTab,
                                         []() -> ui::View* { return new NetworkSummary(); });
    m_TabViews[TAB_TRENDS] = AddViewTab(*this, *m_TabWindow, context, document, kStringTrendsTab,
                                        []() -> ui::View* { return new NetworkTrend(); });
    m_TabViews[TAB_CONVERSATIONS] = AddViewTab(*this, *m_TabWindow, context, document, kStringConversationsTab,
                                               []() -> ui::View* { return new NetworkConversation(); });
    m_TabViews[TAB_PROTOCOLS] = AddViewTab(*this, *m_TabWindow, context, document, kStringProtocolsTab,
                                           []() -> ui::View* { return new NetworkProtocol(); });
    m_TabViews[TAB_LAYOUT] = AddViewTab(*this, *m_TabWindow, context, document, kStringLayoutTab,
                                        []() -> ui::View* { return new NetworkLayoutView(); });
    // The log view shows the event log, not the frame's document.
    m_TabViews[TAB_LOG] = AddViewTab(*this, *m_TabWindow, context, nullptr, kStringLogTab, [document] {
        return NewLogTabView(ui::LoadString(kStringLogTab), LogView::KIND_NETWORK, document);
    });
    m_LogView = m_TabViews[TAB_LOG];
    for (const QPointer<ui::View>& view : m_TabViews)
        if (!view)
            return false;
    // The shown tab is the active view: the main window's commands reach it.
    connect(m_TabWindow, &QTabWidget::currentChanged, this, [this](int index) {
        if (auto* view = qobject_cast<ui::View*>(m_TabWindow->widget(index)))
            SetActiveView(view);
    });
    return true;
}

void NetworkFrm::InitialUpdateFrame(ui::Document* document, bool makeVisible)
{
    // Bound once the document is open and before its views' first update,
    // so the window appears with its caption and its tabs enabled or not.
    BindDocument(dynamic_cast<CDisplayDoc*>(document));
    ui::Frame::InitialUpdateFrame(document, false);
    if (makeVisible)
        ActivateFrame();
}

ui::View* NetworkFrm::GetTabView(int tab) const
{
    if (tab < 0 || tab >= kTabCount)
        return nullptr;
    return m_TabViews[static_cast<std::size_t>(tab)];
}

void NetworkFrm::BindDocument(CDisplayDoc* document)
{
    // Once: the summary view binds the frame again at its first update.
    if (m_Bound)
        return;
    m_Bound = true;
    m_Document = document;
    ExplorerInfo* item = document != nullptr ? document->GetExplorerItem() : nullptr;
    const bool open = document != nullptr && document->IsObjectOpen() && item != nullptr;
    // A stored active tab at or past the log tab is not kept.
    if (document != nullptr && document->m_ActivePsTab >= TAB_LOG)
        document->m_ActivePsTab = 0;
    // The log tab shows the network's events once the window shows a
    // network, and hears of them from the event log until the window closes.
    if (auto* log = qobject_cast<LogView*>(m_LogView.data())) {
        log->SetNetworkName(open ? item->GetName() : std::string());
        log->SetOwnerDocument(document, open);
        log->RegisterWithEventLog();
        if (open)
            log->SetFilterMode(LogView::FILTER_NETWORK);
    }
    SetCaption(open ? QString::fromStdString(item->GetName()) : ui::LoadString(kStringNetworkViewCaption));
    if (open)
        setWindowIcon(ui::PictureIcon(ui::Picture::FrameNetwork));

    if (item != nullptr && m_TabWindow) {
        m_TabWindow->setTabEnabled(TAB_PROTOCOLS, item->IsProtocolViewEnabled());
        m_TabWindow->setTabEnabled(TAB_CONVERSATIONS, item->IsHostViewEnabled());
        m_TabWindow->setTabEnabled(TAB_TRENDS, item->IsTrendViewEnabled());
    }
    if (m_TabWindow && m_TabWindow->count() > 0)
        m_TabWindow->setCurrentIndex(TAB_SUMMARY);
}

void NetworkFrm::OnRefreshDisplay()
{
    // A closing frame may outlive its document.
    if (m_Document != nullptr && !IsClosing())
        m_Document->RefreshAllViews();
}

void NetworkFrm::closeEvent(QCloseEvent* event)
{
    // The log view leaves the event log; then the frame closes as any other.
    if (auto* log = qobject_cast<LogView*>(m_LogView.data()))
        log->UnregisterFromEventLog();
    ui::Frame::closeEvent(event);
}
