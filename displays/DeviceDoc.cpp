// DeviceDoc: a device's display and data-logging document.
#include "displays/DeviceDoc.h"

#include "config/CCfgDevice.h"
#include "config/ExplorerInfo.h"

DeviceDoc::DeviceDoc() = default;
DeviceDoc::~DeviceDoc() = default;
bool DeviceDoc::OnNewDocument() { return false; }
bool DeviceDoc::OnOpenDocument(const std::string&) { return false; }
void DeviceDoc::OnCloseDocument() { CDisplayDoc::OnCloseDocument(); }
bool DeviceDoc::OnSaveDocument(const std::string&) { return true; }
void DeviceDoc::WriteLogRecord(ui::View*, long) {}
void DeviceDoc::LoadObjectSettings(const std::string& section) { CDisplayDoc::LoadObjectSettings(section); }
bool DeviceDoc::HasActiveTest() { return false; }
void DeviceDoc::UpdateProtocolsSent(const ConversationArray&) {}
void DeviceDoc::UpdateProtocolsReceived(const ConversationArray&) {}
void DeviceDoc::OnTrendInitialize(const MonitorTrendReply&, int) {}
void DeviceDoc::OnTrendUpdate(const MonitorTrendReply&, int) {}
void DeviceDoc::RequestSecondaryTrend() {}
DisplayTable* DeviceDoc::RequestProtocolConversations(bool, bool) { return &m_Protocols; }
void DeviceDoc::CancelProtocolConversations(bool) {}
void DeviceDoc::PrepareTrendSampling() { CDisplayDoc::PrepareTrendSampling(); }
void DeviceDoc::CancelSecondaryTrend(bool) {}
void DeviceDoc::AdjustTrendAction(MonitorAction*) {}
void DeviceDoc::UpdateTrendElements(const MonitorTrendReply&) {}
void DeviceDoc::GetFilterDeviceName(std::string& out) const { GetObjectName(out); }
void DeviceDoc::AddTrendSelection(MonitorAction*) {}
void DeviceDoc::AddConversationSelection(MonitorConversation*) {}
void DeviceDoc::SetExplorerItem(ExplorerInfo* item)
{
    m_Record = item != nullptr ? item->GetDevice() : nullptr;
    CDisplayDoc::SetExplorerItem(item);
}
bool DeviceDoc::StartDataLogging() { return false; }
void DeviceDoc::DiscardTemporaryDevice() {}
void DeviceDoc::UpdateRecord(ExplorerInfo*) {}
void DeviceDoc::CloseWindows() {}
bool DeviceDoc::BeginDeviceEdit() { return false; }
bool DeviceDoc::CommitEdit() { return false; }
bool DeviceDoc::CancelEdit() { return false; }
void DeviceDoc::UpdateDeviceRecord(CCfgDevice*) {}
void DeviceDoc::StopDataLogging() {}
void DeviceDoc::UpdateProtocolViews(ui::View*, long) {}
