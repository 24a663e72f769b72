// ClassDoc: a device class's display document, and the document of the
// class configuration view with its edit copy.
#include "displays/ClassDoc.h"

#include "config/ApplicationState.h"
#include "config/CCfgClass.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "displays/DisplayStrings.h"
#include "platform/ui/MessageBox.h"
#include "displays/DisplayHost.h"
#include "displays/DocumentTemplates.h"

ClassDoc::ClassDoc(DisplayHost* host) : CDisplayDoc(host) {}

// An edit copy still held (the window closed without OK or Cancel) goes
// with the document, with the records it owns.
ClassDoc::~ClassDoc() = default;

bool ClassDoc::OnNewDocument()
{
    m_NewRecord = std::make_unique<CCfgClass>();
    m_Record = m_NewRecord.get();
    m_Open = true;
    return true;
}

bool ClassDoc::OnOpenDocument(const std::string& pathName)
{
    DisplayHost* host = m_Host;
    if (host == nullptr)
        return false;
    if (!host->IsConfigurationLoaded())
        host->LoadConfigurationIfNeeded();
    const ApplicationState::NameMap& classes = host->GetConfiguration().GetClassMap();
    const auto found = classes.find(GetObjectNamePart(pathName));
    ExplorerInfo* item = found != classes.end() ? found->second : nullptr;
    if (item == nullptr || item->GetClass() == nullptr) {
        ui::MessageBox(kStringDeviceNotFound, ui::MB_OK);
        return false;
    }
    SetPathName(item->GetName());
    SetExplorerItem(item);
    m_Open = true;
    return CDisplayDoc::OnOpenDocument(pathName);
}

void ClassDoc::OnCloseDocument()
{
    if (IsClosing())
        return;
    // The view settings stay as they are in the profile; but nothing the
    // document asked of the monitor may outlive it.
    CancelAllRequests();
    ClearLayoutElements();
    ui::Document::OnCloseDocument(); // may delete this
}

bool ClassDoc::OnSaveDocument(const std::string&)
{
    CDisplayDoc::OnCloseDocument(); // may delete this
    return true;
}

void ClassDoc::LoadObjectSettings(const std::string& section)
{
    // A class display has no trend: no trend key is set.
    LoadTrendKeys(section, TREND_KEYS_CLASS);
}

void ClassDoc::GetFilterClassName(std::string& out) const
{
    out = m_Record != nullptr ? m_Record->GetName() : std::string();
}

void ClassDoc::SetExplorerItem(ExplorerInfo* item)
{
    m_Record = item != nullptr ? item->GetClass() : nullptr;
    CDisplayDoc::SetExplorerItem(item);
}

void ClassDoc::UpdateRecord(ExplorerInfo*)
{
    // The document keeps showing its class's item; only the name may have
    // changed.
    UpdateTitle();
}

void ClassDoc::CloseWindows()
{
    DisplayHost* host = m_Host;
    if (host != nullptr && m_Item != nullptr)
        host->GetDisplayWindows().CloseClassWindows(*m_Item);
}

bool ClassDoc::BeginClassEdit()
{
    if (m_Record == nullptr || m_Item == nullptr)
        return false;
    // An edit under way is kept: the configuration view works on its record.
    if (m_EditItem)
        return true;
    auto copy = std::make_unique<ExplorerInfo>();
    copy->CopyFrom(*m_Item);
    if (copy->GetClass() == nullptr)
        return false;
    m_Record = copy->GetClass();
    m_EditItem = std::move(copy);
    return true;
}

bool ClassDoc::CommitEdit()
{
    DisplayHost* host = m_Host;
    if (host == nullptr || !m_EditItem || m_Item == nullptr)
        return false;
    // Refused: the copy stays, so that the user can try again.
    if (!host->GetSystemDoc().ModifyClass(*m_EditItem, *m_Item))
        return false;
    // The stored item and record hold the edit now, the events made during
    // the edit included.
    DropEditCopy();
    return true;
}

bool ClassDoc::CancelEdit()
{
    // Events added during the edit were put in the system document's list;
    // nothing keeps them now.
    DisplayHost* host = m_Host;
    if (m_EditItem && host != nullptr)
        host->GetSystemDoc().ReleaseEditEvents(*m_EditItem);
    DropEditCopy();
    return true;
}

void ClassDoc::DropEditCopy()
{
    if (m_EditItem) {
        // Only what the copy owns goes; event records of the system
        // document's stay with it.
        m_EditItem->DeleteRecords();
        m_EditItem.reset();
    }
    m_Record = m_Item != nullptr ? m_Item->GetClass() : m_NewRecord.get();
}
