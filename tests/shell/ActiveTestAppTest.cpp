// The active tests of the application: which devices are scheduled as the
// monitor starts, a configuration switch that keeps them off, a device saved
// again, a result in its device's item and in the monitor window, a response
// event in the event log, a stop while a ping waits, and a result for a
// monitor window closed meanwhile. The pings are the test's own; the
// seconds are ticks the test sends.
#include <poll.h>

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "config/CWardlineSystemDoc.h"
#include "tests/shell/ActiveTestAppSupport.h"
#include "tests/support/DialogScript.h"

namespace shelltest {
namespace {

// Runs the application's active tests with a scripted ping and, where the clock matters, a fixed
// one, so addresses, times and texts can be compared exactly. A test builds a database, starts the
// application on it and sends a minute of ticks; the scheduler then calls the ping on a worker
// thread. The result comes back as a queued message, and only handling that message updates the
// device's item and the monitor window. The ping's settings therefore have to be in place before
// the ticks, and the window has to settle before its rows are read.
const platform::OleDateTime kPingTime(2026, 12, 17, 10, 20, 0);

// A ping that answers from the pinged address after `roundTrip` ms with
// time-to-live 64, or times out when `roundTrip` is negative; on request it
// waits for the scheduler's cancel first.
class ScriptedPing {
public:
    // Both settings are atomic because the test's thread writes them while a worker may be reading
    // them. They are read anew at each ping, so a change takes effect without starting again.
    std::atomic<int> m_RoundTrip{12};
    std::atomic<bool> m_WaitForCancel{false};

    // The function keeps a plain pointer to this object, which must outlive every scheduler that
    // can still call it.
    ActiveTestExec::PingFunction Function()
    {
        return [this](const std::string& host, int ttl, const CPing::Options& options) {
            {
                // Host, time-to-live and count change under one lock, so whoever sees the ping
                // started also finds its host. The lock is released before the wait below; held
                // on, it would block WaitForStart() and Hosts() until the cancel.
                std::lock_guard<std::mutex> lock(m_Lock);
                m_Hosts.push_back(host);
                m_Ttls.push_back(ttl);
                ++m_Started;
            }
            m_Changed.notify_all();
            ActiveTestPingResult result;
            if (m_WaitForCancel) {
                // The cancel makes this descriptor readable. The wait is limited to twice the hang
                // limit, so a cancel that never comes ends as a failed expectation and not as a
                // hanging test.
                pollfd wait{options.cancelFd, POLLIN, 0};
                int ready = -1;
                // A signal may interrupt poll, which then simply starts again with the full
                // time-out. Without a descriptor poll is skipped, since it ignores negative ones
                // and would sit out the whole time.
                do
                    ready = options.cancelFd >= 0 ? ::poll(&wait, 1, 2 * kActiveTestHangLimitMs) : 0;
                while (ready < 0 && errno == EINTR);
                // A time-out gives 0 and a poll error -1; both count as not cancelled.
                const bool cancelled = ready == 1;
                std::lock_guard<std::mutex> lock(m_Lock);
                m_EndedByCancel = cancelled;
                ++m_Ended;
                // The scheduler gets the same error as for an unanswered ping, so only
                // m_EndedByCancel tells the two apart.
                result.errorCode = CPing::IP_REQ_TIMED_OUT;
                return result;
            }
            // Zero still counts as an answer; only negative values time out.
            if (m_RoundTrip < 0) {
                result.errorCode = CPing::IP_REQ_TIMED_OUT;
                return result;
            }
            result.replies = 1;
            result.results.m_AddressText = host;
            result.results.m_RoundTrip = static_cast<std::uint32_t>(m_RoundTrip.load());
            result.results.m_TTL = 64;
            return result;
        };
    }

    // Until a ping has started; false when none did within the limit.
    bool WaitForStart()
    {
        // The condition is checked before waiting, so a ping that started before this call is not
        // missed. The count is never reset: after the first ping this returns true at once.
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Changed.wait_for(lock, std::chrono::milliseconds(kActiveTestHangLimitMs),
                                  [this] { return m_Started > 0; });
    }

    // Returns a copy made under the lock, so the caller can compare it while a worker adds further
    // pings.
    std::vector<std::string> Hosts()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Hosts;
    }
    std::vector<int> Ttls()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Ttls;
    }
    int Ended()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Ended;
    }
    bool EndedByCancel()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_EndedByCancel;
    }

private:
    // Guards the lists, the counts and the flag below.
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<std::string> m_Hosts;
    std::vector<int> m_Ttls;
    int m_Started = 0;
    // Counts only pings that waited for the cancel; the other paths leave it unchanged.
    int m_Ended = 0;
    // Also false while no ping has ended, so it means something only together with Ended().
    bool m_EndedByCancel = false;
};

class ActiveTestAppFakeTest : public ActiveTestAppTest {
protected:
    // "Server" (10.1.1.1) tested, with the events given.
    void StartServer(const std::vector<ResponseEvent>& events = {})
    {
        StartTesting(MakeTestDatabase({{"Server", CCfgDevice::kAddressIp, "10.1.1.1"}}, events), m_Ping->Function(),
                     [] { return kPingTime; });
    }

    // Exists before the test's body runs, so a test can choose the round trip or the wait before
    // StartServer().
    std::shared_ptr<ScriptedPing> m_Ping = std::make_shared<ScriptedPing>();
};

TEST_F(ActiveTestAppFakeTest, OnlyDevicesAskingForATestAndKnownByIpAddressOrDomainNameAreScheduled)
{
    // Two of the five qualify: "not-asked" fails by its switch, "by-mac" and "no-address" by their
    // kind of address.
    StartTesting(MakeTestDatabase(
                     {
                         {"by-ip", CCfgDevice::kAddressIp, "10.1.1.1"},
                         {"by-name", CCfgDevice::kAddressDomain, "files.example.net", true, 1, 30},
                         {"not-asked", CCfgDevice::kAddressIp, "10.1.1.2", false},
                         {"by-mac", CCfgDevice::kAddressMac, "02:00:00:00:00:01"},
                         {"no-address", CCfgDevice::kAddressNone, ""},
                     },
                     {}),
                 m_Ping->Function(), [] { return kPingTime; });
    EXPECT_TRUE(m_App->IsActiveTesting());

    QPointer<CDlg_ActiveTestMonitor> window = OpenMonitorWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(SettleMonitorWindow());
    std::vector<std::string> names = DeviceColumn(*window);
    // The order of the rows is not part of what is tested.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"by-ip", "by-name"}));
    EXPECT_EQ(window->GetNumberOfTests(), 2);
    EXPECT_EQ(window->GetControlText(CDlg_ActiveTestMonitor::IDC_NUMBER_OF_TESTS), QStringLiteral("2"));
    // The interval's hour and minute, as the window shows them.
    for (const auto& row : window->GetRows()) {
        // "by-name" was given 1 and 30, hence " 01:30"; "by-ip" gives no interval and shows zeros.
        // The leading blank belongs to the cell.
        const std::string expected = row[ActiveTestMonitorModel::COLUMN_DEVICE] == "by-name" ? " 01:30" : " 00:00";
        EXPECT_EQ(row[ActiveTestMonitorModel::COLUMN_FREQUENCY], expected) << row[0];
    }
}

TEST_F(ActiveTestAppFakeTest, WithActiveTestingDisabledNothingStartsAndTheMonitorWindowIsNotAvailable)
{
    StartTesting(MakeTestDatabase({{"Server", CCfgDevice::kAddressIp, "10.1.1.1"}}, {},
                                  [](CCfgWardline& settings) { settings.SetActiveTestingDisabled(true); }),
                 m_Ping->Function());
    EXPECT_FALSE(m_App->IsActiveTesting());
    EXPECT_EQ(m_App->GetActiveTestManager(), nullptr);
    // The device would qualify by its address, so the refusal comes from the switch.
    EXPECT_FALSE(m_App->AddActiveTest(*Item("Server")));

    DialogScript script;
    // The answer is prepared before the call that shows the box.
    script.ExpectBox(PressOk);
    EXPECT_EQ(m_App->GetViewAdministration().OpenActiveTestMonitorDialog(), nullptr);
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text, QStringLiteral("This feature is not available."));
    EXPECT_EQ(m_App->GetViewAdministration().GetActiveTestMonitorDialog(), nullptr);
}

// The device editor saves "Server" again: its old test goes and the saved
// device's test (if it asks for one) takes its place.
struct SavedAgainCase {
    const char* name;
    const char* newName;
    const char* newAddress;
    bool activeTest;
    // The device column after the save; its length is also the expected number of tests, so it is
    // empty when the test is switched off.
    std::vector<std::string> rows;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside the struct.
void PrintTo(const SavedAgainCase& c, std::ostream* out)
{
    *out << c.name;
}

class ActiveTestSavedDeviceTest : public ActiveTestAppFakeTest,
                                  public ::testing::WithParamInterface<SavedAgainCase> {};

TEST_P(ActiveTestSavedDeviceTest, HasItsTestReplaced)
{
    const SavedAgainCase& c = GetParam();
    StartServer();
    QPointer<CDlg_ActiveTestMonitor> window = OpenMonitorWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(SettleMonitorWindow());
    ASSERT_EQ(DeviceColumn(*window), (std::vector<std::string>{"Server"}));

    ExplorerInfo* server = Item("Server");
    ASSERT_NE(server, nullptr);
    ExplorerInfo copy;
    copy.CopyFrom(*server);
    copy.GetDevice()->SetName(c.newName);
    copy.GetDevice()->SetAddress(c.newAddress);
    copy.GetDevice()->SetActiveTestEnabled(c.activeTest);
    // The item carries a name apart from its device's, and a rename has to set both.
    copy.SetName(c.newName);
    ExplorerInfo* saved = m_App->GetSystemDoc().ReplaceDevice(*server, copy);
    // Comes after ReplaceDevice(), which still reads the copy, and before the assertion, so the
    // records are released even when the save failed.
    copy.DeleteRecords();
    ASSERT_NE(saved, nullptr);
    ASSERT_TRUE(SettleMonitorWindow());
    EXPECT_EQ(DeviceColumn(*window), c.rows);
    EXPECT_EQ(window->GetNumberOfTests(), static_cast<int>(c.rows.size()));
    if (!c.activeTest)
        return;

    // The new test pings the saved address and its result reaches the
    // saved device's item.
    ASSERT_TRUE(RunMinute(c.newName));
    EXPECT_EQ(m_Ping->Hosts(), (std::vector<std::string>{c.newAddress}));
    EXPECT_EQ(saved->GetLastTestText(), std::string(" ") + c.newAddress + " Round Trip 12ms TTL: 64");
}

// The case names become part of the test names, so they must be unique and without blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Saves, ActiveTestSavedDeviceTest,
    ::testing::Values(SavedAgainCase{"UnderItsName", "Server", "10.1.1.7", true, {"Server"}},
                      SavedAgainCase{"Renamed", "Gateway", "10.1.1.7", true, {"Gateway"}},
                      SavedAgainCase{"WithItsTestSwitchedOff", "Server", "10.1.1.1", false, {}},
                      SavedAgainCase{"RenamedWithItsTestSwitchedOff", "Gateway", "10.1.1.1", false, {}}),
    [](const ::testing::TestParamInfo<SavedAgainCase>& info) { return std::string(info.param.name); });

// One ping's result as the device's item keeps it and hands it on.
struct ResultCase {
    const char* name;
    int pingRoundTrip;  // negative: no answer
    int status;
    // The value the item hands on, -1 when there was no answer; it can differ from the ping's own.
    int roundTrip;
    const char* text;
    const char* monitorCell;
};

void PrintTo(const ResultCase& c, std::ostream* out)
{
    *out << c.name;
}

class ActiveTestResultTest : public ActiveTestAppFakeTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ActiveTestResultTest, ReachesTheDevicesItemAndTheMonitorWindow)
{
    const ResultCase& c = GetParam();
    m_Ping->m_RoundTrip = c.pingRoundTrip;
    StartServer();
    QPointer<CDlg_ActiveTestMonitor> window = OpenMonitorWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(SettleMonitorWindow());

    ASSERT_TRUE(RunMinute("Server"));
    EXPECT_EQ(m_Ping->Hosts(), (std::vector<std::string>{"10.1.1.1"}));
    // This is the time-to-live the request is sent with; the 64 in the texts is the reply's.
    EXPECT_EQ(m_Ping->Ttls(), (std::vector<int>{255}));
    const ExplorerInfo* server = Item("Server");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->GetLastTestStatus(), c.status);
    EXPECT_EQ(server->GetLastTestText(), c.text);
    EXPECT_EQ(server->GetLastTestTime().GetDate(), kPingTime.GetDate());

    // The starting values match no expected result, so an output the call leaves unwritten fails
    // the comparison.
    int roundTrip = -2;
    platform::OleDateTime time;
    std::string text = "left over";
    EXPECT_EQ(server->GetActiveTestResult(roundTrip, time, text), c.status);
    EXPECT_EQ(roundTrip, c.roundTrip);
    EXPECT_EQ(time.GetDate(), kPingTime.GetDate());
    // Handed back empty although GetLastTestText() holds a line for the same result.
    EXPECT_EQ(text, "");

    // The window's copy follows the result.
    ASSERT_TRUE(SettleMonitorWindow());
    ASSERT_EQ(window->GetRows().size(), 1u);
    const auto row = window->GetRows()[0];
    EXPECT_EQ(row[ActiveTestMonitorModel::COLUMN_LAST_RESULT], c.monitorCell);
    EXPECT_EQ(row[ActiveTestMonitorModel::COLUMN_LAST_TEST], ActiveTestMonitorModel::TimeText(kPingTime));
}

// A ping of 2 ms is raised to the minimum of 5, and number, text and window cell all show the
// raised value.
INSTANTIATE_TEST_SUITE_P(
    Pings, ActiveTestResultTest,
    ::testing::Values(
        ResultCase{"Answered", 12, ActiveTestResult::kStatusAnswered, 12, " 10.1.1.1 Round Trip 12ms TTL: 64", "12"},
        ResultCase{"AnsweredFasterThanTheShortestRoundTrip", 2, ActiveTestResult::kStatusAnswered, 5,
                   " 10.1.1.1 Round Trip 5ms TTL: 64", "5"},
        ResultCase{"NotAnswered", -1, ActiveTestResult::kStatusFailed, -1,
                   "Ping Error: IP_REQ_TIMED_OUT: Request timed out", "No Response"}),
    [](const ::testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.name); });

TEST_F(ActiveTestAppFakeTest, DeviceDoesNotRespondIsLoggedAtTheThirdFailedTest)
{
    m_Ping->m_RoundTrip = -1;
    // The 3 is the number of failures that raises the event: the first two minutes must leave both
    // the raised count and the log at zero.
    StartServer({{"Server", ActiveTestManager::EVENT_NOT_RESPONDING, 3, 0}});
    for (int failure = 1; failure <= 2; ++failure) {
        ASSERT_TRUE(RunMinute("Server"));
        EXPECT_EQ(m_Raised[ActiveTestManager::EVENT_NOT_RESPONDING], 0) << failure;
        EXPECT_EQ(ActiveLines(), 0) << failure;
    }
    ASSERT_TRUE(RunMinute("Server"));
    EXPECT_EQ(m_Raised[ActiveTestManager::EVENT_NOT_RESPONDING], 1);
    EXPECT_EQ(ActiveLines(), 1);
    EXPECT_EQ(LoggedEvents("Server"), (std::vector<std::string>{"Device does not respond"}));
    ASSERT_EQ(Item("Server")->GetEventCount(), 1);
    EXPECT_NE(Item("Server")->GetEvent(0)->GetActive(), nullptr);
}

TEST_F(ActiveTestAppFakeTest, StoppingWhileAPingWaitsCancelsItAndEndsTheScheduler)
{
    m_Ping->m_WaitForCancel = true;
    StartServer();
    // Ticks are sent directly because this ping gives no result for RunMinute() to wait for.
    for (int second = 0; second < kTicksPerMinute; ++second)
        m_App->TickActiveTests();
    // Stopping before the ping has started would leave nothing to cancel, and Ended() would stay
    // 0.
    ASSERT_TRUE(m_Ping->WaitForStart());

    m_App->StopActiveTests();
    // The ping ended by the cancel and its worker before the stop returned.
    EXPECT_EQ(m_Ping->Ended(), 1);
    EXPECT_TRUE(m_Ping->EndedByCancel());
    EXPECT_FALSE(m_App->IsActiveTesting());
    EXPECT_EQ(m_App->GetActiveTestManager(), nullptr);
    // Nothing of the cancelled ping reaches the device.
    Drain();
    // Checked after the queue is drained, so the zero cannot come from a message still waiting.
    EXPECT_EQ(m_Results["Server"], 0);
    EXPECT_EQ(Item("Server")->GetLastTestStatus(), ActiveTestResult::kStatusNone);
    // Further ticks go nowhere.
    m_App->TickActiveTests();
    // The one host is that of the cancelled ping.
    EXPECT_EQ(m_Ping->Hosts().size(), 1u);
}

TEST_F(ActiveTestAppFakeTest, AResultForAMonitorWindowClosedMeanwhileIsDropped)
{
    StartServer();
    QPointer<CDlg_ActiveTestMonitor> window = OpenMonitorWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(SettleMonitorWindow());

    // The result and the window's copy are in the queue when the window
    // closes.
    for (int second = 0; second < kTicksPerMinute; ++second)
        m_App->TickActiveTests();
    // Takes the messages out without handling them, which holds the result back until the window
    // is gone.
    const std::vector<platform::QueueEntry> queued = CollectUntil(ActiveTestManager::WM_ActiveTest_Tested);
    window->close();
    // Closing only posts the window's deletion; it is carried out here, before the held messages
    // are handled, or the pointer would not be null yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window.isNull());
    EXPECT_EQ(m_App->GetViewAdministration().GetActiveTestMonitorDialog(), nullptr);
    Handle(queued);
    // Only the window's copy is lost; the device still gets its result.
    EXPECT_EQ(m_Results["Server"], 1);
    EXPECT_EQ(Item("Server")->GetLastTestStatus(), ActiveTestResult::kStatusAnswered);

    // A new window shows the test with the result its device keeps.
    QPointer<CDlg_ActiveTestMonitor> again = OpenMonitorWindow();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(SettleMonitorWindow());
    ASSERT_EQ(again->GetRows().size(), 1u);
    // A window opened later fills the cell from the device's stored result, as " 12 msec ",
    // whereas a result arriving in an open window shows as "12".
    EXPECT_EQ(again->GetRows()[0][ActiveTestMonitorModel::COLUMN_LAST_RESULT], " 12 msec ");
}

} // namespace
} // namespace shelltest
