// Conversation actions without the monitor thread: which traffic a partner
// list attributes to its station, on which side and to which partner; the
// order of partners; reply copies that outlive the hosts they were made
// from; partner pruning by the display window; what every period end sends
// and keeps; discrete replies; memory running out for a new partner.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "capture/accounting/Conversation.h"
#include "monitor/ConversationArray.h"
#include "monitor/ConversationReplyMirror.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorActionSets.h"
#include "monitor/MonitorConversation.h"
#include "monitor/MonitorConversationReply.h"
#include "tests/foundation/FakeApplication.h"
#include "tests/monitor/FailingAllocation.h"
#include "tests/monitor/MonitorActionTestSupport.h"

namespace {

using monitor_test::AtMilliseconds;
using monitor_test::TestFrame;

constexpr std::int64_t kMinuteMs = 60'000;

class ConversationTest : public monitor_test::HostFixture {
protected:
    void SetUp() override
    {
        A = Host("02:00:00:00:00:0a", "10.0.0.10");
        B = Host("02:00:00:00:00:0b", "10.0.0.11");
        C = Host("02:00:00:00:00:0c", "10.0.0.12");
        m_NoAddress = Host(nullptr);
    }

    std::unique_ptr<MonitorConversation> Make(std::uint32_t flags,
                                              std::int32_t dataType = MonitorData::DATA_CUMULATIVE)
    {
        return std::make_unique<MonitorConversation>(0x5150, 3, 2, MonitorData::TARGET_TOTAL, dataType, flags,
                                                     TimeSpan(1, TimeUnitSeconds), 0, m_Clock);
    }
    // A merged action of one selection whose row's station is the host on
    // the key's side.
    std::unique_ptr<MonitorConversation> OnStation(HostAddress* station, TupleKey key, std::uint32_t flags,
                                                   std::int32_t dataType = MonitorData::DATA_CUMULATIVE)
    {
        auto action = Make(flags, dataType);
        EXPECT_TRUE(action->AddSelection(Select(station, key)));
        EXPECT_TRUE(action->SelectMerged());
        return action;
    }

    // The conversation of traffic src -> dst on the interface (one per
    // distinct tuple, kept for the test).
    Conversation& ConversationOf(HostAddress* source, HostAddress* destination, std::uint16_t interfaceNumber = 1)
    {
        const auto key = std::make_tuple(source, destination, interfaceNumber);
        auto found = m_Conversations.find(key);
        if (found != m_Conversations.end())
            return *found->second.second;
        auto tuple = Traffic(source, destination, 17, interfaceNumber, 53);
        auto conversation = std::make_unique<Conversation>(tuple.get());
        Conversation& made = *conversation;
        m_Conversations.emplace(key, std::make_pair(std::move(tuple), std::move(conversation)));
        return made;
    }
    // One frame counted as the live sample counts it, then handed to the
    // action as a tuple's action sets hand it on.
    void Frame(MonitorAction& action, HostAddress* source, HostAddress* destination, std::int64_t ms,
               std::size_t length = 100, std::uint16_t interfaceNumber = 1)
    {
        Conversation& conversation = ConversationOf(source, destination, interfaceNumber);
        TestFrame frame(length, AtMilliseconds(ms).GetFileTime());
        conversation.AddPacket(frame.m_Packet);
        action.AccountPacket(frame.m_Packet, &conversation);
    }

    static ConversationList& ListOf(const MonitorConversation& action, std::size_t row = 0)
    {
        return *action.GetArray()->GetAt(row)->GetList();
    }

    HostAddress* A = nullptr;
    HostAddress* B = nullptr;
    HostAddress* C = nullptr;
    HostAddress* m_NoAddress = nullptr;
    SettableClock m_Clock{AtMilliseconds(300)};
    std::map<std::tuple<HostAddress*, HostAddress*, std::uint16_t>,
             std::pair<std::unique_ptr<Tuple>, std::unique_ptr<Conversation>>>
        m_Conversations;
};

// --- attribution ---------------------------------------------------------------

struct Traffic3 {
    char m_Source;
    char m_Destination;
    std::uint16_t m_Interface = 1;
};

struct Row {
    char m_Partner; // '-': no partner
    std::int64_t m_Primary;
    std::int64_t m_Secondary;
};

struct AttributionCase {
    const char* m_Name;
    TupleKey m_Key;
    char m_Station;            // 'A', or '0' for a host without address, or 'i' for an interface station
    std::uint16_t m_Interface; // the interface station
    std::uint32_t m_Flags;
    std::vector<Traffic3> m_Frames;
    std::vector<bool> m_Matches; // Matches of each frame's tuple
    std::vector<Row> m_Rows;
};

void PrintTo(const AttributionCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class AttributionTest : public ConversationTest, public ::testing::WithParamInterface<AttributionCase> {
protected:
    HostAddress* HostOf(char name)
    {
        switch (name) {
        case 'A': return A;
        case 'B': return B;
        case 'C': return C;
        default: return nullptr;
        }
    }
};

TEST_P(AttributionTest, TrafficIsAttributedToTheStationsPartners)
{
    const AttributionCase& c = GetParam();
    std::unique_ptr<MonitorConversation> action;
    if (c.m_Key == KEY_Interface) {
        // A merged row on an interface station (an open interface would make
        // the action dynamic, so the value is set once the row exists).
        action = Make(c.m_Flags);
        ASSERT_TRUE(action->AddSelection(Select(std::uint16_t{3}, KEY_Interface)));
        ASSERT_TRUE(action->SelectMerged());
        action->GetCriteria().GetSelections().GetAt(0)->SetKeyValue(c.m_Interface, KEY_Interface);
    } else {
        action = OnStation(A, c.m_Key, c.m_Flags);
        if (c.m_Station == '0') // the row's station loses its addresses
            action->GetCriteria().GetSelections().GetAt(0)->SetHost(m_NoAddress, static_cast<int>(c.m_Key));
    }
    ASSERT_EQ(action->GetKey(), static_cast<std::uint32_t>(c.m_Key));
    for (std::size_t i = 0; i < c.m_Frames.size(); ++i) {
        const Traffic3& f = c.m_Frames[i];
        if (i < c.m_Matches.size()) {
            auto tuple = Traffic(HostOf(f.m_Source), HostOf(f.m_Destination), 17, f.m_Interface, 53);
            EXPECT_EQ(action->Matches(*tuple), c.m_Matches[i]) << i;
        }
        Frame(*action, HostOf(f.m_Source), HostOf(f.m_Destination), 1'000 + static_cast<std::int64_t>(i), 100,
              f.m_Interface);
    }
    const ConversationList& list = ListOf(*action);
    ASSERT_EQ(list.GetCount(), c.m_Rows.size());
    for (std::size_t i = 0; i < c.m_Rows.size(); ++i) {
        const ConversationItem* item = list.GetAt(i);
        EXPECT_EQ(item->GetAddress(), HostOf(c.m_Rows[i].m_Partner)) << i;
        EXPECT_EQ(item->m_Primary.GetPackets(), c.m_Rows[i].m_Primary) << i;
        EXPECT_EQ(item->m_Secondary.GetPackets(), c.m_Rows[i].m_Secondary) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AttributionTest,
    ::testing::Values(
        AttributionCase{"SourceBothWays", KEY_Source, 'A', 0, 1,
                        {{'A', 'B'}, {'B', 'A'}, {'C', 'B'}, {'A', 'B'}},
                        {true, true, false},
                        {{'B', 2, 1}}},
        AttributionCase{"SourceOneWay", KEY_Source, 'A', 0, 0,
                        {{'A', 'B'}, {'B', 'A'}, {'C', 'B'}},
                        {true, false, false},
                        {{'B', 1, 0}}},
        AttributionCase{"DestinationBothWays", KEY_Destination, 'A', 0, 1,
                        {{'B', 'A'}, {'A', 'C'}, {'C', 'B'}},
                        {true, true, false},
                        {{'B', 1, 0}, {'C', 0, 1}}},
        AttributionCase{"DestinationOneWay", KEY_Destination, 'A', 0, 0,
                        {{'B', 'A'}, {'A', 'B'}},
                        {true, false},
                        {{'B', 1, 0}}},
        // The station's own side comes first: to itself counts as primary.
        AttributionCase{"ToItself", KEY_Source, 'A', 0, 1, {{'A', 'A'}}, {true}, {{'A', 1, 0}}},
        // Every tuple, primary, with the opposite host as partner.
        AttributionCase{"StationWithoutAddress", KEY_Source, '0', 0, 1,
                        {{'C', 'B'}, {'B', 'A'}, {'A', 'B'}, {'C', 'B'}},
                        {},
                        {{'B', 3, 0}, {'A', 1, 0}}},
        AttributionCase{"AnyInterfaceOneRowWithoutPartner", KEY_Interface, 'i', 0xFFFF, 0,
                        {{'A', 'B', 1}, {'C', 'B', 2}, {'B', 'C', 3}},
                        {},
                        {{'-', 3, 0}}},
        AttributionCase{"OneInterface", KEY_Interface, 'i', 3, 0,
                        {{'A', 'B', 1}, {'C', 'B', 3}, {'B', 'C', 3}},
                        {},
                        {{'-', 2, 0}}}),
    [](const auto& info) { return std::string(info.param.m_Name); });

TEST_F(ConversationTest, PartnersStayInTheOrderTheyWereFirstSeen)
{
    HostAddress* d = Host("02:00:00:00:00:0d", "10.0.0.13");
    auto action = OnStation(A, KEY_Source, 1);
    Frame(*action, A, d, 1);
    Frame(*action, B, A, 2);
    Frame(*action, A, C, 3);
    Frame(*action, A, B, 4);
    Frame(*action, d, A, 5);
    const ConversationList& list = ListOf(*action);
    std::vector<HostAddress*> partners;
    std::size_t position = 0;
    while (const ConversationItem* item = list.GetNext(position))
        partners.push_back(item->GetAddress());
    EXPECT_EQ(partners, (std::vector<HostAddress*>{d, B, C}));
    // A host equal by address to a partner finds that partner's item.
    HostAddress* bByIp = Host(nullptr, "10.0.0.11");
    EXPECT_EQ(list.FindPartner(*bByIp), list.GetAt(1));
    EXPECT_EQ(list.GetLastTrafficTime(), AtMilliseconds(5));
}

// The partner index answers as the walk would: after pruning, a removed
// partner's host (and a host that was only equal to it) finds nothing and
// comes back as a new item at the tail; the others keep their items.
TEST_F(ConversationTest, ThePartnerIndexForgetsPrunedPartnersAndTheirEqualHosts)
{
    auto action = OnStation(A, KEY_Source, 1);
    const std::int64_t now = 3 * 60 * kMinuteMs;
    HostAddress* d = Host("02:00:00:00:00:0d", "10.0.0.13");
    Frame(*action, A, B, now - kMinuteMs);
    Frame(*action, A, C, now - 120 * kMinuteMs);
    Frame(*action, A, d, now - kMinuteMs);
    ConversationList& list = ListOf(*action);
    HostAddress* cByIp = Host(nullptr, "10.0.0.12");
    ASSERT_EQ(list.FindPartner(*cByIp), list.GetAt(1));
    // More hosts equal to C than the index forgets in one pass.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(list.FindPartner(*Host(nullptr, "10.0.0.12")), list.GetAt(1));
    ASSERT_EQ(list.GetIndexedHostCount(), 44u);

    action->SetDisplayWindow(MonitorDataItemDisplay(TimeSpan(60, TimeUnitMinutes), 0, -1));
    action->ApplyDisplayWindow(AtMilliseconds(now));
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetIndexedHostCount(), 2u) << "B and d only";
    EXPECT_EQ(list.FindPartner(*C), nullptr);
    EXPECT_EQ(list.FindPartner(*cByIp), nullptr);

    Frame(*action, cByIp, A, now + 1);
    Frame(*action, A, d, now + 2);
    Frame(*action, A, C, now + 3);
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetAt(0)->GetAddress(), B);
    EXPECT_EQ(list.GetAt(1)->GetAddress(), d);
    EXPECT_EQ(list.GetAt(1)->m_Primary.GetPackets(), 2);
    // C is equal to the host it came back as: one item both ways.
    EXPECT_EQ(list.GetAt(2)->GetAddress(), cByIp);
    EXPECT_EQ(list.GetAt(2)->m_Primary.GetPackets(), 1);
    EXPECT_EQ(list.GetAt(2)->m_Secondary.GetPackets(), 1);
    EXPECT_EQ(list.FindPartner(*C), list.GetAt(2));
    EXPECT_EQ(list.GetIndexedHostCount(), 4u);

    list.RemoveAll();
    EXPECT_EQ(list.FindPartner(*B), nullptr);
    EXPECT_EQ(list.GetIndexedHostCount(), 0u);
}

// A pooled tuple keeps with its action sets which partner item of a list its
// traffic counts under, so that its next frames skip the search. The note
// must not outlive the item, nor hold once the partner has become equal to
// an earlier one.
TEST_F(ConversationTest, ATuplesNoteOfItsPartnerHoldsOnlyWhileTheItemsAndAddressesStay)
{
    auto action = OnStation(A, KEY_Source, 1);
    HostAddress* ipOnly = Host(nullptr, "10.0.0.30");
    HostAddress* q = Host("02:00:00:00:00:0e", "10.0.0.31");
    for (HostAddress* partner : {B, C, ipOnly, q})
        ConversationOf(A, partner).GetTuple()->SetActions(std::make_unique<MonitorActionSets>());
    // Traffic that is not the station's is noted as such, and stays uncounted.
    ConversationOf(B, C).GetTuple()->SetActions(std::make_unique<MonitorActionSets>());
    ConversationList& list = ListOf(*action);
    const auto packets = [&list](HostAddress* partner) {
        const ConversationItem* item = list.FindPartner(*partner);
        return item != nullptr ? item->m_Primary.GetPackets() : -1;
    };

    for (int i = 0; i < 2; ++i) {
        Frame(*action, A, B, 1000 + i);
        Frame(*action, A, C, 1100 + i);
        Frame(*action, B, C, 1200 + i);
    }
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(packets(B), 2);
    EXPECT_EQ(packets(C), 2);

    // B's item goes: its tuple's next frame makes a new one.
    list.RemoveAt(0);
    Frame(*action, A, B, 2000);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetAt(1)->GetAddress(), B);
    EXPECT_EQ(packets(B), 1);
    EXPECT_EQ(packets(C), 2);

    // q takes the IP of the partner without MAC: the two are equal from now
    // on, and q's traffic counts under the earlier item.
    Frame(*action, A, ipOnly, 3000);
    Frame(*action, A, q, 3100);
    ASSERT_EQ(list.GetCount(), 4u);
    q->SetIp(Ip("10.0.0.30"), HostAddressAuthoritative);
    Frame(*action, A, q, 3200);
    EXPECT_EQ(list.GetAt(2)->m_Primary.GetPackets(), 2) << "the partner without MAC";
    EXPECT_EQ(list.GetAt(3)->m_Primary.GetPackets(), 1) << "q's own item";
    EXPECT_EQ(list.GetCount(), 4u);
}

// A long partner list answers as a walk of it would: the first item equal
// to the host, whether the item shares the host's MAC, its IP, both, or has
// no address at all (then it equals every host); also after more items come
// and after some are removed.
TEST_F(ConversationTest, ALongPartnerListFindsTheFirstEqualPartnerAsAWalkWould)
{
    const auto mac = [](int n) {
        char text[32];
        std::snprintf(text, sizeof text, "02:00:00:00:01:%02x", n);
        return std::string(text);
    };
    const auto ip = [](int n) { return "10.0.1." + std::to_string(n); };
    // MAC and IP, IP only and MAC only in turn; from 90 on the MAC of an
    // earlier partner alone, and one partner without address.
    const auto partner = [&](int n) {
        if (n == 115)
            return Host(nullptr);
        if (n >= 90)
            return Host(mac(n - 90).c_str(), nullptr);
        if (n % 3 == 0)
            return Host(mac(n).c_str(), ip(n).c_str());
        return n % 3 == 1 ? Host(nullptr, ip(n).c_str()) : Host(mac(n).c_str(), nullptr);
    };
    ConversationList list;
    for (int n = 0; n < 90; ++n)
        list.Add(std::make_unique<ConversationItem>(partner(n)));
    std::vector<HostAddress*> probes;
    for (int n = 0; n < 130; n += 1) {
        probes.push_back(Host(mac(n).c_str(), ip(n).c_str()));
        probes.push_back(Host(nullptr, ip(n).c_str()));
        probes.push_back(Host(mac(n).c_str(), nullptr));
        probes.push_back(Host(mac(n).c_str(), ip(n + 1).c_str()));
        probes.push_back(Host(mac(n).c_str(), ip(250).c_str()));
    }
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (HostAddress* probe : probes) {
            const ConversationItem* walked = nullptr;
            for (std::size_t i = 0; i < list.GetCount() && walked == nullptr; ++i) {
                const HostAddress* address = list.GetAt(i)->GetAddress();
                if (address == probe || address->IsEqual(*probe))
                    walked = list.GetAt(i);
            }
            ASSERT_EQ(list.FindPartner(*probe), walked) << probe->FormatDump();
        }
    };
    check("made");
    for (int n = 90; n < 120; ++n)
        list.Add(std::make_unique<ConversationItem>(partner(n)));
    check("appended");
    list.RemoveAt(100);
    list.RemoveAt(3);
    check("removed");
}

TEST_F(ConversationTest, AReplyCopyKeepsItsPartnersAfterTheHostsAreGone)
{
    auto action = OnStation(A, KEY_Source, 1);
    Frame(*action, A, B, 1, 100);
    Frame(*action, C, A, 2, 200);
    const ConversationList& live = ListOf(*action);
    ASSERT_EQ(live.GetCount(), 2u);

    const struct {
        std::int32_t m_CopyMode;
        bool m_OwnsPartner;
        bool m_HasPartner;
    } modes[] = {{SafeObject::ShallowCopy, true, true},
                 {SafeObject::DeepCopy, true, true},
                 {SafeObject::NullCopy, false, false},
                 {SafeObject::PointerAssignment, false, true}};
    for (const auto& m : modes) {
        const ConversationList copy(live, m.m_CopyMode);
        ASSERT_EQ(copy.GetCount(), 2u);
        EXPECT_EQ(copy.GetIndex(), 0);
        EXPECT_TRUE(copy.GetLastTrafficTime().IsNull());
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(copy.GetAt(i)->OwnsAddress(), m.m_OwnsPartner) << m.m_CopyMode;
            EXPECT_EQ(copy.GetAt(i)->GetAddress() != nullptr, m.m_HasPartner) << m.m_CopyMode;
            EXPECT_EQ(copy.GetAt(i)->m_Primary.GetOctets(), live.GetAt(i)->m_Primary.GetOctets());
            EXPECT_EQ(copy.GetAt(i)->m_Secondary.GetLastTime(), live.GetAt(i)->m_Secondary.GetLastTime());
        }
        if (m.m_CopyMode == SafeObject::PointerAssignment) {
            EXPECT_EQ(copy.GetAt(0)->GetAddress(), B);
        }
    }

    // The reply's copy (mode 2), then the action, the tuples and the hosts
    // go: the copy's partners are its own.
    MonitorConversationReply reply(1, *action->GetArray(), MonitorDataReply::MODE_UPDATE, g_EmptyTimeRange);
    const std::int64_t fromC = live.GetAt(1)->m_Secondary.GetOctets();
    action.reset();
    m_Conversations.clear();
    m_Hosts.clear();
    const ConversationList& kept = *reply.GetArray()->GetAt(0)->GetList();
    ASSERT_EQ(kept.GetCount(), 2u);
    EXPECT_EQ(kept.GetAt(0)->GetAddress()->GetIp()->FormatAddress(), "10.0.0.11");
    EXPECT_EQ(kept.GetAt(1)->GetAddress()->GetMac()->FormatAddress(), "02:00:00:00:00:0c");
    EXPECT_EQ(kept.GetAt(1)->m_Secondary.GetOctets(), fromC);
    EXPECT_GT(fromC, 0);
    // The row's selector is the reply's own copy too.
    EXPECT_TRUE(reply.GetArray()->GetAt(0)->OwnsSelector());
    EXPECT_EQ(reply.GetArray()->GetAt(0)->GetSelector()->GetSource()->GetIp()->FormatAddress(), "10.0.0.10");
}

// Reply copies carry one deep copy of a partner, shared, until the partner
// reads otherwise: a name found, a state learnt, an address replaced. A
// copy already carried keeps what it read.
TEST_F(ConversationTest, ReplyCopiesShareOnePartnerCopyUntilThePartnerChanges)
{
    auto action = OnStation(A, KEY_Source, 1);
    Frame(*action, A, B, 1);
    const ConversationList& live = ListOf(*action);
    const ConversationList first(live, SafeObject::DeepCopy);
    const HostAddress* shared = first.GetAt(0)->GetAddress();
    ASSERT_NE(shared, B);
    EXPECT_EQ(ConversationList(live, SafeObject::DeepCopy).GetAt(0)->GetAddress(), shared);

    const struct {
        const char* m_Name;
        std::function<void()> m_Change;
        std::string m_Reads; // the new copy's IP name 0
    } changes[] = {
        {"a name", [&] { B->GetIp()->SetName("bee"); }, "bee"},
        {"a state", [&] { B->SetIpState(HostAddressProvisional); }, "bee"},
        {"an address", [&] { B->SetIp(Ip("10.0.0.99"), HostAddressAuthoritative); }, "10.0.0.99"},
    };
    std::vector<std::unique_ptr<ConversationList>> copies;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.m_Name);
        change.m_Change();
        copies.push_back(std::make_unique<ConversationList>(live, SafeObject::DeepCopy));
        const HostAddress* made = copies.back()->GetAt(0)->GetAddress();
        EXPECT_NE(made, shared);
        EXPECT_TRUE(made->IsIdentical(*B));
        EXPECT_EQ(made->GetIpState(), B->GetIpState());
        EXPECT_EQ(made->GetIp()->GetName(0), change.m_Reads);
        shared = made;
    }
    EXPECT_EQ(ConversationList(live, SafeObject::DeepCopy).GetAt(0)->GetAddress(), shared);
    EXPECT_EQ(first.GetAt(0)->GetAddress()->GetIp()->GetName(0), "10.0.0.11");
    EXPECT_TRUE(first.GetAt(0)->OwnsAddress());
}

// --- partner pruning -------------------------------------------------------------

struct PruneCase {
    const char* m_Name;
    std::int32_t m_Partners;
    std::vector<int> m_Silent; // partners silent both ways for two hours (the others: a minute)
    std::int64_t m_SpanMs;
    std::int32_t m_First;
    std::int32_t m_Count;
    std::vector<int> m_Left; // the partners left, by number
};

void PrintTo(const PruneCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class PruneTest : public ConversationTest, public ::testing::WithParamInterface<PruneCase> {};

TEST_P(PruneTest, SilentPartnersGoOldestFirstSparingTheFirstNumber)
{
    const PruneCase& c = GetParam();
    auto action = OnStation(A, KEY_Source, 1);
    std::vector<HostAddress*> partners;
    const std::int64_t now = 3 * 60 * kMinuteMs;
    for (int i = 0; i < c.m_Partners; ++i) {
        HostAddress* p = Host(nullptr, ("10.1.0." + std::to_string(i + 1)).c_str());
        partners.push_back(p);
        const bool silent = std::find(c.m_Silent.begin(), c.m_Silent.end(), i) != c.m_Silent.end();
        const std::int64_t last = silent ? now - 120 * kMinuteMs : now - kMinuteMs;
        Frame(*action, A, p, last - 10 + i);
        Frame(*action, p, A, last - 20 + i);
    }
    action->SetDisplayWindow(MonitorDataItemDisplay(TimeSpan(c.m_SpanMs, TimeUnitMilliseconds), c.m_First, c.m_Count));
    action->ApplyDisplayWindow(AtMilliseconds(now));
    const ConversationList& list = ListOf(*action);
    std::vector<int> left;
    for (std::size_t i = 0; i < list.GetCount(); ++i)
        left.push_back(static_cast<int>(std::find(partners.begin(), partners.end(), list.GetAt(i)->GetAddress()) -
                                        partners.begin()));
    EXPECT_EQ(left, c.m_Left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PruneTest,
    ::testing::Values(
        // 12 partners, 5 silent for over an hour, 10 spared: the first two
        // silent ones in list order go.
        PruneCase{"TwelveWithFiveSilent", 12, {1, 4, 6, 9, 11}, 60 * kMinuteMs, 10, -1,
                  {0, 2, 3, 5, 6, 7, 8, 9, 10, 11}},
        PruneCase{"EightWithFiveSilent", 8, {1, 2, 4, 6, 7}, 60 * kMinuteMs, 10, -1, {0, 1, 2, 3, 4, 5, 6, 7}},
        PruneCase{"NothingSpared", 4, {1, 3}, 60 * kMinuteMs, 0, -1, {0, 2}},
        PruneCase{"InactiveWindow", 4, {0, 1, 2, 3}, 0, 0, -1, {0, 1, 2, 3}},
        // Without a span but with a count every partner is idle: the oldest
        // go until the spared number remains.
        PruneCase{"CountWithoutSpan", 6, {}, 0, 2, 3, {4, 5}}),
    [](const auto& info) { return std::string(info.param.m_Name); });

TEST_F(ConversationTest, APartnerActiveInOneDirectionIsKept)
{
    auto action = OnStation(A, KEY_Source, 1);
    const std::int64_t now = 3 * 60 * kMinuteMs;
    Frame(*action, B, A, now - 120 * kMinuteMs); // silent towards A for two hours
    Frame(*action, A, B, now - kMinuteMs);      // active from A a minute ago
    Frame(*action, C, A, now - 120 * kMinuteMs); // silent, and never sent to
    action->SetDisplayWindow(MonitorDataItemDisplay(TimeSpan(60, TimeUnitMinutes), 0, -1));
    action->ApplyDisplayWindow(AtMilliseconds(now));
    const ConversationList& list = ListOf(*action);
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetAt(0)->GetAddress(), B);
}

// --- periods and replies ------------------------------------------------------------

// The conversation replies the test thread received, in order.
class ReplyTest : public ConversationTest {
protected:
    void SetUp() override
    {
        ConversationTest::SetUp();
        m_App.m_Handler = [this](ThreadMessage& message) {
            auto* carrier = dynamic_cast<MonitorActionReplyMessage*>(&message);
            ASSERT_NE(carrier, nullptr);
            m_Numbers.push_back(message.m_Number);
            std::unique_ptr<MonitorActionReply> reply = carrier->TakeReply();
            auto* conversation = dynamic_cast<MonitorConversationReply*>(reply.get());
            ASSERT_NE(conversation, nullptr);
            reply.release();
            m_Replies.emplace_back(conversation);
        };
    }
    void TearDown() override { m_App.m_Handler = nullptr; }

    // The partner counts of each row of a reply.
    static std::vector<std::size_t> Partners(const MonitorConversationReply& reply)
    {
        std::vector<std::size_t> counts;
        for (std::size_t i = 0; i < reply.GetArray()->GetSize(); ++i)
            counts.push_back(reply.GetArray()->GetAt(i)->GetList()->GetCount());
        return counts;
    }

    FakeApplication m_App;
    std::vector<std::uint32_t> m_Numbers;
    std::vector<std::unique_ptr<MonitorConversationReply>> m_Replies;
};

TEST_F(ReplyTest, EveryPeriodSendsAnUpdateAndOnlyACumulativeListKeepsItsPartners)
{
    struct Case {
        std::int32_t m_DataType;
        std::vector<std::size_t> m_Partners; // per update
        std::vector<std::int64_t> m_FramesToB; // per update
    };
    const Case cases[] = {
        {MonitorData::DATA_CUMULATIVE, {2, 2, 2}, {2, 3, 3}},
        {MonitorData::DATA_PERIODIC, {2, 1, 0}, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        m_Replies.clear();
        m_Numbers.clear();
        m_Clock.Set(AtMilliseconds(300));
        auto action = OnStation(A, KEY_Source, 1, c.m_DataType);
        action->SetReplyThread(&m_App);
        action->Activate(nullptr); // no data set: no initial reply
        Frame(*action, A, B, 400);
        Frame(*action, C, A, 500);
        Frame(*action, A, B, 600);
        for (const std::int64_t ms : {1'000, 1'500}) {
            m_Clock.Set(AtMilliseconds(ms));
            action->Tick(AtMilliseconds(ms));
        }
        Frame(*action, A, B, 1'700);
        for (const std::int64_t ms : {2'000, 3'000}) {
            m_Clock.Set(AtMilliseconds(ms));
            action->Tick(AtMilliseconds(ms));
        }
        m_App.Pump();
        ASSERT_EQ(m_Replies.size(), 3u) << c.m_DataType;
        EXPECT_EQ(m_Numbers, std::vector<std::uint32_t>(3, WM_Conversation_Update));
        for (std::size_t u = 0; u < 3; ++u) {
            const MonitorConversationReply& reply = *m_Replies[u];
            EXPECT_EQ(reply.GetMode(), MonitorDataReply::MODE_UPDATE);
            EXPECT_EQ(reply.GetIdentifier(), 0x5150u);
            EXPECT_EQ(Partners(reply), std::vector<std::size_t>{c.m_Partners[u]}) << c.m_DataType << " " << u;
            const ConversationList& list = *reply.GetArray()->GetAt(0)->GetList();
            const ConversationItem* toB = list.GetCount() > 0 ? list.GetAt(0) : nullptr;
            EXPECT_EQ(toB != nullptr ? toB->m_Primary.GetPackets() : 0, c.m_FramesToB[u]) << c.m_DataType << " " << u;
        }
    }
}

TEST_F(ReplyTest, AnUpdateComesEveryPeriodWithoutPackets)
{
    auto action = OnStation(A, KEY_Source, 1);
    action->SetReplyThread(&m_App);
    for (const std::int64_t ms : {1'000, 2'000, 2'500, 3'000})
        action->Tick(AtMilliseconds(ms));
    m_App.Pump();
    ASSERT_EQ(m_Replies.size(), 3u);
    for (const auto& reply : m_Replies)
        EXPECT_EQ(Partners(*reply), std::vector<std::size_t>{0});
}

TEST_F(ReplyTest, AnUpdateWithoutMemoryIsLostAndTheNextComes)
{
    auto action = OnStation(A, KEY_Source, 1);
    action->SetReplyThread(&m_App);
    Frame(*action, A, B, 400);
    {
        monitor_test::FailAfter none(0);
        EXPECT_NO_THROW(action->Tick(AtMilliseconds(1'000)));
    }
    action->Tick(AtMilliseconds(2'000));
    m_App.Pump();
    ASSERT_EQ(m_Replies.size(), 1u);
    EXPECT_EQ(Partners(*m_Replies[0]), std::vector<std::size_t>{1});
    // The initial reply passes it on.
    monitor_test::FailAfter none(0);
    EXPECT_THROW(action->SendInitialize(), std::bad_alloc);
}

TEST_F(ReplyTest, ADiscreteReplyHasTheFirstRowOfEverySubActionInOrder)
{
    auto action = Make(1);
    for (HostAddress* station : {A, B, C})
        ASSERT_TRUE(action->AddSelection(Select(station, KEY_Source)));
    ASSERT_TRUE(action->SelectDiscrete());
    ASSERT_EQ(action->GetSubActionCount(), 3u);
    action->SetReplyThread(&m_App);
    // Each frame reaches the sub-actions whose criteria take its tuple, as
    // the tuple's action sets would hand it on.
    const std::vector<std::pair<HostAddress*, HostAddress*>> frames = {{A, B}, {B, C}, {C, A}, {A, C}};
    std::int64_t ms = 400;
    for (const auto& [source, destination] : frames) {
        auto tuple = Traffic(source, destination, 17, 1, 53);
        for (std::size_t i = 0; i < action->GetSubActionCount(); ++i) {
            MonitorAction* sub = action->GetSubAction(i);
            if (sub->Matches(*tuple))
                Frame(*sub, source, destination, ms);
        }
        ++ms;
    }
    action->Tick(AtMilliseconds(1'000));
    m_App.Pump();
    ASSERT_EQ(m_Replies.size(), 1u);
    const ConversationArray& rows = *m_Replies[0]->GetArray();
    ASSERT_EQ(rows.GetSize(), 3u);
    const struct {
        HostAddress* m_Station;
        std::vector<std::tuple<HostAddress*, std::int64_t, std::int64_t>> m_Partners;
    } expected[] = {
        {A, {{B, 1, 0}, {C, 1, 1}}},
        {B, {{A, 0, 1}, {C, 1, 0}}},
        {C, {{B, 0, 1}, {A, 1, 1}}},
    };
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_TRUE(rows.GetAt(r)->GetSelector()->GetSource()->IsEqual(*expected[r].m_Station)) << r;
        const ConversationList& list = *rows.GetAt(r)->GetList();
        ASSERT_EQ(list.GetCount(), expected[r].m_Partners.size()) << r;
        for (std::size_t p = 0; p < list.GetCount(); ++p) {
            const auto& [partner, out, in] = expected[r].m_Partners[p];
            EXPECT_TRUE(list.GetAt(p)->GetAddress()->IsEqual(*partner)) << r << " " << p;
            EXPECT_EQ(list.GetAt(p)->m_Primary.GetPackets(), out) << r << " " << p;
            EXPECT_EQ(list.GetAt(p)->m_Secondary.GetPackets(), in) << r << " " << p;
        }
    }
}

// --- change replies ------------------------------------------------------------------

// What a reader sees of rows: per row, each partner with both statistics.
std::string RowsText(const ConversationArray& rows)
{
    std::string text;
    for (std::size_t r = 0; r < rows.GetSize(); ++r) {
        // The station the row is about and when it was last updated.
        const Tuple* selector = rows.GetAt(r)->GetSelector();
        const HostAddress* station = selector != nullptr ? selector->GetSource() : nullptr;
        text += "row " + std::to_string(r) + " " + (station != nullptr ? station->Format(false) : std::string("-")) +
                " updated " + std::to_string(rows.GetAt(r)->GetLastUpdateTime().GetFileTime()) + "\n";
        const ConversationList& list = *rows.GetAt(r)->GetList();
        for (std::size_t p = 0; p < list.GetCount(); ++p) {
            const ConversationItem& item = *list.GetAt(p);
            const HostAddress* partner = item.GetAddress();
            text += "  " + (partner != nullptr ? partner->Format(false) : std::string("-"));
            for (const MonitorDataStatistic* side : {&item.m_Primary, &item.m_Secondary})
                text += " " + std::to_string(side->GetPackets()) + "/" + std::to_string(side->GetOctets()) + "@" +
                        std::to_string(side->GetFirstTime().GetFileTime()) + "-" +
                        std::to_string(side->GetLastTime().GetFileTime());
            text += "\n";
        }
    }
    return text;
}

class DeltaReplyTest : public ReplyTest {
protected:
    static constexpr std::uint32_t kDeltas = MonitorConversation::kBidirectional | MonitorConversation::kDeltaReplies;

    // The period's frames, then the tick at `ms`; the reply it sent.
    MonitorConversationReply* Period(MonitorConversation& action,
                                     const std::vector<std::pair<HostAddress*, HostAddress*>>& frames, std::int64_t ms)
    {
        std::int64_t at = ms - 500;
        for (const auto& [source, destination] : frames)
            Frame(action, source, destination, at++);
        m_Clock.Set(AtMilliseconds(ms));
        const std::size_t before = m_Replies.size();
        action.Tick(AtMilliseconds(ms));
        m_App.Pump();
        return m_Replies.size() == before + 1 ? m_Replies.back().get() : nullptr;
    }
    // The rows as a full reply of this moment shows them.
    static std::string FullRows(const MonitorConversation& action)
    {
        const MonitorConversationReply full(1, *action.GetArray(), MonitorDataReply::MODE_UPDATE, g_EmptyTimeRange);
        return RowsText(*full.GetArray());
    }
};

// Partners counted, new, idle and pruned over five periods: the first reply
// is full, each later one carries only what changed (and the number of a
// pruned partner), and the rows kept by the reader read after every reply
// as a full reply would.
TEST_F(DeltaReplyTest, ChangeRepliesLeaveTheReadersRowsAsAFullReplyWouldGive)
{
    HostAddress* d = Host("02:00:00:00:00:0d", "10.0.0.13");
    auto action = OnStation(A, KEY_Source, kDeltas);
    action->SetDisplayWindow(MonitorDataItemDisplay(TimeSpan(60, TimeUnitMinutes), 0, -1));
    action->SetReplyThread(&m_App);
    action->Activate(nullptr);
    const std::int64_t later = 62 * kMinuteMs;
    const struct {
        std::vector<std::pair<HostAddress*, HostAddress*>> m_Frames;
        std::int64_t m_TickMs;
        bool m_Delta;
        std::size_t m_Partners;
        std::size_t m_Removed;
    } periods[] = {
        {{{A, B}, {C, A}}, 1'000, false, 2, 0},
        {{{A, B}}, 2'000, true, 1, 0},
        {{}, 3'000, true, 0, 0},
        {{{A, d}, {B, A}}, 4'000, true, 2, 0},
        // An hour on: C has been silent longer than the window.
        {{{A, B}, {A, d}}, later, true, 2, 1},
        {{{A, C}}, later + 1'000, true, 1, 0},
    };
    ConversationReplyMirror reader;
    std::uint32_t sequence = 0;
    for (std::size_t i = 0; i < std::size(periods); ++i) {
        SCOPED_TRACE("period " + std::to_string(i));
        MonitorConversationReply* reply = Period(*action, periods[i].m_Frames, periods[i].m_TickMs);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->GetSequence(), ++sequence);
        EXPECT_EQ(reply->IsDelta(), periods[i].m_Delta);
        EXPECT_EQ(Partners(*reply), std::vector<std::size_t>{periods[i].m_Partners});
        EXPECT_EQ(reply->GetArray()->GetAt(0)->GetList()->GetRemovedSerials().size(), periods[i].m_Removed);
        EXPECT_EQ(reader.Take(*reply), periods[i].m_Delta ? ConversationReplyMirror::OUTCOME_APPLIED
                                                          : ConversationReplyMirror::OUTCOME_FULL);
        ASSERT_NE(reader.GetRows(), nullptr);
        EXPECT_EQ(RowsText(*reader.GetRows()), FullRows(*action));
    }
    // C came back as a new partner, after B and d.
    EXPECT_EQ(ListOf(*action).GetAt(2)->GetAddress(), C);
}

// A reader that missed an update finds the gap by the number, keeps no
// rows and asks once; the request makes the next reply full, after which
// changes apply again.
TEST_F(DeltaReplyTest, AReaderThatMissedAnUpdateAsksForAFullReplyAndGetsOne)
{
    auto action = OnStation(A, KEY_Source, kDeltas);
    action->SetReplyThread(&m_App);
    ConversationReplyMirror reader;
    ASSERT_EQ(reader.Take(*Period(*action, {{A, B}}, 1'000)), ConversationReplyMirror::OUTCOME_FULL);
    ASSERT_NE(Period(*action, {{A, C}}, 2'000), nullptr); // lost on the way
    EXPECT_EQ(reader.Take(*Period(*action, {{A, B}}, 3'000)), ConversationReplyMirror::OUTCOME_GAP);
    EXPECT_EQ(reader.GetRows(), nullptr);
    EXPECT_TRUE(reader.TakeResyncWanted());
    EXPECT_EQ(reader.Take(*Period(*action, {}, 4'000)), ConversationReplyMirror::OUTCOME_GAP);
    EXPECT_FALSE(reader.TakeResyncWanted()) << "asked once per gap";

    ConversationFullReplyRequest().ApplyTo(*action);
    MonitorConversationReply* full = Period(*action, {{C, A}}, 5'000);
    EXPECT_FALSE(full->IsDelta());
    EXPECT_EQ(Partners(*full), std::vector<std::size_t>{2});
    EXPECT_EQ(reader.Take(*full), ConversationReplyMirror::OUTCOME_FULL);
    EXPECT_EQ(RowsText(*reader.GetRows()), FullRows(*action));
    EXPECT_EQ(reader.Take(*Period(*action, {{A, B}}, 6'000)), ConversationReplyMirror::OUTCOME_APPLIED);
    EXPECT_EQ(RowsText(*reader.GetRows()), FullRows(*action));
}

// When the rows cannot go as changes the update is full: every time for an
// action without change replies (unnumbered) and for a periodic one (its
// counters are cleared every period); after an update that could not be
// sent.
TEST_F(DeltaReplyTest, AnUpdateIsFullWhenItsChangesCannotBeTrusted)
{
    struct Case {
        const char* m_Name;
        std::uint32_t m_Flags;
        std::int32_t m_DataType;
        bool m_SecondSendFails;
        std::vector<std::uint32_t> m_Sequences; // of the replies received
        std::vector<bool> m_Deltas;
    };
    const Case cases[] = {
        {"cumulative", kDeltas, MonitorData::DATA_CUMULATIVE, false, {1, 2, 3}, {false, true, true}},
        {"without change replies", 1, MonitorData::DATA_CUMULATIVE, false, {0, 0, 0}, {false, false, false}},
        {"periodic", kDeltas, MonitorData::DATA_PERIODIC, false, {1, 2, 3}, {false, false, false}},
        {"a send failed", kDeltas, MonitorData::DATA_CUMULATIVE, true, {1, 3}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        m_Replies.clear();
        m_Clock.Set(AtMilliseconds(300));
        auto action = OnStation(A, KEY_Source, c.m_Flags, c.m_DataType);
        action->SetReplyThread(&m_App);
        for (const std::int64_t ms : {1'000, 2'000, 3'000}) {
            action->SetReplyThread(c.m_SecondSendFails && ms == 2'000 ? nullptr : &m_App);
            Period(*action, {{A, B}}, ms);
        }
        std::vector<std::uint32_t> sequences;
        std::vector<bool> deltas;
        for (const auto& reply : m_Replies) {
            sequences.push_back(reply->GetSequence());
            deltas.push_back(reply->IsDelta());
        }
        EXPECT_EQ(sequences, c.m_Sequences);
        EXPECT_EQ(deltas, c.m_Deltas);
    }
}

TEST_F(ReplyTest, AnActionWithoutRowsRepliesWithAnEmptyArray)
{
    auto action = Make(1); // no selection: neither merged nor discrete
    EXPECT_FALSE(action->SelectDiscrete());
    action->SetReplyThread(&m_App);
    action->Tick(AtMilliseconds(1'000));
    m_App.Pump();
    ASSERT_EQ(m_Replies.size(), 1u);
    ASSERT_NE(m_Replies[0]->GetArray(), nullptr);
    EXPECT_EQ(m_Replies[0]->GetArray()->GetSize(), 0u);
}

// ICMP echo has the session number 0xE000 + 8, the same as UDP port 57352.
// A distribution by session protocol keeps the two in rows of their own.
TEST_F(ConversationTest, ARowOfASessionNumberHoldsTheTrafficOfOneTransportOnly)
{
    auto action = Make(0);
    ASSERT_TRUE(action->AddSelection(std::make_unique<Tuple>(KEY_SessionProtocol)));
    ASSERT_TRUE(action->SelectMerged());
    ASSERT_TRUE(action->IsDynamic());
    const std::unique_ptr<Tuple> tuples[] = {Traffic(A, B, 1, 1, 0xE008), Traffic(A, C, 17, 1, 0xE008),
                                             Traffic(B, A, 1, 1, 0xE008)};
    std::vector<std::unique_ptr<Conversation>> conversations;
    for (const auto& tuple : tuples) {
        conversations.push_back(std::make_unique<Conversation>(tuple.get()));
        TestFrame frame(100, AtMilliseconds(500).GetFileTime());
        conversations.back()->AddPacket(frame.m_Packet);
        action->AccountPacket(frame.m_Packet, conversations.back().get());
    }
    const ConversationArray& rows = *action->GetArray();
    ASSERT_EQ(rows.GetSize(), 2u);
    const std::pair<std::uint16_t, std::int64_t> expected[] = {{1, 2}, {17, 1}};
    for (std::size_t r = 0; r < rows.GetSize(); ++r) {
        EXPECT_EQ(rows.GetAt(r)->GetSelector()->GetTransport(), expected[r].first) << r;
        EXPECT_EQ(rows.GetAt(r)->GetList()->GetAt(0)->m_Primary.GetPackets(), expected[r].second) << r;
    }
}

TEST_F(ConversationTest, TheDumpsShowTheRowsAndTheirPartners)
{
    auto action = OnStation(A, KEY_Source, 1);
    Frame(*action, A, B, 1);
    Frame(*action, C, A, 2);
    const MonitorConversationReply reply(7, *action->GetArray(), MonitorDataReply::MODE_UPDATE, g_EmptyTimeRange);
    for (const std::uint32_t flags : {0u, 1u, 2u, 0x0Cu | 0x30u}) {
        const std::string actionDump = action->FormatDump(flags);
        const std::string replyDump = reply.FormatDump(flags);
        EXPECT_NE(replyDump.find("10.0.0.10"), std::string::npos) << flags; // the row's station
        if ((flags & 3u) != 1u) { // styles with class lines
            EXPECT_NE(replyDump.find("ConversationList (2 elements)"), std::string::npos) << flags;
            EXPECT_NE(actionDump.find("ConversationList (2 elements)"), std::string::npos) << flags;
            EXPECT_NE(actionDump.find("MonitorConversation"), std::string::npos) << flags;
            EXPECT_NE(replyDump.find("MonitorConversationReply"), std::string::npos) << flags;
        }
    }
    EXPECT_NE(action->FormatDump().find("m_Bidirectional=<true>"), std::string::npos);
    EXPECT_NE(reply.FormatDump().find("m_Address=<$"), std::string::npos);
}

// --- memory -------------------------------------------------------------------------------

TEST_F(ConversationTest, AFrameWhosePartnerCannotBeMadeIsNotCounted)
{
    auto action = OnStation(A, KEY_Source, 1);
    Frame(*action, A, B, 1);
    Conversation& toC = ConversationOf(A, C);
    TestFrame frame(100, AtMilliseconds(2).GetFileTime());
    toC.AddPacket(frame.m_Packet);
    {
        monitor_test::FailAfter none(0);
        EXPECT_NO_THROW(action->AccountPacket(frame.m_Packet, &toC));
    }
    const ConversationList& list = ListOf(*action);
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetAt(0)->GetAddress(), B);
    // The preload passes it on.
    {
        monitor_test::FailAfter none(0);
        EXPECT_THROW(action->AccountConversation(toC), std::bad_alloc);
    }
    EXPECT_EQ(list.GetCount(), 1u);
    Frame(*action, A, C, 3);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetAt(1)->m_Primary.GetPackets(), 1);
}

TEST_F(ConversationTest, AReverseCriteriaThatCannotBeMadeRefusesTheTuple)
{
    auto action = OnStation(A, KEY_Source, 1);
    auto fromB = Traffic(B, A);
    {
        monitor_test::FailAfter none(0);
        EXPECT_THROW(action->Matches(*fromB), std::bad_alloc);
    }
    EXPECT_EQ(action->GetReverseCriteria(), nullptr);
    EXPECT_TRUE(action->Matches(*fromB));
    ASSERT_NE(action->GetReverseCriteria(), nullptr);
    // A selection added later is reversed too.
    ASSERT_TRUE(action->AddSelection(Select(C, KEY_Source)));
    EXPECT_TRUE(action->Matches(*Traffic(B, C)));
}

} // namespace
