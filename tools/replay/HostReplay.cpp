// HostReplay: accounting and the CSV of korvane-replay --hosts,
// --conversations and --totals.
#include "tools/replay/HostReplay.h"

#include "capture/decode/Packet.h"
#include "tools/replay/ReplayMode.h"

namespace replay {
namespace {

// The traffic of the conversations in one element of a host index (every
// list of the element: one per session protocol).
template <class Element>
TrafficSum SumElement(const Element* element)
{
    // Stays at zero for a null element, which is how a host without conversations in that
    // direction gets zeros in its row.
    TrafficSum sum;
    if (!element)
        return sum;
    for (const auto& [session, list] : element->GetListsInOrder()) {
        (void)session;
        for (const TAO* member : list->GetMembers()) {
            // The cast is unchecked: the members are held as TAO pointers, and only indexes whose
            // members are Conversations may be summed here.
            const TrafficData& traffic = static_cast<const Conversation*>(member)->GetTraffic();
            sum.m_Frames += traffic.GetPackets();
            sum.m_Octets += traffic.GetOctets();
        }
    }
    return sum;
}

} // namespace

// An absent address leaves its field empty but keeps the comma, so there are always six fields.
// WriteCsv appends four numbers to reach the ten columns of kHostsHeader; change them together.
std::string FormatHostRow(const HostAddress& host)
{
    std::string row;
    row += host.HasMac() ? CsvField(host.GetMac()->FormatAddress()) : std::string();
    row += ',';
    row += host.HasIp() ? CsvField(host.GetIp()->FormatAddress()) : std::string();
    row += ',';
    row += host.HasIpx() ? CsvField(host.GetIpx()->FormatAddress()) : std::string();
    row += ',';
    // State names go in without CsvField, so they must stay free of commas and quotes.
    row += GetHostAddressStateName(host.GetMacState());
    row += ',';
    row += GetHostAddressStateName(host.GetIpState());
    row += ',';
    row += GetHostAddressStateName(host.GetIpxState());
    return row;
}

// The result is already quoted for CSV where needed, so callers must not pass it through CsvField
// again. A host known only by its IPX address gives an empty text, as null does.
std::string FormatHostName(const HostAddress* host)
{
    if (!host)
        return std::string();
    if (host->HasIp())
        return CsvField(host->GetIp()->FormatAddress());
    if (host->HasMac())
        return CsvField(host->GetMac()->FormatAddress());
    return std::string();
}

// m_Traffic keeps to the environment given here by address, so m_Environment has to stay declared
// before it to be constructed first.
HostReplay::HostReplay() : m_Environment(false), m_Traffic(&m_Environment) {}

// The conversations (declared last) go before the tuples they refer to.
HostReplay::~HostReplay() = default;

// Touches only the host table: a frame given to Learn alone adds nothing to the sums or the
// conversation rows.
bool HostReplay::Learn(const Packet& packet)
{
    return m_Environment.GetHostTable().LearnFrame(packet);
}

bool HostReplay::Account(Packet& packet)
{
    return m_Traffic.AddPacket(packet);
}

std::uint64_t HostReplay::GetFramesLostForMemory() const
{
    return GetTable().GetFramesLostForMemory() + m_Traffic.GetFramesLostForMemory();
}

// A conversation of 3 frames from A to B shows as 3 sent by A and 3 received by B, so adding both
// columns over all hosts counts it twice. GetTotals counts it once.
TrafficSum HostReplay::GetSent(const HostAddress& host) const
{
    return SumElement(m_Traffic.GetSourceIndex().FindElement(&host));
}

TrafficSum HostReplay::GetReceived(const HostAddress& host) const
{
    return SumElement(m_Traffic.GetDestinationIndex().FindElement(&host));
}

// Walks the pool itself instead of the host indexes, which takes each conversation once whatever
// its hosts are.
TrafficSum HostReplay::GetTotals() const
{
    TrafficSum sum;
    for (int i = 0; i < m_Traffic.GetCount(); ++i) {
        const TrafficData& traffic = m_Traffic.GetConversation(i)->GetTraffic();
        sum.m_Frames += traffic.GetPackets();
        sum.m_Octets += traffic.GetOctets();
    }
    return sum;
}

void HostReplay::WriteCsv(std::ostream& out) const
{
    out << kHostsHeader << '\n';
    const HostTable& table = GetTable();
    for (int i = 0; i < table.GetCount(); ++i) {
        const HostAddress& host = *table.GetAt(i);
        const TrafficSum sent = GetSent(host);
        const TrafficSum received = GetReceived(host);
        out << FormatHostRow(host) << ',' << sent.m_Frames << ',' << sent.m_Octets << ',' << received.m_Frames << ','
            << received.m_Octets << '\n';
    }
}

void HostReplay::WriteConversationsCsv(std::ostream& out) const
{
    out << kConversationsHeader << '\n';
    for (int i = 0; i < m_Traffic.GetCount(); ++i) {
        const Conversation& conversation = *m_Traffic.GetConversation(i);
        const Tuple* tuple = conversation.GetTuple();
        // A conversation without a tuple has nothing to name it and gets no row, yet GetTotals
        // still includes its traffic.
        if (!tuple)
            continue;
        const TrafficData& traffic = conversation.GetTraffic();
        // The fields follow the eleven columns of kConversationsHeader in order; a column added
        // here needs its name there.
        out << FormatHostName(tuple->GetSource()) << ',' << FormatHostName(tuple->GetDestination()) << ','
            << tuple->GetInterface() << ',' << tuple->GetDataLink() << ',' << tuple->GetNetwork() << ','
            << tuple->GetTransport() << ',' << tuple->GetSession() << ',' << tuple->GetPresentation() << ','
            << tuple->GetRefSession() << ',' << traffic.GetPackets() << ',' << traffic.GetOctets() << '\n';
    }
}

void HostReplay::WriteTotalsCsv(std::ostream& out) const
{
    // With no conversations the row is "0,0", so the output has its header and one row even for an
    // empty capture.
    const TrafficSum totals = GetTotals();
    out << kTotalsHeader << '\n' << totals.m_Frames << ',' << totals.m_Octets << '\n';
}

} // namespace replay
