// ConfigEditDocument: the edit a configuration view works on, as the
// device, class and network documents keep it. The view edits the
// document's edit copy (DisplayDocument::GetEditItem and the record
// getters); OK commits it, Cancel drops it.
#pragma once

class ConfigEditDocument {
public:
    virtual ~ConfigEditDocument() = default;

    // Stores the edit copy and puts it in place of the item; false when the
    // store refused it (the edit stays open, nothing changed).
    virtual bool CommitEdit() = 0;
    // Drops the edit copy; the item stays as it was.
    virtual bool CancelEdit() = 0;
};
