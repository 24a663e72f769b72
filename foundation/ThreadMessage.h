// Messages between the program's threads. Every exchange is a heap object
// derived from ThreadMessage, posted to the receiving thread's queue with its
// address as lParam. The object carries its routing, a state, a reply rule
// and an ownership rule; every live message is registered in
// g_ThreadMessagePool so that shutdown can reclaim what is still in flight
// and a monitor restart can mark everything in flight for discard.
//
// Ownership passes with a successful post: the sender must not touch the
// message afterwards. A failed send leaves it with the sender, who deletes
// it. SendOwned and HandleThreadMessage below keep both sides of that rule.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "foundation/RecycledBlocks.h"
#include "platform/ThreadQueue.h"
#include "platform/WinThread.h"

enum ThreadMessageState : std::int32_t {
    STATE_UNKNOWN = 0,    // a send to the own thread found an unexpected state
    STATE_CREATED = 1,    // constructed, not yet sent
    STATE_SENT = 2,       // posted as a request
    STATE_RECEIVED = 3,   // taken by a receiver that must not delete it
    STATE_REPLIED = 4,    // posted back towards the thread that asked
    STATE_READY = 5,      // arrived where it is finished
    STATE_DESTROYING = 6, // received by a thread that will delete it
    STATE_DESTROYED = 7,  // destructor has run
    STATE_POOL_DTOR = 8,  // reclaimed because the program is shutting down
};

// The discard mark: the receiver drops the message unhandled and deletes it
// when it owns it. It has no name; its state text is "invalid".
inline constexpr ThreadMessageState kDiscardMark = static_cast<ThreadMessageState>(9);

enum ThreadMessageNumber : std::uint32_t {
    WM_General_Command = 0x8001,
    WM_General_Reply = 0x8002,
    WM_General_Dump = 0x8003,
    WM_General_Notify = 0x8004,
    WM_Monitor_Start = 0x8021,
    WM_Monitor_Stop = 0x8022,
    WM_Monitor_Pause = 0x8023,
    WM_Monitor_Unpause = 0x8024,
    WM_Monitor_Reset = 0x8025,
    WM_Monitor_Restart = 0x8026,
    WM_Monitor_Lookup = 0x8027,
    WM_Monitor_CaptureOn = 0x8028,
    WM_Monitor_CaptureOff = 0x8029,
    WM_State_Adapters = 0x8031,
    WM_State_Address = 0x8032,
    WM_State_Announce = 0x8033,
    WM_State_IntegrityCheck = 0x8034,
    WM_Trend_Install = 0x8041,
    WM_Trend_Uninstall = 0x8042,
    WM_Trend_Modify = 0x8043,
    WM_Trend_Initialize = 0x8044,
    WM_Trend_Update = 0x8045,
    WM_Alarm_Install = 0x8051,
    WM_Alarm_Uninstall = 0x8052,
    WM_Alarm_Modify = 0x8053,
    WM_Alarm_Initialize = 0x8054,
    WM_Alarm_Triggered = 0x8055,
    WM_Conversation_Install = 0x8061,
    WM_Conversation_Uninstall = 0x8062,
    WM_Conversation_Modify = 0x8063,
    WM_Conversation_Initialize = 0x8064,
    WM_Conversation_Update = 0x8065,
    WM_Summary_Install = 0x8071,
    WM_Summary_Uninstall = 0x8072,
    WM_Summary_Modify = 0x8073,
    WM_Summary_Initialize = 0x8074,
    WM_Summary_Update = 0x8075,
    WM_History_Start = 0x8081,
    WM_History_Stop = 0x8082,
    WM_History_Pause = 0x8083,
    WM_History_Unpause = 0x8084,
    WM_History_Reset = 0x8085,
    WM_History_Restart = 0x8086,
    WM_Checkpoint_Install = 0x8091,
    WM_Checkpoint_Uninstall = 0x8092,
    WM_Checkpoint_Modify = 0x8093,
    WM_Checkpoint_Initialize = 0x8094,
    WM_Checkpoint_Update = 0x8095,
    WM_Database_Request = 0x80A1,
    WM_Database_Reply = 0x80A2,
    WM_Database_Cancel = 0x80A3,
    WM_Database_Log = 0x80A4,
};

class ThreadMessagePool;

class ThreadMessage {
public:
    // Made on one thread and often freed on another: recycled blocks.
    static void* operator new(std::size_t size) { return recycled_blocks::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { recycled_blocks::Release(block, size); }

    // Selects the reply-copy constructor of a message class.
    struct ReplyCopy {};

    // Takes the message out of the pool (unless the pool has reclaimed it
    // already); the state becomes STATE_DESTROYED.
    virtual ~ThreadMessage();

    ThreadMessage(const ThreadMessage&) = delete;
    ThreadMessage& operator=(const ThreadMessage&) = delete;

    // Posts the message to the target thread. False when messaging has shut
    // down (the application is closing), the target is null or the post
    // fails; the caller then still owns the message.
    virtual bool Send(platform::WinThread* target);
    // Send to the registered thread with this id; false for an unknown id.
    bool SendToThreadId(std::uint32_t threadId);
    // Posts the message to queueThread on its way to destThread, which
    // becomes m_DestThread; no shutdown test. A message not sent yet is sent
    // on by the queue thread, unless that is its destination: then this post
    // sends it (state as Send gives), and it is handled where it arrives.
    virtual bool PostTo(platform::WinThread* queueThread, platform::WinThread* destThread);
    // Decides on the receiving thread whether the handler shall process the
    // message (true) and moves it to its received state, or stateOverride
    // when that is not STATE_UNKNOWN. False means: do not touch it again. It
    // is then left to the pool (shutdown), deleted here (discard mark on a
    // message the receiver owns) or forwarded (a message not sent yet).
    virtual bool Receive(ThreadMessageState stateOverride = STATE_UNKNOWN);
    // Sends the reply to this message's sender thread; m_Replied tells
    // whether it went. A reply that could not be sent is deleted.
    virtual bool ReplyToSender(std::unique_ptr<ThreadMessage> reply);
    // "%s [id=%d] orig=%d sender=%d dest=%d state=%s recvdel=%s"
    virtual std::string Describe() const;
    // Makes the reply copy of the concrete class and sends it through
    // ReplyToSender. False when nothing was sent (also when out of memory).
    virtual bool CloneAndReply() = 0;
    virtual const char* GetClassName() const;
    // On when the switches of this class and all its bases are on and the
    // program-wide trace mute is off.
    virtual bool IsTraceEnabled() const;
    // Extra diagnostic text; empty.
    virtual std::string GetTraceText() const;

    // Called by every handler after its work: sends the reply copy when one
    // was requested and none was sent. True when the caller shall now delete
    // the message.
    bool FinishHandling();

    // A program-wide exception notification: not in the pool, never deleted.
    bool IsPrebuilt() const { return !m_Pooled; }

    static const char* GetStateName(std::int32_t state);
    static const char* GetMessageName(std::uint32_t number);

    static void SetClassTraceEnabled(bool on) { s_TraceEnabled.store(on); }

    // Identifier from the pool's counter; a reply copy keeps its request's.
    const std::int32_t m_Id;
    // The handler must answer with a reply copy.
    const bool m_ReplyRequested;
    // The thread that handles the message frees it.
    const bool m_ReceiverDeletes;
    // The routing fields and the state are read by pool dumps and written by
    // the pool's SetAllStates from other threads, hence atomic.
    std::atomic<std::uint32_t> m_OrigThread;
    std::atomic<std::uint32_t> m_DestThread;
    const std::uint32_t m_Number;
    std::atomic<ThreadMessageState> m_State;
    std::atomic<std::uint32_t> m_SenderThread;
    bool m_Replied = false;
    // When the message was last posted, in the order of every post of the
    // program (0 = never posted). A restart drops what was posted before it.
    std::atomic<std::uint64_t> m_SendSequence{0};

protected:
    ThreadMessage(std::uint32_t number, bool replyRequested, bool receiverDeletes);
    ThreadMessage(ReplyCopy, const ThreadMessage& request);
    // A message that stays outside the pool: the prebuilt notifications.
    struct Unpooled {};
    ThreadMessage(Unpooled, std::uint32_t number, bool replyRequested, bool receiverDeletes);

    // CloneAndReply for a class with a reply-copy constructor.
    template <class Derived>
    bool CloneAndReplyAs()
    {
        std::unique_ptr<ThreadMessage> reply;
        try {
            reply.reset(new Derived(ReplyCopy{}, static_cast<const Derived&>(*this)));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return ReplyToSender(std::move(reply));
    }

private:
    friend class ThreadMessagePool;
    friend class ThreadMessageBatch;

    // A prebuilt notification is one shared object: it may be on its way
    // only once at a time. A second send while it is queued or being handled
    // fails instead of racing with its receiver.
    bool AcquireInFlight();
    // The state and sender of a message leaving the calling thread for
    // m_DestThread.
    void MarkSent();
    void ReleaseInFlight();

    const bool m_Pooled;
    std::atomic<bool> m_InFlight{false};
    // Pool links, guarded by the pool's lock.
    ThreadMessage* m_PoolPrev = nullptr;
    ThreadMessage* m_PoolNext = nullptr;
    bool m_InPool = false;

    inline static std::atomic<bool> s_TraceEnabled{true};
};

class GeneralThreadMessage : public ThreadMessage {
public:
    GeneralThreadMessage(std::uint32_t number, std::uintptr_t value, bool replyRequested, bool receiverDeletes);
    GeneralThreadMessage(ReplyCopy, const GeneralThreadMessage& request);

    bool CloneAndReply() override;
    const char* GetClassName() const override;
    bool IsTraceEnabled() const override;
    static void SetClassTraceEnabled(bool on) { s_TraceEnabled.store(on); }

    // Meaning depends on the number (for WM_General_Dump: what to check).
    std::uintptr_t m_Value;

private:
    inline static std::atomic<bool> s_TraceEnabled{true};
};

class NotificationThreadMessage : public ThreadMessage {
public:
    // FormatText flags.
    static constexpr std::uint32_t kOmitClass = 0x01;
    static constexpr std::uint32_t kOmitMethod = 0x02;
    static constexpr std::uint32_t kOmitArgument = 0x04;
    static constexpr std::uint32_t kOmitFile = 0x08;
    static constexpr std::uint32_t kOmitLine = 0x10;
    static constexpr std::uint32_t kOmitText = 0x20;
    static constexpr std::uint32_t kEndLine = 0x40;
    // The prebuilt notifications read as the bare text and a newline.
    static constexpr std::uint32_t kPrebuiltFormat = 0x5B;

    // Selects the constructor of the program-wide prebuilt notifications.
    struct Prebuilt {};

    // A report: number WM_General_Notify, sub-code 0; line -1 means none.
    NotificationThreadMessage(std::int32_t level, std::int32_t code, std::string text, std::string className,
                              std::string methodName, std::string argument, std::string file, std::int32_t line,
                              bool replyRequested, bool receiverDeletes);
    // A prebuilt notification: no reply, not deleted by the receiver, not in
    // the pool; formatted once with kPrebuiltFormat.
    NotificationThreadMessage(Prebuilt, std::int32_t level, std::int32_t subCode, std::string text);
    // Copies every field, the formatted text and its flags included.
    NotificationThreadMessage(ReplyCopy, const NotificationThreadMessage& request);

    bool CloneAndReply() override;
    const char* GetClassName() const override;
    bool IsTraceEnabled() const override;
    static void SetClassTraceEnabled(bool on) { s_TraceEnabled.store(on); }

    // The report as one text; the kOmit... flags leave parts out, kEndLine
    // ends it with a newline. The result is kept and reused for the same
    // flags.
    std::string FormatText(std::uint32_t flags);

    std::int32_t m_Level;
    std::int32_t m_Code;
    std::int32_t m_SubCode;
    std::string m_ClassName;
    std::string m_MethodName;
    std::string m_Argument;
    std::string m_File;
    std::string m_LineText;
    std::int32_t m_Line;
    std::string m_Text;
    std::string m_FormattedText;
    std::uint32_t m_FormatFlags = 0;

private:
    inline static std::atomic<bool> s_TraceEnabled{true};
};

// The list of every live message in creation order (intrusive, so that
// removal is O(1)), guarded by its own lock, and the message id counter.
class ThreadMessagePool {
public:
    constexpr ThreadMessagePool() = default;
    // Reclaims every message still registered, whatever its state.
    ~ThreadMessagePool();

    ThreadMessagePool(const ThreadMessagePool&) = delete;
    ThreadMessagePool& operator=(const ThreadMessagePool&) = delete;

    // Appends the message; true (a message already registered stays where
    // it is).
    bool Add(ThreadMessage* message);
    // False when the message is not registered.
    bool Remove(ThreadMessage* message);
    void SetAllStates(ThreadMessageState state);
    // Sets the state of every message still in flight (posted and not yet
    // taken: STATE_SENT or STATE_REPLIED) whose last post came before the
    // post numbered `sequence`. Messages being built, handled or posted
    // later keep theirs. Returns how many were marked.
    std::size_t SetStatesSentBefore(std::uint64_t sequence, ThreadMessageState state);
    // The number of the next post, program-wide: 1, 2, ...
    std::uint64_t NextSendSequence() { return m_SendCounter.fetch_add(1) + 1; }
    std::string FormatDump() const;
    bool Dump(int kind) const;
    std::size_t GetCount() const;
    // The next message id: 1 for the first message, then +1 each.
    std::int32_t NextId();
    // Deletes every registered message with state STATE_POOL_DTOR (left to
    // the pool by a refused Receive or by a thread that stopped with it
    // still queued); returns how many. Messages in any other state belong to
    // someone and are left alone. The application may call it once its
    // threads have stopped.
    std::size_t Reclaim();

private:
    // Reclaim, or with onlyLeftToThePool false every registered message.
    std::size_t ReclaimWhere(bool onlyLeftToThePool);
    void UnlinkLocked(ThreadMessage* message);

    mutable std::mutex m_Lock;
    ThreadMessage* m_Head = nullptr;
    ThreadMessage* m_Tail = nullptr;
    std::size_t m_Count = 0;
    std::atomic<std::int32_t> m_Counter{0};
    std::atomic<std::uint64_t> m_SendCounter{0};
};

// Constant-initialised, so it exists before any message is created; defined
// together with the prebuilt notifications, which are destroyed before it.
extern constinit ThreadMessagePool g_ThreadMessagePool;

// The prebuilt notifications, by sub-code (0 "NoException" to 12
// "UnknownException"); any other sub-code gives "UnknownException".
inline constexpr std::int32_t kExceptionNotificationCount = 13;
NotificationThreadMessage& GetExceptionNotification(std::int32_t subCode);

// While a batch is open on a thread, the messages it sends that their
// receivers will own are held and posted when the batch closes: each
// receiving thread's in the order sent, in one post with one wake-up, so
// that the many replies of one monitor tick wake their receiver once. A held
// message counts as sent (ownership has passed); one that its receiver's
// queue then refuses (full or closed) is deleted. Batches nest: the
// outermost posts. Per thread; nothing is shared.
class ThreadMessageBatch {
public:
    ThreadMessageBatch();
    ~ThreadMessageBatch();
    ThreadMessageBatch(const ThreadMessageBatch&) = delete;
    ThreadMessageBatch& operator=(const ThreadMessageBatch&) = delete;

    // Holds the message for the thread when a batch is open on the calling
    // thread and there is room (true); false: send it now.
    static bool Hold(std::uint32_t threadId, ThreadMessage* message);
    // Posts what is held.
    void Flush();

private:
    struct Held {
        std::uint32_t m_ThreadId;
        platform::QueueEntry m_Entry;
    };
    ThreadMessageBatch* m_Outer;
    std::vector<Held> m_Held;
    std::vector<platform::QueueEntry> m_Posting;
    // The open batch's lists between batches: a thread that opens one per
    // tick grows them once, not at every tick.
    static thread_local std::vector<Held> t_SpareHeld;
    static thread_local std::vector<platform::QueueEntry> t_SparePosting;
};

// Sends a message the caller owns. Ownership passes only when the send
// succeeds (message becomes null); after a failure the caller still holds
// it and frees it by dropping the pointer.
template <class Message>
bool SendOwned(std::unique_ptr<Message>& message, platform::WinThread* target)
{
    if (!message || !message->Send(target))
        return false;
    message.release();
    return true;
}

template <class Message>
bool SendOwnedToThreadId(std::unique_ptr<Message>& message, std::uint32_t threadId)
{
    if (!message || !message->SendToThreadId(threadId))
        return false;
    message.release();
    return true;
}

// The message a queue entry carries.
inline ThreadMessage* GetThreadMessage(const platform::QueueEntry& entry)
{
    return static_cast<ThreadMessage*>(entry.lParam);
}

// The handling pattern of every receiving thread: Receive; when it accepts,
// run handler(message); then FinishHandling and delete the message when the
// receiver owns it (a prebuilt notification never is). The finishing also
// happens when the handler throws, so an exception neither leaks the message
// nor loses its reply. True when the handler ran.
template <class Handler>
bool HandleThreadMessage(ThreadMessage* message, Handler&& handler)
{
    if (message == nullptr || !message->Receive())
        return false;
    struct Finisher {
        ThreadMessage* message;
        ~Finisher()
        {
            if (message->FinishHandling())
                delete message;
        }
    } finisher{message};
    std::forward<Handler>(handler)(*message);
    return true;
}

template <class Handler>
bool HandleThreadMessage(const platform::QueueEntry& entry, Handler&& handler)
{
    return HandleThreadMessage(GetThreadMessage(entry), std::forward<Handler>(handler));
}
