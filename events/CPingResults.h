// CPingResults: what the answer to a ping said: who answered, after how
// many milliseconds, and the time-to-live its IP header arrived with.
#pragma once

#include <cstdint>
#include <string>

#include "platform/icmp/IcmpEcho.h"

class CPingResults {
public:
    CPingResults() = default;
    explicit CPingResults(const platform::IcmpEchoOutcome& reply) { AssignReply(reply); }

    // Address text (the four bytes "%d.%d.%d.%d"), round trip and TTL of
    // the answer.
    void AssignReply(const platform::IcmpEchoOutcome& reply);
    // The same; null resets.
    void SetReply(const platform::IcmpEchoOutcome* reply);
    void Reset() { *this = CPingResults(); }

    std::string m_AddressText;
    std::uint32_t m_RoundTrip = 0; // milliseconds
    std::uint8_t m_TTL = 0;
};
