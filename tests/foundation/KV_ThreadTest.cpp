// Engine threads on real threads: start, requests and replies with the main
// thread, the housekeeping timer, window messages, wait handles, the quit
// request and the stop, shutdown, and the exception handler.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ios>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/KV_Thread.h"
#include "foundation/RunFlags.h"
#include "foundation/ThreadMessage.h"
#include "foundation/ThreadPool.h"
#include "platform/EventObject.h"
#include "tests/foundation/FakeApplication.h"
#include "tests/foundation/KV_ThreadTestSupport.h"

namespace {

using namespace std::chrono_literals;

// Waits (at most 10 s) until done() holds.
bool WaitUntil(const std::function<bool()>& done)
{
    // The steady clock keeps the limit independent of changes to the system time. done() is tested
    // before the deadline, so a condition that already holds returns without sleeping, and one
    // that comes true during the last sleep still counts.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A window message registered the way code above the foundation does it.
constexpr std::uint32_t WM_Test_WindowMessage = 0x80F1;

// Stops the thread before the locals it uses go, also when a test ends early.
template <class Thread>
struct StopAtExit {
    // Only a reference is held, so the thread must outlive this object. Declare the object after
    // the locals that the thread uses: locals are destroyed in reverse order, which makes the stop
    // come first.
    Thread& thread;
    std::function<void()> before = {};
    ~StopAtExit()
    {
        // before has to run ahead of the stop. It releases whatever a handler is blocked on;
        // otherwise StopThread would wait for a handler that never returns.
        if (before)
            before();
        thread.StopThread();
    }
};

// An engine thread as a subclass builds one: a window, a housekeeping timer
// (100 ms unless m_HousekeepingPeriod is set before the start) and a memory
// timer; it handles WM_General_Command by running
// m_Behaviour (set before the start) with the message's value.
class Worker : public KV_Thread {
public:
    Worker()
        : KV_Thread("Worker")
    {
        // The raw pointer stays usable as long as the thread does, because the thread owns the
        // source. With it the available memory is what the test sets and not what the machine
        // happens to have.
        m_Memory = InstallFakeMemory(*this);
    }
    // The stop belongs in this destructor and not only in the base class: once it has finished,
    // the members below are gone and virtual calls no longer reach the overrides here, while the
    // pump could still be using both.
    ~Worker() override { StopThread(); }

    bool InitInstance() override
    {
        // Failing before the window and the timers exist ends the thread without it becoming
        // ready. ExitInstance is still called, which the last test relies on.
        if (m_FailInit)
            return false;
        CreateThreadWindow();
        Timer* housekeeping = CreateHousekeepingTimer();
        housekeeping->SetDefaultPeriod(m_HousekeepingPeriod);
        housekeeping->Enable();
        // The empty span makes the timer run with the default period set two lines earlier, so
        // that call has to come first. The first test reads the period back as 1 ms.
        housekeeping->Start(TimeSpan());
        CreateMemoryTimer()->Enable();
        // Recorded on the running thread, so that a test can check that the window belongs to the
        // worker and not to the thread that called CreateThread.
        m_WindowThreadId = GetWindowHandle().m_ThreadId;
        return KV_Thread::InitInstance();
    }
    int ExitInstance() override
    {
        ++m_Exits;
        return KV_Thread::ExitInstance();
    }

    void DispatchThreadMessage(ThreadMessage* message) override
    {
        if (message->m_Number != WM_General_Command) {
            KV_Thread::DispatchThreadMessage(message);
            return;
        }
        // HandleThreadMessage finishes the request even when the function throws, so the reply
        // still goes out. The count goes up before m_Behaviour runs; a test can therefore wait for
        // m_Handled and know that the worker has entered a handler that may still be blocked.
        HandleThreadMessage(message, [this](ThreadMessage& request) {
            ++m_Handled;
            if (m_Behaviour)
                m_Behaviour(static_cast<GeneralThreadMessage&>(request).m_Value);
        });
    }

    void OnHousekeepingTimer(const Timestamp& now) override
    {
        ++m_Ticks;
        KV_Thread::OnHousekeepingTimer(now);
    }
    void OnCompacting(std::uint32_t level) override
    {
        m_CompactingLevel = level;
        KV_Thread::OnCompacting(level);
    }
    void OnTestWindowMessage(std::uintptr_t wParam, std::intptr_t lParam)
    {
        m_WindowMessageW = wParam;
        m_WindowMessageL = lParam;
    }
    void OnMemoryLevel() override
    {
        ++m_MemoryLevelCalls;
        // ExceptionHandler calls OnMemoryLevel while it deals with a bad_alloc, so this is a
        // nested call on the same thread. Were it let through, the stream failure would send a
        // second notification, "CFileException".
        if (m_FailAgainInMemoryWatch)
            ExceptionHandler(std::make_exception_ptr(std::ios_base::failure("again")));
        KV_Thread::OnMemoryLevel();
    }
    bool CompactHeap() override
    {
        // The level is copied before the base class compacts, because a successful compaction sets
        // m_MemoryLevel back to 0 and the test could no longer see which level caused it.
        m_CompactLevel = m_MemoryLevel;
        return KV_Thread::CompactHeap();
    }

    FakeMemorySource* m_Memory;
    // These settings are plain members without a lock. Set them before CreateThread, whose start
    // of the thread makes the writes visible to it, and leave them alone while it runs.
    TimeSpan m_HousekeepingPeriod{100, TimeUnitMilliseconds};
    bool m_FailInit = false;
    bool m_FailAgainInMemoryWatch = false;
    std::function<void(std::uintptr_t)> m_Behaviour;

    // Written on the worker and read by the test while the worker runs, hence atomic.
    std::atomic<int> m_Ticks{0};
    std::atomic<int> m_Handled{0};
    std::atomic<int> m_Exits{0};
    std::atomic<int> m_MemoryLevelCalls{0};
    std::atomic<std::uint32_t> m_WindowThreadId{0};
    std::atomic<std::uint32_t> m_CompactingLevel{0};
    std::atomic<std::uint32_t> m_CompactLevel{0};
    std::atomic<std::uintptr_t> m_WindowMessageW{0};
    std::atomic<std::intptr_t> m_WindowMessageL{0};
};

// Registration is static and not tied to one thread, so the handler is told which thread owns the
// window. An owner that is not a Worker ignores the message.
void RouteTestWindowMessage(KV_Thread& owner, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (auto* worker = dynamic_cast<Worker*>(&owner))
        worker->OnTestWindowMessage(wParam, lParam);
}

class KV_ThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler runs while the test itself pumps the application, so m_ReplyValues is
        // touched by the test's thread alone and needs no lock.
        m_App.m_Handler = [this](ThreadMessage& reply) {
            m_ReplyValues.push_back(static_cast<GeneralThreadMessage&>(reply).m_Value);
        };
    }

    void TearDown() override
    {
        // The flag is global and would carry over into the next test, where it makes sends fail
        // and stops dispatching.
        g_RunFlags.m_ShuttingDown = false;
        // Stopping comes before pumping: once the worker has ended it can queue no more replies,
        // so this pump finishes the last of them. The pool must then be empty, and a message still
        // counted there was never freed.
        m_Worker.StopThread();
        m_App.Pump();
        EXPECT_EQ(g_ThreadMessagePool.GetCount(), 0u) << g_ThreadMessagePool.FormatDump();
    }

    // A request with a reply requested, freed by the worker.
    bool Request(std::uintptr_t value)
    {
        auto request = std::make_unique<GeneralThreadMessage>(WM_General_Command, value, true, true);
        // A successful send takes the message out of the pointer. After a failed one it is still
        // held here and is freed on return.
        return SendOwned(request, &m_Worker);
    }

    // Pumps the application until count replies have arrived (at most 10 s).
    bool WaitForReplies(std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // count is the total since the test began, not the number of new replies: after one
        // answered request, the next wait has to ask for 2. The short waits inside let the
        // deadline be checked between them.
        while (m_ReplyValues.size() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            m_App.WaitAndPump(100);
        }
        return true;
    }

    bool StartWorker()
    {
        // CreateThread may return before InitInstance has finished, so the id is known earlier
        // than the thread is ready.
        return m_Worker.CreateThread() && WaitUntil([this] { return m_Worker.m_Ready.load(); });
    }

    // The application is declared before the worker and is therefore destroyed after it, since the
    // worker sends its replies and notifications there.
    FakeApplication m_App;
    Worker m_Worker;
    std::vector<std::uintptr_t> m_ReplyValues;
};

TEST_F(KV_ThreadTest, PumpsRequestsAndTicksTheHousekeepingTimerUntilStopped)
{
    // The shortest period a timer takes: its ticks come within milliseconds.
    m_Worker.m_HousekeepingPeriod = TimeSpan(1, TimeUnitMilliseconds);
    ASSERT_TRUE(m_Worker.CreateThread());
    const std::uint32_t id = m_Worker.m_nThreadID.load();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(g_ThreadPool.FindThread(id), &m_Worker);
    EXPECT_FALSE(m_Worker.CreateThread()); // one start per object
    ASSERT_TRUE(WaitUntil([this] { return m_Worker.m_Ready.load(); }));
    EXPECT_EQ(m_Worker.m_WindowThreadId.load(), id);
    EXPECT_EQ(m_Worker.m_HousekeepingTimer->GetTimerPeriod(), std::chrono::milliseconds(1));

    // Requests, each answered by the reply copy that finishing the request
    // sends back, while the housekeeping timer ticks on the same pump.
    std::size_t sent = 0;
    // Each request waits for its own reply before the next is sent, so the values must come back
    // as 0, 1, 2 up to 19, in that order and without gaps.
    for (; sent < 20; ++sent) {
        ASSERT_TRUE(Request(sent));
        ASSERT_TRUE(WaitForReplies(sent + 1));
    }
    // Only a lower bound is checked, because the number of ticks depends on how the system
    // schedules the thread.
    EXPECT_TRUE(WaitUntil([this] { return m_Worker.m_Ticks.load() >= 5; })) << "the housekeeping timer does not tick";
    ASSERT_TRUE(m_Worker.StopThread());

    std::vector<std::uintptr_t> expected(sent);
    for (std::size_t i = 0; i < sent; ++i)
        expected[i] = i;
    EXPECT_EQ(m_ReplyValues, expected);
    EXPECT_EQ(m_Worker.m_Handled.load(), static_cast<int>(sent));

    // Stopped: not ready, exited once, not found, unreachable.
    EXPECT_FALSE(m_Worker.m_Ready.load());
    EXPECT_EQ(m_Worker.m_Exits.load(), 1);
    EXPECT_EQ(g_ThreadPool.FindThread(id), nullptr);
    auto late = std::make_unique<GeneralThreadMessage>(WM_General_Command, 0, false, true);
    EXPECT_FALSE(SendOwnedToThreadId(late, id));
    EXPECT_NE(late, nullptr); // still the sender's, freed when dropped
    // The first stop already ended the thread, so a second one has nothing to do and says so by
    // returning false.
    EXPECT_FALSE(m_Worker.StopThread());
}

TEST_F(KV_ThreadTest, FindThreadWithAnUnregisteredIdIsNullAndASendToItFails)
{
    constexpr std::uint32_t kNoSuchThread = 0x7FFFFFF0;
    EXPECT_EQ(g_ThreadPool.FindThread(kNoSuchThread), nullptr);
    auto message = std::make_unique<GeneralThreadMessage>(WM_General_Command, 0, true, true);
    EXPECT_FALSE(SendOwnedToThreadId(message, kNoSuchThread));
    ASSERT_NE(message, nullptr);
    // The pool counts a message from its construction, also while the sender still owns it. The
    // failed sends change nothing, so the same message is used for both and the count falls to 0
    // only at the reset.
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), 1u);

    // A thread object that was never started has no id and takes nothing.
    EXPECT_EQ(g_ThreadPool.FindThread(m_Worker.m_nThreadID.load()), nullptr);
    EXPECT_FALSE(SendOwned(message, &m_Worker));
    ASSERT_NE(message, nullptr);
    message.reset();
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), 0u);
}

TEST_F(KV_ThreadTest, BadAllocFromAHandlerReachesTheExceptionHandlerAndTheMainThread)
{
    m_Worker.m_Behaviour = [](std::uintptr_t value) {
        if (value == 666)
            throw std::bad_alloc();
    };
    ASSERT_TRUE(StartWorker());
    ASSERT_TRUE(Request(666));

    // The request is still finished (its reply comes back) and the main
    // thread hears of the exhausted memory.
    NotificationThreadMessage* notification = nullptr;
    // The reply and the notification may arrive in either order, so the loop takes messages until
    // it has seen both and finishes each according to its kind.
    while (notification == nullptr || m_ReplyValues.empty()) {
        ThreadMessage* message = TakeAppMessage(m_App);
        ASSERT_NE(message, nullptr) << "reply or notification missing";
        if (NotificationThreadMessage* n = AsNotification(message)) {
            notification = n;
            // Entry 1 is a notification that exists before the failure, so reporting exhausted
            // memory does not require a new message to be allocated.
            EXPECT_EQ(n, &GetExceptionNotification(1));
            EXPECT_EQ(n->m_Text, "CMemoryException");
            EXPECT_EQ(n->m_Level, 6);
            m_App.OnGeneralNotify(n);
        } else {
            HandleThreadMessage(message, m_App.m_Handler);
        }
    }
    EXPECT_EQ(m_ReplyValues, std::vector<std::uintptr_t>{666});
    EXPECT_EQ(m_Worker.m_CompactLevel.load(), 12288u);

    // The thread goes on pumping.
    ASSERT_TRUE(Request(1));
    ASSERT_TRUE(WaitForReplies(2));
    ASSERT_TRUE(m_Worker.StopThread());
    // Both levels are plain members of the worker. They may be read here because StopThread has
    // returned and nothing else writes them.
    EXPECT_EQ(m_Worker.m_PreviousLevel, 12288u);
    EXPECT_EQ(m_Worker.m_MemoryLevel, 0u); // compacting worked: level reset
}

TEST_F(KV_ThreadTest, ExceptionOutsideTheStandardHierarchyIsReportedAsUnexpected)
{
    m_Worker.m_Behaviour = [](std::uintptr_t value) {
        if (value == 42)
            throw 42;
    };
    ASSERT_TRUE(StartWorker());
    ASSERT_TRUE(Request(42));
    NotificationThreadMessage* report = nullptr;
    while (report == nullptr || m_ReplyValues.empty()) {
        ThreadMessage* message = TakeAppMessage(m_App);
        ASSERT_NE(message, nullptr);
        if (NotificationThreadMessage* n = AsNotification(message)) {
            // An int is not a std::exception, so no prebuilt notification fits it. The report
            // carries level 4, a general text and the name of the handler; the method name stays
            // empty.
            EXPECT_EQ(n->m_Level, 4);
            EXPECT_EQ(n->m_Text, "unexpected exception");
            EXPECT_EQ(n->m_ClassName, "KV_Thread::ExceptionHandler");
            EXPECT_EQ(n->m_MethodName, "");
            report = n;
            m_App.OnGeneralNotify(n); // frees it
        } else {
            HandleThreadMessage(message, m_App.m_Handler);
        }
    }
}

struct ExceptionCase {
    const char* name;
    // A function instead of a ready-made exception, so that each test creates its own when it
    // runs. The lambdas in the table capture nothing and so convert to a plain function pointer.
    std::exception_ptr (*make)();
    const char* notification; // nullptr: nothing is sent
};

void PrintTo(const ExceptionCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExceptionKind : public KV_ThreadTest, public ::testing::WithParamInterface<ExceptionCase> {};

// Classification on the calling thread (the worker is not started).
TEST_P(ExceptionKind, IsNotifiedWithThePrebuiltNotificationOfItsKind)
{
    m_Worker.ExceptionHandler(GetParam().make());
    // No waiting is needed: the handler ran on this thread, so whatever it sends is already queued
    // when it returns.
    ThreadMessage* message = TakeAppMessage(m_App, 0);
    if (GetParam().notification == nullptr) {
        EXPECT_EQ(message, nullptr);
        return;
    }
    NotificationThreadMessage* notification = AsNotification(message);
    ASSERT_NE(notification, nullptr);
    EXPECT_TRUE(notification->IsPrebuilt());
    EXPECT_EQ(notification->m_Text, GetParam().notification);
    m_App.OnGeneralNotify(notification);
}

// filesystem_error and ios_base::failure are system_errors themselves, yet they give
// "CFileException" whatever their code, so their type has to be tested first. For other
// system_errors the code decides: too_many_files_open is a resource failure,
// operation_not_supported is "not supported", and invalid_argument sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ExceptionKind,
    ::testing::Values(
        ExceptionCase{"BadAlloc", [] { return std::make_exception_ptr(std::bad_alloc()); }, "CMemoryException"},
        ExceptionCase{"StreamFailure",
                      [] { return std::make_exception_ptr(std::ios_base::failure("read")); }, "CFileException"},
        ExceptionCase{"FilesystemError",
                      [] {
                          return std::make_exception_ptr(std::filesystem::filesystem_error(
                              "open", std::make_error_code(std::errc::permission_denied)));
                      },
                      "CFileException"},
        ExceptionCase{"NoDescriptorLeft",
                      [] {
                          return std::make_exception_ptr(
                              std::system_error(std::make_error_code(std::errc::too_many_files_open), "eventfd"));
                      },
                      "CResourceException"},
        ExceptionCase{"NotSupported",
                      [] {
                          return std::make_exception_ptr(
                              std::system_error(std::make_error_code(std::errc::operation_not_supported), "ioctl"));
                      },
                      "CNotSupportedException"},
        ExceptionCase{"OtherSystemError",
                      [] {
                          return std::make_exception_ptr(
                              std::system_error(std::make_error_code(std::errc::invalid_argument), "x"));
                      },
                      nullptr},
        ExceptionCase{"RuntimeError", [] { return std::make_exception_ptr(std::runtime_error("x")); }, nullptr},
        ExceptionCase{"NoException", [] { return std::exception_ptr(); }, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KV_ThreadTest, SecondExceptionWhileOneIsHandledIsIgnored)
{
    m_Worker.m_FailAgainInMemoryWatch = true;
    m_Worker.ExceptionHandler(std::make_exception_ptr(std::bad_alloc()));
    // One call proves that the nested exception was dropped at the guard and did not start a
    // second round of the memory watch.
    EXPECT_EQ(m_Worker.m_MemoryLevelCalls.load(), 1);

    NotificationThreadMessage* first = AsNotification(TakeAppMessage(m_App, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_Text, "CMemoryException");
    m_App.OnGeneralNotify(first);
    EXPECT_EQ(TakeAppMessage(m_App, 0), nullptr); // no "CFileException"

    // The guard is released afterwards.
    m_Worker.m_FailAgainInMemoryWatch = false;
    m_Worker.ExceptionHandler(std::make_exception_ptr(std::ios_base::failure("later")));
    NotificationThreadMessage* second = AsNotification(TakeAppMessage(m_App, 0));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_Text, "CFileException");
    m_App.OnGeneralNotify(second);
}

TEST_F(KV_ThreadTest, WindowMessagesReachTheThreadWindowsHandlers)
{
    ASSERT_TRUE(ThreadWindow::RegisterMessage(WM_Test_WindowMessage, "WM_Test_WindowMessage",
                                              &RouteTestWindowMessage));
    ASSERT_TRUE(StartWorker());
    const ThreadWindowHandle window{m_Worker.m_nThreadID.load()};
    ASSERT_TRUE(platform::PostThreadMessage(window.m_ThreadId, WM_COMPACTING, 100, nullptr));
    // The negative second value checks that the sign survives the way through the queue.
    ASSERT_TRUE(PostWindowMessage(window, WM_Test_WindowMessage, 5, -3));
    // A window message nobody handles gets the default processing: nothing.
    ASSERT_TRUE(PostWindowMessage(window, 0x0400, 7, 9));
    ASSERT_TRUE(platform::PostThreadMessage(window.m_ThreadId, WM_KICKIDLE, 0, nullptr));
    // A default handle names no thread, so the post is refused at once.
    EXPECT_FALSE(PostWindowMessage(ThreadWindowHandle{}, WM_Test_WindowMessage, 5, -3));

    // The queue is handled in order: once this reply is back, so are those.
    ASSERT_TRUE(Request(1));
    ASSERT_TRUE(WaitForReplies(1));
    EXPECT_EQ(m_Worker.m_CompactingLevel.load(), 100u);
    EXPECT_EQ(m_Worker.m_WindowMessageW.load(), 5u);
    EXPECT_EQ(m_Worker.m_WindowMessageL.load(), -3);
    EXPECT_EQ(m_Worker.m_CompactLevel.load(), 0u); // 100 is below the compact level
    EXPECT_EQ(m_App.GetQueue().Size(), 0u);        // nothing was notified
}

void OtherTestWindowHandler(KV_Thread&, std::uintptr_t, std::intptr_t) {}

// Registration refuses what would make a queue entry ambiguous or unroutable.
struct RefusedRegistration {
    std::string name;
    std::uint32_t number;
    const char* text;
    WindowMessageHandler handler;
};

class WindowMessageRegistration : public ::testing::TestWithParam<RefusedRegistration> {};

TEST_P(WindowMessageRegistration, IsRefused)
{
    // The number must already be taken for the "TakenByAnotherHandler" case to conflict with
    // something. Repeating this for each case does no harm, since the same number with the same
    // handler is accepted again.
    ASSERT_TRUE(ThreadWindow::RegisterMessage(WM_Test_WindowMessage, "WM_Test_WindowMessage",
                                              &RouteTestWindowMessage));
    const RefusedRegistration& refused = GetParam();
    // Compared again after the refusal: a rejected registration must not leave its name behind.
    // The copy is needed so that the comparison does not depend on the storage behind the returned
    // text.
    const std::string before = ThreadMessage::GetMessageName(refused.number);
    EXPECT_FALSE(ThreadWindow::RegisterMessage(refused.number, refused.text, refused.handler));
    EXPECT_EQ(ThreadMessage::GetMessageName(refused.number), before);
}

// Each row breaks one rule. 0x80F2 and 0x80F3 lie in the accepted range and are otherwise free, so
// the missing handler or name is the only ground for refusing them.
INSTANTIATE_TEST_SUITE_P(
    KV_ThreadTest, WindowMessageRegistration,
    ::testing::Values(
        RefusedRegistration{"BelowTheApplicationRange", 0x0400, "WM_Test_Low", &RouteTestWindowMessage},
        RefusedRegistration{"ThatIsAThreadMessage", WM_General_Command, "WM_Test_Command", &RouteTestWindowMessage},
        RefusedRegistration{"TakenByAnotherHandler", WM_Test_WindowMessage, "WM_Test_Other", &OtherTestWindowHandler},
        RefusedRegistration{"WithoutAHandler", 0x80F2, "WM_Test_NoHandler", nullptr},
        RefusedRegistration{"WithoutAName", 0x80F3, nullptr, &RouteTestWindowMessage}),
    [](const ::testing::TestParamInfo<RefusedRegistration>& info) { return info.param.name; });

TEST(WindowMessageRegistrationAgain, WithTheSameHandlerIsHarmlessAndNamesTheMessage)
{
    EXPECT_TRUE(ThreadWindow::RegisterMessage(WM_Test_WindowMessage, "WM_Test_WindowMessage",
                                              &RouteTestWindowMessage));
    EXPECT_TRUE(ThreadWindow::RegisterMessage(WM_Test_WindowMessage, "WM_Test_WindowMessage",
                                              &RouteTestWindowMessage));
    EXPECT_TRUE(ThreadWindow::HandlesMessage(WM_Test_WindowMessage));
    EXPECT_STREQ(ThreadMessage::GetMessageName(WM_Test_WindowMessage), "WM_Test_WindowMessage");
    EXPECT_FALSE(ThreadWindow::HandlesMessage(0x80F2));
}

TEST_F(KV_ThreadTest, TimerEventWithAnUnknownIdIsReported)
{
    ASSERT_TRUE(StartWorker());
    // No timer has the id 4242, and the id has to appear in the report together with the thread's
    // name.
    ASSERT_TRUE(platform::PostThreadMessage(m_Worker.m_nThreadID.load(), WM_TIMER, 4242, nullptr));
    NotificationThreadMessage* report = AsNotification(TakeAppMessage(m_App));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->m_Level, 3);
    EXPECT_EQ(report->m_Text, "unexpected timer event nIDEvent == 4242 [Worker]");
    m_App.OnGeneralNotify(report);
}

TEST_F(KV_ThreadTest, NothingIsDispatchedOnceTheProgramShutsDown)
{
    ASSERT_TRUE(StartWorker());
    // Set only after the worker is ready, so that it is the pump that meets the flag and not the
    // start.
    g_RunFlags.m_ShuttingDown = true;
    ASSERT_TRUE(platform::PostThreadMessage(m_Worker.m_nThreadID.load(), WM_COMPACTING, 100, nullptr));
    // Sends are refused now; a message handed over through PostTo still
    // arrives, and must be left to the pool unhandled.
    auto message = std::make_unique<GeneralThreadMessage>(WM_General_Command, 9, true, true);
    ASSERT_TRUE(message->PostTo(&m_Worker, &m_Worker));
    // The queue now refers to the message. Without the release the pointer would free it at the
    // end of the test while the pool still has to reclaim it.
    message.release();

    // An empty queue shows that the worker keeps taking entries during shutdown and merely does
    // not act on them. Stopping earlier could leave them queued, and the checks below would prove
    // nothing.
    ASSERT_TRUE(WaitUntil([this] { return m_Worker.GetQueue().Size() == 0; }));
    ASSERT_TRUE(m_Worker.StopThread());
    EXPECT_EQ(m_Worker.m_CompactingLevel.load(), 0u);
    EXPECT_EQ(m_Worker.m_Handled.load(), 0);
    EXPECT_EQ(m_App.GetQueue().Size(), 0u); // no reply either
    EXPECT_EQ(g_ThreadMessagePool.Reclaim(), 1u);
}

TEST_F(KV_ThreadTest, QuitComesBeforeQueuedMessagesWhichAreLeftToThePool)
{
    platform::EventObject gate;
    m_Worker.m_Behaviour = [&gate](std::uintptr_t value) {
        if (value == 1)
            gate.Wait(-1);
    };
    // Declared after gate, so it runs first when the test ends. If an assertion fails early, it
    // opens the gate and lets the blocked handler return before the stop.
    const StopAtExit<Worker> stop{m_Worker, [&gate] { gate.Set(); }};
    ASSERT_TRUE(StartWorker());
    ASSERT_TRUE(Request(1));
    // The worker is now inside the handler of request 1 and stays there until the gate opens.
    // Requests 2 and 3 are therefore certain to be queued still when the quit is posted.
    ASSERT_TRUE(WaitUntil([this] { return m_Worker.m_Handled.load() == 1; }));
    ASSERT_TRUE(Request(2));
    ASSERT_TRUE(Request(3));

    m_Worker.PostQuitMessage();
    gate.Set();
    ASSERT_TRUE(m_Worker.StopThread());

    EXPECT_EQ(m_Worker.m_Handled.load(), 1);
    ASSERT_TRUE(WaitForReplies(1)); // the request being handled was finished
    EXPECT_EQ(m_ReplyValues, std::vector<std::uintptr_t>{1});
    // Requests 2 and 3, which were never dispatched and so were not freed by the worker.
    EXPECT_EQ(g_ThreadMessagePool.Reclaim(), 2u);
}

TEST_F(KV_ThreadTest, WaitHandlesRunTheirCallbackOnTheThreadUntilRemoved)
{
    platform::EventObject ready;
    platform::EventObject failing;
    std::atomic<int> calls{0};
    std::atomic<bool> onWorker{true};
    const auto callback = [&](int fd) {
        onWorker = onWorker && platform::GetCurrentThreadId() == m_Worker.m_nThreadID.load();
        // The reset comes before the count. The test sets the event again as soon as it sees the
        // new count, and a later reset could wipe out that signal. Without any reset the
        // descriptor would stay readable and the callback would run again and again.
        ready.Reset();
        if (++calls == 3) {
            EXPECT_TRUE(m_Worker.RemoveWaitHandle(fd)); // from inside its own callback
        }
    };
    ASSERT_TRUE(m_Worker.AddWaitHandle(ready.fd(), callback));
    // Refused in turn: a descriptor already waited on, an invalid one, an empty callback, and the
    // descriptor of the thread's own queue, which the pump itself waits on. Removing a descriptor
    // that was never added fails as well.
    EXPECT_FALSE(m_Worker.AddWaitHandle(ready.fd(), callback));
    EXPECT_FALSE(m_Worker.AddWaitHandle(-1, callback));
    EXPECT_FALSE(m_Worker.AddWaitHandle(failing.fd(), KV_Thread::WaitCallback()));
    EXPECT_FALSE(m_Worker.AddWaitHandle(m_Worker.GetQueue().fd(), callback));
    EXPECT_FALSE(m_Worker.RemoveWaitHandle(failing.fd()));
    // A callback that fails: its exception goes to the exception handler.
    ASSERT_TRUE(m_Worker.AddWaitHandle(failing.fd(), [&](int fd) {
        // Reset and removal have to precede the throw, since nothing after it runs. A descriptor
        // left signalled and registered would raise the same exception on each pass of the pump.
        failing.Reset();
        m_Worker.RemoveWaitHandle(fd);
        throw std::ios_base::failure("adapter read");
    }));
    const StopAtExit<Worker> stop{m_Worker};
    ASSERT_TRUE(StartWorker());

    // Each round waits for its callback before signalling again, because two sets without a reset
    // between them would merge into a single call.
    for (int i = 1; i <= 3; ++i) {
        ready.Set();
        ASSERT_TRUE(WaitUntil([&] { return calls.load() == i; }));
    }
    ready.Set(); // removed: no longer waited on
    // The round trip makes the worker pass through its wait once more with the event set, so a
    // callback that was still registered would have had its chance to raise calls to 4.
    ASSERT_TRUE(Request(1));
    ASSERT_TRUE(WaitForReplies(1));
    EXPECT_EQ(calls.load(), 3);
    EXPECT_TRUE(onWorker.load());

    failing.Set();
    NotificationThreadMessage* notification = AsNotification(TakeAppMessage(m_App));
    ASSERT_NE(notification, nullptr);
    EXPECT_EQ(notification->m_Text, "CFileException");
    m_App.OnGeneralNotify(notification);
}

TEST_F(KV_ThreadTest, FailedInitInstanceEndsTheThreadWithoutBeingReady)
{
    m_Worker.m_FailInit = true;
    ASSERT_TRUE(m_Worker.CreateThread());
    ASSERT_TRUE(WaitUntil([this] { return m_Worker.m_Exits.load() == 1; }));
    // The thread did start, so there is still something to stop and the call succeeds.
    // ExitInstance is not run a second time, and the id goes back to 0.
    EXPECT_TRUE(m_Worker.StopThread());
    EXPECT_FALSE(m_Worker.m_Ready.load());
    EXPECT_EQ(m_Worker.m_Exits.load(), 1);
    EXPECT_EQ(m_Worker.m_nThreadID.load(), 0u);
}

} // namespace
