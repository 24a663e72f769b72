// CWardlineSystemDoc: editing operations on reports.
#include "config/CWardlineSystemDoc.h"

bool CWardlineSystemDoc::SaveReport(CCfgReport&, const std::optional<std::string>&) { return false; }
CCfgReport* CWardlineSystemDoc::SaveNewReport(std::unique_ptr<CCfgReport>) { return nullptr; }
bool CWardlineSystemDoc::DeleteReport(CCfgReport&) { return false; }
