// LogDoc: the notifications of a reported event: a popup, a mail, a sound and
// a program, as the event's log-group level asks.
#include "events/LogDoc.h"

#include "config/CCfgLogGroupLevel.h"
#include "config/EventInfo.h"
#include "events/EventLogHost.h"
#include "events/LogPopup.h"
#include "platform/ProgramLauncher.h"
#include "platform/Sound.h"
#include "platform/mail/MailMessage.h"
#include "resources/StringTable.h"

namespace {

std::string EventTimeText(const EventActive& entry)
{
    return entry.m_Time.Format(LoadResourceString(LogDoc::kStringEventTimeFormat));
}

} // namespace

void LogDoc::RunNotifications(EventActive& entry)
{
    const EventInfo* event = entry.GetEventInfo();
    if (event == nullptr || m_Host == nullptr)
        return;
    const std::string levelName = event->GetLevelName(1);
    if (levelName.empty())
        return;
    const CCfgLogGroupLevel* found = m_Host->FindEventLogLevel(entry.m_PrimaryGroup, levelName);
    if (found == nullptr)
        return;
    // A copy: the steps below do not rely on the record staying in place.
    const CCfgLogGroupLevel level = *found;
    const std::uint64_t id = entry.GetId();
    if (level.IsReportViaDialog())
        ShowPopup(entry, level);
    // The popup runs no event loop of its own, so the row is still there;
    // each step checks all the same.
    if (level.IsReportViaEmail() && FindActiveEvent(id) == &entry)
        SendMailNotice(entry, level);
    if (level.IsReportViaMultimedia() && FindActiveEvent(id) == &entry)
        PlaySoundFile(entry, level);
    if (level.IsReportViaProgram() && FindActiveEvent(id) == &entry)
        RunProgram(entry, level);
}

void LogDoc::ShowPopup(EventActive& entry, const CCfgLogGroupLevel& level)
{
    const EventInfo* event = entry.GetEventInfo();
    if (event == nullptr)
        return;
    const int type = level.GetDialogType();
    if (type != CCfgLogGroupLevel::kDialogInfo && type != CCfgLogGroupLevel::kDialogConfirm)
        return;
    // One popup per row: a report that comes again replaces the open one.
    entry.CloseNotifications();

    LogPopup::Texts texts;
    texts.m_Object = event->GetObjectName();
    texts.m_Event = event->GetKindName();
    texts.m_Title = texts.m_Object + " : " + texts.m_Event;
    texts.m_DateTime = EventTimeText(entry);
    texts.m_UserEventText = event->GetNotifyMessage();
    texts.m_LevelText = level.GetDialogMessage();
    const std::uint64_t id = entry.GetId();
    auto* popup = new LogPopup(std::move(texts), type == CCfgLogGroupLevel::kDialogConfirm,
                               [this, id] { OnPopupClosed(id); });
    entry.m_Popup = popup;
    popup->ShowPopup();
}

bool LogDoc::SendMailNotice(EventActive& entry, const CCfgLogGroupLevel& level)
{
    const EventInfo* event = entry.GetEventInfo();
    if (event == nullptr || m_Host == nullptr)
        return false;
    platform::mail::EventMailFields fields;
    fields.kindName = event->GetKindName();
    fields.objectTypeText = event->GetObjectTypeText();
    fields.objectName = event->GetObjectName();
    fields.objectDescription = event->GetObjectDescription();
    fields.groupName = level.GetGroupName();
    fields.levelName = level.GetLevelName();
    fields.levelDescription = level.GetDescription();
    fields.databaseFolder = m_Host->GetEventLogDatabaseFolder();
    fields.databaseFile = m_Host->GetEventLogDatabaseName();
    fields.eventTimeText = EventTimeText(entry);
    // The mail service checks the address and the subject before it
    // connects, and raises the system event of a mail that is not sent.
    return m_Host->SendEventLogMail(platform::mail::BuildEventMail(fields, level.GetEmailAddress()));
}

void LogDoc::PlaySoundFile(EventActive&, const CCfgLogGroupLevel& level)
{
    // A sound that cannot be played is not worth an event of its own.
    std::string ignored;
    PlaySound(level.GetMultimediaClip(), ignored);
}

void LogDoc::RunProgram(EventActive& entry, const CCfgLogGroupLevel& level)
{
    const EventInfo* event = entry.GetEventInfo();
    const std::string program = level.GetProgramName();
    if (event == nullptr || program.empty())
        return;
    ProgramPlaceholders values;
    values.m_EventType = event->GetKindName();
    values.m_LogGroup = level.GetGroupName();
    values.m_LogLevel = level.GetLevelName();
    values.m_Name = event->GetObjectName();
    values.m_ObjectType = event->GetObjectTypeText();
    values.m_Time = EventTimeText(entry);
    std::string error;
    if (LaunchProgram(program, ExpandProgramParameters(level.GetProgramParameters(), values), error))
        return;
    // The event's message is "Cannot start program:"; its text the system's
    // reason.
    const std::string prefix = LoadResourceString(kStringProgramNotStarted) + " ";
    PostSystemEvent(kStringProgramNotStarted, error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error);
}

void LogDoc::OnPopupClosed(std::uint64_t entryId)
{
    if (EventActive* entry = FindActiveEvent(entryId))
        entry->m_Popup = nullptr;
}
