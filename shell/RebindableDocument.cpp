// RebindableDocument: the walks over display documents after a change.
#include "shell/RebindableDocument.h"

#include "config/ExplorerInfo.h"

namespace DocumentRebind {

void RebindDevices(const DocumentList& devices, const DocumentList& classes, const DocumentList& networks,
                   const ExplorerInfo& item, ExplorerInfo* replacement)
{
    const void* record = item.GetDevice();
    // A device may be shown in several windows at once; each of them must
    // let go of the record, which is about to be destroyed.
    for (RebindableDocument* document : devices) {
        if (record == nullptr || document->GetShownRecord() != record)
            document->UpdateRecord(nullptr);
        else if (replacement != nullptr)
            document->UpdateRecord(replacement);
        else
            document->CloseWindows();
    }
    for (RebindableDocument* document : classes)
        document->UpdateTitle();
    RetitleNetworks(networks);
}

void RebindNetworks(const DocumentList& networks, const ExplorerInfo& item, ExplorerInfo* replacement)
{
    const void* record = item.GetNetwork();
    // A network may be shown in several windows at once (and logged); each
    // of them must let go of the record.
    for (RebindableDocument* document : networks) {
        if (record == nullptr || document->GetShownRecord() != record)
            continue;
        if (replacement != nullptr)
            document->UpdateRecord(replacement);
        else
            document->CloseWindows();
    }
}

void RetitleNetworks(const DocumentList& networks)
{
    for (RebindableDocument* document : networks)
        document->UpdateRecord(nullptr);
}

} // namespace DocumentRebind
