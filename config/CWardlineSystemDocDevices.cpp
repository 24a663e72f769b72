// CWardlineSystemDoc: editing operations on devices.
#include "config/CWardlineSystemDoc.h"

ExplorerInfo* CWardlineSystemDoc::CreateUnsavedDevice(const std::string&) { return nullptr; }
ExplorerInfo* CWardlineSystemDoc::CreateNewDeviceQuiet(const std::string&, const std::string&, const CCfgDevice*)
{
    return nullptr;
}
bool CWardlineSystemDoc::CreateNewDevice(const std::string&, const std::string&) { return false; }
bool CWardlineSystemDoc::CreateNewMACDevice(const std::string&, const std::string&, bool) { return false; }
bool CWardlineSystemDoc::AddDevice(ExplorerInfo&) { return false; }
bool CWardlineSystemDoc::InsertDevice(CCfgDevice&) { return false; }
bool CWardlineSystemDoc::UpdateDevice(CCfgDevice&, const std::string&, const std::string&) { return false; }
void CWardlineSystemDoc::InsertDeviceNode(CCfgDevice&, ExplorerInfo&, ExplorerTreeItem) {}
bool CWardlineSystemDoc::DeleteDevice(CCfgDevice&) { return false; }
void CWardlineSystemDoc::DiscardDevice(CCfgDevice&) {}
bool CWardlineSystemDoc::DeleteDeviceEvents(ExplorerInfo&) { return false; }
bool CWardlineSystemDoc::DeleteDeviceDBOnly(CCfgDevice&) { return false; }
bool CWardlineSystemDoc::CopyDeviceEvents(ExplorerInfo&, const ExplorerInfo&) { return false; }
void CWardlineSystemDoc::CopyClassEventsToDevice(ExplorerInfo&, const ExplorerInfo&) {}
EventInfo* CWardlineSystemDoc::CreateDeviceEvent(DisplayDocument&, int) { return nullptr; }
ExplorerInfo* CWardlineSystemDoc::PasteDevice(const ExplorerInfo&, const std::string&, const std::string&)
{
    return nullptr;
}
