// Host-name look-ups on a real engine thread: replies travel as window
// messages through the thread window to OnIpNameReply; clearing the table
// while workers run is clean; and the system resolver answers from the
// hosts file of a network namespace.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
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
        g_WinSockIf.SetResolver({});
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

// A network namespace with its own hosts file, removed with the object.
class HostsNamespace {
public:
    explicit HostsNamespace(const std::string& hosts)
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
        ::mkdir("/etc/netns", 0755);
        if (::mkdir(m_Folder.c_str(), 0755) != 0) {
            m_Problem = "cannot create " + m_Folder;
            return;
        }
        std::ofstream(m_Folder + "/hosts") << hosts;
    }
    ~HostsNamespace()
    {
        if (m_Created)
            CommandSucceeds("ip netns del " + m_Name);
        std::remove((m_Folder + "/hosts").c_str());
        ::rmdir(m_Folder.c_str());
        ::rmdir("/etc/netns"); // only when no other namespace has files there
    }

    const std::string& Problem() const { return m_Problem; }
    const std::string& Name() const { return m_Name; }
    std::string HostsFile() const { return m_Folder + "/hosts"; }

private:
    std::string m_Name;
    std::string m_Folder;
    std::string m_Problem;
    bool m_Created = false;
};

// The system resolver, run by each worker after moving its own thread into
// the namespace and giving it a private mount namespace in which the
// namespace's hosts file lies over /etc/hosts (what "ip netns exec" does).
HostResolver ResolverInNamespace(const std::string& name, const std::string& hostsFile,
                                 std::shared_ptr<std::atomic<int>> setupFailures)
{
    return [name, hostsFile, setupFailures](std::span<const std::uint8_t> address, int family, HostNames& names) {
        const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        const bool joined = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
        if (fd >= 0)
            ::close(fd);
        // The mounts are made private before anything is mounted, so that
        // nothing reaches the machine's own mount table.
        if (!joined || ::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(hostsFile.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
            ++*setupFailures;
            return WSANO_RECOVERY;
        }
        return ResolveHostAddress(address, family, names);
    };
}

TEST_F(EngineThreadLookups, SystemResolverAnswersFromTheNamespaceHostsFile)
{
    HostsNamespace ns("10.77.1.2 knownhost.example knownalias\n");
    if (!ns.Problem().empty())
        GTEST_SKIP() << "name look-ups in a network namespace: " << ns.Problem();

    const std::vector<std::uint8_t> known{10, 77, 1, 2};
    const std::vector<std::uint8_t> unknown{10, 77, 1, 3};
    auto setupFailures = std::make_shared<std::atomic<int>>(0);
    m_Thread.Run([&] {
        g_WinSockIf.CancelAll(true);
        g_WinSockIf.SetResolver(ResolverInNamespace(ns.Name(), ns.HostsFile(), setupFailures));
        m_Thread.m_Table = std::make_unique<IpAddressTable>(true);
        m_Thread.m_Table->AttachLookups();
    });
    Add(known);
    Add(unknown);
    ASSERT_TRUE(m_Thread.WaitForReplies(2));
    ASSERT_EQ(setupFailures->load(), 0) << "could not enter the namespace";

    const EntryState found = ReadEntry(m_Thread, known);
    EXPECT_EQ(found.status, NameEntry::StatusResolved);
    EXPECT_EQ(found.names, (std::vector<std::string>{"knownhost.example", "knownalias"}));

    EntryState missing = ReadEntry(m_Thread, unknown);
    EXPECT_EQ(missing.status, NameEntry::StatusLookupFailed);
    EXPECT_TRUE(missing.names.empty());
    std::size_t waiting = 0;
    m_Thread.Run([&] { waiting = m_Thread.m_Table->GetRequestTable()->GetRetryCount(); });
    EXPECT_EQ(waiting, 1u);

    // The first sweep at least 5 s later tries again.
    m_Thread.Run([&] {
        NameRequestTable* requests = m_Thread.m_Table->GetRequestTable();
        requests->ExpireRequests(Timestamp(requests->Now(), TimeSpan(5, TimeUnitSeconds)));
    });
    ASSERT_TRUE(m_Thread.WaitForReplies(3));
    EXPECT_EQ(ReadEntry(m_Thread, unknown).status, NameEntry::StatusLookupFailed);
    m_Thread.Run([&] { waiting = m_Thread.m_Table->GetRequestTable()->GetRetryCount(); });
    EXPECT_EQ(waiting, 1u);
    EXPECT_EQ(m_Thread.Dropped(), 0);
    ASSERT_TRUE(WaitForWorkersToEnd());
}

} // namespace
