// EventInfo: an event entry, its copies, its texts and its countdown.
#include "config/EventInfo.h"

#include "config/CCfgClass.h"
#include "config/CCfgDevice.h"
#include "config/CCfgEvent.h"
#include "config/CCfgNet.h"
#include "config/ExplorerInfo.h"
#include "resources/StringTable.h"

namespace {

// Turns an entry's object type, configured object and event record into the texts, image and flags
// shown for an event, and makes entries by copying or by deriving a device's entry from a class's.
// Most texts branch on the object type first and then read either the configured object or the
// event record. The object type and the object held are set separately, so a lookup needs both to
// agree and otherwise gives an empty string. The record pointers are borrowed and can be null, so
// they are tested before use. The countdown functions at the end only pass the entry's own
// countdown to the schedule helpers.
constexpr unsigned kStringDevice = 109;
constexpr unsigned kStringNetwork = 110;
constexpr unsigned kStringConfigure = 113;
constexpr unsigned kStringOops = 141;

// The name and description of the entry's configured object, by the
// record the object type names (empty when the entry holds another).
template <class Record>
const Record* ObjectOf(const EventInfo::ConfigObject& object)
{
    // There are two ways to end with nullptr: get_if gives null when the variant holds another
    // alternative, and the pointer stored in the right alternative can itself be null.
    const auto* held = std::get_if<Record*>(&object);
    return held != nullptr ? *held : nullptr;
}

// `field` is called with three unrelated record types, so it has to be a generic callable, and
// each of the record classes needs the getter it calls.
template <class Field>
std::string ObjectField(const EventInfo& entry, Field field)
{
    switch (entry.GetObjectType()) {
    case EventInfo::kObjectDevice:
        if (const CCfgDevice* device = ObjectOf<CCfgDevice>(entry.GetConfigObject()))
            return field(*device);
        return std::string();
    case EventInfo::kObjectClass:
        if (const CCfgClass* deviceClass = ObjectOf<CCfgClass>(entry.GetConfigObject()))
            return field(*deviceClass);
        return std::string();
    case EventInfo::kObjectNetwork:
        if (const CCfgNet* network = ObjectOf<CCfgNet>(entry.GetConfigObject()))
            return field(*network);
        return std::string();
    default:
        return std::string();
    }
}

} // namespace

EventInfo::EventInfo()
{
    m_Countdown.m_Schedule = NoSchedule();
}

// The active event and the raise count are left out of the list and so start at nullptr and 0. A
// member added to the class is not copied until it is listed here.
EventInfo::EventInfo(const EventInfo& other)
    : m_Countdown(other.m_Countdown),
      m_Owner(other.m_Owner),
      m_Kind(other.m_Kind),
      m_ObjectType(other.m_ObjectType),
      m_ConfigObject(other.m_ConfigObject),
      m_EventRecord(other.m_EventRecord)
{
}

// Only the kind is read from `classEntry`. Object type and held alternative are set together,
// which is what ObjectField needs to find the device.
EventInfo::EventInfo(const EventInfo& classEntry, CCfgDevice* device, CCfgEvent* record, ExplorerInfo* owner)
    : m_Owner(owner), m_Kind(classEntry.m_Kind), m_ObjectType(kObjectDevice), m_ConfigObject(device),
      m_EventRecord(record)
{
    m_Countdown.m_Schedule = NoSchedule();
}

platform::OleDateTime EventInfo::NoSchedule()
{
    return platform::OleDateTime(1910, 1, 1, 0, 0, 0);
}

// ---- Texts --------------------------------------------------------------------

std::string EventInfo::GetKindName() const
{
    return GetEventKindName(m_Kind);
}

std::string EventInfo::GetObjectName() const
{
    // The system type is 4, above kObjectNetwork (3), so it has to be answered before the range
    // check. Types 0 and 5 fail that check, while 1 to 3 go on to the record.
    if (m_ObjectType == kObjectSystem)
        return LoadResourceString(kStringConfigure);
    if (m_ObjectType < kObjectDevice || m_ObjectType > kObjectNetwork)
        return LoadResourceString(kStringOops);
    return ObjectField(*this, [](const auto& record) { return record.GetName(); });
}

std::string EventInfo::GetObjectDescription() const
{
    if (m_ObjectType == kObjectSystem)
        return std::string();
    if (m_ObjectType < kObjectDevice || m_ObjectType > kObjectNetwork)
        return LoadResourceString(kStringOops);
    return ObjectField(*this, [](const auto& record) { return record.GetDescription(); });
}

std::string EventInfo::GetObjectTypeText() const
{
    if (m_ObjectType == kObjectDevice)
        return LoadResourceString(kStringDevice);
    if (m_ObjectType == kObjectNetwork)
        return LoadResourceString(kStringNetwork);
    return std::string();
}

std::string EventInfo::GetGroupName(int stage) const
{
    if (!IsDeviceOrNetworkEvent() || m_EventRecord == nullptr)
        return std::string();
    if (stage == 1)
        return m_EventRecord->GetPrimaryGroup();
    if (stage == 2)
        return m_EventRecord->GetSecondaryGroup();
    return std::string();
}

std::string EventInfo::GetLevelName(int stage) const
{
    if (!IsDeviceOrNetworkEvent() || m_EventRecord == nullptr)
        return std::string();
    // Unlike GetGroupName, any stage but 2 falls back to the primary: stage 3 gives an empty group
    // but the primary level.
    return stage == 2 ? m_EventRecord->GetSecondaryLevel() : m_EventRecord->GetPrimaryLevel();
}

std::string EventInfo::GetMessageText() const
{
    if (m_ObjectType == kObjectSystem)
        return LoadResourceString(kStringConfigure);
    if (m_ObjectType < kObjectDevice || m_ObjectType > kObjectNetwork)
        return LoadResourceString(kStringOops);
    return m_EventRecord != nullptr ? m_EventRecord->GetMessageText() : std::string();
}

std::string EventInfo::GetNotifyMessage() const
{
    // Class events stop here, although GetMessageText returns the record's message for them.
    if (!IsDeviceOrNetworkEvent() || m_EventRecord == nullptr)
        return std::string();
    return m_EventRecord->GetMessageText();
}

int EventInfo::GetImageIndex() const
{
    // TakeEvent clears the owner, so an entry taken off its item answers with the fallback image.
    if (IsDeviceOrNetworkEvent() && m_Owner != nullptr)
        return m_Owner->GetImage();
    return kImageOtherEvent;
}

bool EventInfo::IsResetWhenNormal() const
{
    // ExplorerInfo::AddEvent reads this once, while adding the entry, so the event record has to
    // be set before that.
    return IsDeviceOrNetworkEvent() && m_EventRecord != nullptr && m_EventRecord->IsResetWhenNormal();
}

// ---- Countdown ------------------------------------------------------------------

void StartScheduleCountdown(EventInfo& entry, const platform::OleDateTime& schedule)
{
    // The swapped argument order selects the schedule helpers' overload, so this is not a call to
    // itself.
    StartScheduleCountdown(schedule, entry.GetScheduleCountdown());
}

bool TickScheduleCountdown(EventInfo& entry)
{
    return TickScheduleCountdown(entry.GetScheduleCountdown());
}
