// CWardlineSystemDoc: editing operations on device classes.
#include "config/CWardlineSystemDoc.h"

ExplorerInfo* CWardlineSystemDoc::CreateNewClass(const std::string&, const CCfgClass*) { return nullptr; }
bool CWardlineSystemDoc::AddClass(ExplorerInfo&) { return false; }
void CWardlineSystemDoc::InsertClassNode(CCfgClass&, ExplorerInfo&, ExplorerTreeItem) {}
bool CWardlineSystemDoc::ModifyClass(ExplorerInfo&, ExplorerInfo&) { return false; }
bool CWardlineSystemDoc::DeleteClass(CCfgClass&) { return false; }
bool CWardlineSystemDoc::DeleteClassEvents(ExplorerInfo&) { return false; }
bool CWardlineSystemDoc::DeleteClassDBOnly(CCfgClass&) { return false; }
bool CWardlineSystemDoc::CopyClassEvents(ExplorerInfo&, const ExplorerInfo&) { return false; }
EventInfo* CWardlineSystemDoc::CreateClassEvent(DisplayDocument&, int) { return nullptr; }
bool CWardlineSystemDoc::RemoveClassEvent(DisplayDocument&, EventInfo&) { return false; }
ExplorerInfo* CWardlineSystemDoc::PasteClass(const ExplorerInfo&, const std::string&) { return nullptr; }
