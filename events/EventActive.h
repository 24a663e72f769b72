// EventActive: one row of the event log's active list: a raised configured
// event or a system event, moving through its stages (raised, acknowledged,
// cleared) on a minute countdown. Every row has an id of its own, never
// reused, which the log's hints and posted notices carry instead of the
// row's address: a receiver that looks a row up after it has gone finds
// nothing and drops the notice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "events/SystemEventInfo.h"
#include "platform/DateTime.h"

class EventInfo;
class LogDoc;
class LogPopup;

class EventActive {
public:
    // Kinds of row.
    static constexpr int kKindConfigured = 0;
    static constexpr int kKindSystem = 4;
    // Stages.
    static constexpr int kStageWithdrawn = 0;
    static constexpr int kStageRaised = 1;
    static constexpr int kStageAcknowledged = 2;
    static constexpr int kStageCleared = 4;
    // Next actions.
    static constexpr int kNextNone = 0; // removed when due
    static constexpr int kNextAcknowledge = 2;
    static constexpr int kNextClear = 4;

    // A raised configured event: stage 1, not reported, count 0, both group
    // texts from the event, the next action computed for stage 1. Sets the
    // event's active pointer to the row.
    EventActive(LogDoc& log, std::uint64_t id, EventInfo& event, const platform::OleDateTime& time);
    // A system row: reported, stage 1, next action "clear" after the
    // system clear minutes.
    EventActive(LogDoc& log, std::uint64_t id, std::unique_ptr<SystemEventInfo> info,
                const platform::OleDateTime& time);
    // Clears the event's active pointer; closes the popup when one is open.
    virtual ~EventActive();
    EventActive(const EventActive&) = delete;
    EventActive& operator=(const EventActive&) = delete;

    std::uint64_t GetId() const { return m_Id; }
    int GetKind() const { return m_Kind; }

    // Sets the countdown (minutes) for `stage` and returns the next action
    // (see the log's description of the countdown).
    int ComputeNextAction(int stage);
    // One raise: device and network events count it, and the row becomes
    // reported once the count exceeds the record's "Report after" count.
    void CountRaise();
    // True (and the reported mark taken off) when the event record asks to
    // reset when the normal condition is detected.
    bool CheckResetWhenNormal();

    // Closes the row's popup when one is open and forgets it.
    void CloseNotifications();

    EventInfo* GetEventInfo() const { return m_Event; }
    SystemEventInfo* GetSystemEventInfo() const { return m_System.get(); }
    // Configured rows: the owner item is live; system rows: false.
    bool IsOwnerLive() const;
    // Configured rows: the event's image; system rows: 11.
    int GetImageIndex() const;

    int m_RaiseCount = 0;
    bool m_Reported = false;
    // The owner item's status count holds this row (counted at its first
    // report, given back once when it goes).
    bool m_StatusCounted = false;
    // The open "Event Report" popup of this row, or nullptr.
    LogPopup* m_Popup = nullptr;
    platform::OleDateTime m_Time;
    int m_Countdown = 0;
    int m_Stage = kStageRaised;
    int m_NextAction = kNextNone;
    std::string m_PrimaryGroup;
    std::string m_SecondaryGroup;

private:
    LogDoc& m_Log;
    std::uint64_t m_Id;
    int m_Kind;
    EventInfo* m_Event = nullptr;
    std::unique_ptr<SystemEventInfo> m_System;
};
