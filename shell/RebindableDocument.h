// RebindableDocument: what the application asks of an open display document
// (device, class or network) when a configured object changes or goes: the
// record it shows, taking a replacement record (or, with none, refreshing
// from its own), retitling and closing its windows.
#pragma once

#include <vector>

class ExplorerInfo;

class RebindableDocument {
public:
    virtual ~RebindableDocument() = default;

    // The configuration record the document shows (nullptr for none).
    virtual const void* GetShownRecord() const = 0;
    // Takes the replacement item's record; nullptr: refreshes from the record
    // it has (a device document: DeviceDoc::UpdateDeviceRecord, a network
    // document: NetworkDoc::UpdateNetworkRecord).
    virtual void UpdateRecord(ExplorerInfo* replacement) = 0;
    // Sets the window titles from the record's name again.
    virtual void UpdateTitle() = 0;
    // Closes every window of the document's object.
    virtual void CloseWindows() = 0;
};

// The walks over display documents after a configuration change. Each takes
// a snapshot of a template's documents, so a document closed during the walk
// does not disturb it.
namespace DocumentRebind {

using DocumentList = std::vector<RebindableDocument*>;

// Device documents in order: every one showing `item`'s record takes the
// replacement's record or, without a replacement, has its windows closed;
// every other one is refreshed. Then every class document is retitled and
// every network document refreshed.
void RebindDevices(const DocumentList& devices, const DocumentList& classes, const DocumentList& networks,
                   const ExplorerInfo& item, ExplorerInfo* replacement);
// Every network document showing `item`'s record takes the replacement's
// record or, without a replacement, has its windows closed.
void RebindNetworks(const DocumentList& networks, const ExplorerInfo& item, ExplorerInfo* replacement);
// Every network document refreshes from its record.
void RetitleNetworks(const DocumentList& networks);

} // namespace DocumentRebind
