// The action messages: payload ownership, reply copies, trace switches, and
// the monitor thread's install and cancel handling.
#include "monitor/MonitorActionMessage.h"

#include <new>

#include "monitor/MonitorActionPool.h"

// ---------------------------------------------------------------------------
// Request

MonitorActionRequestMessage::MonitorActionRequestMessage(std::uint32_t number, std::unique_ptr<MonitorAction> action,
                                                         bool replyRequested, bool receiverDeletes)
    : ThreadMessage(number, replyRequested, receiverDeletes)
    , m_Action(std::move(action))
{
    // Tests the member, not the parameter, which is already empty after the move. The thread set
    // here is provisional: PostTo replaces it.
    if (m_Action)
        m_Action->SetReplyThread(m_OrigThread.load());
}

MonitorActionRequestMessage::MonitorActionRequestMessage(ReplyCopy tag, const MonitorActionRequestMessage& request)
    : ThreadMessage(tag, request)
{
}

bool MonitorActionRequestMessage::PostTo(platform::WinThread* queueThread, platform::WinThread* destThread)
{
    // Must come before the base's post: once queued, the message may already be in the monitor
    // thread's hands and its action taken.
    if (m_Action)
        m_Action->SetReplyThread(queueThread);
    return ThreadMessage::PostTo(queueThread, destThread);
}

const char* MonitorActionRequestMessage::GetClassName() const
{
    return "MonitorActionRequestMessage";
}

bool MonitorActionRequestMessage::IsTraceEnabled() const
{
    // A concrete request reaches this through its own override, so its own switch, this family
    // switch and the base's test must all agree before it is traced.
    return s_TraceEnabled.load() && ThreadMessage::IsTraceEnabled();
}

std::string MonitorActionRequestMessage::GetTraceText() const
{
    // Empty once TakeAction has run, so a trace that should show the action has to be made before
    // the install handler takes it.
    return m_Action ? m_Action->FormatDump() : std::string();
}

// ---------------------------------------------------------------------------
// Cancel and modify

MonitorActionCancelMessage::MonitorActionCancelMessage(std::uint32_t number, std::uint64_t identifier,
                                                       bool replyRequested, bool receiverDeletes)
    : ThreadMessage(number, replyRequested, receiverDeletes)
    , m_Identifier(identifier)
{
}

// The request's identifier is not carried over, so m_Identifier cannot tell a requester which of
// several cancels a reply answers.
MonitorActionCancelMessage::MonitorActionCancelMessage(ReplyCopy tag, const MonitorActionCancelMessage& request)
    : ThreadMessage(tag, request)
    , m_Identifier(0)
{
}

MonitorActionModifyMessage::MonitorActionModifyMessage(std::uint32_t number, std::uint64_t identifier,
                                                       std::unique_ptr<MonitorActionModification> modification,
                                                       bool replyRequested, bool receiverDeletes)
    : ThreadMessage(number, replyRequested, receiverDeletes)
    , m_Identifier(identifier)
    , m_Modification(std::move(modification))
{
}

// The modification stays null here, a case HandleModify tests for before applying it.
MonitorActionModifyMessage::MonitorActionModifyMessage(ReplyCopy tag, const MonitorActionModifyMessage& request)
    : ThreadMessage(tag, request)
    , m_Identifier(0)
{
}

// ---------------------------------------------------------------------------
// Initialize and update

MonitorActionReplyMessage::MonitorActionReplyMessage(std::uint32_t number, std::unique_ptr<MonitorActionReply> reply,
                                                     bool replyRequested, bool receiverDeletes)
    : ThreadMessage(number, replyRequested, receiverDeletes)
    , m_Reply(std::move(reply))
{
}

MonitorActionReplyMessage::MonitorActionReplyMessage(ReplyCopy tag, const ThreadMessage& request)
    : ThreadMessage(tag, request)
{
}

std::string MonitorActionReplyMessage::GetTraceText() const
{
    return m_Reply ? m_Reply->FormatDump() : std::string();
}

const char* MonitorActionInitializeMessage::GetClassName() const
{
    return "MonitorActionInitializeMessage";
}

bool MonitorActionInitializeMessage::IsTraceEnabled() const
{
    return s_TraceEnabled.load() && ThreadMessage::IsTraceEnabled();
}

const char* MonitorActionUpdateMessage::GetClassName() const
{
    return "MonitorActionUpdateMessage";
}

bool MonitorActionUpdateMessage::IsTraceEnabled() const
{
    // This switch is separate from the initialize family's: updates can be silenced while initial
    // replies are still traced.
    return s_TraceEnabled.load() && ThreadMessage::IsTraceEnabled();
}

// ---------------------------------------------------------------------------
// Handling on the monitor thread

bool HandleInstall(ThreadMessage* message, MonitorActionPool& pool, const AdapterSet* adapters,
                   ActiveDataSet* dataSet, const std::function<void(std::exception_ptr)>& onException)
{
    // A refused message is gone or left to the message pool, and with it
    // the action it still owns.
    if (message == nullptr || !message->Receive())
        return false;
    auto* request = dynamic_cast<MonitorActionRequestMessage*>(message);
    // Taken out before the message is finished, because the action has to outlive a message
    // deleted below. Another message type gives no action but is still finished, and the result is
    // false.
    std::unique_ptr<MonitorAction> action = request != nullptr ? request->TakeAction() : nullptr;
    bool kept = false;
    if (action) {
        try {
            action->PrepareAdapters(adapters);
            // A refused action (an identifier the pool holds, a period too
            // short) is not activated: its requester hears nothing of it.
            if (pool.Install(action.get()))
                action->ActivateWith(dataSet);
            // Asks the action instead of reusing Install's result, so one that lost its installed
            // state during ActivateWith is not counted as kept. Install clears the flag before its
            // checks, so a refused action reads false.
            kept = action->IsInstalled();
        } catch (const std::bad_alloc&) {
            // Memory can run out in ActivateWith, when the pool already lists the action; false
            // sends it through Uninstall below.
            kept = false;
            if (onException)
                onException(std::current_exception());
        }
    }
    // The message may be gone after this, so the steps below use only the action and the flag.
    if (message->FinishHandling())
        delete message;
    if (action) {
        // Kept: the pool owns it. Otherwise it leaves the pool if it got
        // there, and is deleted.
        MonitorAction* raw = action.release();
        // Uninstall disposes of the action, so the unique_ptr had to let go first or it would be
        // deleted twice. Example: the pool holds identifier 7 and another action with 7 arrives.
        // Install returns false, activation is skipped, kept is false and the newcomer is
        // uninstalled, while the first 7 stays listed.
        if (!kept)
            raw->Uninstall();
    }
    return kept;
}

bool HandleModify(ThreadMessage* message, MonitorActionPool& pool)
{
    if (message == nullptr || !message->Receive())
        return false;
    bool found = false;
    if (const auto* modify = dynamic_cast<const MonitorActionModifyMessage*>(message)) {
        MonitorAction* action = pool.Find(modify->GetIdentifier());
        // An action found for a message without a modification still counts as not found. True
        // means that ApplyTo ran, not that it changed anything.
        if (action != nullptr && modify->GetModification() != nullptr) {
            found = true;
            modify->GetModification()->ApplyTo(*action);
        }
    }
    if (message->FinishHandling())
        delete message;
    return found;
}

bool HandleCancel(ThreadMessage* message, MonitorActionPool& pool)
{
    if (message == nullptr || !message->Receive())
        return false;
    bool found = false;
    if (const auto* cancel = dynamic_cast<const MonitorActionCancelMessage*>(message)) {
        if (MonitorAction* action = pool.Find(cancel->GetIdentifier())) {
            found = true;
            // The action must not be touched after this call; the result was recorded before it.
            action->Uninstall();
        }
    }
    // The cancel pointer refers to this same message, so it too is dead once the message is
    // deleted.
    if (message->FinishHandling())
        delete message;
    return found;
}
