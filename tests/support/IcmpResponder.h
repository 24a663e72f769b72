// An ICMP echo responder for the live tests: inside a network namespace
// made with `ip netns add` it answers every echo request delivered to one of
// the namespace's addresses, each `delay` after the request arrived, in
// place of the kernel (whose own echo replies it turns off there while it
// runs). The answer is an echo reply with the request's identifier,
// sequence and payload, sent from the address the request went to.
// Requests that arrive while others are still waiting are answered in
// arrival order, each at its own time. Needs root.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/CommandRunner.h"
#include "tests/support/NetworkNamespace.h"

class IcmpResponder {
public:
    IcmpResponder() = default;
    ~IcmpResponder() { Stop(); }
    IcmpResponder(const IcmpResponder&) = delete;
    IcmpResponder& operator=(const IcmpResponder&) = delete;

    // Turns the kernel's echo replies off in `space` and starts answering
    // there on a thread of its own. "" on success, else what failed; on
    // failure nothing is left running and the kernel answers again.
    std::string Start(const std::string& space, std::chrono::milliseconds delay)
    {
        if (m_Thread.joinable())
            return "the responder is already running";
        m_Space = space;
        m_Delay = delay;
        if (!SetKernelEchoIgnored(true))
            return "cannot turn the kernel's echo replies off in " + space;
        m_StopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_StopFd < 0) {
            SetKernelEchoIgnored(false);
            return "cannot make the stop event";
        }
        std::promise<std::string> opened;
        std::future<std::string> openedResult = opened.get_future();
        // The promise lives on the thread, so setting it never races its end.
        m_Thread = std::thread([this, opened = std::move(opened)]() mutable {
            std::string failure = EnterNetworkNamespace(m_Space);
            int socket = -1;
            if (failure.empty()) {
                socket = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
                if (socket < 0)
                    failure = "cannot open a raw ICMP socket: " + std::string(std::strerror(errno));
            }
            opened.set_value(failure);
            if (socket < 0)
                return;
            Run(socket);
            ::close(socket);
        });
        const std::string failure = openedResult.get();
        if (!failure.empty())
            Stop();
        return failure;
    }

    // Stops answering (requests still waiting get no answer), joins the
    // thread and turns the kernel's echo replies back on. Does nothing when
    // the responder is not running.
    void Stop()
    {
        if (!m_Thread.joinable())
            return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_StopFd, &one, sizeof one);
        m_Thread.join();
        ::close(m_StopFd);
        m_StopFd = -1;
        SetKernelEchoIgnored(false);
    }

    bool IsRunning() const { return m_Thread.joinable(); }

    // The Internet checksum (ones' complement of the ones' complement sum
    // of the 16-bit words) of `bytes`.
    static std::uint16_t Checksum(const std::uint8_t* bytes, std::size_t size)
    {
        std::uint32_t sum = 0;
        for (std::size_t at = 0; at + 1 < size; at += 2)
            sum += static_cast<std::uint32_t>(bytes[at] << 8 | bytes[at + 1]);
        if (size % 2 != 0)
            sum += static_cast<std::uint32_t>(bytes[size - 1] << 8);
        while (sum >> 16 != 0)
            sum = (sum & 0xFFFF) + (sum >> 16);
        return static_cast<std::uint16_t>(~sum);
    }

private:
    using Clock = std::chrono::steady_clock;

    struct PendingReply {
        Clock::time_point due;
        std::uint32_t from = 0; // the request's destination, network order
        std::uint32_t to = 0; // the request's source, network order
        std::vector<std::uint8_t> message; // the ICMP echo reply
    };

    bool SetKernelEchoIgnored(bool ignored) const
    {
        return CommandSucceeds("ip netns exec " + Quote(m_Space) +
                               " sysctl -qw net.ipv4.icmp_echo_ignore_all=" + (ignored ? "1" : "0"));
    }

    // Waits for requests and for the next reply's time, whichever comes
    // first, until the stop event is signalled.
    void Run(int socket)
    {
        std::deque<PendingReply> pending;
        for (;;) {
            int timeoutMs = -1;
            if (!pending.empty()) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(pending.front().due - Clock::now());
                timeoutMs = left.count() < 0 ? 0 : static_cast<int>(left.count());
            }
            pollfd entries[2] = {{socket, POLLIN, 0}, {m_StopFd, POLLIN, 0}};
            if (::poll(entries, 2, timeoutMs) < 0 && errno != EINTR)
                return;
            if (entries[1].revents != 0)
                return;
            if (entries[0].revents & POLLIN)
                ReceiveRequests(socket, pending);
            SendDueReplies(socket, pending);
        }
    }

    // Queues a reply for every echo request waiting on the socket.
    void ReceiveRequests(int socket, std::deque<PendingReply>& pending) const
    {
        std::vector<std::uint8_t> packet(65536);
        for (;;) {
            const ssize_t got = ::recv(socket, packet.data(), packet.size(), 0);
            if (got < 0)
                return;
            PendingReply reply;
            if (MakeReply(packet.data(), static_cast<std::size_t>(got), reply)) {
                reply.due = Clock::now() + m_Delay;
                pending.push_back(std::move(reply));
            }
        }
    }

    // Reads an IPv4 packet as a raw ICMP socket delivers it (IP header
    // first); true when it is a well-formed echo request to a single host,
    // with `reply` filled in but for its time.
    static bool MakeReply(const std::uint8_t* packet, std::size_t size, PendingReply& reply)
    {
        if (size < 20 || packet[0] >> 4 != 4)
            return false;
        const std::size_t headerSize = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
        std::size_t totalSize = static_cast<std::size_t>(packet[2] << 8 | packet[3]);
        if (totalSize > size)
            totalSize = size;
        if (headerSize < 20 || totalSize < headerSize + 8)
            return false;
        const std::uint8_t* request = packet + headerSize;
        const std::size_t messageSize = totalSize - headerSize;
        if (request[0] != 8 || request[1] != 0 || Checksum(request, messageSize) != 0)
            return false;
        std::memcpy(&reply.to, packet + 12, 4);
        std::memcpy(&reply.from, packet + 16, 4);
        // Multicast and the limited broadcast are no address to answer from.
        const std::uint32_t destination = ntohl(reply.from);
        if ((destination >> 28) == 0xE || destination == 0xFFFFFFFF)
            return false;
        reply.message.assign(request, request + messageSize);
        reply.message[0] = 0;
        reply.message[2] = 0;
        reply.message[3] = 0;
        const std::uint16_t sum = Checksum(reply.message.data(), reply.message.size());
        reply.message[2] = static_cast<std::uint8_t>(sum >> 8);
        reply.message[3] = static_cast<std::uint8_t>(sum);
        return true;
    }

    // Sends, oldest first, every reply whose time has come.
    static void SendDueReplies(int socket, std::deque<PendingReply>& pending)
    {
        const auto now = Clock::now();
        while (!pending.empty() && pending.front().due <= now) {
            Send(socket, pending.front());
            pending.pop_front();
        }
    }

    // The kernel builds the IP header; the packet-info control message
    // makes the request's destination the reply's source.
    static void Send(int socket, const PendingReply& reply)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = reply.to;
        iovec part{const_cast<std::uint8_t*>(reply.message.data()), reply.message.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr message{};
        message.msg_name = &to;
        message.msg_namelen = sizeof to;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst.s_addr = reply.from;
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
        ::sendmsg(socket, &message, 0);
    }

    std::string m_Space;
    std::chrono::milliseconds m_Delay{0};
    int m_StopFd = -1;
    std::thread m_Thread;
};
