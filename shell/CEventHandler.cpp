// CEventHandler: configured events as alarms of the monitor.
#include "shell/CEventHandler.h"

#include "shell/CWardlineApp.h"

struct CEventHandler::Registration {};

CEventHandler::CEventHandler(CWardlineApp& app) : m_App(app) {}
CEventHandler::~CEventHandler() = default;
void CEventHandler::RegisterAllEvents(const std::vector<ExplorerInfo*>&) { m_RegistrationOn = true; }
bool CEventHandler::RegisterEvent(EventInfo&, bool) { return false; }
void CEventHandler::RegisterEvent(EventInfo& event) { RegisterEvent(event, false); }
void CEventHandler::UnregisterEvent(EventInfo&) {}
void CEventHandler::UnregisterAll() { m_RegistrationOn = false; }
void CEventHandler::RearmDueEvents() {}
void CEventHandler::EvaluateEvent(EventInfo&, int, bool) {}
bool CEventHandler::IsRegistered(const EventInfo& event) const { return m_Registered.count(&event) != 0; }
bool CEventHandler::IsScheduled(const EventInfo&) const { return false; }
std::uint64_t CEventHandler::GetAlarmId(const EventInfo&) const { return 0; }
