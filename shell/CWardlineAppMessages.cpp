// CWardlineApp: the thread messages of the user-interface thread. Every
// message posted to this thread (the monitor's replies and reports, the
// event log's system events, the report scheduler's requests, the results
// of active tests and trace routes) is dispatched by number to its handler.
// Replies name their owner by a request id: a reply whose id is no longer
// registered is dropped unread and still freed.
#include <cstdint>
#include <utility>

#include "events/ActiveTestManager.h"
#include "events/ActiveTestResult.h"
#include "events/TraceExec.h"
#include "events/TraceResult.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "foundation/Diagnostics.h"
#include "monitor/AlarmThreshold.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorAlarmReply.h"
#include "monitor/MonitorControlMessage.h"
#include "monitor/MonitorConversationReply.h"
#include "monitor/MonitorSummaryReply.h"
#include "monitor/MonitorTrendReply.h"
#include "shell/CWardlineApp.h"
#include "shell/DisplayReplyTarget.h"
#include "shell/ExplorerWindow.h"
#include "shell/EventEvaluation.h"

namespace {

constexpr const char* kMisdirectedText = "Mishandled message that should be forwarded to the monitor";
constexpr std::int32_t kMisdirectedLevel = 3;

template <class Object>
std::unique_ptr<Object> TakeObject(std::uintptr_t parameter)
{
    return std::unique_ptr<Object>(reinterpret_cast<Object*>(parameter));
}

} // namespace

void CWardlineApp::SetEventEvaluation(EventEvaluation* evaluation)
{
    m_EventEvaluation = evaluation != nullptr ? evaluation : &m_EventHandler;
}

void CWardlineApp::AddSystemEvent(int id, const std::string& text)
{
    // Before the system settings are loaded there is nothing to log into.
    if (m_LogDoc != nullptr && m_Settings != nullptr)
        m_LogDoc->AddSystemEvent(id, text);
}

void CWardlineApp::DispatchQueueEntry(const platform::QueueEntry& entry)
{
    const std::uint32_t number = entry.number;
    // User-interface messages: plain objects, the first parameter.
    switch (number) {
    case WM_Log_SystemEvent:
        OnSystemEvent(TakeObject<SystemEventInfo>(entry.wParam));
        return;
    case WM_Report_Request:
        OnReportRequest(entry.wParam, entry.lParam);
        return;
    case WM_ActiveTest_Result:
        OnActiveTestResult(TakeObject<ActiveTestResult>(entry.wParam));
        return;
    case WM_ActiveTest_EventRaised:
        if (const auto raised = TakeObject<ActiveTestManager::RaisedEvent>(entry.wParam))
            OnActiveTestEventRaised(*raised, static_cast<int>(reinterpret_cast<std::intptr_t>(entry.lParam)));
        return;
    case ActiveTestManager::WM_ActiveTest_Open:
        OnActiveTestOpen(TakeObject<ActiveTestManager::ActiveTestInfo>(entry.wParam));
        return;
    case ActiveTestManager::WM_ActiveTest_Added:
    case ActiveTestManager::WM_ActiveTest_Tested:
    case ActiveTestManager::WM_ActiveTest_Cleared:
    case ActiveTestManager::WM_ActiveTest_Removed:
        OnActiveTestMonitorMessage(entry);
        return;
    case WM_Explorer_ItemChanged:
        OnExplorerItemChanged(entry.wParam);
        return;
    default:
        break;
    }
    if (number >= WM_Trace_Hop && number <= WM_Trace_Cancelled) {
        OnTraceResult(number, TakeObject<TraceResult>(entry.wParam));
        return;
    }
    if (number < 0x8000)
        return; // nothing else is posted to this thread

    // Engine messages: the object is the second parameter.
    switch (number) {
    case WM_General_Notify:
        OnGeneralNotify(GetThreadMessage(entry));
        return;
    case WM_Trend_Install:
    case WM_Alarm_Install:
    case WM_Conversation_Install:
    case WM_Summary_Install:
        OnMisdirectedRequest(GetThreadMessage(entry));
        return;
    default:
        break;
    }
    HandleThreadMessage(entry, [this, number](ThreadMessage& message) {
        switch (number) {
        case WM_Monitor_Start:
            OnMonitorStart(message);
            break;
        case WM_Monitor_Reset:
            OnMonitorReset(message);
            break;
        case WM_Monitor_Restart:
            OnMonitorRestart(message);
            break;
        case WM_Monitor_Rescan:
            OnMonitorRescan(message);
            break;
        case WM_State_Adapters:
            OnStateAdapters(message);
            break;
        case WM_State_Address:
            OnStateAddress(message);
            break;
        case WM_Trend_Initialize:
        case WM_Trend_Update:
        case WM_Conversation_Initialize:
        case WM_Conversation_Update:
        case WM_Summary_Initialize:
        case WM_Summary_Update:
            OnDisplayReply(message);
            break;
        case WM_Alarm_Triggered:
            OnAlarmTriggered(message);
            break;
        default:
            // The alarm's initialise reply and every other answer (look-up
            // and capture switches) are only received, finished and freed.
            break;
        }
    });
}

void CWardlineApp::OnExplorerItemChanged(std::uint64_t serial)
{
    // The message names the item by serial: an item deleted since the post
    // is not found and nothing is drawn.
    // The configuration goes before the last messages are handled.
    if (serial == 0 || m_SystemDoc == nullptr)
        return;
    ExplorerWindow* window = GetExplorerWindow();
    for (const auto& item : m_SystemDoc->GetItems())
        if (item->GetSerial() == serial) {
            if (!item->IsLive())
                return;
            if (window != nullptr)
                window->RedrawItemState(*item);
            m_ShortcutBars.UpdateItemState(*item);
            return;
        }
}

void CWardlineApp::CreateShortcutBars()
{
    m_ShortcutBars.CreateBars(std::move(m_ShortcutSetup), [this](int kind, const std::string& name) {
        return m_ShortcutHost.FindShortcutItem(kind, name);
    });
}

void CWardlineApp::OnSystemEvent(std::unique_ptr<SystemEventInfo> event)
{
    // Before the system settings are loaded there is nothing to log into.
    if (event == nullptr || m_LogDoc == nullptr || m_Settings == nullptr)
        return;
    m_LogDoc->AddSystemEvent(std::move(event));
}

void CWardlineApp::OnReportRequest(std::uintptr_t which, void* id)
{
    // The request carries the number of a run the runner keeps, never a
    // report's address; without a runner there is nothing to do.
    if (m_ReportRunner != nullptr)
        m_ReportRunner->OnReportRequest(static_cast<int>(which),
                                        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(id)));
}

bool CWardlineApp::PostReportRequest(int kind, std::uint64_t id)
{
    return GetQueue().Post(WM_Report_Request, static_cast<std::uintptr_t>(kind),
                           reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)));
}

void CWardlineApp::OnTraceResult(std::uint32_t number, std::unique_ptr<TraceResult> result)
{
    // To the trace dialog of the result's owner id; a result whose dialog
    // has closed is freed unread.
    DeliverTraceResult(m_Requests, number, std::move(result));
}

void CWardlineApp::OnMisdirectedRequest(ThreadMessage* message)
{
    if (message == nullptr || !message->Receive())
        return;
    ReportNotification(kMisdirectedLevel, 0, kMisdirectedText, std::string(), std::string());
    // The request still owns its action: both go.
    if (!message->IsPrebuilt())
        delete message;
}

void CWardlineApp::OnDisplayReply(ThreadMessage& message)
{
    // A restart or reset is being answered: the replies are stale.
    if (m_IgnoringReplies)
        return;
    const auto* carrier = dynamic_cast<const MonitorActionReplyMessage*>(&message);
    const MonitorActionReply* reply = carrier != nullptr ? carrier->GetReply() : nullptr;
    if (reply == nullptr)
        return;
    const RequestRegistry::Entry* entry = m_Requests.Find(reply->GetIdentifier());
    auto* target = entry != nullptr ? dynamic_cast<DisplayReplyTarget*>(entry->owner) : nullptr;
    if (target == nullptr)
        return; // its document has closed
    const int kind = entry->kind;
    const auto* trend = dynamic_cast<const MonitorTrendReply*>(reply);
    const auto* conversation = dynamic_cast<const MonitorConversationReply*>(reply);
    const auto* summary = dynamic_cast<const MonitorSummaryReply*>(reply);
    switch (message.m_Number) {
    case WM_Trend_Initialize:
        if (trend != nullptr)
            target->OnTrendInitialize(*trend, kind);
        break;
    case WM_Trend_Update:
        if (trend != nullptr && target->TakesTrafficUpdates())
            target->OnTrendUpdate(*trend, kind);
        break;
    case WM_Conversation_Initialize:
        if (conversation != nullptr)
            target->OnConversationInitialize(*conversation, kind);
        break;
    case WM_Conversation_Update:
        if (conversation != nullptr && target->TakesTrafficUpdates())
            target->OnConversationUpdate(*conversation, kind);
        break;
    case WM_Summary_Initialize:
        if (summary != nullptr)
            target->OnSummaryInitialize(*summary, kind);
        break;
    case WM_Summary_Update:
        if (summary != nullptr)
            target->OnSummaryUpdate(*summary, kind);
        break;
    default:
        break;
    }
}

void CWardlineApp::OnAlarmTriggered(ThreadMessage& message)
{
    const auto* carrier = dynamic_cast<const MonitorActionReplyMessage*>(&message);
    const auto* reply = carrier != nullptr ? dynamic_cast<const MonitorAlarmReply*>(carrier->GetReply()) : nullptr;
    if (reply == nullptr)
        return;
    const std::uint64_t id = reply->GetIdentifier();
    for (std::size_t index = 0; index < reply->GetThresholdCount(); ++index) {
        // Looked up for every threshold: an evaluation may withdraw the
        // event, and then the rest of the reply is dropped.
        const RequestRegistry::Entry* entry = m_Requests.Find(id);
        auto* alarm = entry != nullptr ? dynamic_cast<EventAlarmRequest*>(entry->owner) : nullptr;
        const AlarmThreshold* threshold = reply->GetThreshold(index);
        if (alarm == nullptr)
            return;
        if (threshold != nullptr)
            m_EventEvaluation->EvaluateEvent(alarm->GetEvent(), threshold->GetCurrentValueAsInt(),
                                             threshold->IsUpperRising());
    }
}
