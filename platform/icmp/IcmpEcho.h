// IcmpEcho: one ICMP echo request to an IPv4 address and the wait for its
// answer, over a ping socket (SOCK_DGRAM / IPPROTO_ICMP, allowed by
// net.ipv4.ping_group_range) or a raw socket (CAP_NET_RAW). One object
// keeps one socket and may send many requests one after the other, each
// with its own time-to-live (a trace route sends growing ones).
//
// Only an answer to this object's request counts: an echo reply from the
// target with our identifier and sequence number, or an ICMP error whose
// quoted header is our request. Everything else that arrives on the socket
// (replies to other programs' pings on a raw socket, late replies to an
// earlier request, malformed or corrupted packets) is read and ignored.
// Lengths and checksums are checked before anything is read.
//
// Each object belongs to one thread at a time; objects on different
// threads run independently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

struct IcmpEchoOutcome {
    enum class Kind {
        EchoReply,    // the target answered
        TimeExceeded, // a router on the way reported the time-to-live spent
        Unreachable,  // a router (or the target) reported it unreachable
        OtherError,   // another ICMP error about our request (parameter problem, source quench)
        TimedOut,     // no answer within the time-out
        Error,        // the request could not be sent or waited for (errno in `error`)
    };
    Kind kind = Kind::Error;
    std::uint32_t from = 0; // who answered, network byte order; 0 when nobody did
    int ttl = -1;           // time-to-live of the answer's IP header; -1 when unknown
    unsigned roundTripMs = 0;
    int icmpType = -1; // of the answer
    int icmpCode = -1;
    int error = 0; // errno of an Error
};

class IcmpEcho {
public:
    enum class SocketKind {
        Automatic, // a ping socket when the system allows one, else a raw socket
        Ping,
        Raw,
    };
    static constexpr std::size_t kHeaderSize = 8;
    static constexpr std::uint8_t kTypeEchoReply = 0;
    static constexpr std::uint8_t kTypeUnreachable = 3;
    static constexpr std::uint8_t kTypeSourceQuench = 4;
    static constexpr std::uint8_t kTypeEchoRequest = 8;
    static constexpr std::uint8_t kTypeTimeExceeded = 11;
    static constexpr std::uint8_t kTypeParameterProblem = 12;

    explicit IcmpEcho(SocketKind kind = SocketKind::Automatic);
    ~IcmpEcho();
    IcmpEcho(const IcmpEcho&) = delete;
    IcmpEcho& operator=(const IcmpEcho&) = delete;

    bool IsOpen() const { return m_Socket >= 0; }
    // errno of the failed open; 0 when open.
    int GetOpenError() const { return m_OpenError; }
    // The kind of socket opened (Ping or Raw; Automatic when none).
    SocketKind GetKind() const { return m_Kind; }

    // Sends one echo request with `payload` to `target` (network byte
    // order) with time-to-live `ttl` (1-255; 0 keeps the system's default)
    // and waits up to `timeoutMs` for its answer. When `cancelFd` is given
    // and becomes readable, the wait ends at once with an Error of
    // ECANCELED. The round trip is measured on the monotonic clock.
    IcmpEchoOutcome Send(std::uint32_t target, std::span<const std::uint8_t> payload, int ttl, int timeoutMs,
                         int cancelFd = -1);

    // ---- Reading answers (the socket kinds' common checks) ------------------------
    // What the answer to one request must show. A ping socket's identifier
    // is its port, which the kernel both sets and filters on, so only the
    // sequence is compared there.
    struct Expected {
        std::uint32_t target = 0; // network byte order
        std::uint16_t identifier = 0;
        std::uint16_t sequence = 0;
        bool checkIdentifier = true;
    };
    // A packet of a raw socket: IPv4 header and ICMP message. None when the
    // packet is malformed, corrupted or not an answer to the request.
    static std::optional<IcmpEchoOutcome> ParseIpPacket(std::span<const std::uint8_t> packet, const Expected& expected);
    // An ICMP message (no IP header) from `from` that arrived with `ttl`.
    static std::optional<IcmpEchoOutcome> ParseIcmpMessage(std::span<const std::uint8_t> message, std::uint32_t from,
                                                           int ttl, const Expected& expected);
    // An ICMP error of a ping socket's error queue: its type, code and
    // sender, and the part of our request it quoted (from the ICMP header).
    static std::optional<IcmpEchoOutcome> ParseQueuedError(int type, int code, std::uint32_t offender,
                                                           std::span<const std::uint8_t> quoted,
                                                           const Expected& expected);
    // The Internet checksum of the bytes (0 over a message whose own
    // checksum is right).
    static std::uint16_t Checksum(std::span<const std::uint8_t> bytes);

private:
    IcmpEchoOutcome Wait(const Expected& expected, int timeoutMs, int cancelFd);
    std::optional<IcmpEchoOutcome> ReceiveOne(const Expected& expected);
    std::optional<IcmpEchoOutcome> ReceiveQueuedError(const Expected& expected);

    int m_Socket = -1;
    int m_OpenError = 0;
    SocketKind m_Kind = SocketKind::Automatic;
    std::uint16_t m_Identifier = 0;
    std::uint16_t m_Sequence = 0;
};

} // namespace platform
