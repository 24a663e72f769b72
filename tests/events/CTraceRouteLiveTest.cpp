// Trace routes on real sockets through three network namespaces that the
// test makes: A (10.81.1.1) - R (10.81.1.2 | 10.81.2.1) - B (10.81.2.2).
// R forwards between its two links and sends 10.81.3.0/24 on to B, which
// drops it silently (a black hole). The trace threads enter A; the dialog
// gets their results through a thread queue and the request registry, as
// in the program. Every packet stays inside the namespaces. Run for both
// kinds of ICMP socket; needs root, skipped without.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <QSpinBox>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "events/CDlgTrace.h"
#include "events/TraceExec.h"
#include "platform/Poller.h"
#include "platform/ThreadQueue.h"
#include "tests/capture/VethPairTestSupport.h"

namespace trace_route_live_test {

using platform::IcmpEcho;

// A, R and B joined by two veth pairs; the names carry the process id.
class RoutedNamespaces {
public:
    // Also covers a Make that stopped half way and a test skipped after it: the fixture's members
    // are destroyed in either case.
    ~RoutedNamespaces() { Remove(); }

    // Returns an empty string when the whole network stands, else the name of the step that
    // failed. It undoes nothing on failure; that is left to Remove.
    std::string Make()
    {
        // The process id keeps two runs at the same time apart. Linux allows 15 characters for an
        // interface name: four letters and a process id of seven digits make 11.
        const std::string pid = std::to_string(getpid());
        m_A = "ktrA" + pid;
        m_R = "ktrR" + pid;
        m_B = "ktrB" + pid;
        const std::string linkA = "ktra" + pid, linkR1 = "ktrr" + pid, linkR2 = "ktrs" + pid, linkB = "ktrb" + pid;
        // Set before the first command, so that Remove also deletes the namespaces of a Make that
        // fails in the middle of the loop.
        m_Made = true;
        for (const std::string& space : {m_A, m_R, m_B}) {
            if (!CommandSucceeds("ip netns add " + space))
                return "ip netns add";
            // The result is ignored on purpose: a kernel without IPv6 lacks these keys, and the
            // traces use IPv4 alone.
            CommandSucceeds(In(space, "sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1"));
        }
        if (!CommandSucceeds("ip link add " + linkA + " netns " + m_A + " type veth peer name " + linkR1 + " netns " + m_R) ||
            !CommandSucceeds("ip link add " + linkR2 + " netns " + m_R + " type veth peer name " + linkB + " netns " + m_B))
            return "ip link add (veth)";
        const std::vector<std::vector<std::string>> addresses = {
            {m_A, linkA, "10.81.1.1/24"}, {m_R, linkR1, "10.81.1.2/24"}, {m_R, linkR2, "10.81.2.1/24"}, {m_B, linkB, "10.81.2.2/24"}};
        // Address and link state come before the routes below: the kernel refuses a route whose
        // gateway it cannot reach over a link that is up.
        for (const auto& entry : addresses) {
            if (!CommandSucceeds("ip -n " + entry[0] + " addr add " + entry[2] + " dev " + entry[1]) ||
                !CommandSucceeds("ip -n " + entry[0] + " link set " + entry[1] + " up"))
                return "ip addr add / link set up";
        }
        if (!CommandSucceeds(In(m_R, "sysctl -qw net.ipv4.ip_forward=1 net.ipv4.icmp_ratelimit=0")) ||
            !CommandSucceeds("ip -n " + m_R + " route add 10.81.3.0/24 via 10.81.2.2") ||
            !CommandSucceeds("ip -n " + m_B + " route add blackhole 10.81.3.0/24") ||
            !CommandSucceeds("ip -n " + m_A + " route add 10.81.2.0/24 via 10.81.1.2") ||
            !CommandSucceeds("ip -n " + m_A + " route add 10.81.3.0/24 via 10.81.1.2") ||
            !CommandSucceeds("ip -n " + m_B + " route add 10.81.1.0/24 via 10.81.2.1"))
            return "forwarding and routes";
        // Ping sockets for every group of A.
        if (!CommandSucceeds(In(m_A, "sysctl -qw net.ipv4.ping_group_range='0 2147483647'")))
            return "ping_group_range";
        return std::string();
    }

    // Deleting a namespace destroys the veth ends in it, and an end takes its peer along, so the
    // links need no command of their own. Failures are ignored, because after a broken Make some
    // namespaces may not exist.
    void Remove()
    {
        // Without a Make the three names are still empty, and the commands would run without a
        // namespace name.
        if (!m_Made)
            return;
        m_Made = false;
        for (const std::string& space : {m_A, m_R, m_B})
            CommandSucceeds("ip netns del " + space);
    }

    // Only builds the text; the caller runs it. Quotes inside the command are kept as they are,
    // which the value with a blank in ping_group_range depends on.
    static std::string In(const std::string& space, const std::string& command)
    {
        return "ip netns exec " + space + " " + command;
    }

    std::string m_A, m_R, m_B;

private:
    bool m_Made = false;
};

class CTraceRouteLiveTest : public ::testing::TestWithParam<IcmpEcho::SocketKind> {
protected:
    void SetUp() override
    {
        const std::string unavailable = capture_test::VethPairUnavailable();
        if (!unavailable.empty())
            GTEST_SKIP() << unavailable;
        const std::string failed = m_Net.Make();
        ASSERT_EQ(failed, "") << failed;
        bool opened = false;
        // Tries the socket inside A, because the ping group range was set for that namespace and
        // not for the one the test process lives in.
        ASSERT_EQ(capture_test::VethPair::InNamespace(m_Net.m_A, [&] { opened = IcmpEcho(GetParam()).IsOpen(); }), "");
        if (!opened)
            GTEST_SKIP() << "this kind of ICMP socket cannot be opened here";
        // Made last, since the factory copies the name of A, which is empty before Make. In a
        // skipped test the pointer stays null, and TearDown copes with that.
        m_Threads = std::make_unique<TraceThreads>(TraceExec::PostToQueue(m_Queue), InNamespaceA());
    }

    // The order matters: the dialog was built on *m_Threads and goes before it, and the queue is
    // emptied after both, when nobody else is left to free the results in it.
    void TearDown() override
    {
        m_Dialog.reset();
        m_Threads.reset();
        // What the cancelled traces posted last.
        while (const auto entry = m_Queue.Get())
            delete reinterpret_cast<TraceResult*>(entry->wParam);
    }

    // Trace engines on the trace threads, inside namespace A.
    TraceExec::RouteFactory InNamespaceA() const
    {
        // Name and socket kind are captured by value, so the factory needs nothing from the
        // fixture when a trace thread calls it later.
        return [space = m_Net.m_A, kind = GetParam()](TraceExec& exec) {
            const int fd = ::open(("/var/run/netns/" + space).c_str(), O_RDONLY | O_CLOEXEC);
            // setns with CLONE_NEWNET moves only the calling thread. The test's own thread stays
            // where it was, while sockets opened on this thread from now on belong to A.
            const bool entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
            if (fd >= 0)
                ::close(fd);
            // Throwing keeps a trace from running in the wrong namespace, where its packets could
            // leave the machine.
            if (!entered)
                throw std::runtime_error("cannot enter the namespace");
            auto route = std::make_unique<CMyTraceRoute>(exec);
            route->SetSocketKind(kind);
            return route;
        };
    }

    // The dialog starts a trace by itself, so a test can wait for results right after this call.
    void Open(const std::string& target)
    {
        m_Dialog = std::make_unique<CDlgTrace>(*m_Threads, m_Registry, target, "device", "description");
    }

    // Hands the queued results to the dialog until `ends` traces have ended.
    void DeliverUntilEnded(int ends)
    {
        // One pass of the inner loop may see more ends than were asked for and take the count
        // below zero, hence the test for greater than zero. Row results are delivered too, but do
        // not count.
        while (ends > 0) {
            platform::WaitReadable(m_Queue.fd(), -1);
            while (const auto entry = m_Queue.Get()) {
                if (entry->number == WM_Trace_Done || entry->number == WM_Trace_InitFailed ||
                    entry->number == WM_Trace_Cancelled)
                    --ends;
                // The number in wParam is an owning pointer. Wrapped at once, the result is freed
                // on every path from here on.
                std::unique_ptr<TraceResult> result(reinterpret_cast<TraceResult*>(entry->wParam));
                DeliverTraceResult(m_Registry, entry->number, std::move(result));
            }
        }
    }

    std::vector<QStringList> Rows() const
    {
        // The dialog's widgets carry their control number as object name, so a control is looked
        // up by the number's text.
        auto* list = m_Dialog->findChild<QTreeWidget*>(QString::number(CDlgTrace::IDC_LIST));
        std::vector<QStringList> rows;
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            QStringList texts;
            for (int column = 0; column < list->columnCount(); ++column)
                texts << list->topLevelItem(row)->text(column);
            rows.push_back(texts);
        }
        return rows;
    }
    QPushButton* Button(int control) const
    {
        return m_Dialog->findChild<QPushButton*>(QString::number(control));
    }
    // Both buttons have to agree: a dialog that enabled Trace again but left Cancel enabled does
    // not count as idle.
    bool IsIdle() const
    {
        return Button(CDlgTrace::ID_TRACE)->isEnabled() && !Button(CDlgTrace::ID_CANCEL_TRACE)->isEnabled();
    }
    // Stops the trace that started with the dialog and starts another with
    // a short timeout and one request per hop (on an empty list, once the
    // first has ended).
    void RetraceQuickly(int hops)
    {
        Button(CDlgTrace::ID_CANCEL_TRACE)->click();
        // The first trace's end has to be taken out of the queue here, or the caller's next wait
        // would count it as the end of the new trace.
        DeliverUntilEnded(1);
        for (auto [control, value] : {std::pair{CDlgTrace::IDC_TIMEOUT, 300}, std::pair{CDlgTrace::IDC_RETRIES, 1},
                                      std::pair{CDlgTrace::IDC_HOPS, hops}})
            m_Dialog->findChild<QSpinBox*>(QString::number(control))->setValue(value);
        Button(CDlgTrace::ID_TRACE)->click();
    }

    static void ExpectTimes(const QStringList& row)
    {
        // Relies on the three time columns lying side by side. A cell such as "0 " passes, while
        // the "*" of an error row fails in toInt.
        for (int column = CDlgTrace::ColumnAverage; column <= CDlgTrace::ColumnMaximum; ++column) {
            bool number = false;
            row[column].trimmed().toInt(&number);
            EXPECT_TRUE(number && row[column].endsWith(' ')) << row[column].toStdString();
        }
    }

    // Members are destroyed from the last to the first, so even without TearDown the dialog and
    // the threads go before the registry, the queue and the namespaces.
    RoutedNamespaces m_Net;
    platform::ThreadQueue m_Queue;
    RequestRegistry m_Registry;
    std::unique_ptr<TraceThreads> m_Threads;
    std::unique_ptr<CDlgTrace> m_Dialog;
};

TEST_P(CTraceRouteLiveTest, TheRouterIsHopOneAndTheTargetHopTwo)
{
    Open("10.81.2.2");
    DeliverUntilEnded(1);
    const std::vector<QStringList> rows = Rows();
    // An ASSERT, because the lines below index the rows and would read past the end of a shorter
    // list.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][CDlgTrace::ColumnAddress], "10.81.1.2");
    EXPECT_EQ(rows[0][CDlgTrace::ColumnHop], "1 ");
    EXPECT_EQ(rows[1][CDlgTrace::ColumnAddress], "10.81.2.2");
    EXPECT_EQ(rows[1][CDlgTrace::ColumnHop], "2 ");
    for (const QStringList& row : rows) {
        EXPECT_EQ(row[CDlgTrace::ColumnName], "") << "no names for these addresses";
        ExpectTimes(row);
    }
    EXPECT_TRUE(IsIdle());
}

TEST_P(CTraceRouteLiveTest, ARouterWhoseTimeExceededIsDroppedIsAnErrorRowAndTheTraceGoesOn)
{
    if (!HaveProgram("nft"))
        GTEST_SKIP() << "nft is not installed";
    const auto inR = [&](const std::string& command) { return RoutedNamespaces::In(m_Net.m_R, command); };
    ASSERT_TRUE(CommandSucceeds(inR("nft add table ip ktrace")));
    ASSERT_TRUE(CommandSucceeds(inR("nft \"add chain ip ktrace out { type filter hook output priority 0 ; }\"")));
    // The output hook sees only packets that R itself sends. Echo requests to B and their replies
    // are forwarded and do not pass it, so hop 2 still answers.
    ASSERT_TRUE(CommandSucceeds(inR("nft add rule ip ktrace out icmp type time-exceeded drop")));
    Open("10.81.2.2");
    RetraceQuickly(30);
    DeliverUntilEnded(1);
    const std::vector<QStringList> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (QStringList{"Error", "", "*", "*", "*", "1 "}));
    EXPECT_EQ(rows[1][CDlgTrace::ColumnAddress], "10.81.2.2");
    EXPECT_EQ(rows[1][CDlgTrace::ColumnHop], "2 ");
    EXPECT_TRUE(IsIdle());
}

// With a maximum of 3, R answers at hop 1, and the requests with time-to-live 2 and 3 reach B's
// black hole.
TEST_P(CTraceRouteLiveTest, HopsBeyondTheRouterThatNeverAnswerAreErrorRowsUpToTheMaximum)
{
    Open("10.81.3.5");
    RetraceQuickly(3);
    DeliverUntilEnded(1);
    const std::vector<QStringList> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][CDlgTrace::ColumnAddress], "10.81.1.2");
    EXPECT_EQ(rows[1], (QStringList{"Error", "", "*", "*", "*", "2 "}));
    EXPECT_EQ(rows[2], (QStringList{"Error", "", "*", "*", "*", "3 "}));
}

TEST_P(CTraceRouteLiveTest, AnUnknownHostGivesOneFailureRow)
{
    // The top-level domain "invalid" is reserved and never resolves, so the outcome does not hang
    // on some name server's data.
    Open("no-such-host.invalid");
    DeliverUntilEnded(1);
    EXPECT_EQ(Rows(), (std::vector<QStringList>{{"Error initializing trace function.", "", "", "", "", ""}}));
    EXPECT_TRUE(IsIdle());
}

TEST_P(CTraceRouteLiveTest, CancelStopsATraceWaitingForASilentHop)
{
    Open("10.81.3.5");
    // Hop 1's row, then the cancel while hop 2 waits.
    while (Rows().empty()) {
        // Delivered by hand, because DeliverUntilEnded would wait for an end that only the cancel
        // below brings.
        platform::WaitReadable(m_Queue.fd(), -1);
        while (const auto entry = m_Queue.Get())
            DeliverTraceResult(m_Registry, entry->number,
                               std::unique_ptr<TraceResult>(reinterpret_cast<TraceResult*>(entry->wParam)));
    }
    Button(CDlgTrace::ID_CANCEL_TRACE)->click();
    DeliverUntilEnded(1);
    const std::vector<QStringList> rows = Rows();
    ASSERT_EQ(rows.size(), 1u) << "no row of hop 2";
    EXPECT_EQ(rows[0][CDlgTrace::ColumnAddress], "10.81.1.2");
    EXPECT_TRUE(IsIdle());
    EXPECT_TRUE(m_Queue.Get() == std::nullopt) << "nothing after the cancelled message";
}

INSTANTIATE_TEST_SUITE_P(Sockets, CTraceRouteLiveTest,
                         ::testing::Values(IcmpEcho::SocketKind::Ping, IcmpEcho::SocketKind::Raw),
                         [](const ::testing::TestParamInfo<IcmpEcho::SocketKind>& info) {
                             // The ending of the test's name; gtest accepts only letters, digits
                             // and underscores here.
                             return std::string(info.param == IcmpEcho::SocketKind::Ping ? "PingSocket" : "RawSocket");
                         });

} // namespace trace_route_live_test
