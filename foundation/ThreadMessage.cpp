#include "foundation/ThreadMessage.h"

#include <cstdio>

#include "foundation/RunFlags.h"
#include "foundation/ThreadPool.h"
#include "foundation/ThreadWindow.h"

namespace {

// False once the pool below has been destroyed at exit; a message deleted
// later by some other static object then leaves the pool alone. Trivially
// destructible, so it stays readable to the very end.
constinit std::atomic<bool> s_PoolAlive{true};

// True when no message may be sent or handled any more: the program is
// shutting down, or the application (the main thread) is closing, which
// starts the shutdown.
bool MessagingClosed()
{
    if (g_RunFlags.m_ShuttingDown.load())
        return true;
    const platform::WinThread* mainThread = g_ThreadPool.m_MainThread.load();
    if (mainThread != nullptr && mainThread->IsClosing()) {
        g_RunFlags.m_ShuttingDown.store(true);
        return true;
    }
    return false;
}

const char* BoolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

// The pool first, then the prebuilt notifications: objects of one
// translation unit are destroyed in reverse order, so the notifications go
// before the pool. They are not registered in it, so the pool frees nothing
// static.
constinit ThreadMessagePool g_ThreadMessagePool;

namespace {

using Prebuilt = NotificationThreadMessage::Prebuilt;

NotificationThreadMessage s_ExceptionNotifications[kExceptionNotificationCount] = {
    NotificationThreadMessage(Prebuilt{}, 3, 0, "NoException"),
    NotificationThreadMessage(Prebuilt{}, 6, 1, "CMemoryException"),
    NotificationThreadMessage(Prebuilt{}, 3, 2, "CFileException"),
    NotificationThreadMessage(Prebuilt{}, 3, 3, "CArchiveException"),
    NotificationThreadMessage(Prebuilt{}, 3, 4, "CResourceException"),
    NotificationThreadMessage(Prebuilt{}, 3, 5, "CUserException"),
    NotificationThreadMessage(Prebuilt{}, 3, 6, "CNotSupportedException"),
    NotificationThreadMessage(Prebuilt{}, 3, 7, "COleException"),
    NotificationThreadMessage(Prebuilt{}, 3, 8, "COleDispatchException"),
    NotificationThreadMessage(Prebuilt{}, 3, 9, "CInternetException"),
    NotificationThreadMessage(Prebuilt{}, 3, 10, "CDaoException"),
    NotificationThreadMessage(Prebuilt{}, 3, 11, "CDBException"),
    NotificationThreadMessage(Prebuilt{}, 0, 12, "UnknownException"),
};

} // namespace

NotificationThreadMessage& GetExceptionNotification(std::int32_t subCode)
{
    if (subCode < 0 || subCode >= kExceptionNotificationCount)
        subCode = kExceptionNotificationCount - 1;
    return s_ExceptionNotifications[subCode];
}

// ---------------------------------------------------------------------------
// ThreadMessage

ThreadMessage::ThreadMessage(std::uint32_t number, bool replyRequested, bool receiverDeletes)
    : m_Id(g_ThreadMessagePool.NextId())
    , m_ReplyRequested(replyRequested)
    , m_ReceiverDeletes(receiverDeletes)
    , m_OrigThread(platform::GetCurrentThreadId())
    , m_DestThread(0)
    , m_Number(number)
    , m_State(STATE_CREATED)
    , m_SenderThread(platform::GetCurrentThreadId())
    , m_Pooled(true)
{
    if (s_PoolAlive.load())
        g_ThreadMessagePool.Add(this);
}

ThreadMessage::ThreadMessage(ReplyCopy, const ThreadMessage& request)
    : m_Id(request.m_Id)
    , m_ReplyRequested(false)
    , m_ReceiverDeletes(true)
    , m_OrigThread(platform::GetCurrentThreadId())
    , m_DestThread(request.m_SenderThread.load())
    , m_Number(request.m_Number)
    , m_State(STATE_CREATED)
    , m_SenderThread(request.m_DestThread.load())
    , m_Pooled(true)
{
    if (s_PoolAlive.load())
        g_ThreadMessagePool.Add(this);
}

ThreadMessage::ThreadMessage(Unpooled, std::uint32_t number, bool replyRequested, bool receiverDeletes)
    : m_Id(g_ThreadMessagePool.NextId())
    , m_ReplyRequested(replyRequested)
    , m_ReceiverDeletes(receiverDeletes)
    , m_OrigThread(platform::GetCurrentThreadId())
    , m_DestThread(0)
    , m_Number(number)
    , m_State(STATE_CREATED)
    , m_SenderThread(platform::GetCurrentThreadId())
    , m_Pooled(false)
{
}

ThreadMessage::~ThreadMessage()
{
    // Membership, not the state, decides: a message that a refused Receive
    // marked STATE_POOL_DTOR is still registered, and the pool unlinks what
    // it reclaims before deleting it.
    if (m_Pooled && s_PoolAlive.load())
        g_ThreadMessagePool.Remove(this);
    m_State.store(STATE_DESTROYED);
}

bool ThreadMessage::AcquireInFlight()
{
    return m_Pooled || !m_InFlight.exchange(true, std::memory_order_acquire);
}

void ThreadMessage::ReleaseInFlight()
{
    if (!m_Pooled)
        m_InFlight.store(false, std::memory_order_release);
}

bool ThreadMessage::Send(platform::WinThread* target)
{
    if (MessagingClosed())
        return false;
    if (target == nullptr)
        return false;
    if (!AcquireInFlight())
        return false;

    const std::uint32_t targetId = target->m_nThreadID.load();
    if (m_DestThread.load() == 0)
        m_DestThread.store(targetId);

    MarkSent();
    // Numbered after the state is set, so that a restart that sees the
    // number also sees the state it may overwrite.
    m_SendSequence.store(g_ThreadMessagePool.NextSendSequence());
    // A message its receiver will own may wait for the batch of this
    // thread; a prebuilt one goes at once (its sender keeps it on failure).
    if (m_Pooled && ThreadMessageBatch::Hold(targetId, this))
        return true;
    // After a successful post the message belongs to the receiver: nothing
    // here may touch it any more.
    if (platform::PostThreadMessage(targetId, m_Number, 0, this))
        return true;
    ReleaseInFlight();
    return false;
}

void ThreadMessage::MarkSent()
{
    const std::uint32_t self = platform::GetCurrentThreadId();
    if (m_OrigThread.load() == m_DestThread.load()) {
        switch (m_State.load()) {
        case STATE_CREATED:
        case STATE_READY:
            m_State.store(STATE_SENT);
            break;
        case STATE_RECEIVED:
            m_State.store(STATE_REPLIED);
            break;
        default:
            m_State.store(STATE_UNKNOWN);
            break;
        }
    } else {
        m_State.store(self == m_OrigThread.load() ? STATE_SENT : STATE_REPLIED);
    }
    m_SenderThread.store(self);
}

bool ThreadMessage::SendToThreadId(std::uint32_t threadId)
{
    platform::WinThread* thread = g_ThreadPool.FindThread(threadId);
    if (thread == nullptr)
        return false;
    return Send(thread);
}

bool ThreadMessage::PostTo(platform::WinThread* queueThread, platform::WinThread* destThread)
{
    if (queueThread == nullptr || destThread == nullptr)
        return false;
    if (!AcquireInFlight())
        return false;
    const std::uint32_t queueId = queueThread->m_nThreadID.load();
    m_DestThread.store(destThread->m_nThreadID.load());
    // A message not sent yet is sent on by the thread whose queue takes it.
    // Posted straight to its destination it is sent by this post, so that it
    // is handled at its first arrival instead of going round that queue
    // twice. Any other state (the discard mark above all) stays as it is.
    if (queueId == m_DestThread.load() && m_State.load() == STATE_CREATED)
        MarkSent();
    m_SendSequence.store(g_ThreadMessagePool.NextSendSequence());
    if (platform::PostThreadMessage(queueId, m_Number, 0, this))
        return true;
    ReleaseInFlight();
    return false;
}

bool ThreadMessage::Receive(ThreadMessageState stateOverride)
{
    if (MessagingClosed()) {
        // Left registered: the pool frees it at the end.
        m_State.store(STATE_POOL_DTOR);
        ReleaseInFlight();
        return false;
    }

    const ThreadMessageState state = m_State.load();
    if (state == kDiscardMark) {
        if (m_ReceiverDeletes)
            delete this;
        else
            ReleaseInFlight();
        return false;
    }

    const std::uint32_t self = platform::GetCurrentThreadId();
    if (state == STATE_CREATED) {
        // Posted here before it was sent: this thread sends it on.
        m_OrigThread.store(self);
        ReleaseInFlight();
        if (!SendToThreadId(m_DestThread.load()) && m_ReceiverDeletes) {
            // Nobody else holds it: a forward that fails must not leak it.
            delete this;
        }
        return false;
    }

    ThreadMessageState next = stateOverride;
    if (next == STATE_UNKNOWN) {
        if (m_DestThread.load() == m_OrigThread.load())
            next = state == STATE_SENT ? STATE_RECEIVED : STATE_READY;
        else if (self == m_OrigThread.load())
            next = STATE_READY;
        else
            next = m_ReceiverDeletes ? STATE_DESTROYING : STATE_RECEIVED;
    }
    m_State.store(next);
    return true;
}

bool ThreadMessage::ReplyToSender(std::unique_ptr<ThreadMessage> reply)
{
    m_Replied = SendOwnedToThreadId(reply, m_SenderThread.load());
    return m_Replied;
}

bool ThreadMessage::FinishHandling()
{
    if (m_ReplyRequested && !m_Replied)
        CloneAndReply();
    const bool receiverDeletes = m_ReceiverDeletes;
    // Last: once released, a prebuilt notification may be sent again.
    ReleaseInFlight();
    return receiverDeletes;
}

std::string ThreadMessage::Describe() const
{
    char text[256];
    std::snprintf(text, sizeof text, "%s [id=%d] orig=%d sender=%d dest=%d state=%s recvdel=%s",
                  GetMessageName(m_Number), m_Id, static_cast<int>(m_OrigThread.load()),
                  static_cast<int>(m_SenderThread.load()), static_cast<int>(m_DestThread.load()),
                  GetStateName(m_State.load()), BoolText(m_ReceiverDeletes));
    return text;
}

const char* ThreadMessage::GetClassName() const
{
    return "ThreadMessage";
}

bool ThreadMessage::IsTraceEnabled() const
{
    return s_TraceEnabled.load() && !g_RunFlags.m_TraceMute.load();
}

std::string ThreadMessage::GetTraceText() const
{
    return std::string(g_RunFlags.m_EmptyText);
}

const char* ThreadMessage::GetStateName(std::int32_t state)
{
    switch (state) {
    case STATE_UNKNOWN: return "STATE_UNKNOWN";
    case STATE_CREATED: return "STATE_CREATED";
    case STATE_SENT: return "STATE_SENT";
    case STATE_RECEIVED: return "STATE_RECEIVED";
    case STATE_REPLIED: return "STATE_REPLIED";
    case STATE_READY: return "STATE_READY";
    case STATE_DESTROYING: return "STATE_DESTROYING";
    case STATE_DESTROYED: return "STATE_DESTROYED";
    case STATE_POOL_DTOR: return "STATE_POOL_DTOR";
    default: return "invalid";
    }
}

const char* ThreadMessage::GetMessageName(std::uint32_t number)
{
    // The Initialize numbers of trends, alarms, conversations and summaries
    // have no text of their own.
    switch (number) {
    case WM_General_Command: return "WM_General_Command";
    case WM_General_Reply: return "WM_General_Reply";
    case WM_General_Dump: return "WM_General_Dump";
    case WM_General_Notify: return "WM_General_Notify";
    case WM_Monitor_Start: return "WM_Monitor_Start";
    case WM_Monitor_Stop: return "WM_Monitor_Stop";
    case WM_Monitor_Pause: return "WM_Monitor_Pause";
    case WM_Monitor_Unpause: return "WM_Monitor_Unpause";
    case WM_Monitor_Reset: return "WM_Monitor_Reset";
    case WM_Monitor_Restart: return "WM_Monitor_Restart";
    case WM_Monitor_Lookup: return "WM_Monitor_Lookup";
    case WM_Monitor_CaptureOn: return "WM_Monitor_CaptureOn";
    case WM_Monitor_CaptureOff: return "WM_Monitor_CaptureOff";
    case WM_State_Adapters: return "WM_State_Adapters";
    case WM_State_Address: return "WM_State_Address";
    case WM_State_Announce: return "WM_State_Announce";
    case WM_State_IntegrityCheck: return "WM_State_IntegrityCheck";
    case WM_Trend_Install: return "WM_Trend_Install";
    case WM_Trend_Uninstall: return "WM_Trend_Uninstall";
    case WM_Trend_Modify: return "WM_Trend_Modify";
    case WM_Trend_Update: return "WM_Trend_Update";
    case WM_Alarm_Install: return "WM_Alarm_Install";
    case WM_Alarm_Uninstall: return "WM_Alarm_Uninstall";
    case WM_Alarm_Modify: return "WM_Alarm_Modify";
    case WM_Alarm_Triggered: return "WM_Alarm_Triggered";
    case WM_Conversation_Install: return "WM_Conversation_Install";
    case WM_Conversation_Uninstall: return "WM_Conversation_Uninstall";
    case WM_Conversation_Modify: return "WM_Conversation_Modify";
    case WM_Conversation_Update: return "WM_Conversation_Update";
    case WM_Summary_Install: return "WM_Summary_Install";
    case WM_Summary_Uninstall: return "WM_Summary_Uninstall";
    case WM_Summary_Modify: return "WM_Summary_Modify";
    case WM_Summary_Update: return "WM_Summary_Update";
    case WM_History_Start: return "WM_History_Start";
    case WM_History_Stop: return "WM_History_Stop";
    case WM_History_Pause: return "WM_History_Pause";
    case WM_History_Unpause: return "WM_History_Unpause";
    case WM_History_Reset: return "WM_History_Reset";
    case WM_History_Restart: return "WM_History_Restart";
    case WM_Checkpoint_Install: return "WM_Checkpoint_Install";
    case WM_Checkpoint_Uninstall: return "WM_Checkpoint_Uninstall";
    case WM_Checkpoint_Modify: return "WM_Checkpoint_Modify";
    case WM_Checkpoint_Initialize: return "WM_Checkpoint_Initialize";
    case WM_Checkpoint_Update: return "WM_Checkpoint_Update";
    case WM_Database_Request: return "WM_Database_Request";
    case WM_Database_Reply: return "WM_Database_Reply";
    case WM_Database_Cancel: return "WM_Database_Cancel";
    case WM_Database_Log: return "WM_Database_Log";
    default: {
        // A window message registered from above has the name it came with.
        const char* registered = ThreadWindow::GetRegisteredName(number);
        return registered != nullptr ? registered : "unknown";
    }
    }
}

// ---------------------------------------------------------------------------
// GeneralThreadMessage

GeneralThreadMessage::GeneralThreadMessage(std::uint32_t number, std::uintptr_t value, bool replyRequested,
                                           bool receiverDeletes)
    : ThreadMessage(number, replyRequested, receiverDeletes)
    , m_Value(value)
{
}

GeneralThreadMessage::GeneralThreadMessage(ReplyCopy tag, const GeneralThreadMessage& request)
    : ThreadMessage(tag, request)
    , m_Value(request.m_Value)
{
}

bool GeneralThreadMessage::CloneAndReply()
{
    return CloneAndReplyAs<GeneralThreadMessage>();
}

const char* GeneralThreadMessage::GetClassName() const
{
    return "GeneralThreadMessage";
}

bool GeneralThreadMessage::IsTraceEnabled() const
{
    return s_TraceEnabled.load() && ThreadMessage::IsTraceEnabled();
}

// ---------------------------------------------------------------------------
// NotificationThreadMessage

NotificationThreadMessage::NotificationThreadMessage(std::int32_t level, std::int32_t code, std::string text,
                                                     std::string className, std::string methodName,
                                                     std::string argument, std::string file, std::int32_t line,
                                                     bool replyRequested, bool receiverDeletes)
    : ThreadMessage(WM_General_Notify, replyRequested, receiverDeletes)
    , m_Level(level)
    , m_Code(code)
    , m_SubCode(0)
    , m_ClassName(std::move(className))
    , m_MethodName(std::move(methodName))
    , m_Argument(std::move(argument))
    , m_File(std::move(file))
    , m_LineText(line >= 0 ? std::to_string(line) : std::string())
    , m_Line(line)
    , m_Text(std::move(text))
{
}

NotificationThreadMessage::NotificationThreadMessage(Prebuilt, std::int32_t level, std::int32_t subCode,
                                                     std::string text)
    : ThreadMessage(Unpooled{}, WM_General_Notify, false, false)
    , m_Level(level)
    , m_Code(0)
    , m_SubCode(subCode)
    , m_Line(-1)
    , m_Text(std::move(text))
{
    FormatText(kPrebuiltFormat);
}

NotificationThreadMessage::NotificationThreadMessage(ReplyCopy tag, const NotificationThreadMessage& request)
    : ThreadMessage(tag, request)
    , m_Level(request.m_Level)
    , m_Code(request.m_Code)
    , m_SubCode(request.m_SubCode)
    , m_ClassName(request.m_ClassName)
    , m_MethodName(request.m_MethodName)
    , m_Argument(request.m_Argument)
    , m_File(request.m_File)
    , m_LineText(request.m_LineText)
    , m_Line(request.m_Line)
    , m_Text(request.m_Text)
    , m_FormattedText(request.m_FormattedText)
    , m_FormatFlags(request.m_FormatFlags)
{
}

bool NotificationThreadMessage::CloneAndReply()
{
    return CloneAndReplyAs<NotificationThreadMessage>();
}

const char* NotificationThreadMessage::GetClassName() const
{
    return "NotificationThreadMessage";
}

bool NotificationThreadMessage::IsTraceEnabled() const
{
    return s_TraceEnabled.load() && ThreadMessage::IsTraceEnabled();
}

std::string NotificationThreadMessage::FormatText(std::uint32_t flags)
{
    if (!m_FormattedText.empty() && flags == m_FormatFlags)
        return m_FormattedText;

    std::string text;
    m_FormatFlags = flags;
    const bool showClass = (flags & kOmitClass) == 0;
    const bool showMethod = (flags & kOmitMethod) == 0;
    const bool showArgument = (flags & kOmitArgument) == 0;
    const bool showFile = (flags & kOmitFile) == 0;
    const bool showLine = (flags & kOmitLine) == 0;

    if (showClass || showMethod) {
        bool named = false;
        if (showClass && !m_ClassName.empty()) {
            text += m_ClassName;
            named = true;
        }
        if (showMethod && !m_MethodName.empty()) {
            text += "::";
            text += m_MethodName;
            if (showArgument && !m_Argument.empty()) {
                text += "(";
                text += m_Argument;
                text += ")";
            }
            named = true;
        }
        if (named)
            text += " -- ";
    }

    if ((flags & kOmitText) == 0)
        text += m_Text;

    const bool file = showFile && !m_File.empty();
    const bool line = showLine && !m_LineText.empty();
    if (file || line) {
        text += "(";
        if (file && line) {
            text += "at ";
            text += m_File;
            text += ":";
            text += m_LineText;
        } else if (file) {
            text += "in ";
            text += m_File;
        } else {
            text += "at line ";
            text += m_LineText;
        }
        text += ")";
    }

    if ((flags & kEndLine) != 0)
        text += "\n";
    m_FormattedText = text;
    return text;
}

// ---------------------------------------------------------------------------
// ThreadMessagePool

ThreadMessagePool::~ThreadMessagePool()
{
    // At exit every message still registered is reclaimed, whatever its state.
    ReclaimWhere(false);
    if (this == &g_ThreadMessagePool)
        s_PoolAlive.store(false);
}

bool ThreadMessagePool::Add(ThreadMessage* message)
{
    std::lock_guard guard(m_Lock);
    if (message->m_InPool)
        return true;
    message->m_PoolPrev = m_Tail;
    message->m_PoolNext = nullptr;
    if (m_Tail != nullptr)
        m_Tail->m_PoolNext = message;
    else
        m_Head = message;
    m_Tail = message;
    message->m_InPool = true;
    ++m_Count;
    return true;
}

bool ThreadMessagePool::Remove(ThreadMessage* message)
{
    std::lock_guard guard(m_Lock);
    if (!message->m_InPool)
        return false;
    UnlinkLocked(message);
    return true;
}

void ThreadMessagePool::UnlinkLocked(ThreadMessage* message)
{
    if (message->m_PoolPrev != nullptr)
        message->m_PoolPrev->m_PoolNext = message->m_PoolNext;
    else
        m_Head = message->m_PoolNext;
    if (message->m_PoolNext != nullptr)
        message->m_PoolNext->m_PoolPrev = message->m_PoolPrev;
    else
        m_Tail = message->m_PoolPrev;
    message->m_PoolPrev = nullptr;
    message->m_PoolNext = nullptr;
    message->m_InPool = false;
    --m_Count;
}

void ThreadMessagePool::SetAllStates(ThreadMessageState state)
{
    std::lock_guard guard(m_Lock);
    for (ThreadMessage* message = m_Head; message != nullptr; message = message->m_PoolNext)
        message->m_State.store(state);
}

std::size_t ThreadMessagePool::SetStatesSentBefore(std::uint64_t sequence, ThreadMessageState state)
{
    std::lock_guard guard(m_Lock);
    std::size_t marked = 0;
    for (ThreadMessage* message = m_Head; message != nullptr; message = message->m_PoolNext) {
        const std::uint64_t sent = message->m_SendSequence.load();
        if (sent == 0 || sent >= sequence)
            continue;
        ThreadMessageState current = message->m_State.load();
        // Only a message still in a queue: one already taken is being
        // handled (or kept) by its receiver.
        while ((current == STATE_SENT || current == STATE_REPLIED) &&
               !message->m_State.compare_exchange_weak(current, state)) {
        }
        if (current == STATE_SENT || current == STATE_REPLIED)
            ++marked;
    }
    return marked;
}

std::string ThreadMessagePool::FormatDump() const
{
    std::lock_guard guard(m_Lock);
    char line[256];
    std::snprintf(line, sizeof line, "ThreadMessagePool (size %d)\n\n", static_cast<int>(m_Count));
    std::string text = line;
    text += "message\t\t\tid\t\torig\t\tsender\tdest\t\tstate\t\treceiver deletes?\n";
    // Only the base's fields are read: a message may be in its derived
    // destructor on another thread until it has left the list.
    for (const ThreadMessage* message = m_Head; message != nullptr; message = message->m_PoolNext) {
        std::snprintf(line, sizeof line, "%s\t%d\t%d\t%d\t%d %s %s\n", ThreadMessage::GetMessageName(message->m_Number),
                      message->m_Id, static_cast<int>(message->m_OrigThread.load()),
                      static_cast<int>(message->m_SenderThread.load()), static_cast<int>(message->m_DestThread.load()),
                      ThreadMessage::GetStateName(message->m_State.load()), BoolText(message->m_ReceiverDeletes));
        text += line;
    }
    text += "\n";
    return text;
}

bool ThreadMessagePool::Dump(int /*kind*/) const
{
    return true;
}

std::size_t ThreadMessagePool::GetCount() const
{
    std::lock_guard guard(m_Lock);
    return m_Count;
}

std::int32_t ThreadMessagePool::NextId()
{
    // Wraps round after 2^32 messages instead of overflowing.
    const std::uint32_t previous = static_cast<std::uint32_t>(m_Counter.fetch_add(1, std::memory_order_relaxed));
    return static_cast<std::int32_t>(previous + 1u);
}

std::size_t ThreadMessagePool::Reclaim()
{
    return ReclaimWhere(true);
}

std::size_t ThreadMessagePool::ReclaimWhere(bool onlyLeftToThePool)
{
    // One at a time, each unlinked under the lock and deleted outside it: a
    // destructor that frees a message of its own finds that one still
    // registered and removes it the ordinary way. Each search starts at the
    // head again, as that destructor may have unlinked any message; what it
    // passes over are the few messages still owned when threads have
    // stopped.
    std::size_t reclaimed = 0;
    for (;;) {
        ThreadMessage* message;
        {
            std::lock_guard guard(m_Lock);
            message = m_Head;
            // A message in any other state is still someone's: its
            // creator's, its receiver's, or one waiting in a queue.
            while (onlyLeftToThePool && message != nullptr && message->m_State.load() != STATE_POOL_DTOR)
                message = message->m_PoolNext;
            if (message == nullptr)
                break;
            UnlinkLocked(message);
            message->m_State.store(STATE_POOL_DTOR);
        }
        delete message;
        ++reclaimed;
    }
    return reclaimed;
}

// ---------------------------------------------------------------------------
// ThreadMessageBatch

namespace {

thread_local ThreadMessageBatch* t_OpenBatch = nullptr;

} // namespace

thread_local std::vector<ThreadMessageBatch::Held> ThreadMessageBatch::t_SpareHeld;
thread_local std::vector<platform::QueueEntry> ThreadMessageBatch::t_SparePosting;

ThreadMessageBatch::ThreadMessageBatch() : m_Outer(t_OpenBatch)
{
    if (m_Outer == nullptr) {
        t_OpenBatch = this;
        m_Held.swap(t_SpareHeld);
        m_Posting.swap(t_SparePosting);
    }
}

ThreadMessageBatch::~ThreadMessageBatch()
{
    if (t_OpenBatch == this) {
        Flush();
        t_OpenBatch = nullptr;
        m_Held.swap(t_SpareHeld);
        m_Posting.swap(t_SparePosting);
    }
}

bool ThreadMessageBatch::Hold(std::uint32_t threadId, ThreadMessage* message)
{
    ThreadMessageBatch* batch = t_OpenBatch;
    if (batch == nullptr || threadId == 0)
        return false;
    try {
        batch->m_Held.push_back(Held{threadId, platform::QueueEntry{message->m_Number, 0, message}});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void ThreadMessageBatch::Flush()
{
    // Each receiving thread's messages in the order sent; a thread's turn
    // comes with its first message.
    std::size_t done = 0;
    while (done < m_Held.size()) {
        const std::uint32_t threadId = m_Held[done].m_ThreadId;
        m_Posting.clear();
        std::size_t posted = 0;
        try {
            for (std::size_t i = done; i < m_Held.size(); ++i)
                if (m_Held[i].m_ThreadId == threadId)
                    m_Posting.push_back(m_Held[i].m_Entry);
            posted = platform::PostThreadMessages(threadId, m_Posting.data(), m_Posting.size());
        } catch (const std::bad_alloc&) {
            // Without room to gather them, one post each.
            m_Posting.clear();
            for (std::size_t i = done; i < m_Held.size(); ++i) {
                if (m_Held[i].m_ThreadId != threadId)
                    continue;
                const platform::QueueEntry& entry = m_Held[i].m_Entry;
                if (!platform::PostThreadMessage(threadId, entry.number, entry.wParam, entry.lParam)) {
                    auto* message = static_cast<ThreadMessage*>(entry.lParam);
                    message->ReleaseInFlight();
                    delete message;
                }
                m_Held[i].m_ThreadId = 0;
            }
        }
        // The ones the queue refused are this side's again.
        for (std::size_t i = posted; i < m_Posting.size(); ++i) {
            auto* message = static_cast<ThreadMessage*>(m_Posting[i].lParam);
            message->ReleaseInFlight();
            delete message;
        }
        // Marks this thread's entries done (id 0 is never a thread's).
        for (std::size_t i = done; i < m_Held.size(); ++i)
            if (m_Held[i].m_ThreadId == threadId)
                m_Held[i].m_ThreadId = 0;
        while (done < m_Held.size() && m_Held[done].m_ThreadId == 0)
            ++done;
    }
    m_Held.clear();
    m_Posting.clear();
}
