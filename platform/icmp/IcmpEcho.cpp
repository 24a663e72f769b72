// IcmpEcho: ICMP echo requests over a ping socket or a raw socket.
#include "platform/icmp/IcmpEcho.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/ip_icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Sends ICMP echo requests over one socket and picks the matching answer out of whatever that
// socket receives. The constructor opens a ping or a raw socket, and that choice decides whether
// the identifier is compared and which parser sees a datagram. Send numbers and transmits a
// request, then Wait polls until the deadline and hands readable data to ReceiveOne and queued
// errors to ReceiveQueuedError. Both end in static parse functions that hold no state and return
// nothing for a packet that does not match, which keeps Wait waiting. The sequence number moves on
// with each request sent, so a late answer to an earlier one fails the comparison.
constexpr std::size_t kMinIpHeader = 20;
constexpr std::size_t kReceiveBuffer = 4096;

// The buffers of one recvmsg: the datagram, its peer's address and the
// control messages that come with it.
struct Received {
    // Left uninitialised: only the bytes counted by the recvmsg result may be read.
    std::uint8_t data[kReceiveBuffer];
    // Aligned for cmsghdr because the CMSG_ macros walk this buffer through cmsghdr pointers.
    alignas(cmsghdr) std::uint8_t control[512];
    sockaddr_in peer{};
    iovec part{};
    msghdr message{};

    // Wires the message header to this object's own buffers. The kernel overwrites the name
    // length, control length and flags on receipt, so each receive starts from a new object.
    Received()
    {
        part = {data, sizeof data};
        message.msg_name = &peer;
        message.msg_namelen = sizeof peer;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    // A copy's message would still point into the buffers of the original, so copying is ruled
    // out.
    Received(const Received&) = delete;
    Received& operator=(const Received&) = delete;

    ssize_t From(int socket, int flags) { return ::recvmsg(socket, &message, flags); }
};
// The raw ICMP socket option that blocks ICMP types (one bit per type); the
// kernel's header of it clashes with <net/if.h>.
constexpr int kIcmpFilter = 1;

// Reads a big-endian value byte by byte, so neither alignment nor the host's byte order matters:
// 0x12, 0x34 gives 0x1234.
std::uint16_t Read16(const std::uint8_t* at)
{
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

// Copies four bytes that may be unaligned. The result compares directly with s_addr and
// Expected::target, with no conversion on either side.
std::uint32_t ReadAddress(const std::uint8_t* at)
{
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value); // stays in network byte order
    return value;
}

// Raw sockets of one process share every ICMP answer: each object gets an
// identifier of its own.
std::uint16_t NextRawIdentifier()
{
    static std::atomic<std::uint16_t> counter{0};
    const auto step = counter.fetch_add(1, std::memory_order_relaxed);
    // The multiplier is odd, so 65536 consecutive steps give 65536 different values before the
    // counter wraps. With process id 1000, step 0 gives 31000 and step 1 gives 71503, cut to 16
    // bits as 5967.
    return static_cast<std::uint16_t>(static_cast<unsigned>(::getpid()) * 31u + step * 0x9E37u);
}

// Returns -1 with errno set on failure; the constructor copies errno before it makes another call
// that could change it.
int OpenSocket(int type)
{
    return ::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
}

IcmpEchoOutcome Failure(int error)
{
    IcmpEchoOutcome outcome;
    outcome.kind = IcmpEchoOutcome::Kind::Error;
    outcome.error = error;
    return outcome;
}

// The kind of an ICMP error message; none for a type that says nothing
// about a request.
std::optional<IcmpEchoOutcome::Kind> ErrorKind(int type)
{
    // Both the raw and the queued path classify through this switch, so a type added here is
    // accepted on both kinds of socket.
    switch (type) {
    case IcmpEcho::kTypeUnreachable:
        return IcmpEchoOutcome::Kind::Unreachable;
    case IcmpEcho::kTypeTimeExceeded:
        return IcmpEchoOutcome::Kind::TimeExceeded;
    case IcmpEcho::kTypeSourceQuench:
    case IcmpEcho::kTypeParameterProblem:
        return IcmpEchoOutcome::Kind::OtherError;
    default:
        return std::nullopt;
    }
}

// Whether the quoted ICMP header is our echo request.
bool QuotesOurRequest(std::span<const std::uint8_t> quoted, const IcmpEcho::Expected& expected)
{
    // The size test comes first, since the reads below reach byte 7. The identifier sits in bytes
    // 4-5 and the sequence in bytes 6-7.
    if (quoted.size() < IcmpEcho::kHeaderSize || quoted[0] != IcmpEcho::kTypeEchoRequest || quoted[1] != 0)
        return false;
    if (expected.checkIdentifier && Read16(&quoted[4]) != expected.identifier)
        return false;
    return Read16(&quoted[6]) == expected.sequence;
}

} // namespace

IcmpEcho::IcmpEcho(SocketKind kind)
{
    // Automatic falls through to the raw socket when the ping socket is refused; Ping stops there,
    // keeping its errno and a kind of Automatic.
    if (kind == SocketKind::Automatic || kind == SocketKind::Ping) {
        m_Socket = OpenSocket(SOCK_DGRAM);
        if (m_Socket >= 0) {
            m_Kind = SocketKind::Ping;
        } else {
            m_OpenError = errno;
            if (kind == SocketKind::Ping)
                return;
        }
    }
    if (m_Socket < 0) {
        m_Socket = OpenSocket(SOCK_RAW);
        if (m_Socket < 0) {
            // Replaces the errno of a ping attempt made before, so for Automatic the caller sees
            // why the raw socket failed.
            m_OpenError = errno;
            return;
        }
        m_Kind = SocketKind::Raw;
        // Set for a raw socket only. On a ping socket it stays 0 and is never compared.
        m_Identifier = NextRawIdentifier();
        // Only the types that can answer a request reach this socket.
        std::uint32_t filter = ~((1u << kTypeEchoReply) | (1u << kTypeUnreachable) | (1u << kTypeSourceQuench) |
                        (1u << kTypeTimeExceeded) | (1u << kTypeParameterProblem));
        ::setsockopt(m_Socket, SOL_RAW, kIcmpFilter, &filter, sizeof filter);
    } else {
        // The answer's time-to-live comes with each datagram; ICMP errors
        // about our requests wait in the socket's error queue.
        const int on = 1;
        ::setsockopt(m_Socket, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
        ::setsockopt(m_Socket, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    }
    // Clears the errno that a refused ping attempt may have left before the raw socket opened.
    m_OpenError = 0;
    // Start the sequence somewhere of its own, so that a late answer to
    // another object's request is unlikely to look like ours.
    m_Sequence = NextRawIdentifier();
}

IcmpEcho::~IcmpEcho()
{
    if (m_Socket >= 0)
        ::close(m_Socket);
}

std::uint16_t IcmpEcho::Checksum(std::span<const std::uint8_t> bytes)
{
    // Adds big-endian 16-bit words, folds the carries back in and inverts. The words 0800 0000
    // 1234 0001 sum to 1A35, giving E5CA; with E5CA put in the zero word the sum is FFFF and the
    // result 0, which is what the parsers test for.
    std::uint32_t sum = 0;
    std::size_t index = 0;
    for (; index + 1 < bytes.size(); index += 2)
        sum += Read16(&bytes[index]);
    // An odd last byte counts as the high half of a word whose low half is zero.
    if (index < bytes.size())
        sum += static_cast<std::uint32_t>(bytes[index]) << 8;
    // A loop, because folding can itself carry: 1FFFF becomes 10000 and then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::optional<IcmpEchoOutcome> IcmpEcho::ParseIcmpMessage(std::span<const std::uint8_t> message, std::uint32_t from,
                                                          int ttl, const Expected& expected)
{
    // The checksum runs over the whole span, so callers must pass exactly the ICMP message;
    // trailing bytes would spoil it.
    if (message.size() < kHeaderSize || Checksum(message) != 0)
        return std::nullopt;
    const int type = message[0];
    const int code = message[1];
    IcmpEchoOutcome outcome;
    outcome.from = from;
    outcome.ttl = ttl;
    outcome.icmpType = type;
    outcome.icmpCode = code;
    if (type == kTypeEchoReply) {
        // A reply must come from the address that was asked. A request to a broadcast address
        // therefore matches no reply, as hosts answer from their own addresses.
        if (code != 0 || from != expected.target)
            return std::nullopt;
        if (expected.checkIdentifier && Read16(&message[4]) != expected.identifier)
            return std::nullopt;
        if (Read16(&message[6]) != expected.sequence)
            return std::nullopt;
        outcome.kind = IcmpEchoOutcome::Kind::EchoReply;
        return outcome;
    }
    // The sender is not compared with the target for errors, since a router on the way may report
    // them; the quoted header is what ties the error to the request.
    const auto kind = ErrorKind(type);
    if (!kind)
        return std::nullopt;
    // The error quotes the IP header of our request and at least the first
    // eight bytes after it: our echo header, to the target.
    const auto quoted = message.subspan(kHeaderSize);
    if (quoted.size() < kMinIpHeader || (quoted[0] >> 4) != 4)
        return std::nullopt;
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes. With that header the
    // shortest error accepted is 8 + 20 + 8 = 36 bytes.
    const std::size_t headerLength = static_cast<std::size_t>(quoted[0] & 0x0F) * 4;
    if (headerLength < kMinIpHeader || quoted.size() < headerLength + kHeaderSize)
        return std::nullopt;
    // Byte 9 of the quoted IP header is the protocol and bytes 16-19 are the destination, which
    // for our own request is the target.
    if (quoted[9] != IPPROTO_ICMP || ReadAddress(&quoted[16]) != expected.target)
        return std::nullopt;
    if (!QuotesOurRequest(quoted.subspan(headerLength), expected))
        return std::nullopt;
    outcome.kind = *kind;
    return outcome;
}

std::optional<IcmpEchoOutcome> IcmpEcho::ParseIpPacket(std::span<const std::uint8_t> packet, const Expected& expected)
{
    if (packet.size() < kMinIpHeader || (packet[0] >> 4) != 4)
        return std::nullopt;
    const std::size_t headerLength = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
    const std::size_t totalLength = Read16(&packet[2]);
    // These bounds make the subspan below valid: without the second test its length would wrap
    // around, and the third refuses a packet cut short.
    if (headerLength < kMinIpHeader || totalLength < headerLength || totalLength > packet.size())
        return std::nullopt;
    if (packet[9] != IPPROTO_ICMP || Checksum(packet.first(headerLength)) != 0)
        return std::nullopt;
    // The length comes from the header, not from the received size, so padding is left out: a
    // total of 84 with a 20-byte header passes on 64 bytes. Bytes 12-15 are the source address and
    // byte 8 the time-to-live.
    return ParseIcmpMessage(packet.subspan(headerLength, totalLength - headerLength), ReadAddress(&packet[12]),
                            packet[8], expected);
}

std::optional<IcmpEchoOutcome> IcmpEcho::ParseQueuedError(int type, int code, std::uint32_t offender,
                                                          std::span<const std::uint8_t> quoted,
                                                          const Expected& expected)
{
    // The quote starts at the ICMP header, so there is no destination address to compare. The
    // time-to-live of the outcome stays -1.
    const auto kind = ErrorKind(type);
    if (!kind || !QuotesOurRequest(quoted, expected))
        return std::nullopt;
    IcmpEchoOutcome outcome;
    outcome.kind = *kind;
    outcome.from = offender;
    outcome.icmpType = type;
    outcome.icmpCode = code;
    return outcome;
}

IcmpEchoOutcome IcmpEcho::Send(std::uint32_t target, std::span<const std::uint8_t> payload, int ttl, int timeoutMs,
                               int cancelFd)
{
    if (m_Socket < 0)
        return Failure(m_OpenError != 0 ? m_OpenError : EBADF);
    if (ttl < 0 || ttl > 255)
        return Failure(EINVAL);
    // The option stays on the socket, so it is set again for each request that names a
    // time-to-live.
    if (ttl > 0 && ::setsockopt(m_Socket, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0)
        return Failure(errno);

    // A ping socket may still hold errors of an earlier request.
    if (m_Kind == SocketKind::Ping) {
        std::uint8_t scratch[kReceiveBuffer];
        // Empties the error queue until recv fails. A leftover entry would make the first poll
        // report POLLERR for a request that is already over.
        while (::recv(m_Socket, scratch, sizeof scratch, MSG_ERRQUEUE | MSG_DONTWAIT) >= 0) {
        }
    }

    Expected expected;
    expected.target = target;
    expected.identifier = m_Identifier;
    // Wraps from 65535 to 0, which is harmless because it is only compared for equality.
    expected.sequence = ++m_Sequence;
    expected.checkIdentifier = m_Kind == SocketKind::Raw;

    // The vector starts zeroed, which leaves the code at 0 and the checksum field at 0; that field
    // must be zero while the sum is taken.
    std::vector<std::uint8_t> request(kHeaderSize + payload.size());
    request[0] = kTypeEchoRequest;
    request[4] = static_cast<std::uint8_t>(m_Identifier >> 8);
    request[5] = static_cast<std::uint8_t>(m_Identifier);
    request[6] = static_cast<std::uint8_t>(expected.sequence >> 8);
    request[7] = static_cast<std::uint8_t>(expected.sequence);
    std::memcpy(request.data() + kHeaderSize, payload.data(), payload.size());
    // A ping socket's kernel sets the identifier and the checksum itself.
    const std::uint16_t sum = Checksum(request);
    // Stored high byte first, matching the word order in which Checksum reads.
    request[2] = static_cast<std::uint8_t>(sum >> 8);
    request[3] = static_cast<std::uint8_t>(sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = target;
    // Taken before sendto, so an answer that arrives while the call is still returning cannot give
    // too short a time.
    const auto started = std::chrono::steady_clock::now();
    if (::sendto(m_Socket, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
        return Failure(errno);
    IcmpEchoOutcome outcome = Wait(expected, timeoutMs, cancelFd);
    if (outcome.kind != IcmpEchoOutcome::Kind::TimedOut && outcome.kind != IcmpEchoOutcome::Kind::Error) {
        const auto elapsed = std::chrono::steady_clock::now() - started;
        // Whole milliseconds, rounded down: an answer after 0.9 ms reports 0. A time-out or an
        // Error leaves the field at its default 0.
        outcome.roundTripMs =
            static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    }
    return outcome;
}

IcmpEchoOutcome IcmpEcho::Wait(const Expected& expected, int timeoutMs, int cancelFd)
{
    using Clock = std::chrono::steady_clock;
    // A fixed deadline keeps the total wait bounded however many foreign packets wake the loop. A
    // negative time-out counts as 0, which ends in TimedOut without a poll.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        // Rounded up, so the last 0.4 ms polls for 1 ms; rounding down would give 0 and end the
        // wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            IcmpEchoOutcome outcome;
            outcome.kind = IcmpEchoOutcome::Kind::TimedOut;
            return outcome;
        }
        pollfd entries[2] = {{m_Socket, POLLIN, 0}, {cancelFd, POLLIN, 0}};
        const int ready = ::poll(entries, cancelFd >= 0 ? 2 : 1, static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Failure(errno);
        }
        // The deadline test at the top of the loop decides whether time is really up.
        if (ready == 0)
            continue;
        // Tested before the socket, so a cancel wins over an answer that is ready in the same
        // poll. Any event counts, including a hang-up or an invalid descriptor.
        if (cancelFd >= 0 && entries[1].revents != 0)
            return Failure(ECANCELED);
        // poll reports POLLERR without being asked for it. One queued error and one datagram are
        // read per pass; whatever remains makes the next poll return at once.
        if (entries[0].revents & POLLERR) {
            if (auto outcome = ReceiveQueuedError(expected))
                return *outcome;
        }
        if (entries[0].revents & POLLIN) {
            if (auto outcome = ReceiveOne(expected))
                return *outcome;
        }
    }
}

std::optional<IcmpEchoOutcome> IcmpEcho::ReceiveOne(const Expected& expected)
{
    Received received;
    msghdr& message = received.message;
    const sockaddr_in& from = received.peer;
    // Does not block: if the datagram is gone by now, the call fails and Wait simply polls again.
    const ssize_t got = received.From(m_Socket, MSG_DONTWAIT);
    // A packet larger than any answer to our request is not ours.
    if (got < 0 || (message.msg_flags & MSG_TRUNC) != 0)
        return std::nullopt;
    const std::span<const std::uint8_t> bytes(received.data, static_cast<std::size_t>(got));
    if (m_Kind == SocketKind::Raw)
        return ParseIpPacket(bytes, expected);
    // Remains -1 when no time-to-live message comes along, which the outcome defines as unknown.
    int ttl = -1;
    for (cmsghdr* entry = CMSG_FIRSTHDR(&message); entry != nullptr; entry = CMSG_NXTHDR(&message, entry)) {
        if (entry->cmsg_level == IPPROTO_IP && entry->cmsg_type == IP_TTL && entry->cmsg_len >= CMSG_LEN(sizeof(int)))
            std::memcpy(&ttl, CMSG_DATA(entry), sizeof ttl);
    }
    // The peer address takes part in matching a reply, so a datagram without a complete IPv4
    // address is dropped.
    if (message.msg_namelen < sizeof from || from.sin_family != AF_INET)
        return std::nullopt;
    return ParseIcmpMessage(bytes, from.sin_addr.s_addr, ttl, expected);
}

std::optional<IcmpEchoOutcome> IcmpEcho::ReceiveQueuedError(const Expected& expected)
{
    Received received;
    msghdr& message = received.message;
    const std::uint8_t* buffer = received.data;
    // For an error-queue read the data is the quoted request, starting at its ICMP header, while
    // the error itself arrives as a control message.
    const ssize_t got = received.From(m_Socket, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (got < 0) {
        // A pending socket error without a queued entry: taken, so that
        // the next poll does not report it again.
        int pending = 0;
        socklen_t size = sizeof pending;
        ::getsockopt(m_Socket, SOL_SOCKET, SO_ERROR, &pending, &size);
        return std::nullopt;
    }
    for (cmsghdr* entry = CMSG_FIRSTHDR(&message); entry != nullptr; entry = CMSG_NXTHDR(&message, entry)) {
        // Other control messages, such as the time-to-live, may come with the entry and are passed
        // over.
        if (entry->cmsg_level != IPPROTO_IP || entry->cmsg_type != IP_RECVERR ||
            entry->cmsg_len < CMSG_LEN(sizeof(sock_extended_err)))
            continue;
        sock_extended_err error{};
        std::memcpy(&error, CMSG_DATA(entry), sizeof error);
        if (error.ee_origin == SO_EE_ORIGIN_LOCAL) {
            // The request never left this machine (no route, a local
            // reject): a failure of the send itself, when it is ours.
            if (!QuotesOurRequest({buffer, static_cast<std::size_t>(got)}, expected))
                return std::nullopt;
            // Reported as an Error with its errno, which ends the wait at once instead of running
            // into the time-out.
            return Failure(static_cast<int>(error.ee_errno));
        }
        if (error.ee_origin != SO_EE_ORIGIN_ICMP)
            return std::nullopt;
        // The kernel places the reporter's address right behind the error structure. It is read
        // only if the control message is long enough, and otherwise stays 0 for unknown.
        std::uint32_t offender = 0;
        const std::size_t offenderAt = sizeof(sock_extended_err);
        if (entry->cmsg_len >= CMSG_LEN(offenderAt + sizeof(sockaddr_in))) {
            sockaddr_in address{};
            std::memcpy(&address, CMSG_DATA(entry) + offenderAt, sizeof address);
            if (address.sin_family == AF_INET)
                offender = address.sin_addr.s_addr;
        }
        return ParseQueuedError(error.ee_type, error.ee_code, offender, {buffer, static_cast<std::size_t>(got)},
                                expected);
    }
    return std::nullopt;
}

} // namespace platform
