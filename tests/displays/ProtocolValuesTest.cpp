// Protocol rows: which row a reply's element lands in at each layer, the
// flags of the rows a reply listed, the roll-up of a row's increase into its
// parent row, and the table growing for rows the protocol table made at run
// time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "capture/decode/ProtocolTable.h"
#include "displays/ProtocolValues.h"
#include "tests/displays/ReplyBuilders.h"

namespace {

using namespace displays_test;

// A DNS query over UDP over IPv4 over Ethernet.
TupleFields DnsQuery()
{
    TupleFields fields = TrafficFields(nullptr, nullptr, 17, 53, 53);
    fields.m_Presentation = 256;
    return fields;
}

// TCP to a port of the reference session and the session protocol.
TupleFields TcpPort(std::uint16_t port)
{
    return TrafficFields(nullptr, nullptr, 6, port, port);
}

// The protocol-table index of a port below TCP and its parent.
int PortRow(int port, int& parent)
{
    return FindProtocolTableEntry(port, ProtocolLayerSession, 21, parent);
}

struct LayerCase {
    const char* m_Name;
    int m_Layer;
    bool m_Flat;
    int m_Row;
};

void PrintTo(const LayerCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class ProtocolLayerTest : public ::testing::TestWithParam<LayerCase> {};

TEST_P(ProtocolLayerTest, PicksTheRowOfTheTuplesNumberAtTheLayer)
{
    const LayerCase& c = GetParam();
    ProtocolValueTable table;
    table.SetSize(ProtocolValueTable::kOpenRowCount);
    table.UpdateProtocolDistribution(*ConversationReplyBuilder().Protocol(DnsQuery(), {100, 1}).Build()->GetArray(),
                                     c.m_Layer, c.m_Flat);
    for (std::size_t i = 0; i < table.GetSize(); ++i) {
        const PROT_VALUES& row = *table.GetAt(i);
        EXPECT_EQ(row.m_FirstFlag, static_cast<int>(i) == c.m_Row) << i;
    }
    EXPECT_EQ(table.GetAt(static_cast<std::size_t>(c.m_Row))->m_Index, c.m_Row);
    EXPECT_EQ(table.GetAt(static_cast<std::size_t>(c.m_Row))->m_FirstCurrent.GetOctets(), 100);
}

INSTANTIATE_TEST_SUITE_P(DnsQueryOverUdp, ProtocolLayerTest,
                         ::testing::Values(LayerCase{"PresentationIsTheDnsQuery", 0, false, 158},
                                           LayerCase{"SessionIsDns", 1, false, 47},
                                           LayerCase{"FlatSessionIsDns", 1, true, 47},
                                           LayerCase{"TransportIsUdp", 2, false, 23},
                                           LayerCase{"NetworkIsIp", 3, false, 4},
                                           LayerCase{"DataLinkIsEthernet", 4, false, 0},
                                           LayerCase{"AnyOtherLayerIsTheReferenceSession", 9, false, 47}),
                         [](const auto& info) { return std::string(info.param.m_Name); });

class ProtocolRowTest : public ::testing::Test {
protected:
    ProtocolRowTest() { m_Table.SetSize(ProtocolValueTable::kOpenRowCount); }

    void Distribution(const ConversationReplyBuilder& builder, int layer = 1, bool flat = false)
    {
        m_Table.UpdateProtocolDistribution(*builder.Build()->GetArray(), layer, flat);
    }
    const PROT_VALUES& Row(int index) const { return *m_Table.GetAt(static_cast<std::size_t>(index)); }

    ProtocolValueTable m_Table;
};

TEST_F(ProtocolRowTest, AParentRowAddsItsChildrensCurrentsAndTheTableGrowsForThem)
{
    int parent = 0;
    int sameParent = 0;
    const int first = PortRow(47001, parent);
    const int second = PortRow(47002, sameParent);
    ASSERT_GE(first, 200);
    ASSERT_GT(parent, 0);
    ASSERT_EQ(sameParent, parent);

    Distribution(ConversationReplyBuilder()
                     .Protocol(TcpPort(47001), {100, 1}, {10, 1})
                     .Protocol(TcpPort(47002), {300, 3}, {30, 1}));
    EXPECT_GT(m_Table.GetSize(), static_cast<std::size_t>(std::max(first, second)));
    // Rows with a parent are not listed themselves: their parent is.
    EXPECT_FALSE(Row(first).m_FirstFlag);
    EXPECT_EQ(Row(first).m_Index, first);
    EXPECT_EQ(Row(second).m_FirstTotal.GetOctets(), 300);
    const PROT_VALUES& up = Row(parent);
    EXPECT_TRUE(up.m_FirstFlag);
    EXPECT_EQ(up.m_Index, parent);
    EXPECT_EQ(up.m_FirstCurrent.GetOctets(), 400);
    EXPECT_EQ(up.m_SecondCurrent.GetOctets(), 40);
    EXPECT_EQ(up.m_FirstTotal.GetOctets(), 400);

    // The next reply's increases go on top of what the parent holds.
    Distribution(ConversationReplyBuilder()
                     .Protocol(TcpPort(47001), {150, 2}, {10, 1})
                     .Protocol(TcpPort(47002), {320, 4}, {30, 1}));
    EXPECT_EQ(up.m_FirstCurrent.GetOctets(), 70);
    EXPECT_EQ(up.m_FirstTotal.GetOctets(), 470);
    EXPECT_EQ(up.m_SecondCurrent.GetOctets(), 0);
}

TEST_F(ProtocolRowTest, AParentBeyondTheTableGrowsIt)
{
    int parent = 0;
    const int row = PortRow(47001, parent);
    m_Table.SetSize(10);
    Distribution(ConversationReplyBuilder().Protocol(TcpPort(47001), {100, 1}));
    EXPECT_GT(m_Table.GetSize(), static_cast<std::size_t>(std::max(row, parent)));
    EXPECT_EQ(Row(parent).m_FirstCurrent.GetOctets(), 100);
    // The rows grown in between are empty.
    EXPECT_FALSE(Row(10).m_FirstFlag);
    EXPECT_EQ(Row(10).m_FirstTotal.GetOctets(), 0);
}

TEST_F(ProtocolRowTest, AnAliasRowRollsUpIntoTheRowItStandsFor)
{
    int parent = 0;
    const int vines = FindProtocolTableEntry(0x0BAE, ProtocolLayerNetwork, 0, parent);
    ASSERT_GT(parent, 0);
    TupleFields fields = TrafficFields(nullptr, nullptr, 0, 0);
    fields.m_Network = 0x0BAE;
    Distribution(ConversationReplyBuilder().Protocol(fields, {64, 1}), 3);
    EXPECT_FALSE(Row(vines).m_FirstFlag);
    EXPECT_TRUE(Row(parent).m_FirstFlag);
    EXPECT_EQ(Row(parent).m_FirstCurrent.GetOctets(), 64);
}

TEST_F(ProtocolRowTest, FlatSessionRowsHaveNoParent)
{
    int parent = 0;
    const int row = PortRow(47001, parent);
    Distribution(ConversationReplyBuilder().Protocol(TcpPort(47001), {100, 1}), 1, true);
    EXPECT_TRUE(Row(row).m_FirstFlag);
    EXPECT_FALSE(Row(parent).m_FirstFlag);
    EXPECT_EQ(Row(parent).m_FirstTotal.GetOctets(), 0);
}

// The session rows of a distribution, expanded or not, are those of the
// reference sessions: an exchange's element is made from whichever of its
// frames came first (a SYN, session number 0; a DNS answer, session number
// the client's port), and still lists under its service. Expanded, the
// service of an unlisted port is a row of its own; collapsed, it rolls up
// into the session catch-all.
TEST_F(ProtocolRowTest, EveryExchangeListsUnderItsServiceExpandedOrNot)
{
    TupleFields syn = TrafficFields(nullptr, nullptr, 6, 0, 8077);
    TupleFields answer = TrafficFields(nullptr, nullptr, 17, 33082, 53);
    answer.m_Presentation = 256;
    int catchAll = 0;
    const int service = PortRow(8077, catchAll);
    int ignored = 0;
    const int clientPort = PortRow(33082, ignored);
    for (const bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "expanded" : "collapsed");
        ProtocolValueTable table;
        table.SetSize(ProtocolValueTable::kOpenRowCount);
        EXPECT_EQ(ProtocolValueTable::ChooseLayer(1, flat).m_Key, static_cast<unsigned>(KEY_ReferenceSession));
        table.UpdateProtocolDistribution(
            *ConversationReplyBuilder().Protocol(syn, {600, 6}).Protocol(answer, {90, 1}).Build()->GetArray(), 1,
            flat);
        std::vector<int> listed;
        for (std::size_t i = 0; i < table.GetSize(); ++i)
            if (table.GetAt(i)->m_FirstFlag)
                listed.push_back(static_cast<int>(i));
        const std::vector<int> expected = flat ? std::vector<int>{47, service} : std::vector<int>{47, catchAll};
        EXPECT_EQ(listed, expected) << "client port row " << clientPort;
        EXPECT_EQ(table.GetAt(47)->m_FirstTotal.GetOctets(), 90);
        EXPECT_EQ(table.GetAt(static_cast<std::size_t>(expected[1]))->m_FirstTotal.GetOctets(), 600);
    }
    // Above the session layer a DNS answer is DNS too.
    ProtocolValueTable table;
    table.UpdateProtocolDistribution(*ConversationReplyBuilder().Protocol(answer, {90, 1}).Build()->GetArray(), 0,
                                     false);
    ASSERT_GT(table.GetSize(), 158u);
    EXPECT_TRUE(table.GetAt(158)->m_FirstFlag);
}

// The session catch-all is listed by the elements of frames with nothing at
// the session layer (IPv6 below an unknown transport, ARP) and is the parent
// of every port the table does not name. Its values are the sum of both
// however the reply orders its elements: its own elements' totals do not
// overwrite what the ports rolled up, nor the other way round.
TEST_F(ProtocolRowTest, TheCatchAllSumsItsOwnElementsAndItsChildrenInAnyOrder)
{
    TupleFields ipv6 = TrafficFields(nullptr, nullptr, 255, 0, 0);
    ipv6.m_Network = 0x86DD;
    TupleFields arp = TrafficFields(nullptr, nullptr, 258, 0, 0);
    arp.m_Network = 0x0806;
    const std::array<TupleFields, 4> elements{ipv6, arp, TcpPort(8077), TrafficFields(nullptr, nullptr, 17, 5000, 5000)};
    // Two replies: each element's totals so far.
    const std::array<std::array<std::int64_t, 4>, 2> totals{{{100, 10, 1000, 500}, {150, 30, 1600, 700}}};
    int catchAll = 0;
    PortRow(8077, catchAll);

    std::array<std::size_t, 4> order{0, 1, 2, 3};
    do {
        SCOPED_TRACE(::testing::PrintToString(order));
        ProtocolValueTable table;
        table.SetSize(ProtocolValueTable::kOpenRowCount);
        for (const auto& reply : totals) {
            ConversationReplyBuilder builder;
            for (const std::size_t e : order)
                builder.Protocol(elements[e], {reply[e], 1});
            table.UpdateProtocolDistribution(*builder.Build()->GetArray(), 1, false);
        }
        const PROT_VALUES& row = *table.GetAt(static_cast<std::size_t>(catchAll));
        EXPECT_TRUE(row.m_FirstFlag);
        EXPECT_EQ(row.m_FirstTotal.GetOctets(), 150 + 30 + 1600 + 700);
        EXPECT_EQ(row.m_FirstCurrent.GetOctets(), 50 + 20 + 600 + 200);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(ProtocolRowTest, ARowMissingFromAReplyLosesItsFlagAndCurrentButKeepsItsTotals)
{
    Distribution(ConversationReplyBuilder().Protocol(DnsQuery(), {100, 1}, {50, 1}), 2);
    Distribution(ConversationReplyBuilder().Protocol(TcpPort(80), {10, 1}), 2);
    const PROT_VALUES& udp = Row(23);
    EXPECT_FALSE(udp.m_FirstFlag);
    EXPECT_EQ(udp.m_FirstCurrent.GetOctets(), 0);
    EXPECT_EQ(udp.m_SecondCurrent.GetOctets(), 0);
    EXPECT_EQ(udp.m_FirstTotal.GetOctets(), 100);
    EXPECT_EQ(udp.m_SecondTotal.GetOctets(), 50);
    EXPECT_TRUE(Row(21).m_FirstFlag);
}

TEST_F(ProtocolRowTest, SentAndReceivedRepliesEachKeepTheirOwnFlagAndPair)
{
    const auto sent = ConversationReplyBuilder().Protocol(DnsQuery(), {100, 1}, {999, 9}).Build();
    const auto received = ConversationReplyBuilder().Protocol(DnsQuery(), {40, 1}, {999, 9}).Build();
    m_Table.UpdateProtocolsSent(*sent->GetArray(), 2, false);
    m_Table.UpdateProtocolsReceived(*received->GetArray(), 2, false);
    const PROT_VALUES& udp = Row(23);
    EXPECT_TRUE(udp.m_FirstFlag);
    EXPECT_TRUE(udp.m_SecondFlag);
    EXPECT_EQ(udp.m_SecondTotal.GetOctets(), 100);
    EXPECT_EQ(udp.m_FirstTotal.GetOctets(), 40);

    // A sent reply without the row clears only the sent side.
    m_Table.UpdateProtocolsSent(*ConversationReplyBuilder().Build()->GetArray(), 2, false);
    EXPECT_FALSE(udp.m_FirstFlag);
    EXPECT_TRUE(udp.m_SecondFlag);
    EXPECT_EQ(udp.m_FirstCurrent.GetOctets(), 40);
}

TEST_F(ProtocolRowTest, ResetClearsEveryRowAndKeepsTheSize)
{
    Distribution(ConversationReplyBuilder().Protocol(TcpPort(47001), {100, 1}));
    const std::size_t size = m_Table.GetSize();
    m_Table.ResetAll();
    EXPECT_EQ(m_Table.GetSize(), size);
    for (std::size_t i = 0; i < size; ++i) {
        const PROT_VALUES& row = *m_Table.GetAt(i);
        ASSERT_FALSE(row.m_FirstFlag || row.m_SecondFlag) << i;
        ASSERT_EQ(row.m_Index, 0) << i;
        ASSERT_EQ(row.m_FirstTotal.GetOctets(), 0) << i;
    }
}

} // namespace
