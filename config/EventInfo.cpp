// EventInfo: an event entry and its copies.
#include "config/EventInfo.h"

EventInfo::EventInfo() : m_ScheduleDate(NoSchedule()) {}

EventInfo::EventInfo(const EventInfo& other)
    : m_Owner(other.m_Owner),
      m_EventRecord(other.m_EventRecord),
      m_ConfigObject(other.m_ConfigObject),
      m_ObjectType(other.m_ObjectType),
      m_Kind(other.m_Kind),
      m_ScheduleDate(other.m_ScheduleDate)
{
}

EventInfo::EventInfo(const EventInfo& classEntry, CCfgDevice* device, CCfgEvent* record, ExplorerInfo* owner)
    : m_Owner(owner),
      m_EventRecord(record),
      m_ConfigObject(device),
      m_ObjectType(kObjectDevice),
      m_Kind(classEntry.m_Kind),
      m_ScheduleDate(NoSchedule())
{
}

platform::OleDateTime EventInfo::NoSchedule()
{
    return platform::OleDateTime(1910, 1, 1, 0, 0, 0);
}
