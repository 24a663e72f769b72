// The messages that carry the monitor's standing actions between the
// requesting threads and the monitor thread, in five families with one class
// per action kind (trend, alarm, conversation, summary):
// - request (install): a newly built action on its way to the monitor; the
//   message owns it until the monitor's install handler takes it, so a
//   request that is never handled (failed post, discarded before a restart,
//   reclaimed at exit) frees its action with itself;
// - cancel (uninstall): the identifier of an installed action;
// - modify: an identifier and a modification object, defined for
//   completeness; no thread builds or handles it;
// - initialize and update: a reply of the action, owned by the message.
// A reply copy (for a requested reply) carries no payload.
//
// HandleInstall and HandleCancel are the monitor thread's handling of the
// request and cancel numbers, for one pool each.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "foundation/ThreadMessage.h"
#include "monitor/MonitorAction.h"
#include "monitor/MonitorActionReply.h"

class ActiveDataSet;
class AdapterSet;
class MonitorAction;
class MonitorActionPool;

// The object a modify message carries: what to change in the action.
class MonitorActionModification {
public:
    virtual ~MonitorActionModification() = default;
    // Monitor thread; this one changes nothing.
    virtual void ApplyTo(MonitorAction&) const {}
};

// ---------------------------------------------------------------------------
// Family bases

class MonitorActionRequestMessage : public ThreadMessage {
public:
    MonitorAction* GetAction() const { return m_Action.get(); }
    // Hands the action to the receiver; the message keeps none.
    std::unique_ptr<MonitorAction> TakeAction() { return std::move(m_Action); }

    // The queue thread becomes the thread the action replies to, then the
    // post goes as for every message.
    bool PostTo(platform::WinThread* queueThread, platform::WinThread* destThread) override;
    const char* GetClassName() const override;
    bool IsTraceEnabled() const override;
    // The action's dump.
    std::string GetTraceText() const override;
    static void SetClassTraceEnabled(bool on) { s_TraceEnabled.store(on); }

protected:
    // Takes the action; its replies will go to the thread building the
    // request (when that thread is registered in the thread pool).
    MonitorActionRequestMessage(std::uint32_t number, std::unique_ptr<MonitorAction> action, bool replyRequested,
                                bool receiverDeletes);
    // No action.
    MonitorActionRequestMessage(ReplyCopy tag, const MonitorActionRequestMessage& request);

    std::unique_ptr<MonitorAction> m_Action;

private:
    inline static std::atomic<bool> s_TraceEnabled{true};
};

class MonitorActionCancelMessage : public ThreadMessage {
public:
    std::uint64_t GetIdentifier() const { return m_Identifier; }

    // The identifier of the action to cancel.
    std::uint64_t m_Identifier;

protected:
    MonitorActionCancelMessage(std::uint32_t number, std::uint64_t identifier, bool replyRequested,
                               bool receiverDeletes);
    // Identifier 0.
    MonitorActionCancelMessage(ReplyCopy tag, const MonitorActionCancelMessage& request);
};

class MonitorActionModifyMessage : public ThreadMessage {
public:
    std::uint64_t GetIdentifier() const { return m_Identifier; }
    MonitorActionModification* GetModification() const { return m_Modification.get(); }

    std::uint64_t m_Identifier;

protected:
    MonitorActionModifyMessage(std::uint32_t number, std::uint64_t identifier,
                               std::unique_ptr<MonitorActionModification> modification, bool replyRequested,
                               bool receiverDeletes);
    // Identifier 0, no modification.
    MonitorActionModifyMessage(ReplyCopy tag, const MonitorActionModifyMessage& request);

    // Owned.
    std::unique_ptr<MonitorActionModification> m_Modification;
};

// The common part of initialize and update messages: the reply they own.
class MonitorActionReplyMessage : public ThreadMessage {
public:
    MonitorActionReply* GetReply() const { return m_Reply.get(); }
    // Hands the reply to the receiver; the message keeps none.
    std::unique_ptr<MonitorActionReply> TakeReply() { return std::move(m_Reply); }
    // The reply's dump.
    std::string GetTraceText() const override;

protected:
    MonitorActionReplyMessage(std::uint32_t number, std::unique_ptr<MonitorActionReply> reply, bool replyRequested,
                              bool receiverDeletes);
    // No reply.
    MonitorActionReplyMessage(ReplyCopy tag, const ThreadMessage& request);

    std::unique_ptr<MonitorActionReply> m_Reply;
};

class MonitorActionInitializeMessage : public MonitorActionReplyMessage {
public:
    const char* GetClassName() const override;
    bool IsTraceEnabled() const override;
    static void SetClassTraceEnabled(bool on) { s_TraceEnabled.store(on); }

protected:
    using MonitorActionReplyMessage::MonitorActionReplyMessage;

private:
    inline static std::atomic<bool> s_TraceEnabled{true};
};

class MonitorActionUpdateMessage : public MonitorActionReplyMessage {
public:
    const char* GetClassName() const override;
    bool IsTraceEnabled() const override;
    static void SetClassTraceEnabled(bool on) { s_TraceEnabled.store(on); }

protected:
    using MonitorActionReplyMessage::MonitorActionReplyMessage;

private:
    inline static std::atomic<bool> s_TraceEnabled{true};
};

// ---------------------------------------------------------------------------
// The concrete classes: the number, the reply copy, and, for the traced
// families (request, initialize, update), the class name and a trace switch
// of their own that starts off.

template <class Derived, class Base, std::uint32_t Number, bool Traced>
class MonitorActionMessageOf : public Base {
public:
    // The family base's payload and flags.
    template <class... Args>
    explicit MonitorActionMessageOf(Args&&... args) : Base(Number, std::forward<Args>(args)...)
    {
    }
    MonitorActionMessageOf(ThreadMessage::ReplyCopy tag, const Derived& request) : Base(tag, request) {}

    bool CloneAndReply() override { return this->template CloneAndReplyAs<Derived>(); }
    const char* GetClassName() const override
    {
        if constexpr (Traced)
            return Derived::kClassName;
        else
            return Base::GetClassName();
    }
    bool IsTraceEnabled() const override
    {
        if constexpr (Traced)
            return s_TraceEnabled.load() && Base::IsTraceEnabled();
        else
            return Base::IsTraceEnabled();
    }
    static void SetClassTraceEnabled(bool on) { s_TraceEnabled.store(on); }

private:
    inline static std::atomic<bool> s_TraceEnabled{false};
};

#define KORVANE_ACTION_MESSAGE(Name, Base, Number, Traced)                                        \
    class Name final : public MonitorActionMessageOf<Name, Base, Number, Traced> {                \
    public:                                                                                        \
        static constexpr const char* kClassName = #Name;                                           \
        using MonitorActionMessageOf::MonitorActionMessageOf;                                      \
    };

KORVANE_ACTION_MESSAGE(MonitorTrendRequestMessage, MonitorActionRequestMessage, WM_Trend_Install, true)
KORVANE_ACTION_MESSAGE(MonitorTrendCancelMessage, MonitorActionCancelMessage, WM_Trend_Uninstall, false)
KORVANE_ACTION_MESSAGE(MonitorTrendModifyMessage, MonitorActionModifyMessage, WM_Trend_Modify, false)
KORVANE_ACTION_MESSAGE(MonitorTrendInitializeMessage, MonitorActionInitializeMessage, WM_Trend_Initialize, true)
KORVANE_ACTION_MESSAGE(MonitorTrendUpdateMessage, MonitorActionUpdateMessage, WM_Trend_Update, true)

KORVANE_ACTION_MESSAGE(MonitorAlarmRequestMessage, MonitorActionRequestMessage, WM_Alarm_Install, true)
KORVANE_ACTION_MESSAGE(MonitorAlarmCancelMessage, MonitorActionCancelMessage, WM_Alarm_Uninstall, false)
KORVANE_ACTION_MESSAGE(MonitorAlarmModifyMessage, MonitorActionModifyMessage, WM_Alarm_Modify, false)
KORVANE_ACTION_MESSAGE(MonitorAlarmInitializeMessage, MonitorActionInitializeMessage, WM_Alarm_Initialize, true)
KORVANE_ACTION_MESSAGE(MonitorAlarmUpdateMessage, MonitorActionUpdateMessage, WM_Alarm_Triggered, true)

KORVANE_ACTION_MESSAGE(MonitorConversationRequestMessage, MonitorActionRequestMessage, WM_Conversation_Install, true)
KORVANE_ACTION_MESSAGE(MonitorConversationCancelMessage, MonitorActionCancelMessage, WM_Conversation_Uninstall, false)
KORVANE_ACTION_MESSAGE(MonitorConversationModifyMessage, MonitorActionModifyMessage, WM_Conversation_Modify, false)
KORVANE_ACTION_MESSAGE(MonitorConversationInitializeMessage, MonitorActionInitializeMessage,
                       WM_Conversation_Initialize, true)
KORVANE_ACTION_MESSAGE(MonitorConversationUpdateMessage, MonitorActionUpdateMessage, WM_Conversation_Update, true)

KORVANE_ACTION_MESSAGE(MonitorSummaryRequestMessage, MonitorActionRequestMessage, WM_Summary_Install, true)
KORVANE_ACTION_MESSAGE(MonitorSummaryCancelMessage, MonitorActionCancelMessage, WM_Summary_Uninstall, false)
KORVANE_ACTION_MESSAGE(MonitorSummaryModifyMessage, MonitorActionModifyMessage, WM_Summary_Modify, false)
KORVANE_ACTION_MESSAGE(MonitorSummaryInitializeMessage, MonitorActionInitializeMessage, WM_Summary_Initialize, true)
KORVANE_ACTION_MESSAGE(MonitorSummaryUpdateMessage, MonitorActionUpdateMessage, WM_Summary_Update, true)

#undef KORVANE_ACTION_MESSAGE

// ---------------------------------------------------------------------------
// Handling on the monitor thread

// An install request for `pool`: the action's capacity is computed from the
// adapters, the pool installs it and it is activated on `dataSet` (attach
// modes 2 and 3: preload, initial reply). Kept only when the pool installed
// it; otherwise (refused, or memory ran out, which goes to onException) it
// is uninstalled and deleted. The message is finished and deleted as its
// flags say. True when the action was kept; false also when Receive
// refused the message (shutdown, discard mark), which frees the action.
bool HandleInstall(ThreadMessage* message, MonitorActionPool& pool, const AdapterSet* adapters,
                   ActiveDataSet* dataSet, const std::function<void(std::exception_ptr)>& onException = {});
// A cancel for `pool`: the action of the identifier is uninstalled; an
// unknown identifier changes nothing. True when an action was found.
bool HandleCancel(ThreadMessage* message, MonitorActionPool& pool);
// A modify for `pool`: the message's modification is applied to the action
// of the identifier; an unknown identifier changes nothing. True when an
// action was found.
bool HandleModify(ThreadMessage* message, MonitorActionPool& pool);
