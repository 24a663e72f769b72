// The (total, current) step as every kind of display row takes it from two
// replies in a row: the current value is the increase, and a reply whose
// counters went down (a monitor reset) gives an empty current value, never
// a negative one.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "displays/CConvData.h"
#include "displays/ProtocolValues.h"
#include "displays/TrendElement.h"
#include "tests/displays/ReplyBuilders.h"

namespace {

using namespace displays_test;

// Each run function builds an empty table or list, feeds it a first and then a second reply, and
// returns the row's values as an Outcome. The first reply only sets the base that the second is
// measured against, so their order matters. kRowKinds brings the run functions to one signature,
// kChanges holds the counts with the expected currents, and CurrentValueTest runs every pairing of
// the two. A new row kind or change therefore needs just one more table entry.
struct Outcome {
    std::int64_t m_TotalOctets;
    std::int64_t m_TotalPackets;
    std::int64_t m_CurrentOctets;
    std::int64_t m_CurrentPackets;
};

// The values are copied because the rows die with the run function's local table. All four have
// one type, so a wrong order here would still compile.
Outcome Read(const MonitorDataStatistic& total, const MonitorDataStatistic& current)
{
    return {total.GetOctets(), total.GetPackets(), current.GetOctets(), current.GetPackets()};
}

// TCP over IPv4 over Ethernet: read at the transport layer, a row without
// parent.
TupleFields TcpFields()
{
    return TrafficFields(nullptr, nullptr, 6, 80);
}

// A row kind: feeds the two replies' counts and reads the row afterwards.
struct RowKind {
    const char* m_Name;
    // A std::function takes plain functions as well as the lambdas that fix an extra argument such
    // as the direction.
    std::function<Outcome(TestHosts&, const Counts&, const Counts&)> m_Run;
};

Outcome RunTrend(TestHosts& hosts, const Counts& first, const Counts& second)
{
    HostAddress* host = hosts.Host("00:00:00:00:00:01");
    TrendElementList elements;
    elements.AddMissingElements(1);
    // The reply is a temporary that lives until the end of the statement, long enough for the
    // update to read its array.
    elements.UpdateTrendElements(*MakeTrendReply({{host, first}})->GetArray());
    elements.UpdateTrendElements(*MakeTrendReply({{host, second}})->GetArray());
    return Read(elements.GetAt(0)->m_Total, elements.GetAt(0)->m_Current);
}

Outcome RunConversation(TestHosts& hosts, const Counts& first, const Counts& second, bool sent)
{
    HostAddress* station = hosts.Host("00:00:00:00:00:01");
    HostAddress* partner = hosts.Host("00:00:00:00:00:02");
    ConversationRowTable rows;
    for (const Counts* counts : {&first, &second}) {
        // The direction not under test carries the same small counts in both replies. If the two
        // were mixed up, the total would read 5 and 1, which no change expects.
        const Counts other{5, 1};
        const PartnerItem item{partner, sent ? *counts : other, sent ? other : *counts};
        rows.UpdateHostConversations(*ConversationReplyBuilder().Station(station, {item}).Build()->GetArray());
    }
    const CConvData& row = *rows.GetAt(0);
    return sent ? Read(row.m_TotalSent, row.m_CurrentSent) : Read(row.m_TotalReceived, row.m_CurrentReceived);
}

// The row read here is the station's own, not its partner's. A new station's whole traffic counts
// as current, so after {1000, 10} it shows 1000, and only the second reply {1500, 14} brings it to
// 500.
Outcome RunStationTotals(TestHosts& hosts, const Counts& first, const Counts& second)
{
    HostAddress* station = hosts.Host("00:00:00:00:00:01");
    HostAddress* partner = hosts.Host("00:00:00:00:00:02");
    ConversationRowTable rows;
    for (const Counts* counts : {&first, &second})
        rows.UpdateHostTotals(
            *ConversationReplyBuilder().Station(station, {{partner, *counts, {}}}).Build()->GetArray());
    return Read(rows.GetAt(0)->m_TotalSent, rows.GetAt(0)->m_CurrentSent);
}

// Names both the update to call and the pair of the row to read afterwards.
enum class ProtocolReply { DistributionFirst, DistributionSecond, Sent, Received };

Outcome RunProtocol(TestHosts&, const Counts& first, const Counts& second, ProtocolReply kind)
{
    ProtocolValueTable table;
    table.SetSize(ProtocolValueTable::kOpenRowCount);
    for (const Counts* counts : {&first, &second}) {
        const bool secondary = kind == ProtocolReply::DistributionSecond;
        // Only DistributionSecond puts the tested counts in the reply's second place. Sent and
        // Received both pass them first, yet UpdateProtocolsSent is expected to file them in the
        // row's second pair and UpdateProtocolsReceived in its first.
        const auto reply = ConversationReplyBuilder()
                               .Protocol(TcpFields(), secondary ? Counts{5, 1} : *counts,
                                         secondary ? *counts : Counts{5, 1})
                               .Build();
        if (kind == ProtocolReply::Sent)
            table.UpdateProtocolsSent(*reply->GetArray(), 2, false);
        else if (kind == ProtocolReply::Received)
            table.UpdateProtocolsReceived(*reply->GetArray(), 2, false);
        else
            table.UpdateProtocolDistribution(*reply->GetArray(), 2, false);
    }
    int parent = 0;
    // The lookup must use the same fields, and the same 2 and false, as the updates above, or it
    // would look for a row at another layer. The parent it asks for is not used here.
    const int index = ProtocolValueTable::FindRowIndex(Tuple(TcpFields()),
                                                       ProtocolValueTable::ChooseLayer(2, false), parent);
    const PROT_VALUES& row = *table.GetAt(static_cast<std::size_t>(index));
    const bool firstPair = kind == ProtocolReply::DistributionFirst || kind == ProtocolReply::Received;
    return firstPair ? Read(row.m_FirstTotal, row.m_FirstCurrent) : Read(row.m_SecondTotal, row.m_SecondCurrent);
}

const RowKind kRowKinds[] = {
    {"TrendElement", RunTrend},
    {"ConversationSent",
     [](TestHosts& h, const Counts& a, const Counts& b) { return RunConversation(h, a, b, true); }},
    {"ConversationReceived",
     [](TestHosts& h, const Counts& a, const Counts& b) { return RunConversation(h, a, b, false); }},
    {"StationTotals", RunStationTotals},
    {"ProtocolDistributionFirst",
     [](TestHosts& h, const Counts& a, const Counts& b) {
         return RunProtocol(h, a, b, ProtocolReply::DistributionFirst);
     }},
    {"ProtocolDistributionSecond",
     [](TestHosts& h, const Counts& a, const Counts& b) {
         return RunProtocol(h, a, b, ProtocolReply::DistributionSecond);
     }},
    {"ProtocolsSent",
     [](TestHosts& h, const Counts& a, const Counts& b) { return RunProtocol(h, a, b, ProtocolReply::Sent); }},
    {"ProtocolsReceived",
     [](TestHosts& h, const Counts& a, const Counts& b) { return RunProtocol(h, a, b, ProtocolReply::Received); }},
};

struct Change {
    const char* m_Name;
    Counts m_First;
    Counts m_Second;
    std::int64_t m_CurrentOctets;
    std::int64_t m_CurrentPackets;
};

// Growth from {1000, 10} to {1500, 14} gives 500 and 4. In the last case octets rise by 200 but
// packets fall by one, and both currents must be 0: one falling counter empties the pair.
const Change kChanges[] = {
    {"GivesTheIncreaseWhenTrafficGrows", {1000, 10}, {1500, 14}, 500, 4},
    {"IsEmptyAfterAMonitorReset", {1500, 14}, {400, 3}, 0, 0},
    {"IsEmptyWhenOnlyOneCounterWentDown", {1000, 10}, {1200, 9}, 0, 0},
};

// GoogleTest finds PrintTo by the argument's namespace, so it has to stay beside the type;
// failures then show the name instead of raw bytes.
void PrintTo(const RowKind& kind, std::ostream* out)
{
    *out << kind.m_Name;
}
void PrintTo(const Change& change, std::ostream* out)
{
    *out << change.m_Name;
}

class CurrentValueTest : public ::testing::TestWithParam<std::tuple<RowKind, Change>>, protected TestHosts {};

TEST_P(CurrentValueTest, OfTheSecondReply)
{
    const auto& [kind, change] = GetParam();
    const Outcome outcome = kind.m_Run(*this, change.m_First, change.m_Second);
    // The total is always the reply's.
    EXPECT_EQ(outcome.m_TotalOctets, change.m_Second.m_Octets);
    EXPECT_EQ(outcome.m_TotalPackets, change.m_Second.m_Packets);
    EXPECT_EQ(outcome.m_CurrentOctets, change.m_CurrentOctets);
    EXPECT_EQ(outcome.m_CurrentPackets, change.m_CurrentPackets);
}

INSTANTIATE_TEST_SUITE_P(EveryRowKind, CurrentValueTest,
                         ::testing::Combine(::testing::ValuesIn(kRowKinds), ::testing::ValuesIn(kChanges)),
                         [](const auto& info) {
                             // Test names must be unique and free of blanks and punctuation, so
                             // both m_Name texts have to be too; one result is
                             // TrendElementCurrentIsEmptyAfterAMonitorReset.
                             return std::string(std::get<0>(info.param).m_Name) + "Current"
                                    + std::get<1>(info.param).m_Name;
                         });

} // namespace
