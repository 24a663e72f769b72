// Two network namespaces joined by a veth pair, for the tests that capture
// real traffic: A (10.77.0.1) and B (10.77.0.2), IPv6 off so that only the
// test's own frames travel. Names carry a prefix and the process id, so
// test processes running in parallel never share one; the destructor (or
// Remove) deletes both namespaces, which takes the links with them.
#pragma once

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "capture/source/Channel.h"
#include "capture/source/WD_Adapter.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/support/NetworkNamespace.h"

namespace capture_test {

// Why namespaces cannot be made here ("" when they can).
inline std::string VethPairUnavailable()
{
    if (geteuid() != 0)
        return "needs root to make network namespaces";
    if (!CommandSucceeds("ip netns list"))
        return "ip netns is not available";
    return std::string();
}

class VethPair {
public:
    VethPair() = default;
    ~VethPair() { Remove(); }
    VethPair(const VethPair&) = delete;
    VethPair& operator=(const VethPair&) = delete;

    // Makes the namespaces ("<prefix>A<pid>", "<prefix>B<pid>") and the
    // links ("<prefix>a<pid>" in A, "<prefix>b<pid>" in B), up with their
    // addresses. With static neighbours each end knows the other's MAC, so
    // no ARP travels. "" on success, else the step that failed.
    std::string Make(const std::string& prefix, bool staticNeighbours)
    {
        const std::string pid = std::to_string(getpid());
        m_NamespaceA = prefix + "A" + pid;
        m_NamespaceB = prefix + "B" + pid;
        m_LinkA = prefix + "a" + pid;
        m_LinkB = prefix + "b" + pid;
        m_Made = true;
        const std::string a = " -n " + m_NamespaceA + " ";
        const std::string b = " -n " + m_NamespaceB + " ";
        const std::string noIpv6 = " sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1";
        if (!CommandSucceeds("ip netns add " + m_NamespaceA) || !CommandSucceeds("ip netns add " + m_NamespaceB))
            return "ip netns add";
        CommandSucceeds("ip netns exec " + m_NamespaceA + noIpv6);
        CommandSucceeds("ip netns exec " + m_NamespaceB + noIpv6);
        if (!CommandSucceeds("ip link add " + m_LinkA + " netns " + m_NamespaceA + " type veth peer name " + m_LinkB +
                        " netns " + m_NamespaceB))
            return "ip link add (veth)";
        if (!CommandSucceeds("ip" + a + "addr add 10.77.0.1/24 dev " + m_LinkA) ||
            !CommandSucceeds("ip" + b + "addr add 10.77.0.2/24 dev " + m_LinkB))
            return "ip addr add";
        if (!CommandSucceeds("ip" + a + "link set " + m_LinkA + " up") ||
            !CommandSucceeds("ip" + b + "link set " + m_LinkB + " up"))
            return "ip link set up";
        m_MacA = LinkMac(m_NamespaceA, m_LinkA);
        m_MacB = LinkMac(m_NamespaceB, m_LinkB);
        if (m_MacA.empty() || m_MacB.empty())
            return "reading the link addresses";
        if (staticNeighbours &&
            (!CommandSucceeds("ip" + a + "neigh replace 10.77.0.2 lladdr " + m_MacB + " nud permanent dev " + m_LinkA) ||
             !CommandSucceeds("ip" + b + "neigh replace 10.77.0.1 lladdr " + m_MacA + " nud permanent dev " + m_LinkB)))
            return "ip neigh replace";
        return std::string();
    }

    void Remove()
    {
        if (!m_Made)
            return;
        m_Made = false;
        CommandSucceeds("ip netns del " + m_NamespaceA);
        CommandSucceeds("ip netns del " + m_NamespaceB);
    }

    static std::string LinkMac(const std::string& space, const std::string& link)
    {
        const std::string text = CommandOutput("ip -n " + space + " -o link show " + link);
        const auto at = text.find("link/ether ");
        return at == std::string::npos ? std::string() : text.substr(at + 11, 17);
    }

    // Runs `body` on a thread of its own inside the namespace, so that the
    // process's own namespace is never touched. "" on success, else why
    // the namespace could not be entered.
    static std::string InNamespace(const std::string& space, const std::function<void()>& body)
    {
        std::string failure;
        std::thread worker([&] {
            failure = EnterNetworkNamespace(space);
            if (failure.empty())
                body();
        });
        worker.join();
        return failure;
    }

    std::string m_NamespaceA, m_NamespaceB, m_LinkA, m_LinkB, m_MacA, m_MacB;

private:
    bool m_Made = false;
};

// A UDP socket bound to address:port in the calling thread's namespace, so
// that datagrams sent there are taken (and dropped quietly once its buffer
// is full) instead of being answered with ICMP port-unreachable frames; -1
// when it cannot be made. The caller closes it.
inline int BindUdpSink(const char* address, std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &at.sin_addr);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends `count` datagrams of 18 bytes (60-byte Ethernet frames) from the
// calling thread's namespace to address:port as fast as the socket takes
// them, in batches; the number sent.
inline long SendUdpBurst(const char* address, std::uint16_t port, long count)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return 0;
    }
    char payload[18] = "burst of frames..";
    iovec part{payload, sizeof payload};
    constexpr unsigned kBatch = 256;
    std::vector<mmsghdr> messages(kBatch);
    for (mmsghdr& message : messages) {
        message.msg_hdr.msg_iov = &part;
        message.msg_hdr.msg_iovlen = 1;
    }
    long sent = 0;
    // A full queue (ENOBUFS) is tried again, but not for ever.
    int failures = 0;
    while (sent < count && failures < 1000) {
        const auto batch = static_cast<unsigned>(std::min<long>(kBatch, count - sent));
        const int put = ::sendmmsg(fd, messages.data(), batch, 0);
        if (put > 0) {
            sent += put;
            failures = 0;
        } else {
            ++failures;
        }
    }
    ::close(fd);
    return sent;
}

// Services the adapter's receive channel whenever its descriptor is ready,
// as the monitor does, until it has been quiet for `quietMs` and `done` says
// the traffic is over.
inline void ServiceUntilQuiet(WD_Adapter& adapter, const std::function<bool()>& done, int quietMs = 300)
{
    auto& channel = static_cast<RecvChannel&>(*adapter.GetChannel());
    int quiet = 0;
    while (quiet < quietMs || !done()) {
        pollfd entry{adapter.GetSelectableFd(), POLLIN, 0};
        if (::poll(&entry, 1, 20) == 1) {
            channel.ServiceBuffers();
            quiet = 0;
        } else {
            quiet += 20;
        }
    }
}

} // namespace capture_test
