// LogDoc: the notifications of a reported event.
#include "events/LogDoc.h"

void LogDoc::RunNotifications(EventActive&) {}
void LogDoc::ShowPopup(EventActive&, const CCfgLogGroupLevel&) {}
bool LogDoc::SendMailNotice(EventActive&, const CCfgLogGroupLevel&) { return false; }
void LogDoc::PlaySoundFile(EventActive&, const CCfgLogGroupLevel&) {}
void LogDoc::RunProgram(EventActive&, const CCfgLogGroupLevel&) {}
void LogDoc::OnPopupClosed(std::uint64_t entryId)
{
    if (EventActive* entry = FindActiveEvent(entryId))
        entry->m_Popup = nullptr;
}
