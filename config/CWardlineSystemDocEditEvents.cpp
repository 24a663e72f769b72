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
    CCfgEvent* record = entry.GetEventRecord();
    const bool madeForEdit = record != nullptr && !edit.OwnsEventRecord(record);
    // RemoveEvent destroys the entry (and a record the copy owns).
    if (!edit.RemoveEvent(&entry))
        return false;
    if (madeForEdit && !IsShownByItem(m_Items, record)) {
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
        if (record == nullptr || edit.OwnsEventRecord(record) || IsShownByItem(m_Items, record))
            continue;
        if (EraseListed(m_DeviceEvents, record) || EraseListed(m_NetworkEvents, record) ||
            EraseListed(m_ClassEvents, record))
            entry->SetEventRecord(nullptr);
    }
}
