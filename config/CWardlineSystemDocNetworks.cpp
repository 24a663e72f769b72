// CWardlineSystemDoc: editing operations on networks.
#include "config/CWardlineSystemDoc.h"

ExplorerInfo* CWardlineSystemDoc::CreateNewNetworkQuiet(const std::string&, const CCfgNet*,
                                                        const std::optional<std::string>&)
{
    return nullptr;
}
bool CWardlineSystemDoc::CreateNewNetwork(const std::string&) { return false; }
bool CWardlineSystemDoc::AddNetwork(ExplorerInfo&, int) { return false; }
bool CWardlineSystemDoc::DeleteNetwork(CCfgNet&) { return false; }
bool CWardlineSystemDoc::DeleteNetworkEvents(ExplorerInfo&) { return false; }
bool CWardlineSystemDoc::DeleteNetworkDBOnly(CCfgNet&) { return false; }
bool CWardlineSystemDoc::CopyNetworkEvents(ExplorerInfo&, const ExplorerInfo&) { return false; }
EventInfo* CWardlineSystemDoc::CreateNetworkEvent(DisplayDocument&, int) { return nullptr; }
bool CWardlineSystemDoc::RemoveNetworkEvent(DisplayDocument&, EventInfo&) { return false; }
ExplorerInfo* CWardlineSystemDoc::PasteNetwork(const ExplorerInfo&, const std::string&) { return nullptr; }
