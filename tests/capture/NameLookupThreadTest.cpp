// Host-name look-ups on a real engine thread: replies travel as window
// messages through the thread window to OnIpNameReply; clearing the table
// while workers run is clean; and the system resolver, in a network
// namespace with its own hosts file and name server, is asked again only
// about what could not be answered yet.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "capture/hosts/NameTable.h"
#include "foundation/KV_Thread.h"
#include "foundation/TimeSpan.h"
#include "tests/capture/NameLookupTestSupport.h"
#include "tests/support/CommandRunner.h"

namespace {

// The monitor's part in name look-ups: an engine thread with a window that
// owns an IP name table and hands the replies to it.
class LookupThread : public KV_Thread, public IpNameReplyTarget {
public:
    LookupThread()
        : KV_Thread("NameLookups")
    {
    }
    ~LookupThread() override { StopThread(); }

    bool InitInstance() override
    {
        CreateThreadWindow();
        return KV_Thread::InitInstance();
    }
    int ExitInstance() override
    {
        // The table and the socket interface belong to this thread.
        m_Table.reset();
        g_WinSockIf.CancelAll(true);
        g_WinSockIf.SetResolver(OfflineResolver());
        g_WinSockIf.Attach(ThreadWindowHandle{}, WinSockIf::kDefaultMaximum, WinSockIf::kDefaultMessage,
                           WinSockIf::kDefaultFamily);
        return KV_Thread::ExitInstance();
    }

    // Runs work on the thread and waits until it has run.
    void Run(const std::function<void()>& work)
    {
        std::promise<void> done;
        std::function<void()> wrapped = [&] {
            work();
            done.set_value();
        };
        auto message = std::make_unique<GeneralThreadMessage>(
            WM_General_Command, reinterpret_cast<std::uintptr_t>(&wrapped), false, true);
        ASSERT_TRUE(SendOwned(message, this));
        done.get_future().wait();
    }

    void DispatchThreadMessage(ThreadMessage* message) override
    {
        if (message->m_Number != WM_General_Command) {
            KV_Thread::DispatchThreadMessage(message);
            return;
        }
        HandleThreadMessage(message, [](ThreadMessage& request) {
            (*reinterpret_cast<std::function<void()>*>(static_cast<GeneralThreadMessage&>(request).m_Value))();
        });
    }

    void OnIpNameReply(std::uintptr_t wParam, std::intptr_t lParam) override
    {
        NameRequestTable* requests = m_Table ? m_Table->GetRequestTable() : nullptr;
        const bool found = requests != nullptr &&
                           requests->OnReply(static_cast<std::uint32_t>(wParam),
                                             static_cast<std::uint32_t>(static_cast<std::uintptr_t>(lParam))) != nullptr;
        std::lock_guard lock(m_Lock);
        ++(found ? m_Delivered : m_Dropped);
        m_Changed.notify_all();
    }

    // Waits until this many replies have arrived in all.
    bool WaitForReplies(int count)
    {
        std::unique_lock lock(m_Lock);
        return m_Changed.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return m_Delivered + m_Dropped >= count; });
    }
    int Delivered()
    {
        std::lock_guard lock(m_Lock);
        return m_Delivered;
    }
    int Dropped()
    {
        std::lock_guard lock(m_Lock);
        return m_Dropped;
    }

    // Used on the thread only.
    std::unique_ptr<IpAddressTable> m_Table;

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    int m_Delivered = 0;
    int m_Dropped = 0;
};

struct EntryState {
    std::int32_t status = 0;
    std::vector<std::string> names;
};

EntryState ReadEntry(LookupThread& thread, const std::vector<std::uint8_t>& ip)
{
    EntryState state;
    thread.Run([&] {
        const IpAddress* entry = thread.m_Table->FindByBytes(ip.data());
        if (entry == nullptr)
            return;
        state.status = entry->GetStatus();
        for (int i = 0; i < entry->GetNames().GetSize(); ++i)
            state.names.push_back(entry->GetNames().GetAt(i));
    });
    return state;
}

class EngineThreadLookups : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_Thread.CreateThread()); }
    void TearDown() override
    {
        m_Resolver.ReleaseAll();
        EXPECT_TRUE(WaitForWorkersToEnd());
        m_Thread.StopThread();
    }

    // Waits until no look-up runs, waits or has a reply in flight. The
    // worker count alone is not enough: the engine thread, handling the last
    // reply, starts the next waiting look-up, so the count can read zero
    // between two workers. Idle is read on the engine thread (running and
    // waiting look-ups are its own data); a worker posts its reply before it
    // stops counting, so once the count is zero there, one more round of the
    // queue has handled every reply.
    bool SettleLookups()
    {
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (!WaitForWorkersToEnd())
                return false;
            bool idle = false;
            m_Thread.Run([&] {
                idle = g_WinSockIf.GetRunningCount() == 0 && g_WinSockIf.GetQueuedCount() == 0 &&
                       WinSockIf::GetActiveWorkers() == 0;
            });
            m_Thread.Run([] {});
            if (idle)
                return true;
        }
        return false;
    }

    void CreateTable(int maximum = 0)
    {
        m_Thread.Run([&] {
            g_WinSockIf.CancelAll(true);
            g_WinSockIf.SetResolver(m_Resolver.Function());
            m_Thread.m_Table = std::make_unique<IpAddressTable>(true);
            // The window of the calling engine thread.
            m_Thread.m_Table->AttachLookups();
            if (maximum != 0)
                g_WinSockIf.Attach(m_Thread.GetWindowHandle(), maximum, WM_NameTable_IpNameReply, 2);
        });
    }

    void Add(const std::vector<std::uint8_t>& ip)
    {
        m_Thread.Run([&] { m_Thread.m_Table->GetOrCreate(ip.data(), true); });
    }

    FakeResolver m_Resolver;
    LookupThread m_Thread;
};

TEST_F(EngineThreadLookups, RepliesReachTheTableThroughTheThreadWindow)
{
    const std::vector<std::uint8_t> ip{192, 168, 10, 1};
    m_Resolver.SetAnswer(ip, {0, {"gateway.example", {"gw"}}});
    CreateTable();
    bool attached = false;
    m_Thread.Run([&] { attached = g_WinSockIf.IsAttached(); });
    EXPECT_TRUE(attached);

    Add(ip);
    ASSERT_TRUE(m_Thread.WaitForReplies(1));
    EXPECT_EQ(m_Thread.Delivered(), 1);
    const EntryState state = ReadEntry(m_Thread, ip);
    EXPECT_EQ(state.status, NameEntry::StatusResolved);
    EXPECT_EQ(state.names, (std::vector<std::string>{"gateway.example", "gw"}));
}

TEST_F(EngineThreadLookups, ClearingWhileALookupRunsDropsItsLateReply)
{
    m_Resolver.Hold();
    CreateTable();
    Add({10, 1, 0, 1});
    Add({10, 1, 0, 2});
    ASSERT_TRUE(m_Resolver.WaitForCalls(1));

    m_Thread.Run([&] { m_Thread.m_Table->Clear(true); });
    m_Resolver.ReleaseAll();
    ASSERT_TRUE(WaitForWorkersToEnd());
    // Anything the worker posted is handled before this runs.
    m_Thread.Run([] {});
    EXPECT_EQ(m_Thread.Dropped(), 1);
    EXPECT_EQ(m_Thread.Delivered(), 0);
    EXPECT_EQ(m_Resolver.Calls(), 1);
}

TEST_F(EngineThreadLookups, RepeatedClearsRaceNothingWithTheWorkers)
{
    CreateTable(4);
    for (int round = 0; round < 40; ++round) {
        m_Thread.Run([&] {
            for (std::uint8_t host = 1; host <= 6; ++host) {
                const std::uint8_t ip[4] = {10, 2, static_cast<std::uint8_t>(round), host};
                m_Thread.m_Table->GetOrCreate(ip, true);
            }
            if (round % 2 == 0)
                m_Thread.m_Table->Clear(true);
        });
    }
    ASSERT_TRUE(SettleLookups());
    std::size_t entries = 0;
    m_Thread.Run([&] {
        entries = m_Thread.m_Table->GetCount();
        m_Thread.m_Table->Clear(false);
    });
    EXPECT_EQ(entries, 6u);
    // Every worker that ran posted one reply, and each was handled once.
    EXPECT_GT(m_Resolver.Calls(), 0);
    EXPECT_EQ(m_Thread.Delivered() + m_Thread.Dropped(), m_Resolver.Calls());
}

// -- The system resolver in a network namespace ------------------------------

// A network namespace with its own hosts file and a resolv.conf that names
// a name server on the namespace's loopback; removed with the object.
class ResolverNamespace {
public:
    explicit ResolverNamespace(const std::string& hosts)
        : m_Name("kvnames" + std::to_string(::getpid()))
        , m_Folder("/etc/netns/" + m_Name)
    {
        if (::geteuid() != 0) {
            m_Problem = "needs root";
            return;
        }
        if (!CommandSucceeds("ip netns add " + m_Name)) {
            m_Problem = "ip netns add failed";
            return;
        }
        m_Created = true;
        if (!CommandSucceeds("ip -n " + m_Name + " link set lo up")) {
            m_Problem = "cannot bring up the namespace's loopback";
            return;
        }
        ::mkdir("/etc/netns", 0755);
        if (::mkdir(m_Folder.c_str(), 0755) != 0) {
            m_Problem = "cannot create " + m_Folder;
            return;
        }
        std::ofstream(m_Folder + "/hosts") << hosts;
        // One try per question: a failing server answers at once.
        std::ofstream(m_Folder + "/resolv.conf") << "nameserver 127.0.0.1\noptions attempts:1 timeout:5\n";
    }
    ~ResolverNamespace()
    {
        if (m_Created)
            CommandSucceeds("ip netns del " + m_Name);
        std::remove((m_Folder + "/hosts").c_str());
        std::remove((m_Folder + "/resolv.conf").c_str());
        ::rmdir(m_Folder.c_str());
        ::rmdir("/etc/netns"); // only when no other namespace has files there
    }

    const std::string& Problem() const { return m_Problem; }
    const std::string& Name() const { return m_Name; }
    std::string HostsFile() const { return m_Folder + "/hosts"; }
    std::string ResolvConf() const { return m_Folder + "/resolv.conf"; }

    // Moves the calling thread into the namespace; false when it could not.
    bool Enter() const { return Enter(m_Name); }
    static bool Enter(const std::string& name)
    {
        const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        const bool joined = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
        if (fd >= 0)
            ::close(fd);
        return joined;
    }

private:
    std::string m_Name;
    std::string m_Folder;
    std::string m_Problem;
    bool m_Created = false;
};

// A name server on 127.0.0.1:53 of the namespace, run by a thread of its
// own: answers PTR questions from a table (a name, or a failure code) and
// counts the questions per name.
class DnsStub {
public:
    static constexpr int kNoSuchName = 3;
    static constexpr int kServerFailure = 2;

    struct Answer {
        int rcode = kNoSuchName;
        std::string name; // with rcode 0
    };

    DnsStub(const ResolverNamespace& ns, std::map<std::string, Answer> answers)
        : m_Answers(std::move(answers))
    {
        if (::pipe2(m_Stop, O_CLOEXEC) != 0) {
            m_Problem = "pipe";
            return;
        }
        std::promise<std::string> ready;
        std::future<std::string> started = ready.get_future();
        m_Thread = std::thread([this, &ns, &ready] { Serve(ns, ready); });
        m_Problem = started.get();
    }
    ~DnsStub()
    {
        if (m_Stop[1] >= 0)
            (void)!::write(m_Stop[1], "x", 1);
        if (m_Thread.joinable())
            m_Thread.join();
        for (int fd : m_Stop)
            if (fd >= 0)
                ::close(fd);
    }

    const std::string& Problem() const { return m_Problem; }
    int Questions(const std::string& name) const
    {
        std::lock_guard lock(m_Lock);
        const auto found = m_Questions.find(name);
        return found != m_Questions.end() ? found->second : 0;
    }

private:
    void Serve(const ResolverNamespace& ns, std::promise<std::string>& ready)
    {
        if (!ns.Enter()) {
            ready.set_value("cannot enter the namespace");
            return;
        }
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(53);
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            if (fd >= 0)
                ::close(fd);
            ready.set_value("cannot bind 127.0.0.1:53 in the namespace");
            return;
        }
        ready.set_value("");
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {m_Stop[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0)
                break;
            std::uint8_t query[512];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t got =
                ::recvfrom(fd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got < 12)
                continue;
            const std::vector<std::uint8_t> reply = Reply(std::span<const std::uint8_t>(query, std::size_t(got)));
            if (!reply.empty())
                ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
        }
        ::close(fd);
    }

    // The answer to one question, or nothing for a message it cannot read.
    std::vector<std::uint8_t> Reply(std::span<const std::uint8_t> query)
    {
        std::string name;
        std::size_t at = 12;
        while (at < query.size() && query[at] != 0) {
            const std::size_t length = query[at];
            if (length > 63 || at + 1 + length > query.size())
                return {};
            if (!name.empty())
                name += '.';
            name.append(reinterpret_cast<const char*>(query.data() + at + 1), length);
            at += 1 + length;
        }
        const std::size_t questionEnd = at + 1 + 4;
        if (questionEnd > query.size())
            return {};
        Answer answer;
        {
            std::lock_guard lock(m_Lock);
            ++m_Questions[name];
            const auto found = m_Answers.find(name);
            if (found != m_Answers.end())
                answer = found->second;
        }
        const bool withRecord = answer.rcode == 0;
        std::vector<std::uint8_t> reply(query.begin(), query.begin() + static_cast<long>(questionEnd));
        reply[2] = static_cast<std::uint8_t>(0x80 | (query[2] & 0x01)); // response, recursion desired as asked
        reply[3] = static_cast<std::uint8_t>(0x80 | answer.rcode);       // recursion available
        reply[4] = 0;
        reply[5] = 1; // one question
        reply[6] = 0;
        reply[7] = withRecord ? 1 : 0;
        for (int i = 8; i < 12; ++i)
            reply[static_cast<std::size_t>(i)] = 0;
        if (withRecord) {
            std::vector<std::uint8_t> data;
            std::size_t begin = 0;
            while (begin < answer.name.size()) {
                const std::size_t dot = std::min(answer.name.find('.', begin), answer.name.size());
                data.push_back(static_cast<std::uint8_t>(dot - begin));
                data.insert(data.end(), answer.name.begin() + static_cast<long>(begin),
                            answer.name.begin() + static_cast<long>(dot));
                begin = dot + 1;
            }
            data.push_back(0);
            const std::uint8_t record[] = {0xC0, 12, 0, 12 /* PTR */, 0, 1 /* IN */, 0, 0, 0, 60,
                                           0, static_cast<std::uint8_t>(data.size())};
            reply.insert(reply.end(), std::begin(record), std::end(record));
            reply.insert(reply.end(), data.begin(), data.end());
        }
        return reply;
    }

    std::map<std::string, Answer> m_Answers;
    mutable std::mutex m_Lock;
    std::map<std::string, int> m_Questions;
    int m_Stop[2] = {-1, -1};
    std::thread m_Thread;
    std::string m_Problem;
};

// The system resolver, run by each worker after moving its own thread into
// the namespace and giving it a private mount namespace in which the
// namespace's hosts file and resolv.conf lie over the machine's (what "ip
// netns exec" does): the machine's name servers are never asked.
HostResolver ResolverInNamespace(const ResolverNamespace& ns, std::shared_ptr<std::atomic<int>> setupFailures)
{
    return [name = ns.Name(), hosts = ns.HostsFile(), resolvConf = ns.ResolvConf(),
            setupFailures](std::span<const std::uint8_t> address, int family, HostNames& names) {
        // The mounts are made private before anything is mounted, so that
        // nothing reaches the machine's own mount table.
        if (!ResolverNamespace::Enter(name) || ::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
            ++*setupFailures;
            return WSANO_RECOVERY;
        }
        return ResolveHostAddress(address, family, names);
    };
}

TEST_F(EngineThreadLookups, SystemResolverRetriesOnlyWhatTheNameServerCouldNotAnswerYet)
{
    ResolverNamespace ns("10.77.1.2 knownhost.example knownalias\n");
    if (!ns.Problem().empty())
        GTEST_SKIP() << "name look-ups in a network namespace: " << ns.Problem();
    const std::string noSuchName = "3.1.77.10.in-addr.arpa";
    const std::string serverFailure = "4.1.77.10.in-addr.arpa";
    const std::string named = "5.1.77.10.in-addr.arpa";
    DnsStub dns(ns, {{noSuchName, {DnsStub::kNoSuchName, ""}},
                     {serverFailure, {DnsStub::kServerFailure, ""}},
                     {named, {0, "dnshost.example"}}});
    if (!dns.Problem().empty())
        GTEST_SKIP() << "name server in a network namespace: " << dns.Problem();

    struct Station {
        std::vector<std::uint8_t> ip;
        std::int32_t status;
        std::vector<std::string> names;
        bool waitsForRetry;
    };
    const Station stations[] = {
        {{10, 77, 1, 2}, NameEntry::StatusResolved, {"knownhost.example", "knownalias"}, false},
        {{10, 77, 1, 5}, NameEntry::StatusResolved, {"dnshost.example"}, false},
        {{10, 77, 1, 3}, NameEntry::StatusLookupFailed, {}, false},
        {{10, 77, 1, 4}, NameEntry::StatusLookupFailed, {}, true},
    };
    auto setupFailures = std::make_shared<std::atomic<int>>(0);
    m_Thread.Run([&] {
        g_WinSockIf.CancelAll(true);
        g_WinSockIf.SetResolver(ResolverInNamespace(ns, setupFailures));
        m_Thread.m_Table = std::make_unique<IpAddressTable>(true);
        m_Thread.m_Table->AttachLookups();
    });
    for (const Station& station : stations)
        Add(station.ip);
    ASSERT_TRUE(m_Thread.WaitForReplies(4));
    ASSERT_EQ(setupFailures->load(), 0) << "could not enter the namespace";

    std::size_t waiting = 0;
    for (const Station& station : stations) {
        SCOPED_TRACE(std::to_string(station.ip[3]));
        const EntryState found = ReadEntry(m_Thread, station.ip);
        EXPECT_EQ(found.status, station.status);
        EXPECT_EQ(found.names, station.names);
        waiting += station.waitsForRetry ? 1 : 0;
    }
    std::size_t retries = 0;
    m_Thread.Run([&] { retries = m_Thread.m_Table->GetRequestTable()->GetRetryCount(); });
    EXPECT_EQ(retries, waiting);

    // The first sweep at least 5 s later asks again only about the station
    // whose server failed; a name that does not exist is not asked again.
    m_Thread.Run([&] {
        NameRequestTable* requests = m_Thread.m_Table->GetRequestTable();
        requests->ExpireRequests(Timestamp(requests->Now(), TimeSpan(5, TimeUnitSeconds)));
    });
    ASSERT_TRUE(m_Thread.WaitForReplies(5));
    ASSERT_TRUE(SettleLookups());
    EXPECT_EQ(dns.Questions(noSuchName), 1);
    EXPECT_EQ(dns.Questions(serverFailure), 2);
    EXPECT_EQ(dns.Questions(named), 1);
    EXPECT_EQ(ReadEntry(m_Thread, {10, 77, 1, 4}).status, NameEntry::StatusLookupFailed);
    EXPECT_EQ(m_Thread.Dropped(), 0);
}

} // namespace
