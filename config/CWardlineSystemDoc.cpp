// CWardlineSystemDoc: the configuration model, its loading and look-ups.
#include "config/CWardlineSystemDoc.h"

CWardlineSystemDoc::CWardlineSystemDoc(const SystemDocServices& services)
    : m_Services(services), m_Store(std::make_unique<CConfig>())
{
}

CWardlineSystemDoc::~CWardlineSystemDoc() = default;

bool CWardlineSystemDoc::SetConfigPassword(const std::string&) { return false; }
bool CWardlineSystemDoc::CheckConfigPassword(const std::string&) const { return false; }
bool CWardlineSystemDoc::LoadConfiguration() { return OpenAndLoad(m_Path, m_Name); }
bool CWardlineSystemDoc::OpenAndLoad(const std::string&, const std::string&) { return false; }
bool CWardlineSystemDoc::OpenDatabase(const std::string&, const std::string&) { return false; }
void CWardlineSystemDoc::CreateExplorerRoots() {}
bool CWardlineSystemDoc::ResetApplicationMaps() { return true; }
bool CWardlineSystemDoc::LoadNetworks() { return false; }
void CWardlineSystemDoc::InsertNetworkNode(CCfgNet&, ExplorerInfo&, int) {}
bool CWardlineSystemDoc::LoadClassesAndDevices() { return false; }
bool CWardlineSystemDoc::LoadLogGroups() { return false; }
bool CWardlineSystemDoc::LoadReports() { return false; }
bool CWardlineSystemDoc::LoadEvents() { return false; }
bool CWardlineSystemDoc::CreateDatabaseFromTemplate(const std::string&, const std::string&) { return false; }
ExplorerInfo* CWardlineSystemDoc::FindClassInfo(const std::string&) const { return nullptr; }
ExplorerInfo* CWardlineSystemDoc::FindDeviceInfo(const std::string&) const { return nullptr; }
ExplorerInfo* CWardlineSystemDoc::FindNetworkInfo(const std::string&) const { return nullptr; }
ExplorerInfo* CWardlineSystemDoc::FindLogGroupInfo(const std::string&) const { return nullptr; }
std::string CWardlineSystemDoc::ValidateClassName(const std::string&) const { return {}; }
bool CWardlineSystemDoc::HasDeviceAddress(int, const std::string&) const { return false; }
bool CWardlineSystemDoc::IsAdapterAssigned(const std::string&) const { return false; }
CCfgReport* CWardlineSystemDoc::FindReport(const std::string&) const { return nullptr; }
CCfgLogGroupLevel* CWardlineSystemDoc::FindLogGroupLevel(const std::string&, const std::string&) const
{
    return nullptr;
}
bool CWardlineSystemDoc::GetLogGroupLevels(const std::string&, std::vector<CCfgLogGroupLevel*>&) const
{
    return false;
}
int CWardlineSystemDoc::GetIconImageIndex(const std::string&) { return 0; }
std::string CWardlineSystemDoc::GetIconNameForImage(int) { return "Default"; }

ExplorerInfo* CWardlineSystemDoc::NewItem()
{
    m_Items.push_back(std::make_unique<ExplorerInfo>());
    return m_Items.back().get();
}

void CWardlineSystemDoc::ShowDatabaseError(const std::string& tag)
{
    m_Services.messages->ShowDatabaseError(kStringDatabaseError, m_Store->GetErrorText(), tag);
}

ExplorerTreeItem CWardlineSystemDoc::DeviceParentNode(CCfgDevice&) { return kNoTreeItem; }
void CWardlineSystemDoc::RebuildReportItems() {}
