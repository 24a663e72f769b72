// NetworkDoc: the edit copy of the network configuration view and the
// record the document shows.
#include "displays/NetworkDoc.h"

#include <string>
#include <vector>

#include "config/ApplicationState.h"
#include "config/CCfgNet.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "events/LogDoc.h"
#include "platform/ui/DocTemplate.h"
#include "displays/DisplayHost.h"
#include "displays/DocumentTemplates.h"

bool NetworkDoc::BeginNetworkEdit()
{
    if (m_Record == nullptr)
        return false;
    if (m_EditItem)
        return true;
    // The copy is made from the item; a document without one has nothing to
    // copy.
    if (m_Item == nullptr)
        return false;
    auto copy = std::make_unique<ExplorerInfo>();
    copy->CopyFrom(*m_Item);
    if (copy->GetNetwork() == nullptr)
        return false;
    m_EditItem = std::move(copy);
    m_Record = m_EditItem->GetNetwork();
    return true;
}

bool NetworkDoc::CommitEdit()
{
    DisplayHost* host = m_Host;
    if (host == nullptr || m_EditItem == nullptr || m_Item == nullptr)
        return false;
    ExplorerInfo* oldItem = m_Item;
    const std::string oldName = oldItem->GetName();
    // The store first, in one transaction: a refusal leaves the store, the
    // system document, the event log and this edit as they were (the user
    // may retry).
    ExplorerInfo* newItem = host->GetSystemDoc().ReplaceNetwork(*oldItem, *m_EditItem);
    if (newItem == nullptr)
        return false;

    // Raised events of the old item stand for a network that is gone.
    if (LogDoc* log = host->GetLogDoc())
        log->RemoveEventsOfObject(*oldItem);

    // The old item has no record any more and the old record is gone: every
    // network document that showed the network (this one, its display
    // windows, its data-logging document) takes the new item and record
    // before anything reads them.
    std::vector<NetworkDoc*> showing{this};
    for (const int which : {TEMPLATE_NETWORK_DISPLAY, TEMPLATE_NETWORK_CONFIG,
                            TEMPLATE_NETWORK_LOGGING})
        if (ui::DocTemplate* documents = host->GetTemplate(which))
            for (ui::Document* document : documents->GetDocuments())
                if (auto* network = dynamic_cast<NetworkDoc*>(document); network != nullptr && network != this)
                    showing.push_back(network);
    m_EditItem.reset();
    for (NetworkDoc* document : showing) {
        if (document->m_Item != oldItem)
            continue;
        document->BindItem(newItem);
        // Another document's own open edit keeps showing its copy.
        document->m_Record =
            document->m_EditItem != nullptr ? document->m_EditItem->GetNetwork() : newItem->GetNetwork();
        document->UpdateTitle();
        // A renamed network's data logs go on under its new name.
        if (document->m_Logging && newItem->GetName() != oldName)
            document->ReopenDataLogs();
    }
    host->RebindNetworkDocuments(*oldItem, newItem);
    return true;
}

bool NetworkDoc::CancelEdit()
{
    // Events added during the edit were put in the system document's list;
    // nothing keeps them now.
    DisplayHost* host = m_Host;
    if (m_EditItem && host != nullptr)
        host->GetSystemDoc().ReleaseEditEvents(*m_EditItem);
    if (m_EditItem) {
        m_EditItem->DeleteRecords();
        m_EditItem.reset();
    }
    m_Record = m_Item != nullptr ? m_Item->GetNetwork() : m_NewRecord.get();
    return true;
}

void NetworkDoc::UpdateNetworkRecord(CCfgNet* record)
{
    if (record != nullptr) {
        m_Record = record;
        DisplayHost* host = m_Host;
        if (host == nullptr)
            return;
        const auto& networks = host->GetConfiguration().GetNetworkMap();
        const auto found = networks.find(record->GetName());
        if (found == networks.end() || found->second == nullptr) {
            if (m_Item != nullptr)
                host->GetDisplayWindows().CloseNetworkWindows(*m_Item);
            return;
        }
        BindItem(found->second);
    }
    UpdateTitle();
}

void NetworkDoc::UpdateRecord(ExplorerInfo* replacement)
{
    UpdateNetworkRecord(replacement != nullptr ? replacement->GetNetwork() : nullptr);
}

void NetworkDoc::CloseWindows()
{
    if (DisplayHost* host = m_Host)
        if (m_Item != nullptr)
            host->GetDisplayWindows().CloseNetworkWindows(*m_Item);
}
