// CPingResults: the answer to a ping.
#include "events/CPingResults.h"

#include "foundation/StringPrintf.h"

void CPingResults::AssignReply(const platform::IcmpEchoOutcome& reply)
{
    // The address lies in network byte order: its bytes in memory are the
    // dotted form's, left to right.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&reply.from);
    m_AddressText = StringPrintf("%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    m_RoundTrip = reply.roundTripMs;
    m_TTL = static_cast<std::uint8_t>(reply.ttl < 0 ? 0 : reply.ttl);
}

void CPingResults::SetReply(const platform::IcmpEchoOutcome* reply)
{
    if (reply == nullptr)
        Reset();
    else
        AssignReply(*reply);
}
