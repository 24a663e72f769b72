// CPing: one ICMP echo request to a host and the wait for its answer. The
// host is a dotted IPv4 address or a name (resolved, never reverse-looked
// up); a name that does not resolve sends nothing. The result is the
// number of answers from the host (1 or 0); a failure leaves a status code
// (the IP_* numbers of the ICMP status table) that GetErrorText turns into
// the text shown to the user. Used on worker threads: each ping has its
// own object and socket.
#pragma once

#include <string>

#include "events/CPingResults.h"
#include "events/CSimpleSocket.h"
#include "platform/icmp/IcmpEcho.h"

class CPing : public CSimpleSocket {
public:
    // Status codes.
    static constexpr int IP_SUCCESS = 0;
    static constexpr int ERROR_INVALID_HANDLE = 6;       // no ICMP socket
    static constexpr int ERROR_INVALID_ADDRESS = 487;    // no ICMP service
    static constexpr int ERROR_EXCEPTION = 1064;         // the ping itself failed unexpectedly
    static constexpr int IP_BUFF_TOO_SMALL = 11001;
    static constexpr int IP_DEST_NET_UNREACHABLE = 11002;
    static constexpr int IP_DEST_HOST_UNREACHABLE = 11003;
    static constexpr int IP_DEST_PROT_UNREACHABLE = 11004;
    static constexpr int IP_DEST_PORT_UNREACHABLE = 11005;
    static constexpr int IP_NO_RESOURCES = 11006;
    static constexpr int IP_BAD_OPTION = 11007;
    static constexpr int IP_HW_ERROR = 11008;
    static constexpr int IP_PACKET_TOO_BIG = 11009;
    static constexpr int IP_REQ_TIMED_OUT = 11010;
    static constexpr int IP_BAD_REQ = 11011;
    static constexpr int IP_BAD_ROUTE = 11012;
    static constexpr int IP_TTL_EXPIRED_TRANSIT = 11013;
    static constexpr int IP_TTL_EXPIRED_REASSEM = 11014;
    static constexpr int IP_PARAM_PROBLEM = 11015;
    static constexpr int IP_SOURCE_QUENCH = 11016;
    static constexpr int IP_OPTION_TOO_BIG = 11017;
    static constexpr int IP_BAD_DESTINATION = 11018;
    static constexpr int IP_GENERAL_FAILURE = 11050;
    static constexpr int IP_PENDING = 11255;

    static constexpr int kDefaultTimeoutMs = 5000;
    // The request's payload: 59 bytes of text, without a terminating zero.
    static constexpr char kPayload[] = "Korvane YES!YES!YES!Korvane YES!YES!YES!Korvane YES!YES!YES";
    static constexpr std::size_t kPayloadSize = sizeof kPayload - 1;

    struct Options {
        int timeoutMs = kDefaultTimeoutMs;
        platform::IcmpEcho::SocketKind socketKind = platform::IcmpEcho::SocketKind::Automatic;
        // Readable: the wait ends at once (the program is closing).
        int cancelFd = -1;
    };

    // Pings `host` with time-to-live `ttl` (0-255; 0 the system's
    // default). 1 when the host answered (its answer in `results` when
    // given), else 0 with the status in GetErrorCode.
    int Ping(const std::string& host, CPingResults* results, int ttl) { return Ping(host, results, ttl, Options{}); }
    int Ping(const std::string& host, CPingResults* results, int ttl, const Options& options);

    // The status code of an answer that is not the target's echo reply (a
    // router's error, a time-out, a failed send).
    static int StatusOf(const platform::IcmpEchoOutcome& outcome);
    // "IP_REQ_TIMED_OUT: Request timed out" and the like; "Unknown error
    // %lu" for a code without a text.
    static std::string GetErrorText(unsigned long code);
};
