// Host learning on real traffic: two namespaces joined by a veth pair
// exchange ARP, pings and a TCP transfer while tcpdump writes the capture
// in namespace A. The capture is replayed through the host table; the (MAC,
// IP) pairs learnt as authoritative must be exactly those whose first
// appearance in the capture is on the source side, as read by tshark.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capture/HostTable.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/VethPairTestSupport.h"
#include "tools/replay/CaptureReplay.h"
#include "tools/replay/HostReplay.h"

extern char** environ;

namespace {

using namespace capture_test;
using Pair = std::pair<std::string, std::string>; // MAC text, IP text

bool HaveProgram(const char* name)
{
    return !RunCommand(std::string("command -v ") + name + " 2>/dev/null").empty();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// tcpdump writing every frame of a link in a namespace to a file; stopped
// (SIGINT, so that it flushes) by Stop or the destructor.
class Tcpdump {
public:
    // "" once tcpdump listens, else why not.
    std::string Start(const std::string& space, const std::string& link, const std::string& file,
                      const std::string& log)
    {
        const std::vector<std::string> args = {"ip", "netns", "exec", space, "tcpdump", "-i", link, "-n", "-U",
                                               "--immediate-mode", "-w", file};
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int spawned = posix_spawnp(&m_Pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            m_Pid = -1;
            return "cannot start tcpdump";
        }
        // tcpdump says "listening on" once its capture is open.
        for (int i = 0; i < 200; ++i) {
            if (ReadFile(log).find("listening on") != std::string::npos)
                return std::string();
            int status = 0;
            if (::waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
                m_Pid = -1;
                return "tcpdump ended: " + ReadFile(log);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "tcpdump did not start listening: " + ReadFile(log);
    }

    // True when tcpdump ended normally. Every frame is written as it
    // arrives (immediate mode, packet-buffered output); a short pause lets
    // the last ones of the traffic reach the file first.
    bool Stop()
    {
        if (m_Pid <= 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(m_Pid, SIGINT);
        int status = 0;
        ::waitpid(m_Pid, &status, 0);
        m_Pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    ~Tcpdump() { Stop(); }

private:
    pid_t m_Pid = -1;
};

// A socket that gives up a blocked call after ten seconds, so that a lost
// peer fails the test instead of hanging it.
int GuardedSocket()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    return fd;
}

sockaddr_in Endpoint(const char* ip, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &address.sin_addr);
    return address;
}

// Reads until the peer closes; the number of bytes, or -1 on an error.
long ReadAll(int fd)
{
    long total = 0;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return total;
        if (got < 0)
            return -1;
        total += got;
    }
}

bool WriteAll(int fd, long count)
{
    const std::vector<char> block(8192, 'k');
    while (count > 0) {
        const ssize_t put = ::write(fd, block.data(), static_cast<std::size_t>(std::min<long>(count, 8192)));
        if (put <= 0)
            return false;
        count -= put;
    }
    return true;
}

constexpr long kClientBytes = 100000;
constexpr long kServerBytes = 20000;

class HostLearningLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = VethPairUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        for (const char* program : {"tcpdump", "tshark", "ethtool", "ping"})
            if (!HaveProgram(program))
                GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
        // Without static neighbours: the ARP exchange is part of the capture.
        const std::string failed = m_Pair.Make("kh", false);
        ASSERT_TRUE(failed.empty()) << failed;
        for (const auto& [space, link] : {std::pair{m_Pair.m_NamespaceA, m_Pair.m_LinkA},
                                          std::pair{m_Pair.m_NamespaceB, m_Pair.m_LinkB}})
            ASSERT_TRUE(RunQuietly("ip netns exec " + space + " ethtool -K " + link + " gro off tso off gso off"));
    }

    void TearDown() override { m_Pair.Remove(); }

    bool Ping(const std::string& from, const char* to, int count)
    {
        return RunQuietly("ip netns exec " + from + " ping -q -i 0.05 -c " + std::to_string(count) + " " + to);
    }

    // A client in A sends kClientBytes to a server in B, which answers with
    // kServerBytes once the client has finished sending.
    void TcpExchange()
    {
        int listener = -1;
        const std::uint16_t port = static_cast<std::uint16_t>(20000 + getpid() % 20000);
        ASSERT_EQ(VethPair::InNamespace(m_Pair.m_NamespaceB,
                                        [&] {
                                            listener = GuardedSocket();
                                            const sockaddr_in at = Endpoint("10.77.0.2", port);
                                            if (listener >= 0 &&
                                                (::bind(listener, reinterpret_cast<const sockaddr*>(&at),
                                                        sizeof at) != 0 ||
                                                 ::listen(listener, 1) != 0)) {
                                                ::close(listener);
                                                listener = -1;
                                            }
                                        }),
                  "");
        ASSERT_GE(listener, 0) << "cannot listen in namespace B";

        long clientGot = -2;
        bool clientSent = false;
        std::thread client([&] {
            const std::string failure = VethPair::InNamespace(m_Pair.m_NamespaceA, [&] {
                const int fd = GuardedSocket();
                const sockaddr_in to = Endpoint("10.77.0.2", port);
                if (fd < 0)
                    return;
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
                    clientSent = WriteAll(fd, kClientBytes) && ::shutdown(fd, SHUT_WR) == 0;
                    clientGot = ReadAll(fd);
                }
                ::close(fd);
            });
            (void)failure;
        });
        // The listening socket belongs to namespace B wherever it is used.
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        long serverGot = -2;
        bool serverSent = false;
        if (connection >= 0) {
            timeval limit{10, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            serverGot = ReadAll(connection);
            serverSent = WriteAll(connection, kServerBytes);
            ::close(connection);
        }
        client.join();
        ::close(listener);
        EXPECT_EQ(serverGot, kClientBytes);
        EXPECT_TRUE(serverSent);
        EXPECT_TRUE(clientSent);
        EXPECT_EQ(clientGot, kServerBytes);
    }

    VethPair m_Pair;
    TemporaryFolder m_Folder;
};

// The (MAC, IP) pairs of a capture by first appearance, read from tshark's
// fields: for each frame its source side, then its destination side, as the
// host table learns them. The IP of a side is the IPv4 address, else the ARP
// protocol address; 0.0.0.0 is no address.
struct PairAppearances {
    std::set<Pair> m_All;
    std::set<Pair> m_FirstAsSource;
};

PairAppearances ReadPairs(const std::string& fields)
{
    PairAppearances pairs;
    for (const std::string& line : SplitLines(fields)) {
        const std::vector<std::string> f = SplitCsv(line);
        if (f.size() != 6)
            continue;
        const auto side = [&](const std::string& mac, const std::string& ip, const std::string& arp, bool source) {
            const std::string address = !ip.empty() ? ip : arp;
            if (mac.empty() || address.empty() || address == "0.0.0.0")
                return;
            if (pairs.m_All.insert({mac, address}).second && source)
                pairs.m_FirstAsSource.insert({mac, address});
        };
        side(f[0], f[1], f[2], true);
        side(f[3], f[4], f[5], false);
    }
    return pairs;
}

TEST_F(HostLearningLiveTest, AuthoritativePairsAreThoseFirstSeenAsSource)
{
    const std::string file = m_Folder.Path("live.pcap");
    {
        Tcpdump tcpdump;
        const std::string started = tcpdump.Start(m_Pair.m_NamespaceA, m_Pair.m_LinkA, file, m_Folder.Path("tcpdump.log"));
        ASSERT_TRUE(started.empty()) << started;
        // B resolves A and pings it; then A pings B (its neighbour entry for
        // B comes from B's request); then the TCP transfer.
        EXPECT_TRUE(Ping(m_Pair.m_NamespaceB, "10.77.0.1", 3));
        EXPECT_TRUE(Ping(m_Pair.m_NamespaceA, "10.77.0.2", 2));
        TcpExchange();
        ASSERT_TRUE(tcpdump.Stop()) << ReadFile(m_Folder.Path("tcpdump.log"));
    }

    const std::string fields = RunCommand(
        "tshark -r " + file +
        " -T fields -E separator=, -E occurrence=f -e eth.src -e ip.src -e arp.src.proto_ipv4 -e eth.dst -e ip.dst"
        " -e arp.dst.proto_ipv4 2>/dev/null");
    const PairAppearances expected = ReadPairs(fields);
    // The traffic itself: ARP and IPv4 in both directions.
    ASSERT_TRUE(expected.m_FirstAsSource.count({m_Pair.m_MacA, "10.77.0.1"})) << fields;
    ASSERT_TRUE(expected.m_FirstAsSource.count({m_Pair.m_MacB, "10.77.0.2"})) << fields;
    ASSERT_TRUE(expected.m_All.count({"ff:ff:ff:ff:ff:ff", "10.77.0.1"})) << fields;

    replay::HostReplay hosts;
    std::string error;
    std::uint64_t frames = 0;
    ASSERT_TRUE(replay::ReplayCapturePackets(
        file,
        [&](const Packet& packet) {
            ++frames;
            hosts.Learn(packet);
        },
        error))
        << error;
    EXPECT_EQ(frames, SplitLines(fields).size());
    EXPECT_TRUE(hosts.GetTable().CheckIntegrity(true))
        << hosts.GetTable().FormatAll(false);

    std::ostringstream csv;
    hosts.WriteCsv(csv);
    std::set<Pair> learnt, authoritative;
    const std::vector<std::string> rows = SplitLines(csv.str());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], replay::kHostsHeader);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> f = SplitCsv(rows[i]);
        ASSERT_EQ(f.size(), 6u) << rows[i];
        if (f[0].empty() || f[1].empty())
            continue;
        learnt.insert({f[0], f[1]});
        if (f[4] == "AUTH")
            authoritative.insert({f[0], f[1]});
    }
    EXPECT_EQ(learnt, expected.m_All) << csv.str();
    EXPECT_EQ(authoritative, expected.m_FirstAsSource) << csv.str();
}

} // namespace
