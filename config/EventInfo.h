// EventInfo: an event entry, the live side of a configured event: the event
// record it follows, the configured object it watches (device, class or
// network record), the explorer item it is attached to, the object type and
// event kind, the active event of the event log that stands for it, and the
// countdown of its interval schedule. The entry owns none of the records it
// points to. It also answers the texts the event handling, the event log and
// the notifications show for the event.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "foundation/Schedule.h"
#include "platform/DateTime.h"

class CCfgClass;
class CCfgDevice;
class CCfgEvent;
class CCfgNet;
class EventActive;
class ExplorerInfo;

// Event kind codes: device kinds 1-15, network kinds 1001-1014. A network
// kind 1001-1012 is the device kind 1000 lower measured on a network.
enum EventKindCode : int {
    EVENT_HIGH_TRAFFIC_VOLUME = 1,
    EVENT_LOW_TRAFFIC_VOLUME = 2,
    EVENT_HIGH_TRAFFIC_INCREASE = 3,
    EVENT_HIGH_TRAFFIC_DECREASE = 4,
    EVENT_HIGH_UTILIZATION = 5,
    EVENT_LOW_UTILIZATION = 6,
    EVENT_HIGH_VOLUME_VS_BASELINE = 7,
    EVENT_LOW_VOLUME_VS_BASELINE = 8,
    EVENT_HIGH_RATE_VS_BASELINE = 9,
    EVENT_LOW_RATE_VS_BASELINE = 10,
    EVENT_HIGH_UTILIZATION_VS_BASELINE = 11,
    EVENT_LOW_UTILIZATION_VS_BASELINE = 12,
    EVENT_SLOW_RESPONSE = 13,
    EVENT_DEVICE_NO_RESPONSE = 14,
    EVENT_DEVICE_RESPONDS = 15,
    EVENT_NETWORK_BASE = 1000,
    EVENT_NETWORK_ERROR_LIMIT = 1013,
    EVENT_NETWORK_DEVICE_DISCOVERY = 1014,
};

class EventInfo {
public:
    // Object types.
    static constexpr int kObjectDevice = 1;
    static constexpr int kObjectClass = 2;
    static constexpr int kObjectNetwork = 3;
    static constexpr int kObjectSystem = 4;
    // The image index of an event that is not a device's or a network's.
    static constexpr int kImageOtherEvent = 11;

    // The configured object an entry watches (none for an event whose owner
    // is not known).
    using ConfigObject = std::variant<std::monostate, CCfgDevice*, CCfgClass*, CCfgNet*>;

    // Kind 0, object type 0, no owner, configuration object, record or
    // active event; schedule 1910-01-01 00:00 (no schedule), countdown off.
    EventInfo();
    // Same owner, configuration object, record, kind, object type, schedule
    // and countdown; the copy has no active event.
    EventInfo(const EventInfo& other);
    // A device's entry made from a class's entry: the kind of `classEntry`,
    // object type 1, the device record, the event record and the owner item;
    // no schedule, countdown off, no active event.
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
    int GetRaiseCount() const { return m_RaiseCount; }
    void SetRaiseCount(int value) { m_RaiseCount = value; }

    // The active event of the event log that stands for this event, or
    // nullptr; set and cleared by the event log only.
    EventActive* GetActive() const { return m_Active; }
    void SetActive(EventActive* active) { m_Active = active; }

    // The schedule as last started (1910-01-01 00:00 until then) and the
    // whole minutes left until it is due (0 while the countdown is off).
    platform::OleDateTime GetScheduleDate() const { return m_Countdown.m_Schedule; }
    std::int64_t GetCountdown() const { return m_Countdown.m_Remaining; }
    ScheduleCountdown& GetScheduleCountdown() { return m_Countdown; }
    const ScheduleCountdown& GetScheduleCountdown() const { return m_Countdown; }

    // ---- Texts (each a new string) ------------------------------------------
    // The kind's display name; "Other Event" for a code outside the table.
    std::string GetKindName() const;
    // Device, class, network: the record's name; system: "Configure ";
    // another type: "Oops!". Empty when the entry has no record of its type.
    std::string GetObjectName() const;
    // Device, class, network: the record's description; system: empty;
    // another type: "Oops!".
    std::string GetObjectDescription() const;
    // The word that stands for the object type in notification texts:
    // "Device", "Network", empty for every other type.
    std::string GetObjectTypeText() const;
    // Device and network events: stage 1 the primary log group, stage 2 the
    // secondary; empty for any other stage and every other object type.
    std::string GetGroupName(int stage) const;
    // Device and network events: stage 2 the secondary report level, any
    // other stage the primary; empty for every other object type.
    std::string GetLevelName(int stage) const;
    // Device, class, network: the record's message; system: "Configure ";
    // another type: "Oops!".
    std::string GetMessageText() const;
    // The message notifications carry: device and network events only.
    std::string GetNotifyMessage() const;

    // Device and network events: the owner item's image; else 11.
    int GetImageIndex() const;
    // Device and network events: the record's reset-when-normal switch;
    // false for every other object type.
    bool IsResetWhenNormal() const;

    // 1910-01-01 00:00: the schedule date of an entry without a schedule.
    static platform::OleDateTime NoSchedule();

private:
    bool IsDeviceOrNetworkEvent() const { return m_ObjectType == kObjectDevice || m_ObjectType == kObjectNetwork; }

    ScheduleCountdown m_Countdown;
    ExplorerInfo* m_Owner = nullptr;
    int m_Kind = 0;
    int m_ObjectType = 0;
    ConfigObject m_ConfigObject;
    CCfgEvent* m_EventRecord = nullptr;
    EventActive* m_Active = nullptr;
    int m_RaiseCount = 0;
};

// The interval countdown of an entry: the schedule is stored in the entry
// and, for an interval schedule, the countdown starts from its whole minutes
// (see StartScheduleCountdown of the schedule helpers).
void StartScheduleCountdown(EventInfo& entry, const platform::OleDateTime& schedule);
// Called once a minute: true when the entry's interval has come due (and the
// countdown has started over).
bool TickScheduleCountdown(EventInfo& entry);
