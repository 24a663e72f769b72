// CTraceRoute: the trace engine of a trace route. For the time-to-live
// t = 1, 2, ... it sends a few ICMP echo requests to the target; whoever
// answers (a router reporting the time-to-live spent or the target out of
// reach, or the target itself) is hop t. Each hop's record (its address
// and the minimum, average and maximum round trip) goes to OnHopReply and
// into the caller's array; the trace ends when the target itself answers,
// after the maximum number of hops, or when a callback returns false.
//
// A descriptor that becomes readable (the trace's cancel event) stops the
// trace before its next hop and ends a wait for an answer at once.
//
// One object per trace, used on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/icmp/IcmpEcho.h"

class CTraceRoute {
public:
    // Status codes of the trace (besides CPing's IP_* codes of a request
    // that got no answer).
    static constexpr int ERROR_INVALID_HANDLE = 6;  // no ICMP socket
    static constexpr int ERROR_BAD_HOST = 11001;    // the target did not resolve
    static constexpr int ERROR_CANCELLED = 1223;    // stopped by a callback or the cancel event
    // The echo request's payload: this many letters "E".
    static constexpr int kPayloadSize = 32;

    // The answer to one echo request.
    struct HopReply {
        int replies = 0;            // 1 when somebody answered, else 0
        int status = 0;             // CPing's status of the answer; the error when none came
        std::uint32_t address = 0;  // who answered, network byte order
        unsigned roundTrip = 0;     // milliseconds
    };

    // One hop of the trace.
    struct Hop {
        int errorCode = 0;          // 0 when the hop answered
        std::uint32_t address = 0;  // of the last answer, network byte order
        unsigned minimum = 0;       // milliseconds
        unsigned average = 0;
        unsigned maximum = 0;
    };

    CTraceRoute() = default;
    virtual ~CTraceRoute() = default;
    CTraceRoute(const CTraceRoute&) = delete;
    CTraceRoute& operator=(const CTraceRoute&) = delete;

    // Traces the route to `host` (dotted IPv4 address or name) with at
    // most `maxHops` hops (0-255) and `pingsPerHop` requests per hop (at
    // least one is sent), each waiting up to `timeoutMs`. The hops are
    // appended to `hops`. False when the trace could not start (no ICMP
    // socket, the host did not resolve) or was stopped; GetErrorCode says
    // why.
    bool Trace(const std::string& host, std::vector<Hop>& hops, int maxHops, int timeoutMs, int pingsPerHop);

    // One echo request to `address` with time-to-live `ttl` and a payload of
    // `payloadSize` letters "E". False only when no ICMP socket could be
    // opened; a request that got no answer is true with no reply and the
    // reason in the reply's status and GetErrorCode (IP_REQ_TIMED_OUT for a
    // time-out, ERROR_CANCELLED when the cancel event ended the wait).
    virtual bool PingHop(std::uint32_t address, HopReply& reply, int ttl, int timeoutMs, int payloadSize);

    // Whether an ICMP socket can be opened here (checked on every call: the
    // permission to open one can change while the program runs).
    virtual bool LoadIcmp();

    int GetErrorCode() const { return m_ErrorCode; }

    // The descriptor whose readability cancels the trace; -1 for none.
    void SetCancelFd(int fd) { m_CancelFd = fd; }
    int GetCancelFd() const { return m_CancelFd; }
    // The kind of ICMP socket used (Automatic: a ping socket when allowed).
    void SetSocketKind(platform::IcmpEcho::SocketKind kind) { m_SocketKind = kind; }

protected:
    // Each answer of a hop's requests (ping number from 1); false stops the
    // trace.
    virtual bool OnPingReply(int pingNumber, const HopReply& reply);
    // Each finished hop (hop number from 1); false stops the trace.
    virtual bool OnHopReply(int hopNumber, const Hop& hop);
    // The IPv4 address of `host` (network byte order): a dotted address as
    // it stands, else the first address a name look-up gives. False for an
    // unknown host.
    virtual bool ResolveHost(const std::string& host, std::uint32_t& address);

    void SetErrorCode(int code) { m_ErrorCode = code; }
    // Whether the cancel event is set.
    bool IsCancelSet() const;

private:
    int m_ErrorCode = 0;
    int m_CancelFd = -1;
    platform::IcmpEcho::SocketKind m_SocketKind = platform::IcmpEcho::SocketKind::Automatic;
};
