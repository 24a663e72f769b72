// The action messages: numbers, names and trace switches of the twenty
// classes, reply copies without payload, who owns the action and the reply
// on every road (failed post, discarded request, unsent reply), and the
// monitor thread's install and cancel handling.
#include "monitor/MonitorActionMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "capture/accounting/ActiveDataSet.h"
#include "capture/accounting/Environment.h"
#include "capture/accounting/TuplePool.h"
#include "foundation/RunFlags.h"
#include "monitor/MonitorActionPool.h"
#include "tests/monitor/FailingAllocation.h"
#include "tests/monitor/MonitorActionTestSupport.h"
#include "tests/monitor/MonitorMessageTestSupport.h"

namespace {

using monitor_test::FailAfter;
using monitor_test::MessageThreadsTest;
using monitor_test::TestAction;
using monitor_test::TestElement;

// A reply that counts its deletions.
class CountedReply : public MonitorActionReply {
public:
    // The counter is the caller's and is held by reference, so it has to outlive the reply. The
    // identifier 9 is what the ownership test reads back through the message.
    explicit CountedReply(int& deletions)
        : MonitorActionReply(9, MODE_UPDATE, TimeRange())
        , m_Deletions(deletions)
    {
    }
    // Counting instead of setting a flag lets a test tell one deletion from two.
    ~CountedReply() override { ++m_Deletions; }

private:
    int& m_Deletions;
};

// A merged action of one selection; `deleted` is set when it goes.
std::unique_ptr<TestAction> MakeAction(std::uint64_t identifier, std::int32_t attachMode, bool* deleted = nullptr)
{
    // The action comes back ready to be wrapped in a request: its selection is added first and
    // then split against a fresh element. Identifier and attach mode are the parts that the tests
    // vary.
    auto action = std::make_unique<TestAction>(identifier, attachMode, 2, MonitorData::TARGET_CURRENT,
                                               MonitorData::DATA_PERIODIC, TimeSpan(10, TimeUnitSeconds), 0,
                                               GetSteadyWallClock());
    action->AddSelection(std::make_unique<Tuple>(std::uint16_t{53}, KEY_ReferenceSession));
    // A non-fatal check, because the fatal ASSERT macros can only be used in functions that return
    // void.
    EXPECT_TRUE(action->SplitSelections(std::make_unique<TestElement>()));
    // The flag is written when the action is destroyed, so the caller's variable has to live at
    // least as long as the action, even after a pool has taken it over.
    action->m_Deleted = deleted;
    return action;
}

// --- the classes ------------------------------------------------------------

struct ClassCase {
    const char* m_ClassName; // null: the plain thread message's name
    std::function<std::unique_ptr<ThreadMessage>()> m_Make;
    // Makes the reply copy of a message of this class.
    std::function<std::unique_ptr<ThreadMessage>(const ThreadMessage&)> m_Copy;
    // The payload is gone from a reply copy.
    std::function<void(const ThreadMessage&)> m_CheckEmpty;
    // The class's own trace switch.
    std::function<void(bool)> m_SetTrace;
};

// Builds the copy function for one message class. The downcast is unchecked, so the function may
// only be given messages of exactly that class; the builders below ensure this by using the same
// template argument for making and copying.
template <class Message>
std::function<std::unique_ptr<ThreadMessage>(const ThreadMessage&)> CopyOf()
{
    return [](const ThreadMessage& request) {
        return std::make_unique<Message>(ThreadMessage::ReplyCopy{}, static_cast<const Message&>(request));
    };
}

// Row for a class that carries an action. The original is built with a real action, so a null
// action in the copy shows that the payload was left behind and not that there was none to begin
// with.
template <class Message>
ClassCase Request(const char* name)
{
    return {name,
            [] { return std::make_unique<Message>(MakeAction(1, 1), false, true); }, CopyOf<Message>(),
            [](const ThreadMessage& copy) {
                EXPECT_EQ(static_cast<const Message&>(copy).GetAction(), nullptr);
            },
            [](bool on) { Message::SetClassTraceEnabled(on); }};
}

// Row for a class that carries an identifier alone. The null name makes the test expect the plain
// thread message's name, and the null last member leaves the trace part out.
template <class Message>
ClassCase Cancel()
{
    // 77 is an arbitrary non-zero identifier: the copy has to report 0, which could not be told
    // apart from the original if that were 0 too.
    return {nullptr, [] { return std::make_unique<Message>(std::uint64_t{77}, false, true); },
            CopyOf<Message>(),
            [](const ThreadMessage& copy) { EXPECT_EQ(static_cast<const Message&>(copy).GetIdentifier(), 0u); },
            nullptr};
}

// Row for a class with two payload parts, an identifier and an owned modification. Both start out
// non-empty and both have to be gone from the copy, 77 becoming 0 and the modification becoming
// null.
template <class Message>
ClassCase Modify()
{
    return {nullptr,
            [] {
                return std::make_unique<Message>(std::uint64_t{77}, std::make_unique<MonitorActionModification>(),
                                                 false, true);
            },
            CopyOf<Message>(),
            [](const ThreadMessage& copy) {
                const auto& modify = static_cast<const Message&>(copy);
                EXPECT_EQ(modify.GetIdentifier(), 0u);
                EXPECT_EQ(modify.GetModification(), nullptr);
            },
            nullptr};
}

// Row for a class that carries a reply to the requester. It serves the initialize and the update
// kinds alike, which differ here in class and name only.
template <class Message>
ClassCase Reply(const char* name)
{
    return {name,
            [] {
                return std::make_unique<Message>(
                    std::make_unique<MonitorActionReply>(5, MonitorDataReply::MODE_UPDATE, TimeRange()), false, true);
            },
            CopyOf<Message>(),
            [](const ThreadMessage& copy) { EXPECT_EQ(static_cast<const Message&>(copy).GetReply(), nullptr); },
            [](bool on) { Message::SetClassTraceEnabled(on); }};
}

// Four families (trend, alarm, conversation, summary) with five kinds in each make the twenty
// rows. A new message class needs a row here to be covered by the two tests that walk this table.
std::vector<ClassCase> ClassCases()
{
    return {
        Request<MonitorTrendRequestMessage>("MonitorTrendRequestMessage"),
        Cancel<MonitorTrendCancelMessage>(),
        Modify<MonitorTrendModifyMessage>(),
        Reply<MonitorTrendInitializeMessage>("MonitorTrendInitializeMessage"),
        Reply<MonitorTrendUpdateMessage>("MonitorTrendUpdateMessage"),
        Request<MonitorAlarmRequestMessage>("MonitorAlarmRequestMessage"),
        Cancel<MonitorAlarmCancelMessage>(),
        Modify<MonitorAlarmModifyMessage>(),
        Reply<MonitorAlarmInitializeMessage>("MonitorAlarmInitializeMessage"),
        Reply<MonitorAlarmUpdateMessage>("MonitorAlarmUpdateMessage"),
        Request<MonitorConversationRequestMessage>("MonitorConversationRequestMessage"),
        Cancel<MonitorConversationCancelMessage>(),
        Modify<MonitorConversationModifyMessage>(),
        Reply<MonitorConversationInitializeMessage>("MonitorConversationInitializeMessage"),
        Reply<MonitorConversationUpdateMessage>("MonitorConversationUpdateMessage"),
        Request<MonitorSummaryRequestMessage>("MonitorSummaryRequestMessage"),
        Cancel<MonitorSummaryCancelMessage>(),
        Modify<MonitorSummaryModifyMessage>(),
        Reply<MonitorSummaryInitializeMessage>("MonitorSummaryInitializeMessage"),
        Reply<MonitorSummaryUpdateMessage>("MonitorSummaryUpdateMessage"),
    };
}

TEST(MonitorActionMessages, EveryKindHasANumberAndANameOfItsOwn)
{
    std::vector<std::uint32_t> numbers;
    // Just the number is kept; the message itself is destroyed at the end of the statement.
    for (const ClassCase& c : ClassCases())
        numbers.push_back(c.m_Make()->m_Number);
    monitor_test::ExpectNumbersAndNamesOfTheirOwn(numbers);
}

TEST(MonitorActionMessages, FlagsTraceSwitchesAndEmptyReplyCopies)
{
    // The mute is global to the program and overrides the class switches, so it is cleared first;
    // left on by something earlier, it would make the checks for an enabled trace fail.
    g_RunFlags.m_TraceMute.store(false);
    for (const ClassCase& c : ClassCases()) {
        std::unique_ptr<ThreadMessage> message = c.m_Make();
        SCOPED_TRACE(ThreadMessage::GetMessageName(message->m_Number));
        // Classes without a name of their own report the name of the base class.
        EXPECT_STREQ(message->GetClassName(), c.m_ClassName != nullptr ? c.m_ClassName : "ThreadMessage");
        EXPECT_FALSE(message->m_ReplyRequested);
        EXPECT_TRUE(message->m_ReceiverDeletes);

        // A std::function built from nullptr tests false, so the cancel and modify rows skip this
        // block.
        if (c.m_SetTrace) {
            EXPECT_FALSE(message->IsTraceEnabled()) << "a kind's switch starts off";
            // The switch belongs to the class and not to the message, so turning it on after the
            // message was built still takes effect.
            c.m_SetTrace(true);
            EXPECT_TRUE(message->IsTraceEnabled());
            g_RunFlags.m_TraceMute.store(true);
            EXPECT_FALSE(message->IsTraceEnabled()) << "the program-wide mute wins";
            // Both the mute and the class switch go back to off here, since later rows and tests
            // start from that state.
            g_RunFlags.m_TraceMute.store(false);
            c.m_SetTrace(false);
            // The text is asked for with the switch off again: building the dump does not depend
            // on tracing being enabled.
            EXPECT_FALSE(message->GetTraceText().empty()) << "the payload's dump";
        }

        // The original stays alive next to its copy, so number and id can be compared directly.
        // They are what ties a reply to its request, and they survive while the payload does not.
        std::unique_ptr<ThreadMessage> copy = c.m_Copy(*message);
        EXPECT_EQ(copy->m_Number, message->m_Number);
        EXPECT_EQ(copy->m_Id, message->m_Id);
        c.m_CheckEmpty(*copy);
    }
}

// A message traces only if its own class switch and that of its family are both on. Here the
// update class is on throughout, and turning off the family's switch alone is enough to silence
// it.
TEST(MonitorActionMessages, AFamilySwitchOffSilencesItsKinds)
{
    g_RunFlags.m_TraceMute.store(false);
    MonitorTrendUpdateMessage::SetClassTraceEnabled(true);
    MonitorTrendUpdateMessage update(nullptr, false, true);
    EXPECT_TRUE(update.IsTraceEnabled());
    MonitorActionUpdateMessage::SetClassTraceEnabled(false);
    EXPECT_FALSE(update.IsTraceEnabled());
    // The family switch is shared by the update classes of the families, so it is turned back on
    // for the other tests.
    MonitorActionUpdateMessage::SetClassTraceEnabled(true);
    MonitorTrendUpdateMessage::SetClassTraceEnabled(false);
    EXPECT_EQ(update.GetTraceText(), "") << "no reply";
}

// --- ownership ----------------------------------------------------------------

TEST(MonitorActionMessages, AnUnsentReplyMessageDeletesItsReplyOnce)
{
    // One counter serves both halves of the test, so the expected values run 1 after the first
    // message, still 1 once the second message is gone, and 2 when the taken reply is deleted.
    int deletions = 0;
    {
        auto message = std::make_unique<MonitorSummaryUpdateMessage>(std::make_unique<CountedReply>(deletions),
                                                                     false, true);
        // GetReply only lends the reply; the message still owns it and deletes it at the end of
        // this scope.
        EXPECT_EQ(message->GetReply()->GetIdentifier(), 9u);
    }
    EXPECT_EQ(deletions, 1);

    // A reply taken by the receiver is the receiver's.
    auto message = std::make_unique<MonitorAlarmInitializeMessage>(std::make_unique<CountedReply>(deletions), false,
                                                                   true);
    // After TakeReply the message no longer owns the reply, so deleting the message first must
    // leave the count unchanged.
    std::unique_ptr<MonitorActionReply> reply = message->TakeReply();
    message.reset();
    EXPECT_EQ(deletions, 1);
    reply.reset();
    EXPECT_EQ(deletions, 2);
}

TEST(MonitorActionMessages, ARequestBuiltOffTheThreadPoolGivesNoReplyThread)
{
    std::unique_ptr<MonitorTrendRequestMessage> request;
    // A plain std::thread is not one of the program's queue threads, so there is no thread that
    // replies could be sent to. The join comes before the request is read, which keeps the two
    // threads from touching it at once.
    std::thread builder([&] { request = std::make_unique<MonitorTrendRequestMessage>(MakeAction(1, 2), false, true); });
    builder.join();
    ASSERT_NE(request->GetAction(), nullptr);
    EXPECT_EQ(request->GetAction()->GetReplyThread(), nullptr);
}

class ActionMessageTest : public MessageThreadsTest {
protected:
    ActionMessageTest()
        : m_Environment(false, std::make_unique<TuplePool>(true))
        , m_DataSet(TimeSpan(1, TimeUnitHours), TimeSpan(5, TimeUnitMinutes), TimeSpan(500, TimeUnitMilliseconds),
                    nullptr, {}, &m_Environment)
        , m_Pools(&m_Environment)
    {
    }
    // The installed actions are deleted on the monitor thread, which therefore has to be still
    // running: the pools are emptied before the base class takes the threads down.
    void TearDown() override
    {
        m_Monitor.Run([this] { m_Pools.DeleteAll(); });
        MessageThreadsTest::TearDown();
    }

    // Posts the message to the monitor stand-in and handles it there with
    // `handle`; its result.
    template <class Message>
    bool PostAndHandle(std::unique_ptr<Message> message,
                       const std::function<bool(ThreadMessage*)>& handle, bool discard = false)
    {
        EXPECT_TRUE(SendToMonitor(message));
        // The mark is set after the post and before the monitor takes the entry, so the message is
        // already waiting when it is discarded. Marking earlier would not reach it.
        if (discard)
            g_ThreadMessagePool.SetAllStates(kDiscardMark);
        // Stays false when the queue turns out to be empty, in which case the handler is not
        // called.
        bool result = false;
        m_Monitor.Run([&] {
            if (const auto entry = m_Monitor.GetQueue().Get())
                result = handle(GetThreadMessage(*entry));
        });
        return result;
    }
    // Wraps the action in a trend request and returns whether the handler kept it. Ownership has
    // left the caller either way, so a test that wants to look at the action later needs a raw
    // pointer taken beforehand.
    bool Install(std::unique_ptr<MonitorAction> action, bool discard = false)
    {
        return PostAndHandle(std::make_unique<MonitorTrendRequestMessage>(std::move(action), false, true),
                             [this](ThreadMessage* message) {
                                 return HandleInstall(message, m_Pools.m_TrendPool, nullptr, &m_DataSet,
                                                      [this](std::exception_ptr) { ++m_Exceptions; });
                             },
                             discard);
    }
    bool Cancel(std::uint64_t identifier)
    {
        return PostAndHandle(std::make_unique<MonitorTrendCancelMessage>(identifier, false, true),
                             [this](ThreadMessage* message) { return HandleCancel(message, m_Pools.m_TrendPool); });
    }

    // The declaration order matters: the data set and the pools are given the address of the
    // environment, so it is built before them and destroyed after them.
    Environment m_Environment;
    ActiveDataSet m_DataSet;
    MonitorActionPools m_Pools;
    // Counts calls of the exception callback that Install and the out-of-memory test hand to
    // HandleInstall.
    int m_Exceptions = 0;
};

TEST_F(ActionMessageTest, ARequestSendsItsActionsRepliesToTheThreadThatBuiltIt)
{
    auto request = std::make_unique<MonitorTrendRequestMessage>(MakeAction(1, 2), false, true);
    EXPECT_EQ(request->GetAction()->GetReplyThread(), &m_App);
    // Posted through a queue thread: that thread takes the replies.
    ASSERT_TRUE(request->PostTo(&m_Monitor, &m_Monitor));
    // The post succeeded, so the message now belongs to the receiver and the unique_ptr must let
    // go without deleting it. The raw pointer remains usable until the queue is emptied below.
    MonitorTrendRequestMessage* posted = request.release();
    EXPECT_EQ(posted->GetAction()->GetReplyThread(), &m_Monitor);
    // Posted straight to its destination: handled where it arrives.
    bool kept = false;
    m_Monitor.Run([&] {
        // Takes whatever is waiting; `kept` holds the result of the last message handled.
        while (const auto entry = m_Monitor.GetQueue().Get())
            kept = HandleInstall(GetThreadMessage(*entry), m_Pools.m_TrendPool, nullptr, &m_DataSet);
    });
    EXPECT_TRUE(kept);
    EXPECT_NE(m_Pools.m_TrendPool.Find(1), nullptr);
}

TEST_F(ActionMessageTest, ARequestThatIsNeverHandledFreesItsAction)
{
    // The post fails (no target): the sender's pointer frees both.
    bool deleted = false;
    auto request = std::make_unique<MonitorConversationRequestMessage>(MakeAction(1, 2, &deleted), false, true);
    // A failed send leaves the request in the sender's pointer, and the action inside it
    // untouched. Both go only when that pointer is reset.
    EXPECT_FALSE(SendOwned(request, nullptr));
    EXPECT_FALSE(deleted);
    request.reset();
    EXPECT_TRUE(deleted);

    // Posted before a restart: the discarded request goes with its action.
    deleted = false;
    // The discarded request is still taken from the queue, but the handler reports it as not kept
    // and nothing reaches the pool.
    EXPECT_FALSE(Install(MakeAction(2, 2, &deleted), true));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(m_Pools.m_TrendPool.Find(2), nullptr);
}

TEST_F(ActionMessageTest, InstallKeepsTheActionAndActivatesIt)
{
    struct Case {
        const char* m_Name;
        std::int32_t m_AttachMode;
        int m_Initializes;
    };
    const Case cases[] = {
        {"attach mode 1: kept, no initial reply", 1, 0},
        {"attach mode 2: initial reply", 2, 1},
        {"attach mode 3: initial reply", 3, 1},
    };
    std::uint64_t identifier = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        // A new identifier for each case, 1 to 3, because the pool keeps the earlier actions and
        // would refuse a repeated one.
        auto action = MakeAction(++identifier, c.m_AttachMode);
        // Taken before the move. It stays valid because the pool keeps this very object and not a
        // copy, as the Find below confirms.
        TestAction* raw = action.get();
        EXPECT_TRUE(Install(std::move(action)));
        EXPECT_EQ(m_Pools.m_TrendPool.Find(identifier), raw);
        EXPECT_TRUE(raw->IsInstalled());
        EXPECT_EQ(raw->m_Initializes, c.m_Initializes);
    }
}

TEST_F(ActionMessageTest, ASecondInstallUnderTheSameIdentifierIsDroppedUnheard)
{
    bool firstDeleted = false;
    bool secondDeleted = false;
    auto first = MakeAction(4, 2, &firstDeleted);
    TestAction* installed = first.get();
    ASSERT_TRUE(Install(std::move(first)));
    EXPECT_FALSE(Install(MakeAction(4, 2, &secondDeleted)));
    EXPECT_TRUE(secondDeleted);
    EXPECT_FALSE(firstDeleted);
    EXPECT_EQ(m_Pools.m_TrendPool.Find(4), installed);
    // Still 1: the refused request does not make the installed action send its initial reply
    // again.
    EXPECT_EQ(installed->m_Initializes, 1);
}

TEST_F(ActionMessageTest, RunningOutOfMemoryWhileInstallingDropsTheAction)
{
    bool deleted = false;
    auto request = std::make_unique<MonitorTrendRequestMessage>(MakeAction(3, 2, &deleted), false, true);
    ASSERT_TRUE(SendToMonitor(request));
    // Starts as true so that the false expected below can only come from the handler.
    bool kept = true;
    m_Monitor.Run([&] {
        const auto entry = m_Monitor.GetQueue().Get();
        // Inside the lambda a failed ASSERT leaves only the lambda; the test body goes on after
        // Run.
        ASSERT_TRUE(entry);
        // The pool's first allocation fails.
        FailAfter failure(0);
        kept = HandleInstall(GetThreadMessage(*entry), m_Pools.m_TrendPool, nullptr, &m_DataSet,
                             [this](std::exception_ptr) { ++m_Exceptions; });
    });
    EXPECT_FALSE(kept);
    EXPECT_TRUE(deleted);
    // The allocation failure is handed to the callback once and does not escape from the handler.
    EXPECT_EQ(m_Exceptions, 1);
    EXPECT_TRUE(m_Pools.m_TrendPool.IsEmpty());
}

TEST_F(ActionMessageTest, CancelUninstallsTheActionOfTheIdentifierOnly)
{
    bool deleted = false;
    ASSERT_TRUE(Install(MakeAction(6, 1, &deleted)));
    // With 6 installed, cancelling 7 must report false and leave 6 in place.
    EXPECT_FALSE(Cancel(7)) << "an identifier that is not installed";
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(Cancel(6));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(m_Pools.m_TrendPool.Find(6), nullptr);
    EXPECT_FALSE(Cancel(6)) << "already cancelled";
}

} // namespace
