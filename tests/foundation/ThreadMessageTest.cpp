// Thread messages between real threads: state transitions, replies,
// ownership on failure, shutdown, discard marks, names and report texts.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/RunFlags.h"
#include "foundation/ThreadMessage.h"
#include "foundation/ThreadPool.h"
#include "tests/foundation/FakeApplication.h"
#include "tests/foundation/TestThread.h"

namespace {

// A message that counts its destructions, so that a test sees a message
// freed exactly once (the sanitizers catch a second time).
class CountedMessage : public GeneralThreadMessage {
public:
    CountedMessage(bool replyRequested, bool receiverDeletes, std::uintptr_t value = 0)
        : GeneralThreadMessage(WM_General_Command, value, replyRequested, receiverDeletes)
    {
    }
    // The constructor CloneAndReplyAs needs to build a reply from a request. Counting starts
    // afresh for the copy: its own destructor adds one more to s_Destroyed.
    CountedMessage(ReplyCopy tag, const CountedMessage& request)
        : GeneralThreadMessage(tag, request)
    {
    }
    ~CountedMessage() override { ++s_Destroyed; }

    // Makes the reply a CountedMessage too, so that its destruction is counted. A request that the
    // receiver deletes and its reply together leave s_Destroyed at 2.
    bool CloneAndReply() override { return CloneAndReplyAs<CountedMessage>(); }

    // Static, so it can still be read once the messages are gone, and atomic, because requests are
    // freed on B while replies are freed on the test thread. SetUp zeroes it, and tests that loop
    // over cases zero it again for each case.
    inline static std::atomic<int> s_Destroyed{0};
};

// Thread A is the test thread, which is also the application (main thread);
// thread B is an engine thread that the test drives step by step.
class ThreadMessageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pool is shared by the whole process. A message left by an earlier test would spoil
        // the counts and dumps compared below, so the test stops here instead.
        ASSERT_EQ(g_ThreadMessagePool.GetCount(), 0u);
        CountedMessage::s_Destroyed = 0;
    }

    // The order matters. The shutdown flags are cleared first, because a message received during
    // shutdown is left to the pool instead of being finished. Then both queues are drained, which
    // lets a test end with messages still queued, and only then must the pool be empty.
    void TearDown() override
    {
        g_RunFlags.m_ShuttingDown = false;
        m_App.SetClosing(false);
        m_App.Pump();
        // Wrapped in Run so that the messages are received on B, the thread they were sent to. m_B
        // has no handler, so they are just finished and, where the receiver owns them, freed.
        m_B.Run([this] { m_B.PumpQueued(); });
        EXPECT_EQ(g_ThreadMessagePool.GetCount(), 0u) << g_ThreadMessagePool.FormatDump();
    }

    // Takes the next message from B's queue on B (null when none).
    ThreadMessage* TakeOnB()
    {
        // The message is taken off the queue but not yet received: its state is unchanged, and the
        // caller must still pass it to HandleThreadMessage on B. Capturing a local by reference
        // works because Run returns only after the lambda has run.
        ThreadMessage* message = nullptr;
        m_B.Run([&] {
            if (const auto entry = m_B.GetQueue().Get())
                message = GetThreadMessage(*entry);
        });
        return message;
    }

    // Receives the next message on B, runs handler there and finishes it as
    // every receiving thread does. Returns whether the handler ran.
    bool HandleOnB(const std::function<void(ThreadMessage&)>& handler = [](ThreadMessage&) {})
    {
        // Stays false when the queue is empty as well as when the message was forwarded, discarded
        // or refused. Tests that expect false therefore also check the destruction count or make
        // the handler itself fail.
        bool handled = false;
        m_B.Run([&] {
            if (const auto entry = m_B.GetQueue().Get())
                handled = HandleThreadMessage(*entry, handler);
        });
        return handled;
    }

    // Declared before m_B, so it is built first and destroyed last: B's thread is joined while the
    // application object still exists.
    FakeApplication m_App;
    // Built without a handler, so its loop does not watch the queue. A message sent to B stays
    // there until a test takes it through Run, which lets the tests check queue sizes and states
    // without racing the thread.
    TestThread m_B;
};

// ---------------------------------------------------------------------------
// Requests and replies

struct OwnershipCase {
    bool receiverDeletes;
    // The state the handler must see: STATE_DESTROYING when the receiver is going to delete the
    // message, STATE_RECEIVED when the sender keeps it.
    ThreadMessageState arrival;
};

// Found by GoogleTest through argument lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const OwnershipCase& c, std::ostream* out)
{
    *out << (c.receiverDeletes ? "ReceiverDeletes" : "SenderKeeps");
}

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one ThreadMessageTest already has.
class RequestArrival : public ThreadMessageTest, public ::testing::WithParamInterface<OwnershipCase> {};

TEST_P(RequestArrival, StateOnTheReceivingThreadFollowsTheOwnershipRule)
{
    // No reply is requested here, so the destruction count concerns the one message alone. The raw
    // pointer and the id are saved before the send, because SendOwned empties the unique_ptr when
    // it succeeds.
    const OwnershipCase c = GetParam();
    auto owned = std::make_unique<CountedMessage>(false, c.receiverDeletes);
    ThreadMessage* const message = owned.get();
    const std::int32_t id = message->m_Id;
    ASSERT_TRUE(SendOwned(owned, &m_B));
    EXPECT_EQ(owned, nullptr);

    ThreadMessageState seen = STATE_UNKNOWN;
    // Copied out inside the handler: when the receiver deletes, the message no longer exists once
    // HandleOnB returns, so its fields cannot be read afterwards.
    std::uint32_t orig = 0, sender = 0, dest = 0;
    ASSERT_TRUE(HandleOnB([&](ThreadMessage& m) {
        EXPECT_EQ(m.m_Id, id);
        seen = m.m_State.load();
        orig = m.m_OrigThread.load();
        sender = m.m_SenderThread.load();
        dest = m.m_DestThread.load();
    }));
    EXPECT_EQ(seen, c.arrival);
    EXPECT_EQ(orig, m_App.m_nThreadID.load());
    EXPECT_EQ(sender, m_App.m_nThreadID.load());
    EXPECT_EQ(dest, m_B.Id());

    if (c.receiverDeletes) {
        EXPECT_EQ(CountedMessage::s_Destroyed, 1);
    } else {
        // The receiver left it alone: the sender still owns it.
        EXPECT_EQ(CountedMessage::s_Destroyed, 0);
        EXPECT_EQ(message->m_State.load(), STATE_RECEIVED);
        // The test thread is the sender and still the owner. Without this delete, TearDown would
        // find one message in the pool.
        delete message;
    }
}

INSTANTIATE_TEST_SUITE_P(Ownership, RequestArrival,
                         ::testing::Values(OwnershipCase{true, STATE_DESTROYING},
                                           OwnershipCase{false, STATE_RECEIVED}),
                         [](const ::testing::TestParamInfo<OwnershipCase>& info) {
                             // Becomes part of the test name, where GoogleTest accepts only
                             // letters, digits and underscores, and must differ between the cases.
                             return std::string(info.param.receiverDeletes ? "ReceiverDeletes" : "SenderKeeps");
                         });

// The handler does nothing, so the reply comes from the finishing step of HandleThreadMessage. The
// request is freed on B and the copy on A, which is why the count goes from 1 to 2.
TEST_F(ThreadMessageTest, FinishHandlingSendsOneReplyCopyBackToTheSender)
{
    auto request = std::make_unique<CountedMessage>(true, true, 42);
    const std::int32_t id = request->m_Id;
    ASSERT_TRUE(SendOwned(request, &m_B));
    ASSERT_TRUE(HandleOnB());
    EXPECT_EQ(CountedMessage::s_Destroyed, 1); // the request, freed on B

    ASSERT_EQ(m_App.GetQueue().Size(), 1u); // exactly one reply
    const auto entry = m_App.GetQueue().Get();
    // Looks at the reply before it is received. The entry is passed to HandleThreadMessage further
    // down, which frees the copy, so the pointer must not be used after that.
    auto* reply = static_cast<CountedMessage*>(GetThreadMessage(*entry));
    EXPECT_EQ(entry->number, static_cast<std::uint32_t>(WM_General_Command));
    EXPECT_EQ(reply->m_Id, id);
    EXPECT_EQ(reply->m_Value, 42u);
    EXPECT_EQ(reply->m_DestThread.load(), m_App.m_nThreadID.load());
    EXPECT_EQ(reply->m_SenderThread.load(), m_B.Id());
    // The copy is made on B, so B is its origin as well as its sender, although it keeps the id
    // and value of the request that A made.
    EXPECT_EQ(reply->m_OrigThread.load(), m_B.Id());
    // A reply asks for no reply of its own, otherwise handling it would send another message back.
    // It belongs to its receiver, since nobody on B holds it any more.
    EXPECT_FALSE(reply->m_ReplyRequested);
    EXPECT_TRUE(reply->m_ReceiverDeletes);

    ThreadMessageState arrival = STATE_UNKNOWN;
    EXPECT_TRUE(HandleThreadMessage(*entry, [&](ThreadMessage& m) { arrival = m.m_State.load(); }));
    EXPECT_EQ(arrival, STATE_DESTROYING);
    EXPECT_EQ(CountedMessage::s_Destroyed, 2); // the reply, freed on A
    EXPECT_EQ(m_App.GetQueue().Size(), 0u);
}

// The handler replies by itself through CloneAndReply, and finishing must notice that. A second
// copy would show as 2 messages pumped and 3 destructions instead of 1 and 2.
TEST_F(ThreadMessageTest, HandlerThatRepliedGetsNoSecondReply)
{
    auto request = std::make_unique<CountedMessage>(true, true);
    ASSERT_TRUE(SendOwned(request, &m_B));
    bool replied = false;
    ASSERT_TRUE(HandleOnB([&](ThreadMessage& m) { replied = m.CloneAndReply(); }));
    EXPECT_TRUE(replied);
    EXPECT_EQ(m_App.Pump(), 1u);
    EXPECT_EQ(CountedMessage::s_Destroyed, 2);
}

TEST_F(ThreadMessageTest, ReplyThatCannotBeSentIsFreedAndNotCountedAsReplied)
{
    // The sender keeps this request, so the test can still read m_Replied after B has finished
    // with it. That leaves the reply copy as the one object that may be destroyed before the final
    // delete.
    auto request = std::make_unique<CountedMessage>(true, false);
    ThreadMessage* const message = request.get();
    ASSERT_TRUE(SendOwned(request, &m_B));
    // With capacity 0 the application's queue refuses the reply. B's queue has a capacity of its
    // own and already holds the request.
    m_App.GetQueue().SetCapacity(0);

    // Starts as the opposite of the expected value, so the check below also fails if the lambda
    // leaves early: an ASSERT inside a lambda returns from that lambda and not from the test.
    bool finishedDeletes = true;
    m_B.Run([&] {
        const auto entry = m_B.GetQueue().Get();
        ASSERT_TRUE(entry && GetThreadMessage(*entry)->Receive());
        // Receive and FinishHandling are called separately here, because HandleThreadMessage would
        // hide this result. It is false for a message the sender keeps, so B must not delete the
        // object.
        finishedDeletes = GetThreadMessage(*entry)->FinishHandling();
    });
    EXPECT_FALSE(finishedDeletes);
    EXPECT_FALSE(message->m_Replied);
    EXPECT_EQ(CountedMessage::s_Destroyed, 1); // the reply copy
    m_App.GetQueue().SetCapacity(platform::ThreadQueue::kDefaultCapacity);
    delete message;
}

// HandleThreadMessage lets the handler's exception through, but only after it has sent the reply
// and freed the request, so one destruction is already counted when the exception has been caught.
TEST_F(ThreadMessageTest, HandlerExceptionStillFinishesAndFreesTheMessage)
{
    auto request = std::make_unique<CountedMessage>(true, true);
    ASSERT_TRUE(SendOwned(request, &m_B));
    bool threw = false;
    m_B.Run([&] {
        const auto entry = m_B.GetQueue().Get();
        // Caught on B itself. An exception that left the work would escape the thread's main
        // function and end the program.
        try {
            HandleThreadMessage(*entry, [](ThreadMessage&) { throw std::runtime_error("handler failed"); });
        } catch (const std::runtime_error&) {
            threw = true;
        }
    });
    EXPECT_TRUE(threw);
    EXPECT_EQ(CountedMessage::s_Destroyed, 1);
    EXPECT_EQ(m_App.Pump(), 1u); // the reply still went out
}

// B is sender and receiver at once, and two rounds show the full cycle. The first Send gives
// STATE_SENT and its Receive STATE_RECEIVED; sending the received message again gives
// STATE_REPLIED, and the Receive after that STATE_READY.
TEST_F(ThreadMessageTest, MessageToItsOwnThreadGoesSentReceivedRepliedReady)
{
    std::vector<ThreadMessageState> states;
    m_B.Run([&] {
        // Lives on B's stack and is sent with receiverDeletes false, so no receiver may delete it.
        CountedMessage message(false, false);
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(message.Send(&m_B));
            states.push_back(message.m_State.load());
            // Takes the entry off the queue before the object is received directly. If it stayed
            // there, the queue would hold the address of a stack object that is gone after the
            // lambda.
            ASSERT_TRUE(m_B.GetQueue().Get());
            ASSERT_TRUE(message.Receive());
            states.push_back(message.m_State.load());
        }
    });
    EXPECT_EQ(states, (std::vector<ThreadMessageState>{STATE_SENT, STATE_RECEIVED, STATE_REPLIED, STATE_READY}));
}

// The receiver returns the same object instead of a copy. Its Send turns STATE_RECEIVED into
// STATE_REPLIED, and the Receive on A, where the message was made, turns that into STATE_READY. No
// copy is made, so A ends with the one object to delete.
TEST_F(ThreadMessageTest, SameObjectSentBackComesHomeReady)
{
    auto request = std::make_unique<CountedMessage>(false, false);
    ThreadMessage* const message = request.get();
    ASSERT_TRUE(SendOwned(request, &m_B));
    ThreadMessageState leaving = STATE_UNKNOWN;
    m_B.Run([&] {
        ASSERT_TRUE(m_B.GetQueue().Get());
        ASSERT_TRUE(message->Receive());
        ASSERT_TRUE(message->Send(&m_App));
    });
    // B may no longer touch it; A reads what B left behind.
    ASSERT_TRUE(m_App.GetQueue().Get());
    leaving = message->m_State.load();
    EXPECT_EQ(leaving, STATE_REPLIED);
    EXPECT_TRUE(message->Receive());
    EXPECT_EQ(message->m_State.load(), STATE_READY);
    delete message;
}

// PostTo takes the thread whose queue the message enters first and then its destination. B finds a
// message meant for the application and sends it on, which makes B its origin, and the handler
// first runs on A. HandleOnB returns false because nothing was handled on B.
TEST_F(ThreadMessageTest, MessagePostedBeforeItWasSentIsForwardedByTheQueueThread)
{
    auto owned = std::make_unique<CountedMessage>(false, true);
    ThreadMessage* const message = owned.get();
    ASSERT_TRUE(message->PostTo(&m_B, &m_App));
    // Given up only after the post has succeeded. PostTo takes no unique_ptr, so on a failed
    // ASSERT the message is still owned here and gets freed.
    owned.release();
    EXPECT_FALSE(HandleOnB([](ThreadMessage&) { ADD_FAILURE() << "B must only forward it"; }));

    ThreadMessageState arrival = STATE_UNKNOWN;
    std::uint32_t orig = 0;
    m_App.m_Handler = [&](ThreadMessage& m) {
        arrival = m.m_State.load();
        orig = m.m_OrigThread.load();
    };
    EXPECT_EQ(m_App.Pump(), 1u);
    EXPECT_EQ(orig, m_B.Id());
    EXPECT_EQ(arrival, STATE_DESTROYING);
    EXPECT_EQ(CountedMessage::s_Destroyed, 1);
}

// Queue thread and destination are both B, so there is nothing to forward: the first arrival is
// handled at once. The second HandleOnB finds an empty queue, which shows that B did not send the
// message to itself again.
TEST_F(ThreadMessageTest, MessagePostedStraightToItsDestinationIsHandledOnceAtItsFirstArrival)
{
    auto owned = std::make_unique<CountedMessage>(true, true);
    ASSERT_TRUE(owned->PostTo(&m_B, &m_B));
    owned.release();

    int handled = 0;
    ThreadMessageState arrival = STATE_UNKNOWN;
    std::uint32_t sender = 0;
    const auto handler = [&](ThreadMessage& m) {
        ++handled;
        arrival = m.m_State.load();
        sender = m.m_SenderThread.load();
    };
    EXPECT_TRUE(HandleOnB(handler));
    EXPECT_FALSE(HandleOnB(handler)) << "nothing may come round again";
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(arrival, STATE_DESTROYING);
    EXPECT_EQ(sender, m_App.m_nThreadID.load());
    // The reply copy goes to the thread that posted it.
    EXPECT_EQ(m_App.Pump(), 1u);
    // The request freed on B and its reply copy freed by the application.
    EXPECT_EQ(CountedMessage::s_Destroyed, 2);
}

TEST_F(ThreadMessageTest, MessagePostedStraightToItsDestinationIsDiscardedByALaterRestart)
{
    auto owned = std::make_unique<CountedMessage>(false, true);
    ASSERT_TRUE(owned->PostTo(&m_B, &m_B));
    owned.release();
    // The post has already taken a send sequence number, so it lies before the next one and
    // exactly one message is marked. A message posted after this call would not be affected.
    EXPECT_EQ(g_ThreadMessagePool.SetStatesSentBefore(g_ThreadMessagePool.NextSendSequence(), kDiscardMark), 1u);
    EXPECT_FALSE(HandleOnB([](ThreadMessage&) { ADD_FAILURE() << "queued before the restart"; }));
    EXPECT_EQ(CountedMessage::s_Destroyed, 1);
}

// The first post succeeds, because B's queue is open; the send from B to the closed queue then
// fails. By that time no unique_ptr holds the message, so B has to free it.
TEST_F(ThreadMessageTest, ForwardThatFailsFreesTheOwnedMessage)
{
    TestThread unreachable;
    auto owned = std::make_unique<CountedMessage>(false, true);
    ASSERT_TRUE(owned->PostTo(&m_B, &unreachable));
    owned.release();
    // Closed after the post, so the failure happens while B forwards and not in PostTo.
    unreachable.GetQueue().Close();
    EXPECT_FALSE(HandleOnB());
    EXPECT_EQ(CountedMessage::s_Destroyed, 1);
}

// ---------------------------------------------------------------------------
// Failed sends and shutdown

TEST_F(ThreadMessageTest, SendToFullOrClosedQueueFailsAndTheSenderFreesOnce)
{
    struct Case {
        const char* what;
        // Puts the target's queue into the refusing state under test. Both states must look the
        // same to the sender.
        std::function<void(platform::ThreadQueue&)> block;
    };
    const std::vector<Case> cases = {
        {"full", [](platform::ThreadQueue& q) { q.SetCapacity(0); }},
        {"closed", [](platform::ThreadQueue& q) { q.Close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountedMessage::s_Destroyed = 0;
        // A new thread for each case, so a closed or zero-capacity queue is not carried over into
        // the next one.
        TestThread target;
        c.block(target.GetQueue());
        auto message = std::make_unique<CountedMessage>(false, true);
        EXPECT_FALSE(SendOwned(message, &target));
        // A refused send leaves the message in the unique_ptr. The sender may try again or free
        // it, and the receiver has no claim on it.
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(CountedMessage::s_Destroyed, 0);
        message.reset();
        EXPECT_EQ(CountedMessage::s_Destroyed, 1);
    }
}

// Seven messages are sent while the batches are open: three to B, one to other and three to
// narrow. They are held until the outer batch closes and then posted in the order of sending.
// Closing the inner batch posts nothing.
TEST_F(ThreadMessageTest, MessagesSentInABatchArriveWhenItClosesInOrderAndRefusedOnesAreFreed)
{
    TestThread other;
    TestThread narrow;
    // Room for two of the three messages sent to it, so the third is refused when the batch
    // closes.
    narrow.GetQueue().SetCapacity(2);
    std::vector<ThreadMessage*> toB;
    std::vector<ThreadMessage*> toOther;
    auto send = [](platform::WinThread& target, std::vector<ThreadMessage*>* sent) {
        auto message = std::make_unique<CountedMessage>(false, true);
        // Saved before the send, which empties the unique_ptr. These addresses are later compared
        // with what arrives on B, to check the order.
        ThreadMessage* address = message.get();
        EXPECT_TRUE(SendOwned(message, &target)) << "a held message counts as sent";
        if (sent != nullptr)
            sent->push_back(address);
    };
    {
        ThreadMessageBatch batch;
        {
            ThreadMessageBatch inner;
            send(m_B, &toB);
            send(other, &toOther);
            send(m_B, &toB);
            send(narrow, nullptr);
            send(narrow, nullptr);
            send(narrow, nullptr);
        }
        send(m_B, &toB);
        EXPECT_EQ(m_B.GetQueue().Size(), 0u) << "held while the outer batch is open";
        EXPECT_EQ(other.GetQueue().Size(), 0u);
    }
    // SendOwned had already reported success for the third message to narrow, so its sender cannot
    // free it any more; the batch does that when the queue refuses it.
    EXPECT_EQ(CountedMessage::s_Destroyed, 1) << "the one the full queue refused";
    EXPECT_EQ(narrow.GetQueue().Size(), 2u);
    std::vector<ThreadMessage*> arrived;
    while (ThreadMessage* message = TakeOnB()) {
        arrived.push_back(message);
        // TakeOnB has removed the queue entry, so the message itself is handed over. It is
        // received and freed on B, as if it had come straight from the queue.
        m_B.Run([&] { HandleThreadMessage(message, [](ThreadMessage&) {}); });
    }
    EXPECT_EQ(arrived, toB);
    for (TestThread* thread : {&other, &narrow})
        thread->Run([&] {
            while (const auto entry = thread->GetQueue().Get())
                HandleThreadMessage(*entry, [](ThreadMessage&) {});
        });
    // One was refused, three were handled on B, one on other and two on narrow: 1 + 3 + 1 + 2 = 7.
    EXPECT_EQ(CountedMessage::s_Destroyed, 7) << "every one of them, once";

    // Without a batch a message goes at once.
    send(m_B, nullptr);
    // This message is left in the queue on purpose; TearDown pumps B and frees it.
    EXPECT_EQ(m_B.GetQueue().Size(), 1u);
}

// A null thread, the id 0 and an id that no thread has are refused in turn. Each refusal leaves
// the message with its sender, so the same object can still be sent to B at the end.
TEST_F(ThreadMessageTest, SendToNoThreadFails)
{
    auto message = std::make_unique<CountedMessage>(false, true);
    EXPECT_FALSE(SendOwned(message, static_cast<platform::WinThread*>(nullptr)));
    EXPECT_FALSE(SendOwnedToThreadId(message, 0));
    EXPECT_FALSE(SendOwnedToThreadId(message, 0x7FFFFFF0u));
    EXPECT_EQ(g_ThreadPool.FindThread(0x7FFFFFF0u), nullptr);
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(SendOwnedToThreadId(message, m_B.Id()));
    EXPECT_EQ(m_B.GetQueue().Size(), 1u);
}

TEST_F(ThreadMessageTest, SendIsRefusedOnceShutdownBeginsOrTheApplicationCloses)
{
    struct Case {
        const char* what;
        // Either sets the run flag directly or only closes the application. The second case shows
        // that a send looks at both.
        std::function<void(FakeApplication&)> begin;
    };
    const std::vector<Case> cases = {
        {"shutting down", [](FakeApplication&) { g_RunFlags.m_ShuttingDown = true; }},
        {"application closing", [](FakeApplication& app) { app.SetClosing(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountedMessage::s_Destroyed = 0;
        c.begin(m_App);
        auto message = std::make_unique<CountedMessage>(false, true);
        EXPECT_FALSE(SendOwned(message, &m_B));
        // In the second case nothing but SetClosing was called, so the refused send itself must
        // have raised the flag. Both are therefore reset at the end of each pass.
        EXPECT_TRUE(g_RunFlags.m_ShuttingDown);
        EXPECT_EQ(m_B.GetQueue().Size(), 0u);
        message.reset();
        EXPECT_EQ(CountedMessage::s_Destroyed, 1);
        g_RunFlags.m_ShuttingDown = false;
        m_App.SetClosing(false);
    }
}

// A message that was queued in time but is received too late is neither handled nor deleted.
// Receive marks it STATE_POOL_DTOR and leaves it registered, and Reclaim frees it afterwards.
TEST_F(ThreadMessageTest, ReceiveDuringShutdownLeavesTheMessageToThePool)
{
    auto message = std::make_unique<CountedMessage>(false, true);
    ASSERT_TRUE(SendOwned(message, &m_B));
    // Has to come after the send, which would be refused once the application is closing.
    m_App.SetClosing(true);
    EXPECT_FALSE(HandleOnB([](ThreadMessage&) { ADD_FAILURE() << "handled during shutdown"; }));
    EXPECT_TRUE(g_RunFlags.m_ShuttingDown);
    EXPECT_EQ(CountedMessage::s_Destroyed, 0);
    ASSERT_EQ(g_ThreadMessagePool.GetCount(), 1u);
    EXPECT_NE(g_ThreadMessagePool.FormatDump().find("STATE_POOL_DTOR"), std::string::npos);

    EXPECT_EQ(g_ThreadMessagePool.Reclaim(), 1u);
    EXPECT_EQ(CountedMessage::s_Destroyed, 1);
}

TEST_F(ThreadMessageTest, ReclaimFreesOnlyTheMessagesLeftToThePool)
{
    // One message in every state; only the one a refused Receive or a
    // stopping thread left to the pool is the pool's to free. Every other
    // one still belongs to its creator, its receiver or a queue.
    const ThreadMessageState states[] = {STATE_CREATED,  STATE_SENT,       STATE_RECEIVED, STATE_REPLIED,
                                         STATE_READY,    STATE_DESTROYING, STATE_UNKNOWN,  STATE_POOL_DTOR,
                                         static_cast<ThreadMessageState>(9)};
    std::vector<std::unique_ptr<CountedMessage>> owned;
    for (const ThreadMessageState state : states) {
        auto message = std::make_unique<CountedMessage>(false, true);
        // Written directly, since no single message could pass through this whole list of states
        // on its way. The last value, 9, names no state and must be left alone as well.
        message->m_State = state;
        if (state == STATE_POOL_DTOR)
            message.release(); // the pool's from now on
        else
            owned.push_back(std::move(message));
    }
    EXPECT_EQ(g_ThreadMessagePool.Reclaim(), 1u);
    EXPECT_EQ(CountedMessage::s_Destroyed, 1);
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), owned.size());
    // Left as they were: Reclaim marks nothing it does not free.
    EXPECT_EQ(g_ThreadMessagePool.FormatDump().find("STATE_POOL_DTOR"), std::string::npos);
    owned.clear(); // their owners free them, once
    // Reclaim freed one and the owners the other eight, which makes the nine entries of states.
    EXPECT_EQ(CountedMessage::s_Destroyed, static_cast<int>(std::size(states)));
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), 0u);
}

TEST_F(ThreadMessageTest, MessageLeftOnAClosedQueueStaysItsSendersUntilExit)
{
    // A plain thread that goes away without draining its queue leaves the
    // message as it was sent: Reclaim does not take it (only the pool's
    // destructor at exit frees every message still registered).
    CountedMessage* message = nullptr;
    {
        // Has no handler, so its thread never takes the message and ends with it still queued.
        TestThread leaving;
        auto sent = std::make_unique<CountedMessage>(false, true);
        message = sent.get();
        ASSERT_TRUE(SendOwned(sent, &leaving));
        leaving.GetQueue().Close();
        // Closing a queue refuses new posts but keeps what is already in it.
        EXPECT_EQ(leaving.GetQueue().Size(), 1u);
    }
    EXPECT_EQ(g_ThreadMessagePool.Reclaim(), 0u);
    EXPECT_EQ(CountedMessage::s_Destroyed, 0);
    EXPECT_EQ(message->m_State.load(), STATE_SENT);
    // The queue went away with its thread without freeing the message, so the test frees it as its
    // sender. Otherwise TearDown would count it in the pool.
    delete message;
}

TEST_F(ThreadMessageTest, MessageMarkedForThePoolAndThenDeletedLeavesThePool)
{
    // A refused Receive marks the message STATE_POOL_DTOR but leaves it
    // registered; deleting it anyway must still take it out of the list.
    auto message = std::make_unique<CountedMessage>(false, true);
    // Receive is called directly, without any queue, so the flag alone causes the refusal.
    // TearDown clears it again.
    g_RunFlags.m_ShuttingDown = true;
    EXPECT_FALSE(message->Receive());
    EXPECT_EQ(message->m_State.load(), STATE_POOL_DTOR);
    message.reset();
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), 0u);
    // Nothing is found here because the destructor took the message out of the list. An entry left
    // behind would make Reclaim touch freed memory.
    EXPECT_EQ(g_ThreadMessagePool.Reclaim(), 0u);
}

// ---------------------------------------------------------------------------
// Discard mark

TEST_F(ThreadMessageTest, DiscardMarkedMessageIsDroppedAndDeletedOnlyWhenOwned)
{
    // The mark stops the handler in both cases, but who frees the message still depends on
    // receiverDeletes: B deletes its own, while the sender's message survives with the mark still
    // on it.
    for (const bool receiverDeletes : {true, false}) {
        SCOPED_TRACE(receiverDeletes ? "receiver deletes" : "sender keeps");
        CountedMessage::s_Destroyed = 0;
        auto owned = std::make_unique<CountedMessage>(false, receiverDeletes);
        ThreadMessage* const message = owned.get();
        ASSERT_TRUE(SendOwned(owned, &m_B));
        // Comes after the send, which sets a state of its own and would overwrite the mark.
        g_ThreadMessagePool.SetAllStates(kDiscardMark); // a monitor restart
        EXPECT_FALSE(HandleOnB([](ThreadMessage&) { ADD_FAILURE() << "discarded message handled"; }));
        EXPECT_EQ(CountedMessage::s_Destroyed, receiverDeletes ? 1 : 0);
        if (!receiverDeletes) {
            EXPECT_EQ(message->m_State.load(), kDiscardMark);
            delete message;
        }
    }
}

TEST_F(ThreadMessageTest, DiscardMarkedPrebuiltNotificationIsDroppedNotDeleted)
{
    NotificationThreadMessage& prebuilt = GetExceptionNotification(2);
    // Set by hand, because the prebuilt notifications are not registered in the pool and marking
    // the pool's messages would not reach this one.
    prebuilt.m_State = kDiscardMark;
    ASSERT_TRUE(prebuilt.PostTo(&m_App, &m_App));
    // Pump counts entries taken from the queue, so a discarded message counts as well.
    EXPECT_EQ(m_App.Pump(), 1u);
    EXPECT_EQ(prebuilt.m_State.load(), kDiscardMark);
    // Still alive and free to travel again.
    prebuilt.m_State = STATE_READY;
    EXPECT_TRUE(prebuilt.Send(&m_App));
    // Finishes the second trip, so that the shared notification does not stay marked as on its way
    // for later tests.
    EXPECT_EQ(m_App.Pump(), 1u);
}

// ---------------------------------------------------------------------------
// Notifications to the application

TEST_F(ThreadMessageTest, ApplicationTakesNotificationsAndFreesOnlyItsOwn)
{
    int wakes = 0;
    m_App.GetQueue().SetWakeHook([&] { ++wakes; });
    m_B.Run([&] {
        auto report = std::make_unique<NotificationThreadMessage>(3, 17, "failed", "Adapter", "Open", "", "", 12,
                                                                  false, true);
        EXPECT_TRUE(SendOwned(report, g_ThreadPool.m_MainThread.load()));
        EXPECT_TRUE(GetExceptionNotification(1).Send(g_ThreadPool.m_MainThread.load()));
        // The shared notification is on its way: a second post must wait
        // until the application has finished with it.
        EXPECT_FALSE(GetExceptionNotification(1).Send(g_ThreadPool.m_MainThread.load()));
    });
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(m_App.Pump(), 2u);
    EXPECT_EQ(m_App.m_NotificationsTaken, 2u);
    m_B.Run([] { EXPECT_TRUE(GetExceptionNotification(1).Send(g_ThreadPool.m_MainThread.load())); });
    EXPECT_EQ(m_App.Pump(), 1u);
    // The hook refers to the local wakes. It is removed here because m_App and its queue outlive
    // this function.
    m_App.GetQueue().SetWakeHook({});
}

// ---------------------------------------------------------------------------
// Identity, texts and the pool

TEST_F(ThreadMessageTest, IdsCountUpByOne)
{
    CountedMessage first(false, true);
    CountedMessage second(false, true);
    // Holds because no other thread creates messages between these two lines: B sits idle in its
    // loop.
    EXPECT_EQ(second.m_Id, first.m_Id + 1);
    EXPECT_GT(first.m_Id, 0);
}

TEST_F(ThreadMessageTest, DescribeShowsRoutingAndState)
{
    GeneralThreadMessage message(WM_Monitor_Start, 0, false, true);
    const std::string a = std::to_string(m_App.m_nThreadID.load());
    // The message was never sent, so dest is still 0, while orig and sender already name the
    // thread that created it.
    EXPECT_EQ(message.Describe(), "WM_Monitor_Start [id=" + std::to_string(message.m_Id) + "] orig=" + a +
                                      " sender=" + a + " dest=0 state=STATE_CREATED recvdel=true");
}

TEST_F(ThreadMessageTest, PoolDumpListsEveryLiveMessageAndSetAllStatesMarksThem)
{
    GeneralThreadMessage first(WM_General_Dump, 0, false, true);
    GeneralThreadMessage second(WM_Trend_Initialize, 0, true, false);
    // Gives both messages the same known state for the dump. Neither is sent, so their dest stays
    // 0.
    g_ThreadMessagePool.SetAllStates(STATE_READY);
    EXPECT_EQ(first.m_State.load(), STATE_READY);
    EXPECT_EQ(second.m_State.load(), STATE_READY);

    const std::string a = std::to_string(m_App.m_nThreadID.load());
    // The dump must match character by character, tabs included, with the messages in the order of
    // their creation. The second one's number has no text, so its line begins with unknown.
    const std::string expected = "ThreadMessagePool (size 2)\n\n"
                                 "message\t\t\tid\t\torig\t\tsender\tdest\t\tstate\t\treceiver deletes?\n"
                                 "WM_General_Dump\t" + std::to_string(first.m_Id) + "\t" + a + "\t" + a +
                                 "\t0 STATE_READY true\n"
                                 "unknown\t" + std::to_string(second.m_Id) + "\t" + a + "\t" + a +
                                 "\t0 STATE_READY false\n"
                                 "\n";
    EXPECT_EQ(g_ThreadMessagePool.FormatDump(), expected);
    EXPECT_TRUE(g_ThreadMessagePool.Dump(0));
}

TEST_F(ThreadMessageTest, ThreadPoolFindsRegisteredThreadsAndDumpsThem)
{
    EXPECT_EQ(g_ThreadPool.FindThread(m_B.Id()), &m_B);
    EXPECT_EQ(g_ThreadPool.FindThread(m_App.m_nThreadID.load()), &m_App);
    EXPECT_EQ(g_ThreadPool.m_MainThread.load(), &m_App);
    EXPECT_EQ(g_ThreadPool.FindThread(0), nullptr);

    const std::string dump = g_ThreadPool.FormatDump();
    // rfind with position 0 matches only at the very start, so this checks the header. The size is
    // 2 for the application and B, and the thread addresses that follow differ from run to run.
    EXPECT_EQ(dump.rfind("ThreadPool (size 2)\n\nCWinThread*\tthread id\tthread HANDLE\tmain window\n", 0), 0u)
        << dump;
    EXPECT_NE(dump.find("\t" + std::to_string(m_B.Id()) + "\t\t\t$"), std::string::npos) << dump;
    EXPECT_EQ(dump.substr(dump.size() - 2), "\n\n");
    EXPECT_TRUE(g_ThreadPool.Dump(0));
}

// Left in flight when the program ends: the pool's destructor frees it, and
// frees nothing static (the sanitizers abort the child on a bad free).
class LeftAtExit : public GeneralThreadMessage {
public:
    LeftAtExit()
        : GeneralThreadMessage(WM_General_Command, 0, false, true)
    {
    }
    ~LeftAtExit() override
    {
        // Written to stderr because the exit test compares its pattern with the child's stderr.
        // The line also shows the state the message had when it was destroyed.
        std::fprintf(stderr, "reclaimed %s\n", GetStateName(m_State.load()));
    }
};

TEST(ThreadMessagePoolAtExit, MessagesStillInFlightAreReclaimed)
{
    // The child process starts the test program afresh instead of continuing from a plain fork,
    // which is unreliable once threads have been running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit destroys static objects, the pool among them, but not the local queue, so nothing
    // else frees the message. The prebuilt notification is set to STATE_SENT to look as if it were
    // in flight; the pool's destructor must still not delete it.
    EXPECT_EXIT(
        {
            platform::ThreadQueue queue;
            queue.Post(WM_General_Command, 0, new LeftAtExit);
            GetExceptionNotification(1).m_State = STATE_SENT;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "reclaimed STATE_POOL_DTOR");
}

TEST(ThreadMessageNames, MessageAndStateTexts)
{
    // Known numbers stand beside numbers without a name, including both neighbours of the range:
    // 0x8000 just before WM_General_Command and 0x80A5 just after WM_Database_Log. A number
    // without a name gives the text unknown.
    const std::vector<std::pair<std::uint32_t, std::string>> messages = {
        {0x8001, "WM_General_Command"},   {0x8004, "WM_General_Notify"},
        {0x8011, "unknown"}, {0x8029, "WM_Monitor_CaptureOff"},
        {0x8034, "WM_State_IntegrityCheck"}, {0x8044, "unknown"},
        {0x8045, "WM_Trend_Update"},      {0x8054, "unknown"},
        {0x8055, "WM_Alarm_Triggered"},   {0x8064, "unknown"},
        {0x8074, "unknown"},              {0x8075, "WM_Summary_Update"},
        {0x8086, "WM_History_Restart"},   {0x8094, "WM_Checkpoint_Initialize"},
        {0x80A4, "WM_Database_Log"},      {0x8000, "unknown"},
        {0x80A5, "unknown"},              {0, "unknown"},
    };
    for (const auto& [number, name] : messages)
        EXPECT_EQ(ThreadMessage::GetMessageName(number), name) << std::hex << number;

    // The values 0 to 8 have names; the neighbours on both sides, -1 and 9, give invalid.
    const std::vector<std::pair<std::int32_t, std::string>> states = {
        {0, "STATE_UNKNOWN"},   {1, "STATE_CREATED"},    {2, "STATE_SENT"},
        {3, "STATE_RECEIVED"},  {4, "STATE_REPLIED"},    {5, "STATE_READY"},
        {6, "STATE_DESTROYING"}, {7, "STATE_DESTROYED"}, {8, "STATE_POOL_DTOR"},
        {9, "invalid"},         {-1, "invalid"},         {10, "invalid"},
    };
    for (const auto& [state, name] : states)
        EXPECT_EQ(ThreadMessage::GetStateName(state), name) << state;
}

// Tracing needs three switches to agree: the class's own, the base's and the global mute. Each is
// put back right after its checks, since they are static or global and would silence messages in
// later tests.
TEST(ThreadMessageTrace, ClassSwitchesBaseSwitchesAndTheMute)
{
    GeneralThreadMessage general(WM_General_Command, 0, false, true);
    NotificationThreadMessage report(3, 0, "x", "", "", "", "", -1, false, true);
    EXPECT_TRUE(general.IsTraceEnabled());
    EXPECT_TRUE(report.IsTraceEnabled());

    // Turns off one class only, so the notification's answer must not change.
    GeneralThreadMessage::SetClassTraceEnabled(false);
    EXPECT_FALSE(general.IsTraceEnabled());
    EXPECT_TRUE(report.IsTraceEnabled());
    GeneralThreadMessage::SetClassTraceEnabled(true);

    ThreadMessage::SetClassTraceEnabled(false); // the base silences both
    EXPECT_FALSE(general.IsTraceEnabled());
    EXPECT_FALSE(report.IsTraceEnabled());
    ThreadMessage::SetClassTraceEnabled(true);

    g_RunFlags.m_TraceMute = true;
    EXPECT_FALSE(general.IsTraceEnabled());
    EXPECT_FALSE(report.IsTraceEnabled());
    g_RunFlags.m_TraceMute = false;

    EXPECT_STREQ(general.GetClassName(), "GeneralThreadMessage");
    EXPECT_STREQ(report.GetClassName(), "NotificationThreadMessage");
    EXPECT_EQ(report.GetTraceText(), "");
}

// ---------------------------------------------------------------------------
// Report texts

struct FormatCase {
    const char* className;
    const char* method;
    const char* argument;
    const char* file;
    std::int32_t line;
    // Bits that leave parts out, as the cases show: 0x01 the class, 0x02 the method with its
    // argument, 0x04 the argument, 0x08 the file, 0x10 the line and 0x20 the message text. 0x40
    // adds a newline. For example, 0x5B is 0x40 + 0x10 + 0x08 + 0x02 + 0x01 and leaves "failed\n".
    std::uint32_t flags;
    const char* expected;
};

// Shows the expected text when a case fails, instead of the bytes of a struct full of pointers.
void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << testing::PrintToString(std::string(c.expected));
}

class NotificationFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(NotificationFormat, FormatText)
{
    const FormatCase c = GetParam();
    NotificationThreadMessage report(3, 0, "failed", c.className, c.method, c.argument, c.file, c.line, false, true);
    // FormatText also stores its result and the flags it used in the message. The two checks after
    // it read those stored values.
    EXPECT_EQ(report.FormatText(c.flags), c.expected);
    EXPECT_EQ(report.m_FormattedText, c.expected);
    EXPECT_EQ(report.m_FormatFlags, c.flags);
}

// Besides the single bits, the last two cases cover missing parts: an argument is not shown
// without a method, and the separator disappears when there is neither class nor method.
INSTANTIATE_TEST_SUITE_P(
    Flags, NotificationFormat,
    ::testing::Values(
        FormatCase{"Adapter", "Open", "", "", 12, 0x40, "Adapter::Open -- failed(at line 12)\n"},
        FormatCase{"Adapter", "Open", "eth0", "a.cpp", 12, 0x00, "Adapter::Open(eth0) -- failed(at a.cpp:12)"},
        FormatCase{"Adapter", "Open", "eth0", "a.cpp", 12, 0x03, "failed(at a.cpp:12)"},
        FormatCase{"Adapter", "Open", "eth0", "a.cpp", 12, 0x01, "::Open(eth0) -- failed(at a.cpp:12)"},
        FormatCase{"Adapter", "Open", "eth0", "a.cpp", 12, 0x02, "Adapter -- failed(at a.cpp:12)"},
        FormatCase{"Adapter", "Open", "eth0", "a.cpp", 12, 0x04, "Adapter::Open -- failed(at a.cpp:12)"},
        FormatCase{"Adapter", "Open", "eth0", "a.cpp", 12, 0x10, "Adapter::Open(eth0) -- failed(in a.cpp)"},
        FormatCase{"Adapter", "Open", "eth0", "a.cpp", 12, 0x08, "Adapter::Open(eth0) -- failed(at line 12)"},
        FormatCase{"Adapter", "Open", "eth0", "a.cpp", 12, 0x18, "Adapter::Open(eth0) -- failed"},
        FormatCase{"Adapter", "Open", "eth0", "a.cpp", 12, 0x20, "Adapter::Open(eth0) -- (at a.cpp:12)"},
        FormatCase{"Adapter", "Open", "eth0", "a.cpp", 12, 0x5B, "failed\n"},
        FormatCase{"", "", "eth0", "", -1, 0x00, "failed"},
        FormatCase{"Adapter", "", "eth0", "", 0, 0x00, "Adapter -- failed(at line 0)"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) {
        char name[32];
        // The index keeps the names unique, since three cases use flags 0x00. The first case
        // becomes Case0_Flags40.
        std::snprintf(name, sizeof name, "Case%zu_Flags%02X", info.index, static_cast<unsigned>(info.param.flags));
        return std::string(name);
    });

// The stored text may be used again only for the same flags. Going from 0x40 to 0x5B and back
// would show a text left over from the call before.
TEST(NotificationFormatCache, DifferentFlagsRebuildTheText)
{
    NotificationThreadMessage report(3, 0, "failed", "Adapter", "Open", "", "", 12, false, true);
    EXPECT_EQ(report.FormatText(0x40), "Adapter::Open -- failed(at line 12)\n");
    EXPECT_EQ(report.FormatText(0x5B), "failed\n");
    EXPECT_EQ(report.FormatText(0x40), "Adapter::Open -- failed(at line 12)\n");
}

TEST_F(ThreadMessageTest, NotificationReplyCopyCarriesTheWholeReport)
{
    auto request = std::make_unique<NotificationThreadMessage>(4, 77, "lost", "Channel", "Read", "slot 3",
                                                               "c.cpp", 99, true, true);
    // Formatted before the send, so that the copy has a finished text and its flags to take over.
    request->FormatText(0x40);
    ASSERT_TRUE(SendOwned(request, &m_B));
    ASSERT_TRUE(HandleOnB());
    const auto entry = m_App.GetQueue().Get();
    ASSERT_TRUE(entry);
    // The request has been freed on B by now, so the reply must hold its own copies of the
    // strings.
    auto* reply = static_cast<NotificationThreadMessage*>(GetThreadMessage(*entry));
    EXPECT_EQ(reply->m_Level, 4);
    EXPECT_EQ(reply->m_Code, 77);
    EXPECT_EQ(reply->m_SubCode, 0);
    EXPECT_EQ(reply->m_ClassName, "Channel");
    EXPECT_EQ(reply->m_MethodName, "Read");
    EXPECT_EQ(reply->m_Argument, "slot 3");
    EXPECT_EQ(reply->m_File, "c.cpp");
    EXPECT_EQ(reply->m_LineText, "99");
    EXPECT_EQ(reply->m_Line, 99);
    EXPECT_EQ(reply->m_Text, "lost");
    EXPECT_EQ(reply->m_FormattedText, "Channel::Read(slot 3) -- lost(at c.cpp:99)\n");
    EXPECT_EQ(reply->m_FormatFlags, 0x40u);
    EXPECT_TRUE(HandleThreadMessage(*entry, [](ThreadMessage&) {}));
}

TEST(PrebuiltNotifications, TextsLevelsAndSubCodes)
{
    struct Row {
        const char* text;
        std::int32_t level;
    };
    // Indexed by sub code, and sized by the constant so that the table and the loop below cover
    // the same range.
    const Row rows[kExceptionNotificationCount] = {
        {"NoException", 3},        {"CMemoryException", 6},      {"CFileException", 3},
        {"CArchiveException", 3},  {"CResourceException", 3},    {"CUserException", 3},
        {"CNotSupportedException", 3}, {"COleException", 3},     {"COleDispatchException", 3},
        {"CInternetException", 3}, {"CDaoException", 3},         {"CDBException", 3},
        {"UnknownException", 0},
    };
    for (std::int32_t subCode = 0; subCode < kExceptionNotificationCount; ++subCode) {
        const NotificationThreadMessage& n = GetExceptionNotification(subCode);
        SCOPED_TRACE(rows[subCode].text);
        EXPECT_EQ(n.m_Text, rows[subCode].text);
        EXPECT_EQ(n.m_Level, rows[subCode].level);
        EXPECT_EQ(n.m_SubCode, subCode);
        EXPECT_EQ(n.m_Number, static_cast<std::uint32_t>(WM_General_Notify));
        // The stored text is there before any FormatText call from this test. It is what the flags
        // 0x5B produce: the bare text and a newline.
        EXPECT_EQ(n.m_FormattedText, std::string(rows[subCode].text) + "\n");
        EXPECT_EQ(n.m_FormatFlags, 0x5Bu);
        EXPECT_EQ(n.m_Line, -1);
        EXPECT_FALSE(n.m_ReplyRequested);
        EXPECT_FALSE(n.m_ReceiverDeletes);
        EXPECT_TRUE(n.IsPrebuilt());
    }
    // Sub codes outside 0 to 12 give the last entry, UnknownException, whether they are too large
    // or negative.
    EXPECT_EQ(&GetExceptionNotification(13), &GetExceptionNotification(12));
    EXPECT_EQ(&GetExceptionNotification(-1), &GetExceptionNotification(12));
    // None of them is in the pool: shutdown frees nothing static.
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), 0u);
}

} // namespace
