// EventActive: a row of the event log's active list.
#include "events/EventActive.h"

#include "config/CCfgEvent.h"
#include "config/CCfgLogGroupLevel.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "events/LogDoc.h"
#include "events/LogPopup.h"

// Keeps a row's stage, countdown and next action. Both constructors start at the raised stage and
// let ComputeNextAction set the countdown; LogDoc ticks it down, makes the due action the new
// stage and asks again. A configured row and its event point at each other until the row is
// destroyed.
EventActive::EventActive(LogDoc& log, std::uint64_t id, EventInfo& event, const platform::OleDateTime& time)
    : m_Time(time), m_Log(log), m_Id(id), m_Kind(kKindConfigured), m_Event(&event)
{
    // The groups must be set before ComputeNextAction, since FindLevel looks the level up by the
    // primary group.
    m_PrimaryGroup = event.GetGroupName(1);
    m_SecondaryGroup = event.GetGroupName(2);
    m_Stage = kStageRaised;
    m_NextAction = ComputeNextAction(m_Stage);
    event.SetActive(this);
}

EventActive::EventActive(LogDoc& log, std::uint64_t id, std::unique_ptr<SystemEventInfo> info,
                         const platform::OleDateTime& time)
    : m_Reported(true), m_Time(time), m_Log(log), m_Id(id), m_Kind(kKindSystem), m_System(std::move(info))
{
    m_Stage = kStageRaised;
    m_NextAction = ComputeNextAction(m_Stage);
}

EventActive::~EventActive()
{
    // The pointer is cleared only while it still names this row, so another row's link survives.
    if (m_Event != nullptr && m_Event->GetActive() == this)
        m_Event->SetActive(nullptr);
    CloseNotifications();
}

void EventActive::CloseNotifications()
{
    if (m_Popup == nullptr)
        return;
    // Forgotten before it is closed, so a call back into this method while the popup closes finds
    // nothing to do.
    LogPopup* popup = m_Popup;
    m_Popup = nullptr;
    popup->close();
}

int EventActive::ComputeNextAction(int stage)
{
    const int clearMinutes = m_Log.GetSystemClearMinutes();
    if (m_Kind == kKindSystem) {
        m_Countdown = clearMinutes;
        return stage == kStageRaised ? kNextClear : kNextNone;
    }
    const CCfgLogGroupLevel* level = m_Log.FindLevel(*this);
    if (level == nullptr) {
        m_Countdown = clearMinutes;
        return stage == kStageRaised ? kNextClear : kNextNone;
    }
    switch (stage) {
    case kStageWithdrawn:
        return m_NextAction;
    case kStageRaised:
        // With 5 minutes the row is acknowledged on the fifth tick and cleared one tick later.
        // With 0 the tick passes it over, and it waits to be acknowledged by other means.
        if (level->IsAcknowledgeRequired()) {
            m_Countdown = level->GetAutoAcknowledgeMinutes();
            return kNextAcknowledge;
        }
        m_Countdown = clearMinutes;
        return kNextClear;
    case kStageAcknowledged:
        m_Countdown = 1;
        return kNextClear;
    default:
        m_Countdown = 1;
        return kNextNone;
    }
}

void EventActive::CountRaise()
{
    if (m_Event == nullptr)
        return;
    const int type = m_Event->GetObjectType();
    if (type != EventInfo::kObjectDevice && type != EventInfo::kObjectNetwork)
        return;
    // Active-test events are counted by the scheduler that raises them.
    const int kind = m_Event->GetKind();
    if (kind >= EVENT_SLOW_RESPONSE && kind <= EVENT_DEVICE_RESPONDS) {
        m_Reported = true;
        return;
    }
    ++m_RaiseCount;
    const CCfgEvent* record = m_Event->GetEventRecord();
    const int reportAfter = record != nullptr ? record->GetCount() : 0;
    // With a count of 2 the first two raises stay silent and the third reports; with 0 or no
    // record the first one does.
    if (m_RaiseCount > reportAfter)
        m_Reported = true;
}

bool EventActive::CheckResetWhenNormal()
{
    if (m_Event == nullptr || !m_Event->IsResetWhenNormal())
        return false;
    // m_StatusCounted stays set, so removing the row still gives the owner's count back.
    m_Reported = false;
    return true;
}

bool EventActive::IsOwnerLive() const
{
    return m_Event != nullptr && m_Event->GetOwner() != nullptr && m_Event->GetOwner()->IsActive();
}

int EventActive::GetImageIndex() const
{
    return m_Event != nullptr ? m_Event->GetImageIndex() : EventInfo::kImageOtherEvent;
}
