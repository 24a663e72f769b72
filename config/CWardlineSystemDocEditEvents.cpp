// CWardlineSystemDoc: the event records that an editor's copy gets while it
// is edited. They are put in the document's event lists when they are made
// (so that a commit finds them) and must leave those lists again when the
// edit is cancelled or the event is deleted before the commit.
#include <memory>

#include "config/CWardlineSystemDoc.h"
#include "config/SystemDocEditing.h"

namespace {

// Whether an item of the document's own shows the record (then it is a
// stored or committed event and stays).
bool IsShownByItem(const std::vector<std::unique_ptr<ExplorerInfo>>& items, const CCfgEvent* record)
{
    for (const auto& item : items)
        for (int i = 0; i < item->GetEventCount(); ++i)
            if (item->GetEvent(i)->GetEventRecord() == record)
                return true;
    return false;
}

} // namespace

bool CWardlineSystemDoc::RemoveEditEvent(ExplorerInfo& edit, EventInfo& entry)
{
    // A record the copy owns is a copy of a stored one and sits in no list;
    // only one made for the edit is listed.
    CCfgEvent* record = entry.GetEventRecord();
    // RemoveEvent destroys the entry (and a record the copy owns): the
    // record's address is only compared from here on.
    if (!edit.RemoveEvent(&entry))
        return false;
    if (record != nullptr && !IsShownByItem(m_Items, record)) {
        using system_doc_editing::EraseListed;
        if (!EraseListed(m_DeviceEvents, record) && !EraseListed(m_NetworkEvents, record))
            EraseListed(m_ClassEvents, record);
    }
    return true;
}

void CWardlineSystemDoc::ReleaseEditEvents(ExplorerInfo& edit)
{
    using system_doc_editing::EraseListed;
    for (int i = 0; i < edit.GetEventCount(); ++i) {
        EventInfo* entry = edit.GetEvent(i);
        CCfgEvent* record = entry->GetEventRecord();
        // The copy's own records (copies of stored ones) are in no list.
        if (record == nullptr || IsShownByItem(m_Items, record))
            continue;
        if (EraseListed(m_DeviceEvents, record) || EraseListed(m_NetworkEvents, record) ||
            EraseListed(m_ClassEvents, record))
            entry->SetEventRecord(nullptr);
    }
}
