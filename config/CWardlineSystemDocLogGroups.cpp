// CWardlineSystemDoc: editing operations on log groups and their levels.
#include "config/CWardlineSystemDoc.h"

ExplorerInfo* CWardlineSystemDoc::CreateLogGroup(const std::string&, const CCfgLogGroup*) { return nullptr; }
CCfgLogGroupLevel* CWardlineSystemDoc::CreateLogGroupLevel(const std::string&, const std::string&,
                                                           const CCfgLogGroupLevel*)
{
    return nullptr;
}
bool CWardlineSystemDoc::CreateNewLogGroup(const std::string&) { return false; }
int CWardlineSystemDoc::SaveLogGroup(CCfgLogGroup&, const std::vector<const CCfgLogGroupLevel*>&,
                                     const std::optional<std::string>&)
{
    return -1;
}
bool CWardlineSystemDoc::DeleteLogGroup(CCfgLogGroup&) { return false; }
