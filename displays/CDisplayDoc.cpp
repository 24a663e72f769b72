// The display document: its requests to the monitor, the replies it turns
// into rows, and its open and close.
#include "displays/CDisplayDoc.h"

#include "config/ExplorerInfo.h"
#include "shell/CWardlineApp.h"

CDisplayDoc::CDisplayDoc() = default;

CDisplayDoc::~CDisplayDoc()
{
    CancelAllRequests();
}

CWardlineApp* CDisplayDoc::App()
{
    return CWardlineApp::Instance();
}

bool CDisplayDoc::IsMonitorRunning()
{
    CWardlineApp* app = App();
    return app != nullptr && app->GetMonitorState() == 1;
}

void CDisplayDoc::GetObjectName(std::string& out) const
{
    out = m_Item != nullptr ? m_Item->GetName() : std::string();
}

bool CDisplayDoc::OnOpenDocument(const std::string&)
{
    std::string prefix;
    std::string name;
    GetSettingsSectionPrefix(prefix);
    GetObjectName(name);
    const std::string section = prefix + name;
    LoadObjectSettings(section);
    LoadBaseSettings(section);
    LoadLayoutElements();
    return true;
}

void CDisplayDoc::OnCloseDocument()
{
    if (IsClosing())
        return;
    CancelAllRequests();
    std::string name;
    GetObjectName(name);
    if (!name.empty() && !IsLoggingDocument())
        SaveSettings();
    ClearLayoutElements();
    ui::Document::OnCloseDocument(); // may delete this
}

// ---- Requests and cancels -----------------------------------------------------------

TrendSettings* CDisplayDoc::RequestTrend(bool)
{
    return &m_Trend;
}

void CDisplayDoc::CancelTrend(bool) {}

DisplayTable* CDisplayDoc::RequestHostConversations(bool)
{
    return &m_Hosts;
}

void CDisplayDoc::CancelHostConversations(bool) {}

SummaryRowList* CDisplayDoc::RequestSummary(bool, bool)
{
    return &m_SummaryRows;
}

void CDisplayDoc::CancelSummary(bool) {}

DisplayTable* CDisplayDoc::RequestProtocolConversations(bool, bool)
{
    return nullptr;
}

void CDisplayDoc::CancelProtocolConversations(bool) {}

std::uint64_t CDisplayDoc::RegisterKey(DisplayRequestKey&)
{
    return 0;
}

bool CDisplayDoc::PostRequest(DisplayRequestKey&, std::unique_ptr<ThreadMessage>)
{
    return false;
}

void CDisplayDoc::CancelRequest(DisplayRequestKey&, bool) {}

void CDisplayDoc::CancelAllRequests() {}

// ---- Replies ----------------------------------------------------------------------------

void CDisplayDoc::OnTrendInitialize(const MonitorTrendReply&, int) {}
void CDisplayDoc::OnTrendUpdate(const MonitorTrendReply&, int) {}
void CDisplayDoc::OnConversationInitialize(const MonitorConversationReply&, int) {}
void CDisplayDoc::OnConversationUpdate(const MonitorConversationReply&, int) {}
void CDisplayDoc::OnSummaryInitialize(const MonitorSummaryReply&, int) {}
void CDisplayDoc::OnSummaryUpdate(const MonitorSummaryReply&, int) {}
void CDisplayDoc::InitializeDeviceSummaries(const MonitorSummaryReply&) {}
void CDisplayDoc::InitializeObjectSummary(const MonitorSummaryReply&) {}
void CDisplayDoc::UpdateDeviceSummaries(const SummaryArray&) {}
void CDisplayDoc::UpdateObjectSummary(const SummaryArray&) {}
void CDisplayDoc::InitializeHostConversations(const MonitorConversationReply&) {}
void CDisplayDoc::InitializeProtocolDistribution(const MonitorConversationReply&) {}
void CDisplayDoc::InitializeProtocolsSent(const MonitorConversationReply&) {}
void CDisplayDoc::InitializeProtocolsReceived(const MonitorConversationReply&) {}
void CDisplayDoc::UpdateHostConversations(const ConversationArray&) {}
void CDisplayDoc::UpdateHostTotals(const ConversationArray&) {}
void CDisplayDoc::UpdateProtocolDistribution(const ConversationArray&) {}
void CDisplayDoc::UpdateProtocolsSent(const ConversationArray&) {}
void CDisplayDoc::UpdateProtocolsReceived(const ConversationArray&) {}
void CDisplayDoc::UpdateTrendElements(const MonitorTrendReply&) {}

// ---- Virtual slots with nothing to do in the base ------------------------------------------

void CDisplayDoc::WriteLogRecord(ui::View*, long) {}
void CDisplayDoc::LoadObjectSettings(const std::string&) {}
void CDisplayDoc::CancelSecondaryTrend(bool) {}
void CDisplayDoc::AdjustTrendAction(MonitorAction*) {}
void CDisplayDoc::AddTrendSelection(MonitorAction*) {}
void CDisplayDoc::AddConversationSelection(MonitorConversation*) {}

// ---- Other operations ----------------------------------------------------------------------

void CDisplayDoc::PrepareTrendSampling() {}

void CDisplayDoc::UpdateViews(ui::View* sender, long hint)
{
    if (IsLoggingDocument())
        WriteLogRecord(sender, hint);
    else
        UpdateAllViews(sender, hint);
}

void CDisplayDoc::UpdateTitle() {}

void CDisplayDoc::OnTrendDataUpdated() {}

ExplorerInfo* CDisplayDoc::FindConfiguredDevice(const HostAddress*)
{
    return nullptr;
}
