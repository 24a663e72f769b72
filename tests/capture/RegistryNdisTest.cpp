// Adapter enumeration: the list enumerator, the allow-list, and the Linux
// enumerator inside network namespaces made by the test (root only).
#include "capture/source/RegistryNdis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sched.h>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "capture/source/AdapterSet.h"
#include "platform/Registry.h"
#include "tests/capture/AdapterSetTestSupport.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempHome.h"

using namespace adapter_set_test;

namespace {

// Holds its own copies of the texts, so a list filled inside a namespace thread can still be
// compared after the enumerator there is gone.
struct Description {
    std::string m_Name;
    std::string m_Address;
    std::string m_Mask;
};

// Every description the enumerator hands out after Open.
std::vector<Description> Enumerate(RegistryNdis& enumerator)
{
    std::vector<Description> descriptions;
    // A null pointer ends one pass. The next call after it starts a new pass, so calling Enumerate
    // twice gives the whole list twice.
    while (const AdapterInfo* info = enumerator.NextDevice()) {
        // The device and service names must equal the product name, which is why Description keeps
        // a single name. A mismatch is recorded, but the loop goes on.
        EXPECT_EQ(info->m_DeviceName, info->m_ProductName);
        EXPECT_EQ(info->m_ServiceName, info->m_ProductName);
        EXPECT_EQ(info->m_Hidden, 0);
        descriptions.push_back({info->m_ProductName, info->m_IpAddressText, info->m_MaskText});
    }
    return descriptions;
}

// EXPECT_EQ on two vectors of descriptions needs this. It compares all three texts, so a wrong
// mask alone makes the lists differ.
bool operator==(const Description& a, const Description& b)
{
    return a.m_Name == b.m_Name && a.m_Address == b.m_Address && a.m_Mask == b.m_Mask;
}

// GoogleTest finds this by argument-dependent look-up and uses it in failure messages. Without it
// a mismatch would be printed as raw bytes.
void PrintTo(const Description& d, std::ostream* out)
{
    *out << "{" << d.m_Name << ", \"" << d.m_Address << "\", \"" << d.m_Mask << "\"}";
}

} // namespace

TEST(RegistryNdisLinux, PseudoDevicesAndAllowListText)
{
    // Capture pseudo-devices are skipped: a few named exactly (a longer name
    // is an ordinary interface) and whole families by prefix.
    struct NameCase {
        const char* m_Name;
        bool m_Pseudo;
    };
    const NameCase names[] = {
        {"any", true},        {"anyway", false}, {"nflog", true},  {"nflog0", false},
        {"usbmon12", true},   {"dbus-system", true}, {"eth0", false}, {"wlp3s0", false},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(RegistryNdisLinux::IsPseudoDevice(c.m_Name), c.m_Pseudo) << c.m_Name;

    struct ListCase {
        const char* m_Text;
        std::vector<std::string> m_Names;
    };
    // In the third case the commas cut the text into " eth0 ", "\teth1", "", " " and "veth-x ".
    // Blanks and tabs are trimmed from each piece and pieces left empty are dropped, so three
    // names remain. A lone comma therefore gives an empty list.
    const ListCase lists[] = {
        {"", {}},
        {"eth0", {"eth0"}},
        {" eth0 ,\teth1,, ,veth-x ", {"eth0", "eth1", "veth-x"}},
        {",", {}},
    };
    for (const ListCase& c : lists)
        EXPECT_EQ(RegistryNdisLinux::SplitAllowList(c.m_Text), c.m_Names) << '"' << c.m_Text << '"';
}

TEST(RegistryNdisList, DescribesTheGivenDevicesInOrder)
{
    // The empty device name in the middle takes no place: three names go in, and the count and the
    // descriptions show two.
    RegistryNdisList enumerator(nullptr, {"file:/tmp/a.pcap", "", "file:/tmp/b.snoop"});
    ASSERT_TRUE(enumerator.Open());
    EXPECT_EQ(enumerator.GetKeyCount(), 2);

    const std::vector<Description> expected = {{"file:/tmp/a.pcap", "", ""}, {"file:/tmp/b.snoop", "", ""}};
    EXPECT_EQ(Enumerate(enumerator), expected);
    // The iteration starts again after the end.
    EXPECT_EQ(Enumerate(enumerator), expected);

    // Closing differs from reaching the end of a pass: the next call gives null again instead of
    // starting over.
    enumerator.Close();
    EXPECT_EQ(enumerator.GetKeyCount(), 0);
    EXPECT_EQ(enumerator.NextDevice(), nullptr);
}

TEST(RegistryNdisLinux, AllowListComesFromTheRegistryUnlessTheEnvironmentOverrides)
{
    TempFolder folder;
    auto store = std::make_shared<platform::RegistryStore>(folder.Path());
    const platform::RegKey key{platform::RegistryHive::HKEY_LOCAL_MACHINE, RegistryNdis::kRootPath};
    ASSERT_TRUE(store->CreateKey(key));
    // The blank after the comma is deliberate input: the names expected below come back without
    // it, so the stored text is split like the one from the environment.
    ASSERT_TRUE(store->SetString(key, RegistryNdisLinux::kAllowListValue, "kvnone0, kvnone1"));

    {
        ScopedEnvironment unset(RegistryNdisLinux::kAllowListVariable, nullptr);
        RegistryNdisLinux enumerator(nullptr, store);
        // Open succeeds even if no interface matches the list. A caller learns that nothing was
        // kept from the count of 0 or the first null description.
        ASSERT_TRUE(enumerator.Open());
        EXPECT_EQ(enumerator.GetAllowList(), (std::vector<std::string>{"kvnone0", "kvnone1"}));
        // No interface of that name exists: nothing is kept.
        EXPECT_EQ(enumerator.GetKeyCount(), 0);
        EXPECT_EQ(enumerator.NextDevice(), nullptr);
    }
    {
        ScopedEnvironment list(RegistryNdisLinux::kAllowListVariable, "kvnone2");
        RegistryNdisLinux enumerator(nullptr, store);
        ASSERT_TRUE(enumerator.Open());
        // The variable replaces the stored list and is not merged with it: kvnone0 and kvnone1 are
        // still in the store but do not appear.
        EXPECT_EQ(enumerator.GetAllowList(), (std::vector<std::string>{"kvnone2"}));
        EXPECT_EQ(enumerator.GetKeyCount(), 0);
    }
    {
        // Set but empty: every interface.
        ScopedEnvironment empty(RegistryNdisLinux::kAllowListVariable, "");
        RegistryNdisLinux enumerator(nullptr, store);
        ASSERT_TRUE(enumerator.Open());
        // An empty variable still overrides the stored names, and an empty allow-list means no
        // restriction. What is then found depends on the machine, so the loop checks only which
        // names must be absent and expects no count.
        EXPECT_TRUE(enumerator.GetAllowList().empty());
        for (const Description& d : Enumerate(enumerator)) {
            EXPECT_NE(d.m_Name, "lo");
            EXPECT_FALSE(RegistryNdisLinux::IsPseudoDevice(d.m_Name)) << d.m_Name;
        }
    }
}

TEST(RegistryNdisLinux, AnAllowListMatchingNothingLeavesTheSetWithoutAdapters)
{
    ReportCollector reports;
    TempFolder folder;
    ScopedEnvironment list(RegistryNdisLinux::kAllowListVariable, "kvnone0");
    FakeAdapterSet set(48);
    RegistryNdisLinux enumerator(&set, std::make_shared<platform::RegistryStore>(folder.Path()));
    // An enumerator that keeps nothing opens without error, as the test above shows. It is the set
    // that turns this into a failure, with exactly one report.
    EXPECT_FALSE(set.Initialise(enumerator));
    EXPECT_EQ(reports.Count(3, "no adapters discovered"), 1);
    EXPECT_EQ(set.GetCount(), 0);
}

// --- In network namespaces (root) -------------------------------------------

// Two network namespaces made for one test: the test's own, where the
// enumeration runs, and a peer namespace that holds the other ends of its
// veth links, so that the test's namespace holds exactly the links made for
// it. Both are removed (with their links) afterwards.
class NamespaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a fatal failure in SetUp keeps the test body from running, but TearDown still
        // runs. It then finds in m_Made just the namespaces that were really created.
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to make network namespaces";
        RemoveLeftovers();
        static std::atomic<int> counter{0};
        // The process id keeps test programs running at the same time apart, and the counter keeps
        // tests within one process apart. RemoveLeftovers parses this PID-N form, so the two must
        // change together.
        const std::string suffix = std::to_string(::getpid()) + "-" + std::to_string(counter++);
        m_Namespace = "kvenum-" + suffix;
        m_Peer = "kvpeer-" + suffix;
        if (!Run("ip netns add " + m_Namespace))
            GTEST_SKIP() << "cannot make network namespaces here";
        // Noted directly after each creation, so that a failure to make the peer namespace still
        // leaves this one to be removed.
        m_Made.push_back(m_Namespace);
        ASSERT_TRUE(Run("ip netns add " + m_Peer));
        m_Made.push_back(m_Peer);
    }

    void TearDown() override
    {
        for (const std::string& name : m_Made) {
            // A concurrent "ip netns" of another process can hold the mount
            // for a moment: try again before giving up.
            bool removed = false;
            for (int attempt = 0; attempt < 5 && !removed; ++attempt)
                removed = Run("ip netns del " + name);
            // Run tells only success or failure, so the message runs the command once more to get
            // its text.
            if (!removed)
                ADD_FAILURE() << "could not remove network namespace " << name << ": "
                              << Output("ip netns del " + name);
        }
        if (!m_BatchFile.empty())
            std::filesystem::remove(m_BatchFile);
    }

    // Namespaces of this test whose process is gone (it crashed before its
    // TearDown): "kvenum-PID-N" and "kvpeer-PID-N".
    static void RemoveLeftovers()
    {
        // With an error code, a missing /run/netns gives an empty iteration instead of an
        // exception.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error)) {
            const std::string name = entry.path().filename().string();
            int pid = 0;
            int number = 0;
            // Catches any character after the second number. "kvenum-12-3" converts two values and
            // is accepted, "kvenum-12-3x" converts three and "kvenum-12" only one, so both of
            // those are passed over.
            char rest = 0;
            if (std::sscanf(name.c_str(), "kvenum-%d-%d%c", &pid, &number, &rest) != 2 &&
                std::sscanf(name.c_str(), "kvpeer-%d-%d%c", &pid, &number, &rest) != 2)
                continue;
            // Signal 0 sends nothing and only asks whether the process exists. Just ESRCH proves
            // it gone: EPERM would mean a live process of another user. Ids of 0 or less are
            // excluded because kill takes them as process groups.
            if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
                Run("ip netns del " + name);
        }
    }

    static bool Run(const std::string& command) { return CommandSucceeds(command); }
    // What the command writes (both streams), for failure messages.
    static std::string Output(const std::string& command) { return CommandOutput(command + " 2>&1"); }

    // Runs `commands` (lines of ip's batch language) in the test's
    // namespace, as one ip process.
    bool RunBatch(const std::vector<std::string>& commands)
    {
        m_BatchFile = std::filesystem::temp_directory_path() / (m_Namespace + ".batch");
        {
            // The inner block closes the file, and so flushes it, before ip is started to read it.
            std::ofstream file(m_BatchFile);
            for (const std::string& command : commands)
                file << command << '\n';
            if (!file)
                return false;
        }
        // The -n option makes ip itself work in the namespace, so the calling thread need not join
        // it.
        return Run("ip -n " + m_Namespace + " -batch " + m_BatchFile.string());
    }

    // "link add NAME type veth peer name ... netns PEER": a veth whose other
    // end lies in the peer namespace.
    std::string AddVeth(const std::string& name, int number) const
    {
        // AddVeth("kva", 1) gives "link add kva type veth peer name p1 netns" and the peer's name.
        // All far ends share that one namespace, so each link of a test needs a different number.
        return "link add " + name + " type veth peer name p" + std::to_string(number) + " netns " + m_Peer;
    }

    // Runs `body` on a thread that has joined the test's namespace.
    void RunInNamespace(const std::function<void()>& body)
    {
        std::string error;
        // setns moves only the calling thread to the other network namespace. Using a thread that
        // ends afterwards leaves the rest of the test program where it was, with nothing to switch
        // back.
        std::thread thread([&] {
            const std::string path = "/run/netns/" + m_Namespace;
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                error = "open " + path + ": " + std::strerror(errno);
                return;
            }
            if (::setns(fd, CLONE_NEWNET) != 0) {
                error = std::string("setns: ") + std::strerror(errno);
                ::close(fd);
                return;
            }
            ::close(fd);
            body();
        });
        // The body and the error text work on variables of the waiting thread without a lock. They
        // may be read only after this join.
        thread.join();
        // An assertion here returns from this helper only, and one inside a body returns only from
        // that body. The test itself goes on, so callers must check the results they collected.
        ASSERT_EQ(error, "");
    }

    std::string m_Namespace;
    std::string m_Peer;
    std::vector<std::string> m_Made;
    std::filesystem::path m_BatchFile;
    TempFolder m_Settings;
};

TEST_F(NamespaceTest, ThreeVethsAreListedWithTheirAddressesAndMasks)
{
    ASSERT_TRUE(RunBatch({
        AddVeth("kva", 1),
        AddVeth("kvb", 2),
        AddVeth("kvc", 3),
        "addr add 192.168.77.1/24 dev kvb",
        "addr add 192.168.77.9/24 dev kvb",
        "addr add 10.77.3.4/16 dev kvc",
        "link set kvb up",
        "link set kvc up",
    }));

    ScopedEnvironment unset(RegistryNdisLinux::kAllowListVariable, nullptr);
    std::vector<Description> listed;
    RunInNamespace([&] {
        // Created inside the body so that its queries come from the thread that has joined the
        // namespace.
        RegistryNdisLinux enumerator(nullptr, std::make_shared<platform::RegistryStore>(m_Settings.Path()));
        ASSERT_TRUE(enumerator.Open());
        // A new network namespace has a loopback interface too. It is not counted, so only the
        // three veths remain.
        EXPECT_EQ(enumerator.GetKeyCount(), 3);
        listed = Enumerate(enumerator);
    });

    // kva is down and has no address: listed all the same, with empty texts.
    const std::vector<Description> expected = {
        {"kva", "", ""},
        {"kvb", "192.168.77.1", "255.255.255.0"},
        {"kvc", "10.77.3.4", "255.255.0.0"},
    };
    EXPECT_EQ(listed, expected);
}

TEST_F(NamespaceTest, TheAllowListRestrictsTheInterfaces)
{
    ASSERT_TRUE(RunBatch({AddVeth("kva", 1), AddVeth("kvb", 2), AddVeth("kvc", 3)}));

    // From the registry value...
    {
        auto store = std::make_shared<platform::RegistryStore>(m_Settings.Path());
        const platform::RegKey key{platform::RegistryHive::HKEY_LOCAL_MACHINE, RegistryNdis::kRootPath};
        ASSERT_TRUE(store->CreateKey(key));
        // Out of order and with one name that does not exist: kvmissing is passed over without
        // making Open fail.
        ASSERT_TRUE(store->SetString(key, RegistryNdisLinux::kAllowListValue, "kvc,kva,kvmissing"));
        ScopedEnvironment unset(RegistryNdisLinux::kAllowListVariable, nullptr);
        std::vector<Description> listed;
        RunInNamespace([&] {
            RegistryNdisLinux enumerator(nullptr, store);
            ASSERT_TRUE(enumerator.Open());
            listed = Enumerate(enumerator);
        });
        // In interface order, not in the order of the list.
        const std::vector<Description> expected = {{"kva", "", ""}, {"kvc", "", ""}};
        EXPECT_EQ(listed, expected);
    }
    // ...or from the environment, which wins over it.
    {
        ScopedEnvironment list(RegistryNdisLinux::kAllowListVariable, "kvb");
        std::vector<Description> listed;
        RunInNamespace([&] {
            RegistryNdisLinux enumerator(nullptr, std::make_shared<platform::RegistryStore>(m_Settings.Path()));
            ASSERT_TRUE(enumerator.Open());
            listed = Enumerate(enumerator);
        });
        const std::vector<Description> expected = {{"kvb", "", ""}};
        EXPECT_EQ(listed, expected);
    }
}

TEST_F(NamespaceTest, FortyVethsGiveTheTooManyReportAndTheFirst31)
{
    std::vector<std::string> commands;
    for (int i = 0; i < 40; ++i)
        commands.push_back(AddVeth("kv" + std::to_string(i), i));
    ASSERT_TRUE(RunBatch(commands));

    ReportCollector reports;
    ScopedEnvironment unset(RegistryNdisLinux::kAllowListVariable, nullptr);
    FakeAdapterSet set(64);
    bool initialised = false;
    RunInNamespace([&] {
        RegistryNdisLinux enumerator(&set, std::make_shared<platform::RegistryStore>(m_Settings.Path()));
        initialised = set.Initialise(enumerator);
    });

    EXPECT_TRUE(initialised);
    // The report gives the number found, 40, while the set keeps 31: kv0 to kv30.
    EXPECT_EQ(reports.Count(4, "Too many adapters (40); using only the first 31"), 1);
    ASSERT_EQ(set.GetCount(), 31);
    for (int i = 0; i < 31; ++i) {
        // The order is that of creation, not of the alphabet, which would put kv10 before kv2.
        EXPECT_EQ(set.GetAdapter(i)->GetDeviceName(), "kv" + std::to_string(i));
        EXPECT_EQ(set.GetAdapter(i)->GetInterfaceNumber(), i);
    }
}

TEST_F(NamespaceTest, RealAdaptersOnVethsShareTheBuffersByTheirTenGigabitSpeeds)
{
    // libpcap opens only interfaces that are up.
    ASSERT_TRUE(RunBatch({AddVeth("kva", 1), AddVeth("kvb", 2), AddVeth("kvc", 3), "link set kva up",
                          "link set kvb up", "link set kvc up"}));

    ReportCollector reports;
    ScopedEnvironment home("KORVANE_HOME", m_Settings.Path().string());
    ScopedEnvironment unset(RegistryNdisLinux::kAllowListVariable, nullptr);
    AdapterSet set(48);
    bool initialised = false;
    bool started = false;
    bool stopped = false;
    RunInNamespace([&] {
        // Without an argument the set uses an enumerator of its own. Initialise, Start and Stop
        // all run inside the namespace, because the interfaces can be found and opened only there.
        initialised = set.Initialise();
        started = set.Start();
        stopped = set.Stop();
    });

    // Comes before the assertions that can end the test, so that any reports explaining a failure
    // are shown first.
    for (const Report& report : reports.Take())
        ADD_FAILURE() << "unexpected report: " << report.m_Level << " " << report.m_ClassName << "::" << report.m_MethodName << " "
                      << report.m_Text;
    ASSERT_TRUE(initialised);
    ASSERT_EQ(set.GetCount(), 3);
    // One such speed already exceeds 32 bits, hence the 64-bit type for it and for the sum of
    // 30,000,000,000 below.
    constexpr std::uint64_t kTenGigabits = 10'000'000'000;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(set.GetAdapter(i)->GetLinkSpeed(), kTenGigabits);
        // Three equal speeds split the 48 buffers into 16 each. The event positions follow on from
        // one another: 0, 16 and 32.
        EXPECT_EQ(set.GetAdapter(i)->GetReceiveBufferCount(), 16u);
        EXPECT_EQ(set.GetAdapter(i)->GetFirstEventPosition(), 16 * i);
    }
    EXPECT_EQ(set.GetTotalLinkSpeed(), 3 * kTenGigabits);
    EXPECT_EQ(set.GetAdapter(0)->GetName(), "kva");
    EXPECT_TRUE(started);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(set.IsRunning());
}
