// CPing: one ICMP echo request to a host.
#include "events/CPing.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <exception>
#include <span>

#include "foundation/StringPrintf.h"

namespace {

using Kind = platform::IcmpEchoOutcome::Kind;

// Picks a status from the code field of an ICMP destination unreachable message. Code 1 (host
// unreachable) and code 13 (communication prohibited) have no case of their own, so both reach the
// default and give 11003.
int UnreachableStatus(int code)
{
    switch (code) {
    case 0:  // network
    case 6:  // network unknown
    case 9:  // network prohibited
    case 11: // network unreachable for the type of service
        return CPing::IP_DEST_NET_UNREACHABLE;
    case 2:
        return CPing::IP_DEST_PROT_UNREACHABLE;
    case 3:
        return CPing::IP_DEST_PORT_UNREACHABLE;
    case 4: // fragmentation needed
        return CPing::IP_PACKET_TOO_BIG;
    case 5: // source route failed
        return CPing::IP_BAD_ROUTE;
    default: // host, host unknown, host or communication prohibited, ...
        return CPing::IP_DEST_HOST_UNREACHABLE;
    }
}

// Covers a failure reported on this machine instead of by a router. The numbers are shared with
// UnreachableStatus: EHOSTUNREACH gives 11003, just as a router's host unreachable does, so the
// status alone does not tell where the failure arose.
int ErrnoStatus(int error)
{
    switch (error) {
    case ENETUNREACH:
        return CPing::IP_DEST_NET_UNREACHABLE;
    case EHOSTUNREACH:
        return CPing::IP_DEST_HOST_UNREACHABLE;
    case EMSGSIZE:
        return CPing::IP_PACKET_TOO_BIG;
    case ENOBUFS:
    case ENOMEM:
        return CPing::IP_NO_RESOURCES;
    default:
        return CPing::IP_GENERAL_FAILURE;
    }
}

} // namespace

// Only the field that belongs to the kind is read: the ICMP code, the ICMP type or the errno
// value.
int CPing::StatusOf(const platform::IcmpEchoOutcome& outcome)
{
    switch (outcome.kind) {
    case Kind::EchoReply:
        return IP_SUCCESS;
    case Kind::TimedOut:
        return IP_REQ_TIMED_OUT;
    case Kind::Unreachable:
        return UnreachableStatus(outcome.icmpCode);
    case Kind::TimeExceeded:
        // Code 1 means that the fragments were not put together in time; other codes count as a
        // time-to-live that ran out on the way.
        return outcome.icmpCode == 1 ? IP_TTL_EXPIRED_REASSEM : IP_TTL_EXPIRED_TRANSIT;
    case Kind::OtherError:
        return outcome.icmpType == platform::IcmpEcho::kTypeSourceQuench ? IP_SOURCE_QUENCH : IP_PARAM_PROBLEM;
    case Kind::Error:
        return ErrnoStatus(outcome.error);
    }
    // Reached only when the kind matches no case above; the switch has no default, so a compiler
    // can warn when a new kind is added.
    return IP_GENERAL_FAILURE;
}

// Resolves the host, opens a socket, sends and waits, leaving at the first step that fails with 0
// and a status. `results` is written only on an echo reply, so a reused object keeps its earlier
// answer after a failure.
int CPing::Ping(const std::string& host, CPingResults* results, int ttl, const Options& options)
{
    try {
        // SetHost sets the code only when a look-up fails, so an earlier ping's status would
        // otherwise survive a success.
        SetErrorCode(0);
        SetHost(host);
        in_addr target{};
        // A name that did not resolve (or a dotted text that is no
        // address): nothing is sent.
        if (GetAddressText().empty() || ::inet_pton(AF_INET, GetAddressText().c_str(), &target) != 1) {
            // Replaces the look-up error that SetHost may have left. Those numbers overlap the
            // IP_* ones: 11001, host not found, would be shown by GetErrorText as "Buffer too
            // small".
            SetErrorCode(IP_BAD_DESTINATION);
            return 0;
        }
        platform::IcmpEcho echo(options.socketKind);
        if (!echo.IsOpen()) {
            SetErrorCode(ERROR_INVALID_HANDLE);
            return 0;
        }
        const auto* payload = reinterpret_cast<const std::uint8_t*>(kPayload);
        // inet_pton left the address in network byte order, and it is passed on in that order.
        const platform::IcmpEchoOutcome outcome = echo.Send(
            target.s_addr, std::span<const std::uint8_t>(payload, kPayloadSize), ttl, options.timeoutMs,
            options.cancelFd);
        if (outcome.kind != Kind::EchoReply) {
            SetErrorCode(StatusOf(outcome));
            return 0;
        }
        if (results != nullptr)
            results->AssignReply(outcome);
        return 1;
    } catch (const std::exception&) {
        // Keeps a standard exception, such as a failed allocation, from leaving the worker
        // thread's function, which would end the program.
        SetErrorCode(ERROR_EXCEPTION);
        return 0;
    }
}

// The codes 6, 487 and 1064 have no case here, so a ping stopped by an exception reads "Unknown
// error 1064".
std::string CPing::GetErrorText(unsigned long code)
{
    switch (code) {
    case IP_SUCCESS:
        return "IP_SUCCESS: Success";
    case IP_BUFF_TOO_SMALL:
        return "IP_BUFF_TOO_SMALL: Buffer too small";
    case IP_DEST_NET_UNREACHABLE:
        return "IP_DEST_NET_UNREACHABLE: Network unreachable";
    case IP_DEST_HOST_UNREACHABLE:
        return "IP_DEST_HOST_UNREACHABLE: Destination Host Unreachable";
    case IP_DEST_PROT_UNREACHABLE:
        return "IP_DEST_PROT_UNREACHABLE";
    case IP_DEST_PORT_UNREACHABLE:
        return "IP_DEST_PORT_UNREACHABLE";
    case IP_NO_RESOURCES:
        return "IP_NO_RESOURCES";
    case IP_BAD_OPTION:
        return "IP_BAD_OPTION";
    case IP_HW_ERROR:
        return "IP_HW_ERROR: Hardware Error";
    case IP_PACKET_TOO_BIG:
        return "IP_PACKET_TOO_BIG: Packet too big";
    case IP_REQ_TIMED_OUT:
        return "IP_REQ_TIMED_OUT: Request timed out";
    case IP_BAD_REQ:
        return "IP_BAD_REQ";
    case IP_BAD_ROUTE:
        return "IP_BAD_ROUTE";
    case IP_TTL_EXPIRED_TRANSIT:
        return "IP_TTL_EXPIRED_TRANSIT";
    case IP_TTL_EXPIRED_REASSEM:
        return "IP_TTL_EXPIRED_REASSEM";
    case IP_PARAM_PROBLEM:
        return "IP_PARAM_PROBLEM";
    case IP_SOURCE_QUENCH:
        return "IP_SOURCE_QUENCH";
    case IP_OPTION_TOO_BIG:
        return "IP_OPTION_TOO_BIG";
    case IP_BAD_DESTINATION:
        return "IP_BAD_DESTINATION";
    // This number and the next two have no constant in the class; StatusOf does not return them.
    case 11019:
        return "IP_ADDR_DELETED";
    case 11020:
        return "IP_SPEC_MTU_CHANGE";
    case 11021:
        return "IP_MTU_CHANGE";
    case IP_GENERAL_FAILURE:
        return "IP_GENERAL_FAILURE";
    case IP_PENDING:
        return "IP_PENDING";
    default:
        return StringPrintf("Unknown error %lu", code);
    }
}
