// The monitor's state messages: adapter snapshots, host copies that outlive
// the host, tri-state switches, and state messages that cross from an engine
// thread to the main thread with their payload intact and are freed once.
#include "monitor/MonitorStateMessage.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "capture/hosts/HostAddress.h"
#include "capture/source/RegistryNdis.h"
#include "foundation/IpAddress.h"
#include "foundation/MacAddress.h"
#include "foundation/RunFlags.h"
#include "monitor/AdapterStatePoster.h"
#include "monitor/MonitorStateAddressMessage.h"
#include "tests/capture/AdapterSetTestSupport.h"
#include "tests/monitor/MonitorMessageTestSupport.h"

using adapter_set_test::FakeAdapterSet;
using adapter_set_test::FakeDevice;
using monitor_test::MessageThreadsTest;

namespace {

// Opens a set of fake adapters named by `names`.
bool Initialise(FakeAdapterSet& set, const std::vector<std::string>& names)
{
    RegistryNdisList enumerator(&set, names);
    return set.Initialise(enumerator);
}

// A host with a MAC and an IP address of its own.
std::unique_ptr<HostAddress> MakeHost(const char* mac, const char* ip)
{
    auto host = std::make_unique<HostAddress>();
    host->SetMacCopy(MacAddress(mac, false), HostAddressAuthoritative);
    host->SetIpCopy(IpAddress(ip, false), HostAddressProvisional);
    return host;
}

// Keeps the run flags' switches as they were before a test.
class SavedSwitches {
public:
    SavedSwitches()
    {
        for (std::size_t i = 0; i < m_Announce.size(); ++i)
            m_Announce[i] = g_RunFlags.m_Announce[i].load();
        for (std::size_t i = 0; i < m_Integrity.size(); ++i)
            m_Integrity[i] = g_RunFlags.m_IntegrityCheck[i].load();
        m_Separate = g_SeparateAnnounce.load();
    }
    ~SavedSwitches()
    {
        for (std::size_t i = 0; i < m_Announce.size(); ++i)
            g_RunFlags.m_Announce[i] = m_Announce[i];
        for (std::size_t i = 0; i < m_Integrity.size(); ++i)
            g_RunFlags.m_IntegrityCheck[i] = m_Integrity[i];
        g_SeparateAnnounce = m_Separate;
    }

private:
    std::array<bool, 6> m_Announce{};
    std::array<bool, 7> m_Integrity{};
    bool m_Separate = true;
};

} // namespace

TEST(MonitorStateMessage, EveryKindHasANumberAndANameOfItsOwn)
{
    FakeAdapterSet set(48);
    const auto host = MakeHost("02:00:00:00:00:01", "10.0.0.1");
    const MonitorStateAdaptersMessage adapters(set, 1, false, true);
    const MonitorStateAddressMessage address(3, *host, false, true);
    const MonitorStateAnnounceMessage announce(2, false, true);
    const MonitorStateIntegrityCheckMessage integrity(2, false, true);

    struct Case {
        const ThreadMessage& m_Message;
        const char* m_ClassName;
    };
    const Case cases[] = {
        {adapters, "MonitorStateAdaptersMessage"},
        {address, "MonitorStateAddressMessage"},
        {announce, "MonitorStateAnnounceMessage"},
        {integrity, "MonitorStateIntegrityCheckMessage"},
    };
    std::vector<std::uint32_t> numbers;
    for (const Case& c : cases)
        numbers.push_back(c.m_Message.m_Number);
    monitor_test::ExpectNumbersAndNamesOfTheirOwn(numbers, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_ClassName);
        EXPECT_STREQ(c.m_Message.GetClassName(), c.m_ClassName);
        EXPECT_FALSE(c.m_Message.m_ReplyRequested);
        EXPECT_TRUE(c.m_Message.m_ReceiverDeletes);
    }
}

// The adapters message takes a snapshot: later changes of the adapters do
// not reach it, and its reply copy carries the code and an empty set.
TEST(MonitorStateMessage, AdaptersSnapshotOfSetAndOfOneAdapter)
{
    adapter_set_test::ReportCollector reports;
    FakeAdapterSet set(48);
    set.m_Devices["eth-b"] = FakeDevice{1'000'000'000, true, true, 0x0b};
    ASSERT_TRUE(Initialise(set, {"eth-a", "eth-b"}));

    const MonitorStateAdaptersMessage whole(set, MonitorStateAdaptersMessage::kAdaptersOpened, false, true);
    ASSERT_EQ(whole.GetAdapterInfo().GetCount(), 2);
    EXPECT_EQ(whole.GetEventCode(), 1);
    EXPECT_EQ(whole.GetAdapterInfo().GetInfo(0)->GetName(), "eth-a");
    EXPECT_EQ(whole.GetAdapterInfo().GetInfo(1)->GetName(), "eth-b");

    set.GetAdapter(1)->SetIpAddress("192.168.7.9");
    const MonitorStateAdaptersMessage one(*set.GetAdapter(1), MonitorStateAdaptersMessage::kAddressLearned, false,
                                          true);
    ASSERT_EQ(one.GetAdapterInfo().GetCount(), 1);
    EXPECT_EQ(one.GetEventCode(), 5);
    EXPECT_EQ(one.GetAdapterInfo().GetInfo(0)->m_IpAddressText, "192.168.7.9");
    EXPECT_EQ(whole.GetAdapterInfo().GetInfo(1)->m_IpAddressText, "") << "the first snapshot was taken before";

    set.GetAdapter(1)->SetIpAddress("192.168.7.10");
    EXPECT_EQ(one.GetAdapterInfo().GetInfo(0)->m_IpAddressText, "192.168.7.9");

    const MonitorStateAdaptersMessage reply(ThreadMessage::ReplyCopy{}, one);
    EXPECT_EQ(reply.m_Id, one.m_Id);
    EXPECT_EQ(reply.GetEventCode(), 5);
    EXPECT_EQ(reply.GetAdapterInfo().GetCount(), 0);
}

// The address message keeps a deep copy of the host: the message's entries
// are its own and outlive any change to the host or its deletion; the reply
// copy is another deep copy.
TEST(MonitorStateMessage, AddressCarriesItsOwnHostCopy)
{
    auto host = MakeHost("02:00:00:00:00:0a", "10.1.2.3");
    MonitorStateAddressMessage message(6, *host, false, true);
    EXPECT_EQ(message.GetEventCode(), 6);
    ASSERT_NE(message.GetMacAddress(), nullptr);
    EXPECT_NE(message.GetMacAddress(), host->GetMac());
    EXPECT_NE(message.GetIpAddress(), host->GetIp());
    EXPECT_EQ(message.GetMacAddress()->FormatAddress(), "02:00:00:00:00:0a");
    EXPECT_EQ(message.GetIpAddress()->FormatAddress(), "10.1.2.3");
    EXPECT_FALSE(message.GetHost().HasIpx());
    EXPECT_EQ(message.GetHost().GetMacState(), HostAddressAuthoritative);
    EXPECT_EQ(message.GetHost().GetIpState(), HostAddressProvisional);

    // The host changes, then goes: the message still reads what it copied.
    host->SetIpCopy(IpAddress("10.9.9.9", false), HostAddressAuthoritative);
    host.reset();
    EXPECT_EQ(message.GetIpAddress()->FormatAddress(), "10.1.2.3");
    EXPECT_EQ(message.GetHost().GetIpState(), HostAddressProvisional);

    const MonitorStateAddressMessage reply(ThreadMessage::ReplyCopy{}, message);
    EXPECT_EQ(reply.m_Id, message.m_Id);
    EXPECT_EQ(reply.GetEventCode(), 6);
    EXPECT_NE(reply.GetMacAddress(), message.GetMacAddress());
    EXPECT_NE(reply.GetIpAddress(), message.GetIpAddress());
    EXPECT_EQ(reply.GetHost().Format(false), message.GetHost().Format(false));

    // A copy made beforehand is taken over as it is; none gives a host
    // without addresses.
    auto copy = std::make_unique<HostAddress>(reply.GetHost(), SafeObject::DeepCopy);
    const HostAddress* given = copy.get();
    const MonitorStateAddressMessage taken(12, std::move(copy), false, true);
    EXPECT_EQ(&taken.GetHost(), given);
    EXPECT_EQ(taken.GetEventCode(), 12);
    const MonitorStateAddressMessage empty(12, std::unique_ptr<HostAddress>(), false, true);
    EXPECT_FALSE(empty.GetHost().HasAnyAddress());
}

TEST(MonitorStateMessage, TriStateValuesAndTheirTargets)
{
    const SavedSwitches saved;
    struct Case {
        const char* m_Name;
        std::int32_t m_Initial;
        bool m_Before;
        bool m_After;
    };
    const Case cases[] = {
        {"0 switches off", 0, true, false},
        {"1 switches on", 1, false, true},
        {"2 leaves on", 2, true, true},
        {"2 leaves off", 2, false, false},
        {"-1 leaves on", -1, true, true},
        {"7 leaves off", 7, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        for (auto& flag : g_RunFlags.m_Announce)
            flag = c.m_Before;
        for (auto& flag : g_RunFlags.m_IntegrityCheck)
            flag = c.m_Before;
        g_SeparateAnnounce = c.m_Before;

        const MonitorStateAnnounceMessage announce(c.m_Initial, false, true);
        const MonitorStateIntegrityCheckMessage integrity(c.m_Initial, false, true);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(announce.GetValue(i), c.m_Initial);
            EXPECT_EQ(integrity.GetValue(i), c.m_Initial);
        }
        announce.Apply(g_RunFlags, g_SeparateAnnounce);
        integrity.Apply(g_RunFlags);
        for (const auto& flag : g_RunFlags.m_Announce)
            EXPECT_EQ(flag.load(), c.m_After);
        for (const auto& flag : g_RunFlags.m_IntegrityCheck)
            EXPECT_EQ(flag.load(), c.m_After);
        EXPECT_EQ(g_SeparateAnnounce.load(), c.m_After);
    }

    // The announce order: switch 1, the separate switch, switches 2 to 6.
    for (auto& flag : g_RunFlags.m_Announce)
        flag = false;
    g_SeparateAnnounce = false;
    MonitorStateAnnounceMessage announce(2, false, true);
    EXPECT_TRUE(announce.SetValue(1, 1));
    EXPECT_TRUE(announce.SetValue(2, 1));
    EXPECT_TRUE(announce.SetValue(6, 1));
    EXPECT_FALSE(announce.SetValue(7, 1));
    EXPECT_FALSE(announce.SetValue(-1, 1));
    EXPECT_EQ(announce.GetValue(7), MonitorStateSwitchesMessage::kLeave);
    announce.Apply(g_RunFlags, g_SeparateAnnounce);
    EXPECT_TRUE(g_SeparateAnnounce.load());
    const std::array<bool, 6> expected{false, true, false, false, false, true};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(g_RunFlags.m_Announce[i].load(), expected[i]) << "announce switch " << i + 1;

    // The integrity order: switch n takes value n - 1.
    for (auto& flag : g_RunFlags.m_IntegrityCheck)
        flag = false;
    MonitorStateIntegrityCheckMessage integrity(2, false, true);
    integrity.SetValue(0, 1);
    integrity.SetValue(3, 1);
    integrity.Apply(g_RunFlags);
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(g_RunFlags.m_IntegrityCheck[i].load(), i == 0 || i == 3) << "integrity switch " << i + 1;

    // Reply copies carry all seven values.
    const MonitorStateIntegrityCheckMessage copy(ThreadMessage::ReplyCopy{}, integrity);
    EXPECT_EQ(copy.m_Values, integrity.m_Values);
    const MonitorStateAnnounceMessage announceCopy(ThreadMessage::ReplyCopy{}, announce);
    EXPECT_EQ(announceCopy.m_Values, announce.m_Values);
}

using MonitorStateThreadsTest = MessageThreadsTest;

// The adapter hooks of the capture code, with the monitor's poster
// installed: opening a set on an engine thread posts its snapshot (code 1)
// to the main thread, and an adapter learning its address posts its own
// (code 5). Each arrives intact and is freed once.
TEST_F(MonitorStateThreadsTest, AdapterHooksPostSnapshotsToTheMainThread)
{
    AdapterStatePoster::Install();
    std::unique_ptr<FakeAdapterSet> set;
    m_Monitor.Run([&] {
        set = std::make_unique<FakeAdapterSet>(48);
        set->m_Devices["eth-b"] = FakeDevice{1'000'000'000, true, true, 0x0b};
        ASSERT_TRUE(Initialise(*set, {"eth-a", "eth-b"}));
        set->GetAdapter(1)->SetIpAddress("172.16.0.5");
    });

    struct Received {
        std::int32_t m_Code;
        std::vector<std::string> m_Names;
        std::vector<std::string> m_IpTexts;
    };
    std::vector<Received> received;
    m_App.m_Handler = [&](ThreadMessage& message) {
        ASSERT_EQ(message.m_Number, static_cast<std::uint32_t>(WM_State_Adapters));
        const auto& adapters = dynamic_cast<const MonitorStateAdaptersMessage&>(message);
        Received entry{adapters.GetEventCode(), {}, {}};
        for (int i = 0; i < adapters.GetAdapterInfo().GetCount(); ++i) {
            entry.m_Names.push_back(adapters.GetAdapterInfo().GetInfo(i)->GetName());
            entry.m_IpTexts.push_back(adapters.GetAdapterInfo().GetInfo(i)->m_IpAddressText);
        }
        received.push_back(entry);
    };
    while (received.size() < 2 && m_App.WaitAndPump() > 0) {
    }
    InstallAdapterStateSink(nullptr);

    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].m_Code, 1);
    EXPECT_EQ(received[0].m_Names, (std::vector<std::string>{"eth-a", "eth-b"}));
    EXPECT_EQ(received[0].m_IpTexts, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(received[1].m_Code, 5);
    EXPECT_EQ(received[1].m_Names, (std::vector<std::string>{"eth-b"}));
    EXPECT_EQ(received[1].m_IpTexts, (std::vector<std::string>{"172.16.0.5"}));
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), 0u);

    m_Monitor.Run([&] { set.reset(); });
}

// Without a poster the hooks send nothing; with the main thread closing the
// send fails and the poster frees the message (the leak check and the pool
// count see it).
TEST_F(MonitorStateThreadsTest, HookWithoutSinkOrWithFailedSendLeavesNothingBehind)
{
    InstallAdapterStateSink(nullptr);
    auto set = std::make_unique<FakeAdapterSet>(48);
    m_Monitor.Run([&] {
        ASSERT_TRUE(Initialise(*set, {"eth-a"}));
        set->GetAdapter(0)->SetIpAddress("10.0.0.2");
    });
    EXPECT_EQ(m_App.Pump(), 0u);

    AdapterStatePoster::Install();
    m_App.SetClosing(true);
    m_Monitor.Run([&] { set->GetAdapter(0)->SetIpAddress("10.0.0.3"); });
    InstallAdapterStateSink(nullptr);
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), 0u);
    m_Monitor.Run([&] { set.reset(); });
}

// An address message built on an engine thread whose host is changed and
// deleted right after the send: the main thread reads the copy it carries.
TEST_F(MonitorStateThreadsTest, AddressMessageOutlivesItsHostAcrossThreads)
{
    m_Monitor.Run([&] {
        auto host = MakeHost("02:00:00:00:00:0c", "192.0.2.44");
        auto message = std::make_unique<MonitorStateAddressMessage>(2, *host, false, true);
        ASSERT_TRUE(SendOwned(message, g_ThreadPool.m_MainThread.load()));
        host->SetIpCopy(IpAddress("192.0.2.99", false), HostAddressDuplicate);
        host.reset();
    });

    int received = 0;
    m_App.m_Handler = [&](ThreadMessage& message) {
        ++received;
        const auto& address = dynamic_cast<const MonitorStateAddressMessage&>(message);
        EXPECT_EQ(address.GetEventCode(), 2);
        EXPECT_EQ(address.GetMacAddress()->FormatAddress(), "02:00:00:00:00:0c");
        EXPECT_EQ(address.GetIpAddress()->FormatAddress(), "192.0.2.44");
        EXPECT_EQ(address.GetHost().GetIpState(), HostAddressProvisional);
    };
    m_App.WaitAndPump();
    EXPECT_EQ(received, 1);
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), 0u);
}

// A state message with a reply requested comes back as a reply copy of its
// own class: the address message with a third, independent host copy.
TEST_F(MonitorStateThreadsTest, StateReplyCopiesTravelBack)
{
    const auto host = MakeHost("02:00:00:00:00:0d", "198.51.100.7");
    auto address = std::make_unique<MonitorStateAddressMessage>(4, *host, true, true);
    auto integrity = std::make_unique<MonitorStateIntegrityCheckMessage>(2, true, true);
    integrity->SetValue(3, 1);
    ASSERT_TRUE(SendToMonitor(address));
    ASSERT_TRUE(SendToMonitor(integrity));
    ASSERT_TRUE(HandleOnMonitor());
    ASSERT_TRUE(HandleOnMonitor());

    std::vector<std::string> classes;
    m_App.m_Handler = [&](ThreadMessage& message) {
        classes.push_back(message.GetClassName());
        if (const auto* reply = dynamic_cast<const MonitorStateAddressMessage*>(&message)) {
            EXPECT_EQ(reply->GetEventCode(), 4);
            EXPECT_NE(reply->GetMacAddress(), host->GetMac());
            EXPECT_EQ(reply->GetIpAddress()->FormatAddress(), "198.51.100.7");
        } else if (const auto* replyValues = dynamic_cast<const MonitorStateIntegrityCheckMessage*>(&message)) {
            EXPECT_EQ(replyValues->m_Values, (std::array<std::int32_t, 7>{2, 2, 2, 1, 2, 2, 2}));
        }
    };
    while (classes.size() < 2 && m_App.WaitAndPump() > 0) {
    }
    EXPECT_EQ(classes,
              (std::vector<std::string>{"MonitorStateAddressMessage", "MonitorStateIntegrityCheckMessage"}));
}
