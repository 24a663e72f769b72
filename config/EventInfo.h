// EventInfo: an event entry, the live side of a configured event: the event
// record it follows, the configured object it watches (device, class or
// network record), the explorer item it is attached to, the object type and
// event kind, its schedule date and its countdown. The entry does not own
// the records it points to.
#pragma once

#include <variant>

#include "platform/DateTime.h"

class CCfgClass;
class CCfgDevice;
class CCfgEvent;
class CCfgNet;
class ExplorerInfo;

class EventInfo {
public:
    // Object types.
    static constexpr int kObjectDevice = 1;
    static constexpr int kObjectClass = 2;
    static constexpr int kObjectNetwork = 3;

    // The configured object an entry watches (none for an event whose owner
    // is not known).
    using ConfigObject = std::variant<std::monostate, CCfgDevice*, CCfgClass*, CCfgNet*>;

    // No owner, no record, schedule date 1910-01-01 (no schedule), counters 0.
    EventInfo();
    // Same owner, configuration object, record, kind, object type and
    // schedule date; the countdown starts again.
    EventInfo(const EventInfo& other);
    // A device's entry made from a class's entry: the kind of `classEntry`,
    // object type 1, the device record, the event record and the owner item.
    EventInfo(const EventInfo& classEntry, CCfgDevice* device, CCfgEvent* record, ExplorerInfo* owner);
    EventInfo& operator=(const EventInfo&) = delete;
    ~EventInfo() = default;

    ExplorerInfo* GetOwner() const { return m_Owner; }
    void SetOwner(ExplorerInfo* value) { m_Owner = value; }
    CCfgEvent* GetEventRecord() const { return m_EventRecord; }
    void SetEventRecord(CCfgEvent* value) { m_EventRecord = value; }
    const ConfigObject& GetConfigObject() const { return m_ConfigObject; }
    void SetConfigObject(ConfigObject value) { m_ConfigObject = value; }
    int GetObjectType() const { return m_ObjectType; }
    void SetObjectType(int value) { m_ObjectType = value; }
    int GetKind() const { return m_Kind; }
    void SetKind(int value) { m_Kind = value; }
    platform::OleDateTime GetScheduleDate() const { return m_ScheduleDate; }
    void SetScheduleDate(const platform::OleDateTime& value) { m_ScheduleDate = value; }
    int GetCountdown() const { return m_Countdown; }
    void SetCountdown(int value) { m_Countdown = value; }
    int GetRaiseCount() const { return m_RaiseCount; }
    void SetRaiseCount(int value) { m_RaiseCount = value; }

    // 1910-01-01 00:00: the schedule date of an entry without a schedule.
    static platform::OleDateTime NoSchedule();

private:
    ExplorerInfo* m_Owner = nullptr;
    CCfgEvent* m_EventRecord = nullptr;
    ConfigObject m_ConfigObject;
    int m_ObjectType = 0;
    int m_Kind = 0;
    platform::OleDateTime m_ScheduleDate;
    int m_Countdown = 0;
    int m_RaiseCount = 0;
};
