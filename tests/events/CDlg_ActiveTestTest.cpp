// The "Active Test" dialog offscreen, with pings answered by the test: the
// lines it shows (newest first), "Repeat", and results that come back
// after their dialog has closed, or while the pings are being shut down.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>

#include <poll.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "events/ActiveTestPings.h"
#include "events/CDlg_ActiveTest.h"

namespace {

// The error code keeps its default, so the reply count and the address, round trip and TTL decide
// the line shown.
ActiveTestPingResult Reply(const std::string& address, std::uint32_t roundTrip, std::uint8_t ttl)
{
    ActiveTestPingResult result;
    result.replies = 1;
    result.results.m_AddressText = address;
    result.results.m_RoundTrip = roundTrip;
    result.results.m_TTL = ttl;
    return result;
}

ActiveTestPingResult Failure(int code)
{
    ActiveTestPingResult result;
    result.errorCode = code;
    return result;
}

// Answers pings from a script; with `hold` set, each ping waits until the
// test releases it.
class ScriptedPings {
public:
    // Results are handed out in the order in which pings arrive, whatever host they are for.
    explicit ScriptedPings(std::vector<ActiveTestPingResult> script, bool hold = false)
        : m_Script(std::move(script))
        , m_Hold(hold)
    {
    }

    // The returned function captures `this`, so the script has to outlive the ActiveTestPings that
    // calls it. The tests declare the script first for that reason.
    ActiveTestPings::PingFunction Function()
    {
        return [this](const std::string& host, int ttl, const CPing::Options&) {
            std::unique_lock<std::mutex> lock(m_Mutex);
            // The index is taken under the lock, giving each ping its own place. With m_Released
            // at 1, ping 0 passes because 1 > 0, while ping 1 goes on waiting.
            const std::size_t index = m_Calls.size();
            m_Calls.push_back(host + " ttl " + std::to_string(ttl));
            m_Changed.notify_all();
            m_Changed.wait(lock, [&] { return !m_Hold || m_Released > index; });
            // A ping beyond the end of the script throws here instead of reading past it.
            return m_Script.at(index);
        };
    }
    // `count` is the total of pings let through since the start, not an addition: Release(2) frees
    // the first two.
    void Release(std::size_t count)
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Released = count;
        m_Changed.notify_all();
    }
    // Returns once that many pings have started, whether or not they have been answered, so a test
    // can fix the order in which they take their results.
    void WaitForCalls(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [&] { return m_Calls.size() >= count; });
    }
    std::vector<std::string> Calls()
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Calls;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<ActiveTestPingResult> m_Script;
    std::vector<std::string> m_Calls;
    std::size_t m_Released = 0;
    bool m_Hold;
};

// Handles events until every ping's result has come back.
void WaitForResults(const ActiveTestPings& pings)
{
    // The wait sleeps until an event arrives, so results must be delivered through this thread's
    // event loop. A held ping that nobody releases would keep it here for good.
    while (pings.GetRunningCount() != 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QPushButton* RepeatButton(CDlg_ActiveTest& dialog)
{
    return dialog.findChild<QPushButton*>(QString::number(CDlg_ActiveTest::ID_REPEAT));
}

TEST(CDlg_ActiveTestTest, ShowsEachResultAsALineNewestFirstAndRepeatPingsAgain)
{
    ScriptedPings script({Reply("192.168.1.20", 3, 128), Failure(11010)});
    ActiveTestPings pings(nullptr, script.Function());
    auto* dialog = new CDlg_ActiveTest(pings, "Server", "192.168.1.20", "File server");
    const std::unique_ptr<CDlg_ActiveTest> owner(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Active Test");

    dialog->PingOnce();
    WaitForResults(pings);
    EXPECT_EQ(dialog->GetLines(), QStringList{"Ping: 192.168.1.20 Round Trip 3ms TTL: 128"});

    RepeatButton(*dialog)->click();
    WaitForResults(pings);
    EXPECT_EQ(dialog->GetLines(), (QStringList{"Ping Error: IP_REQ_TIMED_OUT: Request timed out",
                                               "Ping: 192.168.1.20 Round Trip 3ms TTL: 128"}));
    EXPECT_EQ(script.Calls(), (std::vector<std::string>{"192.168.1.20 ttl 255", "192.168.1.20 ttl 255"}));
}

TEST(CDlg_ActiveTestTest, RepeatWaitsUntilTheRunningPingIsAnswered)
{
    // Holding the ping keeps the dialog in its waiting state for as long as the checks need.
    ScriptedPings script({Reply("10.0.0.1", 1, 64), Reply("10.0.0.1", 2, 64)}, true);
    ActiveTestPings pings(nullptr, script.Function());
    const auto dialog = std::make_unique<CDlg_ActiveTest>(pings, "Server", "10.0.0.1", "");
    dialog->PingOnce();
    EXPECT_TRUE(dialog->IsPinging());
    EXPECT_FALSE(RepeatButton(*dialog)->isEnabled());
    // Asking again while a ping is running must be ignored, which the single recorded call and
    // single line confirm below.
    dialog->PingOnce();
    script.Release(1);
    WaitForResults(pings);
    EXPECT_FALSE(dialog->IsPinging());
    EXPECT_TRUE(RepeatButton(*dialog)->isEnabled());
    EXPECT_EQ(script.Calls().size(), 1u);
    EXPECT_EQ(dialog->GetLines().size(), 1);
}

TEST(CDlg_ActiveTestTest, AResultForAClosedDialogIsDroppedWhileAnOpenOneGetsItsOwn)
{
    ScriptedPings script({Failure(11003), Reply("10.0.0.2", 4, 64)}, true);
    ActiveTestPings pings(nullptr, script.Function());
    auto* closing = new CDlg_ActiveTest(pings, "Gone", "10.0.0.9", "");
    const auto open = std::make_unique<CDlg_ActiveTest>(pings, "Kept", "10.0.0.2", "");
    closing->PingOnce();
    // Each ping is seen to start before the next is sent. Otherwise the two could arrive in either
    // order and the open dialog might receive the failure meant for the other.
    script.WaitForCalls(1);
    open->PingOnce();
    script.WaitForCalls(2);

    closing->close(); // deletes itself
    // The dialog is really destroyed before its ping is released, so the result comes back with
    // nobody left to take it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    script.Release(2);
    WaitForResults(pings);
    EXPECT_EQ(open->GetLines(), QStringList{"Ping: 10.0.0.2 Round Trip 4ms TTL: 64"});
}

TEST(CDlg_ActiveTestTest, ShuttingThePingsDownEndsARunningPingAndDropsItsResult)
{
    // The poll has no timeout, so this ping ends when its cancel descriptor becomes readable; a
    // shutdown that failed to signal it would hang the test.
    auto pings = std::make_unique<ActiveTestPings>(nullptr, [](const std::string&, int, const CPing::Options& options) {
        // Waits for nothing but the cancel, as a ping to a silent host would.
        pollfd entry{options.cancelFd, POLLIN, 0};
        ::poll(&entry, 1, -1);
        return Failure(11050);
    });
    const auto dialog = std::make_unique<CDlg_ActiveTest>(*pings, "Server", "10.0.0.1", "");
    dialog->PingOnce();
    // The pings go first while the dialog lives on, the reverse of the usual order of destruction.
    pings.reset();
    // Gives a result that was already queued the chance to arrive, so the empty list shows that it
    // was dropped and not just late.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->GetLines().isEmpty());
    // Without its pings the dialog starts none.
    RepeatButton(*dialog)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->GetLines().isEmpty());
}

} // namespace
