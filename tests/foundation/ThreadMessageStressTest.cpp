// Many messages between three threads at once: every message is handled or
// discarded exactly once, every requested reply comes back, and nothing is
// left in the pool (the sanitizers report any leak or race).

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "foundation/ThreadMessage.h"
#include "foundation/ThreadPool.h"
#include "platform/EventObject.h"
#include "platform/Poller.h"
#include "platform/WinThread.h"
#include "tests/foundation/FakeApplication.h"

namespace {

constexpr int kTotalMessages = 100000;
constexpr std::uintptr_t kWantsReply = 1;
// Replies can come in bursts; the queues must not refuse them, or the
// counts below would not add up.
constexpr std::size_t kStressCapacity = 1u << 20;

struct Traffic {
    std::atomic<long> requests{0};
    std::atomic<long> replies{0};
    std::atomic<long> expectedRequests{0};
    std::atomic<long> expectedReplies{0};
    std::atomic<long> notificationsSent{0};
    std::atomic<int> sendersDone{0};
    std::atomic<bool> stop{false};
};

void CountHandled(ThreadMessage& message, Traffic& traffic)
{
    const auto& general = static_cast<const GeneralThreadMessage&>(message);
    if (!general.m_ReplyRequested && (general.m_Value & kWantsReply) != 0)
        ++traffic.replies;
    else
        ++traffic.requests;
}

// Sends `share` messages alternately to the two peers: a reply is requested
// on every fifth, one in a hundred arrives with the discard mark, and a
// sender other than the main thread also reports to the main thread now and
// then. A refused post is retried after handling the own queue.
void SendShare(int share, platform::WinThread* peers[2], bool reports, Traffic& traffic,
               const std::function<void()>& pump, const std::function<void(int)>& after = {})
{
    for (int i = 0; i < share; ++i) {
        const bool discard = i % 100 == 50;
        const bool wantsReply = !discard && i % 5 == 0;
        auto message = std::make_unique<GeneralThreadMessage>(
            WM_General_Command, (static_cast<std::uintptr_t>(i) << 1) | (wantsReply ? kWantsReply : 0), wantsReply,
            true);
        platform::WinThread* target = peers[i % 2];
        if (discard) {
            // What a monitor restart leaves behind in a queue.
            message->m_State = kDiscardMark;
            while (!message->PostTo(target, target))
                pump();
            message.release();
        } else {
            ++traffic.expectedRequests;
            if (wantsReply)
                ++traffic.expectedReplies;
            while (!SendOwned(message, target))
                pump();
        }

        if (reports && i % 1000 == 0) {
            platform::WinThread* mainThread = g_ThreadPool.m_MainThread.load();
            auto report =
                std::make_unique<NotificationThreadMessage>(3, i, "report", "Stress", "Send", "", "", -1, false, true);
            if (SendOwned(report, mainThread))
                ++traffic.notificationsSent;
            // The shared notification may still be on its way from the other
            // sender: then this send is refused, and that is all.
            if (GetExceptionNotification(0).Send(mainThread))
                ++traffic.notificationsSent;
        }
        if (i % 64 == 0)
            pump();
        if (after)
            after(i);
    }
    ++traffic.sendersDone;
}

// An engine thread that sends its share and then handles its queue until
// told to stop.
class Peer : public platform::WinThread {
public:
    explicit Peer(Traffic& traffic)
        : m_Traffic(traffic)
    {
        GetQueue().SetCapacity(kStressCapacity);
        m_Thread = std::thread([this] { Main(); });
        m_Attached.Wait(-1);
        m_Attached.Reset();
        g_ThreadPool.AddThread(this);
    }

    ~Peer() override
    {
        m_Traffic.stop = true;
        m_Go.Set();
        m_Thread.join();
        g_ThreadPool.RemoveThread(this);
    }

    void Go(int share, platform::WinThread* a, platform::WinThread* b)
    {
        m_Share = share;
        m_Peers[0] = a;
        m_Peers[1] = b;
        m_Go.Set();
    }

private:
    void Pump()
    {
        while (const auto entry = GetQueue().Get())
            HandleThreadMessage(*entry, [this](ThreadMessage& m) { CountHandled(m, m_Traffic); });
    }

    void Main()
    {
        AttachCurrentThread();
        m_Attached.Set();
        m_Go.Wait(-1);
        m_Go.Reset(); // orders Go's writes before the reads below
        if (!m_Traffic.stop) {
            SendShare(m_Share, m_Peers, true, m_Traffic, [this] { Pump(); });
            platform::Poller poller;
            poller.Add(GetQueue().fd());
            while (!m_Traffic.stop) {
                poller.Wait(20);
                Pump();
            }
        }
        DetachThread();
    }

    Traffic& m_Traffic;
    int m_Share = 0;
    platform::WinThread* m_Peers[2] = {nullptr, nullptr};
    platform::EventObject m_Attached;
    platform::EventObject m_Go;
    std::thread m_Thread;
};

// Runs the main thread's part: sends its share, then handles its queue until
// `finished` says everything has arrived. Gives up after a long idle spell
// so that a lost message fails the test instead of hanging it.
bool RunMain(FakeApplication& app, int share, platform::WinThread* peers[2], Traffic& traffic,
             const std::function<bool()>& finished, const std::function<void(int)>& after = {})
{
    SendShare(share, peers, false, traffic, [&] { app.Pump(); }, after);
    int idleRounds = 0;
    while (!finished()) {
        if (app.WaitAndPump(100) == 0) {
            if (++idleRounds > 600)
                return false;
        } else {
            idleRounds = 0;
        }
    }
    return true;
}

class ThreadMessageStress : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(g_ThreadMessagePool.GetCount(), 0u);
        m_App.GetQueue().SetCapacity(kStressCapacity);
    }

    void TearDown() override
    {
        // A prebuilt notification still queued here must be finished, or it
        // would stay marked as on its way.
        m_App.Pump();
    }

    FakeApplication m_App;
    Traffic m_Traffic;
};

TEST_F(ThreadMessageStress, EveryMessageIsHandledOrDiscardedOnceAndEveryReplyArrives)
{
    m_App.m_Handler = [this](ThreadMessage& m) { CountHandled(m, m_Traffic); };
    // Shares in whole hundreds, so that exactly 1% is discard-marked.
    const int share = 33300;
    {
        Peer b(m_Traffic);
        Peer c(m_Traffic);
        b.Go(share, &m_App, &c);
        c.Go(share, &b, &m_App);
        platform::WinThread* peers[2] = {&b, &c};
        const bool finished = RunMain(m_App, kTotalMessages - 2 * share, peers, m_Traffic, [this] {
            return m_Traffic.sendersDone == 3 && m_Traffic.requests == m_Traffic.expectedRequests &&
                   m_Traffic.replies == m_Traffic.expectedReplies &&
                   static_cast<long>(m_App.m_NotificationsTaken) == m_Traffic.notificationsSent;
        });
        EXPECT_TRUE(finished) << "requests " << m_Traffic.requests << " of " << m_Traffic.expectedRequests
                              << ", replies " << m_Traffic.replies << " of " << m_Traffic.expectedReplies;
    } // both peers stop and leave

    const long discarded = kTotalMessages - m_Traffic.expectedRequests;
    EXPECT_EQ(discarded, kTotalMessages / 100);
    EXPECT_EQ(m_Traffic.requests, m_Traffic.expectedRequests);
    EXPECT_EQ(m_Traffic.replies, m_Traffic.expectedReplies);
    EXPECT_GT(m_Traffic.notificationsSent, 0);
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), 0u) << g_ThreadMessagePool.FormatDump();
}

TEST_F(ThreadMessageStress, RestartsMarkingEverythingInFlightLeaveNothingBehind)
{
    m_App.m_Handler = [this](ThreadMessage& m) { CountHandled(m, m_Traffic); };
    const int share = kTotalMessages / 10;
    {
        Peer b(m_Traffic);
        Peer c(m_Traffic);
        b.Go(share, &m_App, &c);
        c.Go(share, &b, &m_App);
        platform::WinThread* peers[2] = {&b, &c};
        const bool finished = RunMain(
            m_App, share, peers, m_Traffic,
            [this] { return m_Traffic.sendersDone == 3 && g_ThreadMessagePool.GetCount() == 0; },
            [](int i) {
                if (i % 1000 == 999)
                    g_ThreadMessagePool.SetAllStates(kDiscardMark);
            });
        EXPECT_TRUE(finished) << g_ThreadMessagePool.FormatDump();
    }
    EXPECT_LE(m_Traffic.requests, m_Traffic.expectedRequests);
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), 0u);
}

} // namespace
