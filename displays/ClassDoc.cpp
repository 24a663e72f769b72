// ClassDoc: a device class's display document.
#include "displays/ClassDoc.h"

#include "config/CCfgClass.h"
#include "config/ExplorerInfo.h"

ClassDoc::ClassDoc() = default;
ClassDoc::~ClassDoc() = default;
bool ClassDoc::OnNewDocument() { return false; }
bool ClassDoc::OnOpenDocument(const std::string&) { return false; }
void ClassDoc::OnCloseDocument() { CDisplayDoc::OnCloseDocument(); }
bool ClassDoc::OnSaveDocument(const std::string&) { return true; }
void ClassDoc::LoadObjectSettings(const std::string& section) { CDisplayDoc::LoadObjectSettings(section); }
void ClassDoc::GetFilterClassName(std::string& out) const { GetObjectName(out); }
void ClassDoc::SetExplorerItem(ExplorerInfo* item)
{
    m_Record = item != nullptr ? item->GetClass() : nullptr;
    CDisplayDoc::SetExplorerItem(item);
}
void ClassDoc::UpdateRecord(ExplorerInfo*) {}
void ClassDoc::CloseWindows() {}
bool ClassDoc::BeginClassEdit() { return false; }
bool ClassDoc::CommitEdit() { return false; }
bool ClassDoc::CancelEdit() { return false; }
