// Host-table rows: partners appear and vanish with the replies, each row
// keeps its own copy of its host, a partner is found again however its
// addresses grew, and a network's station rows sum their partners.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "displays/CConvData.h"
#include "tests/displays/ReplyBuilders.h"

namespace {

using namespace displays_test;

class ConversationRowTest : public ::testing::Test, protected TestHosts {
protected:
    void Update(const ConversationReplyBuilder& builder)
    {
        m_Rows.UpdateHostConversations(*builder.Build()->GetArray());
    }
    void UpdateTotals(const ConversationReplyBuilder& builder)
    {
        m_Rows.UpdateHostTotals(*builder.Build()->GetArray());
    }

    HostAddress* m_Station = Host("00:00:00:00:00:01", "10.0.0.1");
    ConversationRowTable m_Rows;
};

TEST_F(ConversationRowTest, PartnersAppearWithTheirReplyAndVanishWhenAReplyLeavesThemOut)
{
    HostAddress* a = Host("00:00:00:00:00:0a");
    HostAddress* b = Host("00:00:00:00:00:0b");
    HostAddress* c = Host("00:00:00:00:00:0c");
    Update(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1}, {}}, {b, {200, 2}, {}}}));
    ASSERT_EQ(m_Rows.GetCount(), 2u);
    const CConvData* rowA = m_Rows.GetAt(0);

    Update(ConversationReplyBuilder().Station(m_Station, {{c, {5, 1}, {}}, {a, {150, 2}, {}}}));
    ASSERT_EQ(m_Rows.GetCount(), 2u);
    // The row of a is the same row, b's is gone, c's is new and last.
    EXPECT_EQ(m_Rows.GetAt(0), rowA);
    EXPECT_TRUE(m_Rows.GetAt(0)->GetHost()->IsEqual(*a));
    EXPECT_TRUE(m_Rows.GetAt(1)->GetHost()->IsEqual(*c));
    EXPECT_EQ(m_Rows.Find(*b), nullptr);
    for (std::size_t i = 0; i < m_Rows.GetCount(); ++i)
        EXPECT_TRUE(m_Rows.GetAt(i)->m_Seen);

    Update(ConversationReplyBuilder().Station(m_Station, {}));
    EXPECT_TRUE(m_Rows.IsEmpty());
}

TEST_F(ConversationRowTest, ANewRowShowsItsTotalsAndNoCurrentTraffic)
{
    HostAddress* a = Host("00:00:00:00:00:0a");
    Update(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1, AtSecond(5)}, {70, 1, AtSecond(4)}}}));
    const CConvData& row = *m_Rows.GetAt(0);
    EXPECT_EQ(row.m_TotalSent.GetOctets(), 100);
    EXPECT_EQ(row.m_TotalReceived.GetOctets(), 70);
    EXPECT_EQ(row.m_CurrentSent.GetOctets(), 0);
    EXPECT_EQ(row.m_CurrentReceived.GetOctets(), 0);
    EXPECT_EQ(row.m_LastSent, AtSecond(5));
    EXPECT_EQ(row.m_LastReceived, AtSecond(4));
    // Its own copy, which points back to the row.
    EXPECT_NE(row.GetHost(), a);
    EXPECT_EQ(row.GetHost()->GetOwner(), &row);
}

TEST_F(ConversationRowTest, TheLastTimeOfADirectionMovesOnlyWithNewTrafficThatWay)
{
    HostAddress* a = Host("00:00:00:00:00:0a");
    Update(ConversationReplyBuilder().Station(m_Station, {{a, {100, 1, AtSecond(5)}, {70, 1, AtSecond(4)}}}));
    // More sent, nothing more received (but a later time in the reply).
    Update(ConversationReplyBuilder().Station(m_Station, {{a, {160, 2, AtSecond(9)}, {70, 1, AtSecond(8)}}}));
    const CConvData& row = *m_Rows.GetAt(0);
    EXPECT_EQ(row.m_CurrentSent.GetOctets(), 60);
    EXPECT_EQ(row.m_LastSent, AtSecond(9));
    EXPECT_EQ(row.m_LastReceived, AtSecond(4));
}

TEST_F(ConversationRowTest, APartnerThatLearntAnAddressIsTheSameRowAndFoundByIt)
{
    HostAddress* macOnly = Host("00:00:00:00:00:0a");
    HostAddress* withIp = Host("00:00:00:00:00:0a", "10.0.0.10");
    HostAddress* ipOnly = Host(nullptr, "10.0.0.10");
    Update(ConversationReplyBuilder().Station(m_Station, {{macOnly, {100, 1}, {}}}));
    const CConvData* row = m_Rows.GetAt(0);

    Update(ConversationReplyBuilder().Station(m_Station, {{withIp, {120, 2}, {}}}));
    ASSERT_EQ(m_Rows.GetCount(), 1u);
    EXPECT_EQ(m_Rows.GetAt(0), row);
    EXPECT_TRUE(row->GetHost()->HasIp());

    // Known by its IP address alone now.
    Update(ConversationReplyBuilder().Station(m_Station, {{ipOnly, {130, 3}, {}}}));
    ASSERT_EQ(m_Rows.GetCount(), 1u);
    EXPECT_EQ(m_Rows.GetAt(0), row);
    EXPECT_EQ(row->m_CurrentSent.GetOctets(), 10);
}

TEST_F(ConversationRowTest, HostsWithoutACommonAddressKindAreDifferentPartners)
{
    HostAddress* mac = Host("00:00:00:00:00:0a");
    HostAddress* ip = Host(nullptr, "10.0.0.10");
    Update(ConversationReplyBuilder().Station(m_Station, {{mac, {100, 1}, {}}, {ip, {50, 1}, {}}}));
    EXPECT_EQ(m_Rows.GetCount(), 2u);
}

TEST_F(ConversationRowTest, AHostEqualToSeveralRowsIsTheEarliestOfThem)
{
    HostAddress* ip = Host(nullptr, "10.0.0.10");
    HostAddress* mac = Host("00:00:00:00:00:0a");
    HostAddress* both = Host("00:00:00:00:00:0a", "10.0.0.10");
    Update(ConversationReplyBuilder().Station(m_Station, {{ip, {100, 1}, {}}, {mac, {50, 1}, {}}}));
    EXPECT_EQ(m_Rows.Find(*both), m_Rows.GetAt(0));
    // Whichever kind of address the first row has.
    m_Rows.RemoveAll();
    Update(ConversationReplyBuilder().Station(m_Station, {{mac, {50, 1}, {}}, {ip, {100, 1}, {}}}));
    EXPECT_EQ(m_Rows.Find(*both), m_Rows.GetAt(0));
}

TEST_F(ConversationRowTest, ANetworkAddressFindsTheFirstRowOfItsNetwork)
{
    HostAddress* member = Host(nullptr, "10.1.2.3");
    HostAddress* other = Host(nullptr, "10.1.2.4");
    HostAddress* network = Host(nullptr, "10.0.0.0");
    Update(ConversationReplyBuilder().Station(m_Station, {{member, {100, 1}, {}}, {other, {50, 1}, {}}}));
    EXPECT_EQ(m_Rows.Find(*network), m_Rows.GetAt(0));

    // A network row is found by a member too.
    m_Rows.RemoveAll();
    Update(ConversationReplyBuilder().Station(m_Station, {{network, {100, 1}, {}}}));
    EXPECT_EQ(m_Rows.Find(*member), m_Rows.GetAt(0));
}

TEST_F(ConversationRowTest, ManyPartnersEachKeepTheirOwnRow)
{
    std::vector<PartnerItem> first;
    std::vector<PartnerItem> second;
    for (int i = 0; i < 300; ++i) {
        const std::string ip = "10.0." + std::to_string(i / 200 + 1) + "." + std::to_string(i % 200 + 1);
        HostAddress* partner = Host(nullptr, ip.c_str());
        first.push_back({partner, {1000 + i, 1}, {}});
        second.push_back({partner, {1000 + 3 * i, 2}, {}});
    }
    Update(ConversationReplyBuilder().Station(m_Station, first));
    // The second reply lists them the other way round.
    std::reverse(second.begin(), second.end());
    Update(ConversationReplyBuilder().Station(m_Station, second));
    ASSERT_EQ(m_Rows.GetCount(), 300u);
    for (int i = 0; i < 300; ++i) {
        const CConvData& row = *m_Rows.GetAt(static_cast<std::size_t>(i));
        ASSERT_EQ(row.m_CurrentSent.GetOctets(), 2 * i) << i;
    }
}

TEST_F(ConversationRowTest, StationRowsSumTheirPartnersEachWay)
{
    HostAddress* other = Host("00:00:00:00:00:02");
    HostAddress* a = Host("00:00:00:00:00:0a");
    HostAddress* b = Host("00:00:00:00:00:0b");
    UpdateTotals(ConversationReplyBuilder()
                     .Station(m_Station, {{a, {100, 1, AtSecond(3)}, {10, 1, AtSecond(2)}},
                                          {b, {200, 2, AtSecond(1)}, {20, 1, AtSecond(6)}}})
                     .Station(other, {{a, {7, 1}, {}}}));
    ASSERT_EQ(m_Rows.GetCount(), 2u);
    const CConvData& row = *m_Rows.GetAt(0);
    EXPECT_TRUE(row.GetHost()->IsEqual(*m_Station));
    EXPECT_EQ(row.m_TotalSent.GetOctets(), 300);
    EXPECT_EQ(row.m_TotalReceived.GetOctets(), 30);
    // A new station's whole traffic counts as new.
    EXPECT_EQ(row.m_CurrentSent.GetOctets(), 300);
    EXPECT_EQ(row.m_LastSent, AtSecond(3));
    EXPECT_EQ(row.m_LastReceived, AtSecond(6));

    // The other station is left out of the next reply: its row goes.
    UpdateTotals(ConversationReplyBuilder().Station(m_Station, {{a, {150, 2, AtSecond(9)}, {10, 1, AtSecond(8)}},
                                                                 {b, {200, 2}, {20, 1}}}));
    ASSERT_EQ(m_Rows.GetCount(), 1u);
    EXPECT_EQ(m_Rows.GetAt(0)->m_CurrentSent.GetOctets(), 50);
    EXPECT_EQ(m_Rows.GetAt(0)->m_CurrentReceived.GetOctets(), 0);
    EXPECT_EQ(m_Rows.GetAt(0)->m_LastSent, AtSecond(9));
    EXPECT_EQ(m_Rows.GetAt(0)->m_LastReceived, AtSecond(6));
}

// ---- An interface's hosts both ways ----------------------------------------------------

// A network's stations from a reply that lists each frame once, in the
// element of its sender: srv (10.0.0.2) sends the client (m_Station) and a
// sink that never sends; the client and a visitor send srv.
class StationTotalsTest : public ConversationRowTest {
protected:
    void UpdateStations(const ConversationReplyBuilder& builder)
    {
        m_Rows.UpdateStationTotals(*builder.Build()->GetArray());
    }
    // Current sent octets and packets, then current received, of a row.
    std::vector<std::int64_t> Current(const HostAddress* host) const
    {
        const CConvData* row = m_Rows.Find(*host);
        if (row == nullptr)
            return {};
        return {row->m_CurrentSent.GetOctets(), row->m_CurrentSent.GetPackets(), row->m_CurrentReceived.GetOctets(),
                row->m_CurrentReceived.GetPackets()};
    }
    // The scene's totals `scale` times over.
    void UpdateScene(std::int64_t scale)
    {
        UpdateStations(ConversationReplyBuilder()
                           .Station(m_Server, {{m_Station, {1000 * scale, 10 * scale, AtSecond(scale)}, {}},
                                               {m_Sink, {100 * scale, 1 * scale, AtSecond(scale)}, {}}})
                           .Station(m_Station, {{m_Server, {500 * scale, 5 * scale, AtSecond(scale)}, {}}})
                           .Station(m_Visitor, {{m_Server, {200 * scale, 2 * scale, AtSecond(scale)}, {}}}));
    }

    HostAddress* m_Server = Host("00:00:00:00:00:02", "10.0.0.2");
    HostAddress* m_Visitor = Host("00:00:00:00:00:03", "10.0.0.3");
    HostAddress* m_Sink = Host("00:00:00:00:00:04", "10.0.0.4");
    const CConvData* RowOf(const HostAddress* host) const { return m_Rows.Find(*host); }
};

TEST_F(StationTotalsTest, EveryStationHasWhatItSentAndReceivedAStationThatOnlyReceivesIncluded)
{
    UpdateScene(1);
    UpdateScene(3);
    ASSERT_EQ(m_Rows.GetCount(), 4u);
    // The period between the replies: two thirds of the second's totals.
    EXPECT_EQ(Current(m_Server), (std::vector<std::int64_t>{2200, 22, 1400, 14}));
    EXPECT_EQ(Current(m_Station), (std::vector<std::int64_t>{1000, 10, 2000, 20}));
    EXPECT_EQ(Current(m_Visitor), (std::vector<std::int64_t>{400, 4, 0, 0}));
    EXPECT_EQ(Current(m_Sink), (std::vector<std::int64_t>{0, 0, 200, 2}));
    const CConvData* sink = m_Rows.Find(*m_Sink);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->m_TotalReceived.GetOctets(), 300);
    EXPECT_EQ(sink->m_LastReceived, AtSecond(3));
}

// After the monitor's totals were reset the totals fall: the period shows
// nothing rather than negative traffic, and the next one counts again.
TEST_F(StationTotalsTest, FallingTotalsAfterAResetGiveNoNegativeTraffic)
{
    UpdateScene(5);
    UpdateScene(1);
    for (const HostAddress* host : {m_Server, m_Station, m_Visitor, m_Sink})
        EXPECT_EQ(Current(host), (std::vector<std::int64_t>{0, 0, 0, 0}));
    UpdateScene(2);
    EXPECT_EQ(Current(m_Sink), (std::vector<std::int64_t>{0, 0, 100, 1}));
}

// Traffic a station's element lists as received (matched the other way
// round) counts as sent by its partner.
TEST_F(StationTotalsTest, TrafficReceivedFromAPartnerCountsAsThePartnersSending)
{
    UpdateStations(ConversationReplyBuilder().Station(m_Server, {{m_Sink, {}, {}}}));
    UpdateStations(ConversationReplyBuilder().Station(m_Server, {{m_Sink, {100, 1}, {40, 2}}}));
    EXPECT_EQ(Current(m_Server), (std::vector<std::int64_t>{100, 1, 40, 2}));
    EXPECT_EQ(Current(m_Sink), (std::vector<std::int64_t>{40, 2, 100, 1}));
}


TEST_F(StationTotalsTest, AHostThatOnlyReceivesHasItsRowWithWhatItReceived)
{
    HostAddress* b = Host("00:00:00:00:00:0b", "10.0.0.11");
    HostAddress* c = Host("00:00:00:00:00:0c", "10.0.0.12");
    UpdateStations(ConversationReplyBuilder()
                       .Station(m_Station, {{b, {100, 1, AtSecond(3)}, {}}})
                       .Station(c, {{b, {50, 2, AtSecond(5)}, {}}, {m_Station, {20, 1, AtSecond(4)}, {}}}));
    ASSERT_EQ(m_Rows.GetCount(), 3u);
    const CConvData* a = RowOf(m_Station);
    const CConvData* onlyReceives = RowOf(b);
    const CConvData* sender = RowOf(c);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(onlyReceives, nullptr);
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(a->m_TotalSent.GetOctets(), 100);
    EXPECT_EQ(a->m_TotalReceived.GetOctets(), 20);
    EXPECT_EQ(onlyReceives->m_TotalSent.GetOctets(), 0);
    EXPECT_EQ(onlyReceives->m_TotalReceived.GetOctets(), 150);
    EXPECT_EQ(onlyReceives->m_TotalReceived.GetPackets(), 3);
    EXPECT_EQ(onlyReceives->m_LastReceived, AtSecond(5));
    EXPECT_EQ(sender->m_TotalSent.GetOctets(), 70);
    EXPECT_EQ(sender->m_TotalReceived.GetOctets(), 0);
    // A new row's whole traffic counts as new.
    EXPECT_EQ(onlyReceives->m_CurrentReceived.GetOctets(), 150);
}

TEST_F(StationTotalsTest, TrafficReportedByBothEndsCountsOnce)
{
    HostAddress* b = Host("00:00:00:00:00:0b", "10.0.0.11");
    // A to B: 100 octets, B to A: 30, each seen from both sides.
    UpdateStations(ConversationReplyBuilder()
                       .Station(m_Station, {{b, {100, 1}, {30, 1}}})
                       .Station(b, {{m_Station, {30, 1}, {100, 1}}}));
    ASSERT_EQ(m_Rows.GetCount(), 2u);
    EXPECT_EQ(RowOf(m_Station)->m_TotalSent.GetOctets(), 100);
    EXPECT_EQ(RowOf(m_Station)->m_TotalReceived.GetOctets(), 30);
    EXPECT_EQ(RowOf(b)->m_TotalSent.GetOctets(), 30);
    EXPECT_EQ(RowOf(b)->m_TotalReceived.GetOctets(), 100);
}

TEST_F(StationTotalsTest, TheNextReplyAdvancesTheCurrentsAndDropsHostsItDoesNotMention)
{
    HostAddress* b = Host("00:00:00:00:00:0b", "10.0.0.11");
    HostAddress* c = Host("00:00:00:00:00:0c", "10.0.0.12");
    UpdateStations(ConversationReplyBuilder().Station(m_Station, {{b, {100, 1}, {}}, {c, {10, 1}, {}}}));
    ASSERT_EQ(m_Rows.GetCount(), 3u);
    UpdateStations(ConversationReplyBuilder().Station(m_Station, {{b, {160, 2}, {}}}));
    ASSERT_EQ(m_Rows.GetCount(), 2u);
    EXPECT_EQ(RowOf(c), nullptr);
    EXPECT_EQ(RowOf(m_Station)->m_CurrentSent.GetOctets(), 50);
    EXPECT_EQ(RowOf(b)->m_CurrentReceived.GetOctets(), 60);
    EXPECT_EQ(RowOf(b)->m_TotalReceived.GetOctets(), 160);
}

} // namespace
