// DisplayDocument: what the configuration reads of a device, network or
// class display document: the record it shows (during an edit the edit
// copy's record), the edit copy of its item and the item it shows.
#pragma once

class CCfgClass;
class CCfgDevice;
class CCfgNet;
class ExplorerInfo;

class DisplayDocument {
public:
    virtual ~DisplayDocument() = default;

    // The record of the document's kind; nullptr from a document of another
    // kind.
    virtual CCfgDevice* GetDeviceRecord() = 0;
    virtual CCfgNet* GetNetworkRecord() = 0;
    virtual CCfgClass* GetClassRecord() = 0;
    // The edit copy of the shown item (nullptr when no edit is open).
    virtual ExplorerInfo* GetEditItem() = 0;
    // The item the document shows (nullptr for none).
    virtual ExplorerInfo* GetExplorerItem() = 0;
};
