// Conversation actions in the running monitor, installed by message on a
// capture of stations at known rates: the partners of a station with the
// exact frames of each direction in every update, the protocol
// distribution of a key-only selection, the preload of an action installed
// after the traffic, and what a reset and a restart leave of the partners.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorConversation.h"
#include "monitor/MonitorConversationReply.h"
#include "tests/monitor/MonitorHarness.h"
#include "tests/monitor/StationRates.h"
#include "tools/replay/PartnersReplay.h"

using namespace monitor_harness;

namespace {

constexpr std::uint64_t kSecondUs = 1'000'000;

struct ConversationReceived {
    std::uint32_t m_Number;
    std::unique_ptr<MonitorConversationReply> m_Reply;
};

class ConversationThreadTest : public ::testing::Test {
protected:
    ConversationThreadTest() : m_Scene(kBoundaryUs, 10, 4) {}

    void StartMonitor()
    {
        const std::string path = m_Folder.Write("scene.pcap", m_Scene.Frames());
        ASSERT_FALSE(path.empty());
        m_Harness = std::make_unique<MonitorHarness>(std::vector<std::string>{"file:" + path},
                                                     FromMicroseconds(kBoundaryUs));
        m_Harness->m_OnMessage = [this](ThreadMessage& message) {
            auto* carrier = dynamic_cast<MonitorActionReplyMessage*>(&message);
            if (carrier == nullptr || dynamic_cast<MonitorConversationReply*>(carrier->GetReply()) == nullptr)
                return;
            auto* reply = static_cast<MonitorConversationReply*>(carrier->TakeReply().release());
            m_Replies[reply->GetIdentifier()].push_back({message.m_Number, std::unique_ptr<MonitorConversationReply>(reply)});
        };
        ASSERT_TRUE(m_Harness->Start());
        ASSERT_NE(m_Harness->WaitForMessage(WM_State_Adapters), nullptr);
    }
    // A cumulative conversation of the whole run, one-second period.
    std::unique_ptr<MonitorConversation> Make(std::uint64_t identifier, std::uint32_t flags)
    {
        return std::make_unique<MonitorConversation>(identifier, 3, 2, MonitorData::TARGET_TOTAL,
                                                     MonitorData::DATA_CUMULATIVE, flags,
                                                     TimeSpan(1, TimeUnitSeconds), 0, m_Harness->Clock());
    }
    // The device display's query on the station of that address.
    std::unique_ptr<MonitorConversation> OnStation(std::uint64_t identifier, const char* address)
    {
        auto action = Make(identifier, MonitorConversation::kBidirectional);
        EXPECT_TRUE(action->AddSelection(replay::MakeStationSelection(address)));
        EXPECT_TRUE(action->SelectDiscrete());
        return action;
    }
    // Installs by message and waits for the initial reply.
    void Install(std::unique_ptr<MonitorConversation> action)
    {
        const std::uint64_t identifier = action->GetIdentifier();
        ASSERT_TRUE(m_Harness->Send(
            std::make_unique<MonitorConversationRequestMessage>(std::move(action), false, true)));
        ASSERT_TRUE(m_Harness->WaitFor([&] { return !m_Replies[identifier].empty(); }));
        EXPECT_EQ(m_Replies[identifier].front().m_Number, static_cast<std::uint32_t>(WM_Conversation_Initialize));
    }
    void PlayTo(std::uint64_t seconds)
    {
        ASSERT_TRUE(m_Harness->SendStart());
        ASSERT_TRUE(m_Harness->WaitForFileEnd());
        ASSERT_TRUE(m_Harness->AdvanceTo(FromMicroseconds(kBoundaryUs + seconds * kSecondUs)));
        ASSERT_TRUE(m_Harness->Settle());
    }
    // The updates of an action, in order.
    std::vector<const MonitorConversationReply*> Updates(std::uint64_t identifier)
    {
        std::vector<const MonitorConversationReply*> updates;
        for (const ConversationReceived& received : m_Replies[identifier])
            if (received.m_Number == WM_Conversation_Update)
                updates.push_back(received.m_Reply.get());
        return updates;
    }
    static const ConversationList& ListOf(const MonitorConversationReply& reply, std::size_t row = 0)
    {
        return *reply.GetArray()->GetAt(row)->GetList();
    }
    static std::string IpOf(const ConversationItem& item)
    {
        return item.GetAddress() != nullptr && item.GetAddress()->HasIp() ? item.GetAddress()->GetIp()->FormatAddress()
                                                                         : std::string();
    }

    ScratchFolder m_Folder;
    RateScene m_Scene;
    std::unique_ptr<MonitorHarness> m_Harness;
    std::map<std::uint64_t, std::vector<ConversationReceived>> m_Replies;
};

TEST_F(ConversationThreadTest, AStationsPartnerWithTheExactFramesOfBothDirectionsInEveryUpdate)
{
    StartMonitor();
    Install(OnStation(0xA, "10.0.0.1"));
    PlayTo(11);
    const std::vector<const MonitorConversationReply*> updates = Updates(0xA);
    ASSERT_EQ(updates.size(), 11u);
    for (std::size_t k = 0; k < updates.size(); ++k) {
        // The update at second k + 1 holds every frame before it.
        const std::uint64_t until = kBoundaryUs + (k + 1) * kSecondUs;
        ASSERT_EQ(updates[k]->GetArray()->GetSize(), 1u) << k;
        const ConversationList& partners = ListOf(*updates[k]);
        ASSERT_EQ(partners.GetCount(), 1u) << k; // B only: C never talks to A
        const ConversationItem& b = *partners.GetAt(0);
        EXPECT_EQ(IpOf(b), "10.0.0.2");
        EXPECT_EQ(b.m_Primary.GetPackets(), static_cast<std::int64_t>(StreamFramesBetween(m_Scene.m_AToB, 0, until)))
            << k;
        EXPECT_EQ(b.m_Secondary.GetPackets(),
                  static_cast<std::int64_t>(StreamFramesBetween(m_Scene.m_BToA, 0, until)))
            << k;
    }
    // All of it: 100 a second, 200 during the three-second burst; 50 back.
    EXPECT_EQ(ListOf(*updates.back()).GetAt(0)->m_Primary.GetPackets(), 1300);
    EXPECT_EQ(ListOf(*updates.back()).GetAt(0)->m_Secondary.GetPackets(), 500);

    // Cancelled: no update after the one the cancel overtakes.
    ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorConversationCancelMessage>(0xA, true, true)));
    ASSERT_NE(m_Harness->WaitForMessage(WM_Conversation_Uninstall), nullptr);
    ASSERT_TRUE(m_Harness->AdvanceTo(FromMicroseconds(kBoundaryUs + 14 * kSecondUs)));
    ASSERT_TRUE(m_Harness->Settle());
    EXPECT_EQ(Updates(0xA).size(), 11u);
}

TEST_F(ConversationThreadTest, AKeyOnlyProtocolSelectionGivesOneRowPerSessionProtocol)
{
    StartMonitor();
    auto action = Make(0xB, 0);
    ASSERT_TRUE(action->AddSelection(std::make_unique<Tuple>(KEY_SessionProtocol)));
    ASSERT_TRUE(action->SelectDiscrete());
    ASSERT_TRUE(action->IsDynamic());
    Install(std::move(action));
    PlayTo(11);
    const std::vector<const MonitorConversationReply*> updates = Updates(0xB);
    ASSERT_FALSE(updates.empty());
    // The session protocol of a UDP frame is its destination port.
    std::map<std::uint16_t, std::int64_t> expected = {
        {m_Scene.m_AToB.m_DestinationPort, 1300},
        {m_Scene.m_BToA.m_DestinationPort, 500},
        {m_Scene.m_CToB.m_DestinationPort, 100},
    };
    std::map<std::uint16_t, std::int64_t> rows;
    const ConversationArray& array = *updates.back()->GetArray();
    for (std::size_t r = 0; r < array.GetSize(); ++r) {
        const ConversationList& list = *array.GetAt(r)->GetList();
        ASSERT_EQ(list.GetCount(), 1u) << r;
        EXPECT_EQ(list.GetAt(0)->GetAddress(), nullptr);
        EXPECT_EQ(list.GetAt(0)->m_Secondary.GetPackets(), 0);
        rows[array.GetAt(r)->GetSelector()->GetKeyValue(KEY_SessionProtocol)] = list.GetAt(0)->m_Primary.GetPackets();
    }
    EXPECT_EQ(rows, expected);
}

TEST_F(ConversationThreadTest, AnActionInstalledAfterTheTrafficStartsWithItsPartners)
{
    StartMonitor();
    PlayTo(11);
    Install(OnStation(0xC, "10.0.0.2"));
    // The initial reply: B's partners A (heard from first) and C.
    const MonitorConversationReply& initial = *m_Replies[0xC].front().m_Reply;
    const ConversationList& partners = ListOf(initial);
    ASSERT_EQ(partners.GetCount(), 2u);
    EXPECT_EQ(IpOf(*partners.GetAt(0)), "10.0.0.1");
    EXPECT_EQ(partners.GetAt(0)->m_Primary.GetPackets(), 500);
    EXPECT_EQ(partners.GetAt(0)->m_Secondary.GetPackets(), 1300);
    EXPECT_EQ(IpOf(*partners.GetAt(1)), "10.0.0.3");
    EXPECT_EQ(partners.GetAt(1)->m_Primary.GetPackets(), 0);
    EXPECT_EQ(partners.GetAt(1)->m_Secondary.GetPackets(), 100);

    // With a display window the preload is trimmed before the first reply:
    // both partners have been silent for a second, one is spared, so the
    // older goes.
    auto windowed = OnStation(0xE, "10.0.0.2");
    windowed->SetDisplayWindow(MonitorDataItemDisplay(TimeSpan(1, TimeUnitSeconds), 1, -1));
    Install(std::move(windowed));
    const ConversationList& trimmed = ListOf(*m_Replies[0xE].front().m_Reply);
    ASSERT_EQ(trimmed.GetCount(), 1u);
    EXPECT_EQ(IpOf(*trimmed.GetAt(0)), "10.0.0.3");
}

TEST_F(ConversationThreadTest, AResetEmptiesThePartnerListsAndARestartTheActions)
{
    StartMonitor();
    Install(OnStation(0xD, "10.0.0.1"));
    PlayTo(11);
    ASSERT_EQ(ListOf(*Updates(0xD).back()).GetCount(), 1u);

    // A reset clears even a cumulative action: its partners go.
    ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorControlResetMessage>(true, true)));
    ASSERT_NE(m_Harness->WaitForMessage(WM_Monitor_Reset), nullptr);
    ASSERT_TRUE(m_Harness->AdvanceTo(FromMicroseconds(kBoundaryUs + 12 * kSecondUs)));
    ASSERT_TRUE(m_Harness->WaitFor([&] { return Updates(0xD).size() >= 12; }));
    EXPECT_EQ(ListOf(*Updates(0xD)[11]).GetCount(), 0u);

    // A restart deletes the action (its partners pointed at hosts the
    // restart then forgets): an action of the same identifier installs
    // afresh, and only it reports.
    ASSERT_TRUE(m_Harness->Send(std::make_unique<MonitorControlRestartMessage>(true, true)));
    ASSERT_NE(m_Harness->WaitForMessage(WM_Monitor_Restart), nullptr);
    const std::size_t before = m_Replies[0xD].size();
    ASSERT_TRUE(m_Harness->Send(
        std::make_unique<MonitorConversationRequestMessage>(OnStation(0xD, "10.0.0.1"), false, true)));
    ASSERT_TRUE(m_Harness->WaitFor([&] { return m_Replies[0xD].size() > before; }));
    EXPECT_EQ(m_Replies[0xD][before].m_Number, static_cast<std::uint32_t>(WM_Conversation_Initialize));
    ASSERT_TRUE(m_Harness->AdvanceTo(FromMicroseconds(kBoundaryUs + 14 * kSecondUs)));
    ASSERT_TRUE(m_Harness->Settle());
    EXPECT_EQ(Updates(0xD).size(), 14u); // one a second, not two
    EXPECT_EQ(ListOf(*Updates(0xD).back()).GetCount(), 0u);
}

} // namespace
