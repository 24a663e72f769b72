// The monitor's control messages: numbers and names, payloads, and reply
// copies that travel back to the sender as the right class with the same
// identifier and payload and share nothing with the request.
#include "monitor/MonitorControlMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/RunFlags.h"
#include "tests/monitor/MonitorMessageTestSupport.h"

using monitor_test::MessageThreadsTest;

namespace {

struct ControlCase {
    const char* m_ClassName;
    // A request with reply requested, receiver deletes.
    std::function<std::unique_ptr<MonitorControlMessage>()> m_Make;
    // Checks the payload beyond the adapter list of a reply (or copy).
    std::function<void(const MonitorControlMessage&)> m_CheckPayload;
};

template <class Message>
std::function<std::unique_ptr<MonitorControlMessage>()> Plain()
{
    return [] { return std::make_unique<Message>(true, true); };
}

void NoPayload(const MonitorControlMessage&) {}

std::vector<ControlCase> ControlCases()
{
    return {
        {"MonitorControlStartMessage", Plain<MonitorControlStartMessage>(), NoPayload},
        {"MonitorControlStopMessage", Plain<MonitorControlStopMessage>(), NoPayload},
        {"MonitorControlPauseMessage", Plain<MonitorControlPauseMessage>(), NoPayload},
        {"MonitorControlUnpauseMessage", Plain<MonitorControlUnpauseMessage>(),
         NoPayload},
        {"MonitorControlResetMessage", [] {
             auto message = std::make_unique<MonitorControlResetMessage>(true, true);
             message->SetFlags(0x100);
             message->AddFlags(0x3);
             return message;
         },
         [](const MonitorControlMessage& reply) {
             EXPECT_EQ(dynamic_cast<const MonitorControlResetMessage&>(reply).m_ResetFlags, 0x103u);
         }},
        {"MonitorControlRestartMessage", Plain<MonitorControlRestartMessage>(),
         NoPayload},
        {"MonitorControlLookupMessage", [] { return std::make_unique<MonitorControlLookupMessage>(true, 5u, true, true); },
         [](const MonitorControlMessage& reply) {
             const auto& lookup = dynamic_cast<const MonitorControlLookupMessage&>(reply);
             EXPECT_TRUE(lookup.m_LookupOn);
             EXPECT_EQ(lookup.m_KindMask, 5u);
         }},
        {"MonitorControlStartCaptureMessage", [] {
             auto settings = std::make_unique<CaptureSettings>();
             settings->m_Folder = "/var/captures";
             settings->m_Limits = {true, 10000, 128};
             settings->m_Networks = {{"02:00:00:00:00:01", "office"}, {"02:00:00:00:00:02", "lab"}};
             return std::make_unique<MonitorControlStartCaptureMessage>(std::move(settings), true, true);
         },
         [](const MonitorControlMessage& reply) {
             const CaptureSettings& settings = dynamic_cast<const MonitorControlStartCaptureMessage&>(reply).GetSettings();
             EXPECT_EQ(settings.m_Folder, "/var/captures");
             EXPECT_TRUE(settings.m_Limits.m_FixedLength);
             EXPECT_EQ(settings.m_Limits.m_SizeLimit, 10000u);
             EXPECT_EQ(settings.m_Limits.m_SnapLength, 128);
             ASSERT_EQ(settings.m_Networks.size(), 2u);
             EXPECT_EQ(settings.m_Networks[1].m_AdapterAddress, "02:00:00:00:00:02");
             EXPECT_EQ(settings.m_Networks[1].m_Name, "lab");
         }},
        {"MonitorControlStopCaptureMessage", Plain<MonitorControlStopCaptureMessage>(), NoPayload},
        {"MonitorControlMacOnlyMessage", [] {
             auto addresses = std::make_unique<MacOnlyAddressSet>(MacOnlyAddressSet{0x020000000001});
             return std::make_unique<MonitorControlMacOnlyMessage>(std::move(addresses), true, true, true);
         },
         [](const MonitorControlMessage& reply) {
             const auto& macOnly = dynamic_cast<const MonitorControlMacOnlyMessage&>(reply);
             EXPECT_TRUE(macOnly.m_Reverse);
             EXPECT_EQ(macOnly.GetAddresses(), MacOnlyAddressSet{0x020000000001});
         }},
    };
}

} // namespace

TEST(MonitorControlMessage, EveryKindHasANumberAndANameOfItsOwn)
{
    std::vector<std::uint32_t> numbers;
    for (const ControlCase& c : ControlCases())
        numbers.push_back(c.m_Make()->m_Number);
    monitor_test::ExpectNumbersAndNamesOfTheirOwn(numbers);
}

TEST(MonitorControlMessage, ClassesAndFlags)
{
    // A monitor stopped while paused for memory leaves the program-wide
    // mute on: an earlier test of the process may have.
    g_RunFlags.m_TraceMute.store(false);
    for (const ControlCase& c : ControlCases()) {
        SCOPED_TRACE(c.m_ClassName);
        std::unique_ptr<MonitorControlMessage> message = c.m_Make();
        EXPECT_STREQ(message->GetClassName(), c.m_ClassName);
        EXPECT_TRUE(message->m_ReplyRequested);
        EXPECT_TRUE(message->m_ReceiverDeletes);
        EXPECT_TRUE(message->GetAdapters().empty()) << "a new message names every adapter";
        EXPECT_TRUE(message->IsTraceEnabled());
    }

    // The constructor's flags come last and are kept as given.
    MonitorControlLookupMessage lookup(false, 7, false, true);
    EXPECT_FALSE(lookup.m_ReplyRequested);
    EXPECT_TRUE(lookup.m_ReceiverDeletes);
    EXPECT_FALSE(lookup.m_LookupOn);
    EXPECT_EQ(lookup.m_KindMask, 7u);
}

TEST(MonitorControlMessage, ExtraNumberCollidesWithNoKnownMessage)
{
    // Every number from 0x8001 to 0x80A4 that has a name belongs to another
    // message; the MAC-only number must not be one of them.
    const std::string unknown = ThreadMessage::GetMessageName(0x80FF);
    EXPECT_EQ(ThreadMessage::GetMessageName(WM_Monitor_MacOnly), unknown);
}

TEST(MonitorControlMessage, ClassTraceSwitchesAreSeparate)
{
    g_RunFlags.m_TraceMute.store(false);
    MonitorControlStartMessage start(false, true);
    MonitorControlStopMessage stop(false, true);
    MonitorControlStartMessage::SetClassTraceEnabled(false);
    EXPECT_FALSE(start.IsTraceEnabled());
    EXPECT_TRUE(stop.IsTraceEnabled());
    MonitorControlStartMessage::SetClassTraceEnabled(true);

    // The family's switch silences every control message.
    MonitorControlMessage::SetClassTraceEnabled(false);
    EXPECT_FALSE(start.IsTraceEnabled());
    EXPECT_FALSE(stop.IsTraceEnabled());
    MonitorControlMessage::SetClassTraceEnabled(true);
    EXPECT_TRUE(stop.IsTraceEnabled());
}

TEST(MonitorControlMessage, AdapterListAndResetFlags)
{
    MonitorControlResetMessage reset(true, true);
    EXPECT_EQ(reset.m_ResetFlags, 15u);
    EXPECT_TRUE(reset.AddValue(3));
    EXPECT_TRUE(reset.AddValue(0));
    EXPECT_TRUE(reset.AddValue(0xFFFF));
    EXPECT_EQ(reset.GetAdapters(), (AdapterList{3, 0, 0xFFFF}));

    reset.AddFlags(0x30);
    EXPECT_EQ(reset.m_ResetFlags, 0x3Fu);
    reset.SetFlags(0x1);
    EXPECT_EQ(reset.m_ResetFlags, 0x1u);
    reset.AddFlags(0x1);
    EXPECT_EQ(reset.m_ResetFlags, 0x1u);

    // The reply copy: the same identifier, list and flags; no reply of its
    // own requested, freed by its receiver.
    const MonitorControlResetMessage copy(ThreadMessage::ReplyCopy{}, reset);
    EXPECT_EQ(copy.m_Id, reset.m_Id);
    EXPECT_EQ(copy.m_Number, static_cast<std::uint32_t>(WM_Monitor_Reset));
    EXPECT_EQ(copy.GetAdapters(), reset.GetAdapters());
    EXPECT_EQ(copy.m_ResetFlags, 0x1u);
    EXPECT_FALSE(copy.m_ReplyRequested);
    EXPECT_TRUE(copy.m_ReceiverDeletes);
}

TEST(MonitorControlMessage, MacOnlySetIsOwnedAndCopiedDeeply)
{
    auto addresses = std::make_unique<MacOnlyAddressSet>(MacOnlyAddressSet{0x020000000001, 0x020000000002});
    const MacOnlyAddressSet* given = addresses.get();
    MonitorControlMacOnlyMessage message(std::move(addresses), false, false, true);
    EXPECT_EQ(&message.GetAddresses(), given) << "the set is taken over, not copied";
    EXPECT_FALSE(message.m_Reverse);

    MonitorControlMacOnlyMessage copy(ThreadMessage::ReplyCopy{}, message);
    EXPECT_NE(&copy.GetAddresses(), &message.GetAddresses());
    EXPECT_EQ(copy.GetAddresses(), message.GetAddresses());
    message.m_Addresses->insert(0x020000000003);
    EXPECT_EQ(copy.GetAddresses().size(), 2u) << "the copy shares nothing with the request";

    // The receiver takes the set; the message keeps an empty one.
    std::unique_ptr<MacOnlyAddressSet> taken = copy.TakeAddresses();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->size(), 2u);
    EXPECT_TRUE(copy.GetAddresses().empty());

    // No set given: an empty one.
    MonitorControlMacOnlyMessage none(nullptr, true, false, true);
    EXPECT_TRUE(none.GetAddresses().empty());
}

TEST(MonitorControlMessage, CaptureSettingsAreOwnedAndCopiedDeeply)
{
    auto settings = std::make_unique<CaptureSettings>();
    settings->m_Networks = {{"02:00:00:00:00:01", "office"}};
    const CaptureSettings* given = settings.get();
    MonitorControlStartCaptureMessage message(std::move(settings), false, true);
    EXPECT_EQ(&message.GetSettings(), given) << "the settings are taken over, not copied";

    MonitorControlStartCaptureMessage copy(ThreadMessage::ReplyCopy{}, message);
    EXPECT_NE(&copy.GetSettings(), &message.GetSettings());
    message.m_Settings->m_Networks.push_back({"02:00:00:00:00:02", "lab"});
    EXPECT_EQ(copy.GetSettings().m_Networks.size(), 1u) << "the copy shares nothing with the request";

    // Made without settings (or with none): empty ones, which open no file.
    MonitorControlStartCaptureMessage plain(false, true);
    EXPECT_TRUE(plain.GetSettings().m_Networks.empty());
    MonitorControlStartCaptureMessage none(nullptr, false, true);
    EXPECT_TRUE(none.GetSettings().m_Networks.empty());
}

using MonitorControlThreadsTest = MessageThreadsTest;

// Every control message, sent with a reply requested to the monitor
// stand-in, comes back once as a reply copy of its own class with the
// request's identifier, adapter list and payload.
TEST_F(MonitorControlThreadsTest, ReplyCopyTravelsBackAsItsOwnClass)
{
    for (const ControlCase& c : ControlCases()) {
        SCOPED_TRACE(c.m_ClassName);
        std::unique_ptr<MonitorControlMessage> request = c.m_Make();
        request->AddValue(2);
        request->AddValue(0);
        const std::int32_t id = request->m_Id;
        const std::uint32_t number = request->m_Number;
        ASSERT_TRUE(SendToMonitor(request));
        ASSERT_TRUE(HandleOnMonitor());

        int replies = 0;
        m_App.m_Handler = [&](ThreadMessage& message) {
            ++replies;
            EXPECT_STREQ(message.GetClassName(), c.m_ClassName);
            EXPECT_EQ(message.m_Id, id);
            EXPECT_EQ(message.m_Number, number);
            const auto* reply = dynamic_cast<const MonitorControlMessage*>(&message);
            ASSERT_NE(reply, nullptr);
            EXPECT_EQ(reply->GetAdapters(), (AdapterList{2, 0}));
            c.m_CheckPayload(*reply);
        };
        m_App.WaitAndPump();
        EXPECT_EQ(replies, 1);
        m_App.m_Handler = nullptr;
        EXPECT_EQ(g_ThreadMessagePool.GetCount(), 0u) << "request and reply are both freed";
    }
}

// A control message that asks for no reply is freed by the monitor and
// nothing comes back.
TEST_F(MonitorControlThreadsTest, NoReplyWithoutRequest)
{
    auto lookup = std::make_unique<MonitorControlLookupMessage>(false, 7u, false, true);
    ASSERT_TRUE(SendToMonitor(lookup));
    EXPECT_EQ(lookup, nullptr);
    ASSERT_TRUE(HandleOnMonitor());
    EXPECT_EQ(m_App.Pump(), 0u);
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), 0u);
}

// A send that fails leaves the message with its creator, who frees it.
TEST_F(MonitorControlThreadsTest, FailedSendLeavesTheMessageWithItsCreator)
{
    auto capture = std::make_unique<MonitorControlStartCaptureMessage>(false, true);
    m_App.SetClosing(true);
    EXPECT_FALSE(SendToMonitor(capture));
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), 1u);
    capture.reset();
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), 0u);
}
