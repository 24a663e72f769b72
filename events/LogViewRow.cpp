// LogViewRow: a log view's row made from an active entry of the event log.
#include "events/LogViewRow.h"

#include "config/EventInfo.h"
#include "events/EventActive.h"
#include "events/SystemEventInfo.h"
#include "resources/StringTable.h"

// Copies what a log view shows out of an active entry into a row that stands on its own, with one
// factory for configured events and one for system events. The texts are fixed at that point,
// except the status, which GetText derives from the acknowledged flag on each call.
LogViewRow LogViewRow::FromEvent(const EventActive& entry, int levelStage, bool groupColumn)
{
    const EventInfo& event = *entry.GetEventInfo();
    LogViewRow row;
    row.m_EntryId = entry.GetId();
    row.m_Acked = entry.m_Stage == EventActive::kStageAcknowledged;
    row.m_Time = entry.m_Time.GetDate();
    row.m_ImageIndex = entry.GetImageIndex();
    row.m_Object = event.GetObjectName();
    row.m_Event = event.GetKindName();
    row.m_Group = groupColumn ? entry.m_PrimaryGroup : event.GetLevelName(levelStage);
    // Text and sort key come from the same m_Time, so what is shown and what is sorted agree.
    row.m_TimeText = entry.m_Time.Format(LoadResourceString(kStringTimeFormat));
    row.m_Message = event.GetMessageText();
    return row;
}

LogViewRow LogViewRow::FromSystem(const EventActive& entry, const SystemEventInfo& info)
{
    // m_Acked and m_Group keep their defaults: a system row starts as active with an empty fourth
    // column.
    LogViewRow row;
    row.m_EntryId = entry.GetId();
    row.m_System = true;
    row.m_Time = entry.m_Time.GetDate();
    row.m_ImageIndex = entry.GetImageIndex();
    row.m_Object = LoadResourceString(kStringSystemObject);
    // An unset id is -1, which the cast would turn into a huge string number; such a row keeps an
    // empty event text.
    if (info.m_MessageId > 0)
        row.m_Event = LoadResourceString(static_cast<unsigned>(info.m_MessageId));
    row.m_TimeText = entry.m_Time.Format(LoadResourceString(kStringTimeFormat));
    row.m_Message = info.m_Text;
    return row;
}

std::string LogViewRow::GetText(int column) const
{
    switch (column) {
    case COLUMN_STATUS:
        return LoadResourceString(m_Acked ? kStringStatusAck : kStringStatusActive);
    case COLUMN_OBJECT:
        return m_Object;
    case COLUMN_EVENT:
        return m_Event;
    case COLUMN_GROUP:
        return m_Group;
    case COLUMN_TIME:
        return m_TimeText;
    case COLUMN_MESSAGE:
        return m_Message;
    default:
        return {};
    }
}
