// NetworkFrm: the tabbed window of a network interface.
#include "displays/NetworkFrm.h"

#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/DisplayStrings.h"
#include "displays/NetworkConversation.h"
#include "displays/NetworkLayoutView.h"
#include "displays/NetworkProtocol.h"
#include "displays/NetworkSummary.h"
#include "displays/NetworkTrend.h"
#include "events/LogView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Pictures.h"

namespace {

constexpr DisplayFrm::TabEntry kNetworkTabs[] = {
    {NetworkFrm::TAB_SUMMARY, kStringSummaryTab, [](ui::Document*) -> ui::View* { return new NetworkSummary(); }},
    {NetworkFrm::TAB_TRENDS, kStringTrendsTab, [](ui::Document*) -> ui::View* { return new NetworkTrend(); },
     &ExplorerInfo::IsTrendViewEnabled},
    {NetworkFrm::TAB_CONVERSATIONS, kStringConversationsTab, [](ui::Document*) -> ui::View* { return new NetworkConversation(); },
     &ExplorerInfo::IsHostViewEnabled},
    {NetworkFrm::TAB_PROTOCOLS, kStringProtocolsTab, [](ui::Document*) -> ui::View* { return new NetworkProtocol(); },
     &ExplorerInfo::IsProtocolViewEnabled},
    {NetworkFrm::TAB_LAYOUT, kStringLayoutTab, [](ui::Document*) -> ui::View* { return new NetworkLayoutView(); }},
    {NetworkFrm::TAB_LOG, kStringLogTab,
     [](ui::Document* document) {
         return DisplayFrm::NewLogTabView(ui::LoadString(kStringLogTab), LogView::KIND_NETWORK, document);
     },
     nullptr,
     true},
};

static_assert(DisplayFrm::IsInTabOrder(kNetworkTabs) && std::size(kNetworkTabs) == NetworkFrm::kTabCount,
              "the tab table lists every tab in order");

} // namespace

// A network's tabs that its item switches off stay in the window, disabled.
NetworkFrm::NetworkFrm(QWidget* parent)
    : DisplayFrm(kNetworkTabs, SwitchedOff::Disabled, ShownTab::IsActiveView, parent)
{
}

NetworkFrm::~NetworkFrm() = default;

void NetworkFrm::BindWindow(CDisplayDoc* document)
{
    ExplorerInfo* item = document != nullptr ? document->GetExplorerItem() : nullptr;
    const bool open = document != nullptr && document->IsObjectOpen() && item != nullptr;
    // A stored active tab at or past the log tab is not kept.
    if (document != nullptr && document->m_ActivePsTab >= TAB_LOG)
        document->m_ActivePsTab = 0;
    // The log tab shows the network's events once the window shows a
    // network, and hears of them from the event log until the window closes.
    if (auto* log = qobject_cast<LogView*>(GetLogView())) {
        log->SetNetworkName(open ? item->GetName() : std::string());
        log->SetOwnerDocument(document, open);
        log->RegisterWithEventLog();
        if (open)
            log->SetFilterMode(LogView::FILTER_NETWORK);
    }
    SetCaption(open ? QString::fromStdString(item->GetName()) : ui::LoadString(kStringNetworkViewCaption));
    if (open)
        setWindowIcon(ui::PictureIcon(ui::Picture::FrameNetwork));
}
