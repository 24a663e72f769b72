// CTraceRoute: the hops of a trace route.
#include "events/CTraceRoute.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "events/CPing.h"
#include "platform/Poller.h"

namespace {

// Finds a route by raising the time-to-live one step at a time and noting who answers. Trace
// checks that a socket opens and resolves the host, then makes a round of PingHop calls for each
// hop, folds the round trips into a Hop and offers it to OnHopReply before appending it. PingHop
// opens a socket of its own for each request and leaves the status of an unanswered one in
// m_ErrorCode. The trace can go on after that, so a code left there means failure only when Trace
// returned false.
constexpr int kMaxTimeToLive = 255;

} // namespace

bool CTraceRoute::LoadIcmp()
{
    const platform::IcmpEcho echo(m_SocketKind);
    return echo.IsOpen();
}

bool CTraceRoute::ResolveHost(const std::string& host, std::uint32_t& address)
{
    if (host.empty())
        return false;
    in_addr dotted{};
    // A dotted address needs no name look-up. Both this path and the look-up give network byte
    // order, which Trace relies on when it compares a hop's address with the target.
    if (::inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
        address = dotted.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_RAW;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    bool resolved = false;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
            address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
            resolved = true;
            break;
        }
    }
    ::freeaddrinfo(found);
    return resolved;
}

bool CTraceRoute::IsCancelSet() const
{
    return m_CancelFd >= 0 && platform::WaitReadable(m_CancelFd, 0);
}

bool CTraceRoute::OnPingReply(int, const HopReply&)
{
    return true;
}

bool CTraceRoute::OnHopReply(int, const Hop&)
{
    return true;
}

bool CTraceRoute::PingHop(std::uint32_t address, HopReply& reply, int ttl, int timeoutMs, int payloadSize)
{
    using Kind = platform::IcmpEchoOutcome::Kind;
    reply = HopReply{};
    platform::IcmpEcho echo(m_SocketKind);
    if (!echo.IsOpen()) {
        m_ErrorCode = ERROR_INVALID_HANDLE;
        return false;
    }
    // A negative size counts as 0, because the cast to an unsigned type would turn it into a huge
    // length.
    const std::vector<std::uint8_t> payload(static_cast<std::size_t>(std::max(payloadSize, 0)), 'E');
    const platform::IcmpEchoOutcome outcome = echo.Send(address, payload, ttl, timeoutMs, m_CancelFd);
    switch (outcome.kind) {
    case Kind::EchoReply:
    case Kind::TimeExceeded:
    case Kind::Unreachable:
    case Kind::OtherError:
        // Whoever answered is the hop, whatever the answer says: routers
        // that report the time-to-live spent are the hops on the way.
        reply.replies = 1;
        reply.status = CPing::StatusOf(outcome);
        reply.address = outcome.from;
        reply.roundTrip = outcome.roundTripMs;
        return true;
    case Kind::Error:
        // Trace looks for ERROR_CANCELLED to tell a stop from a request that merely failed, which
        // ends only its hop.
        reply.status = outcome.error == ECANCELED ? ERROR_CANCELLED : CPing::StatusOf(outcome);
        break;
    case Kind::TimedOut:
        reply.status = CPing::IP_REQ_TIMED_OUT;
        break;
    }
    // Only requests without an answer get here. True with replies still 0 lets Trace record the
    // hop and try the next one.
    m_ErrorCode = reply.status;
    return true;
}

bool CTraceRoute::Trace(const std::string& host, std::vector<Hop>& hops, int maxHops, int timeoutMs, int pingsPerHop)
{
    m_ErrorCode = 0;
    if (!LoadIcmp()) {
        m_ErrorCode = ERROR_INVALID_HANDLE;
        return false;
    }
    std::uint32_t target = 0;
    if (!ResolveHost(host, target)) {
        m_ErrorCode = ERROR_BAD_HOST;
        return false;
    }
    const int pings = std::max(pingsPerHop, 1);
    // The IP header holds the time-to-live in one byte, so 300 hops become 255. With 0 or less the
    // loop never runs, and the trace succeeds without hops.
    const int lastHop = std::min(maxHops, kMaxTimeToLive);
    for (int ttl = 1; ttl <= lastHop; ++ttl) {
        if (IsCancelSet()) {
            m_ErrorCode = ERROR_CANCELLED;
            return false;
        }
        Hop hop;
        // Starts at the largest value so that the first answer replaces it. Round trips of 12, 9
        // and 15 give minimum 9, maximum 15, and sum 36 for an average of 12.
        unsigned minimum = std::numeric_limits<unsigned>::max();
        unsigned maximum = 0;
        std::uint64_t sum = 0;
        for (int ping = 1; ping <= pings; ++ping) {
            HopReply reply;
            if (!PingHop(target, reply, ttl, timeoutMs, kPayloadSize))
                return false;
            if (reply.replies == 0) {
                if (reply.status == ERROR_CANCELLED) {
                    m_ErrorCode = ERROR_CANCELLED;
                    return false;
                }
                // The first request without an answer ends the hop.
                hop.errorCode = reply.status != 0 ? reply.status : CPing::IP_REQ_TIMED_OUT;
                break;
            }
            hop.address = reply.address;
            minimum = std::min(minimum, reply.roundTrip);
            maximum = std::max(maximum, reply.roundTrip);
            sum += reply.roundTrip;
            if (!OnPingReply(ping, reply)) {
                m_ErrorCode = ERROR_CANCELLED;
                return false;
            }
        }
        // Without an error every request was answered, so dividing by the number of pings is
        // exact. A hop that lost a request keeps its times at 0, though the address of an earlier
        // answer stays.
        if (hop.errorCode == 0) {
            hop.minimum = minimum;
            hop.maximum = maximum;
            hop.average = static_cast<unsigned>(sum / static_cast<unsigned>(pings));
        }
        if (!OnHopReply(ttl, hop)) {
            m_ErrorCode = ERROR_CANCELLED;
            return false;
        }
        hops.push_back(hop);
        if (hop.address == target)
            break;
    }
    return true;
}
