// The adapter set: buffer shares, opening from an enumerator, list
// operations, the event table, and the snapshot of descriptions.
#include "capture/source/AdapterSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "capture/accounting/Environment.h"
#include "capture/decode/Packet.h"
#include "capture/source/RegistryNdis.h"
#include "foundation/IpAddress.h"
#include "foundation/MacAddress.h"
#include "foundation/RunFlags.h"
#include "tests/capture/AdapterSetTestSupport.h"
#include "tests/capture/FrameBuilder.h"

using namespace adapter_set_test;

namespace {

// Checks how a set of adapters is built and driven, with fakes in place of devices. Receive
// buffers are divided by link speed; Initialise takes device names from an enumerator, opens the
// adapters and gives each a range of positions in one event table, through which OnEvent finds the
// channel to service. Start, Stop, Pause and Resume work on lists of positions, and pausing or
// resuming the whole set also switches a process-wide flag. The address tests first decode built
// frames and then account them, because only the second step changes the adapter.
constexpr std::uint64_t kMbit = 1'000'000;
constexpr std::uint64_t kGbit = 1'000'000'000;
// Two of these wrap round when added in 64 bits. Beside a third of itself and 0, this speed
// divides 48 buffers into 36, 12 and 0; raising the 0 to 2 takes two from the largest, which
// leaves 34, 12 and 2.
constexpr std::uint64_t kMaxSpeed = std::numeric_limits<std::uint64_t>::max();

struct ShareCase {
    const char* m_Name;
    std::vector<std::uint64_t> m_Speeds;
    unsigned m_Total;
    bool m_Shared;
    // Expected shares in the order of m_Speeds, empty where sharing is refused.
    std::vector<unsigned> m_Shares;
};

std::vector<std::string> Names(const std::string& prefix, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(prefix + std::to_string(i));
    return names;
}

} // namespace

TEST(AdapterSetShares, TableOfCases)
{
    // For 100 and 10 Mb/s the exact shares of 48 are about 43.6 and 4.4, cut to 43 and 4; the one
    // left over goes to the smallest, giving 43 and 5. For 1 Gb/s beside a speed of 1 the cut
    // shares are 47 and 0; the 0 becomes 2 and the larger gives one back, ending at 46. Five
    // unknown speeds get 9 each, and the remaining three buffers go to the first three.
    const std::vector<ShareCase> cases = {
        {"one adapter takes everything", {100 * kMbit}, 48, true, {48}},
        {"proportional, short sum topped up on the first smallest", {100 * kMbit, 10 * kMbit}, 48, true, {43, 5}},
        {"equal speeds", {kGbit, kGbit}, 48, true, {24, 24}},
        {"10 Gb/s beside 1 Gb/s", {10 * kGbit, kGbit}, 48, true, {43, 5}},
        {"tiny share raised to 2, the largest gives it back", {kGbit, 1}, 48, true, {46, 2}},
        {"no speed known: equal shares", {0, 0, 0}, 48, true, {16, 16, 16}},
        {"no speed known, remainder to the first ones", {0, 0, 0, 0, 0}, 48, true, {10, 10, 10, 9, 9}},
        {"speeds whose sum overflows 64 bits", {kMaxSpeed, kMaxSpeed}, 48, true, {24, 24}},
        {"huge and small speeds", {kMaxSpeed, kMaxSpeed / 3, 0}, 48, true, {34, 12, 2}},
        {"exactly two each", {kGbit, 10 * kMbit}, 4, true, {2, 2}},
        {"fewer than two each", {kGbit, kGbit}, 3, false, {}},
        {"no adapters", {}, 48, false, {}},
    };
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.m_Name);
        // The 99 is a marker: a refused sharing has to empty the vector, not leave it as it was.
        std::vector<unsigned> shares{99};
        EXPECT_EQ(AdapterSet::ComputeBufferShares(c.m_Speeds, c.m_Total, &shares), c.m_Shared);
        EXPECT_EQ(shares, c.m_Shares);
    }

    // 25 adapters need 50 buffers: none of them receives.
    std::vector<unsigned> shares;
    EXPECT_FALSE(AdapterSet::ComputeBufferShares(std::vector<std::uint64_t>(25, 100 * kMbit), 48, &shares));
    EXPECT_TRUE(shares.empty());
}

// A set of fake adapters opened from a list of device names.
class AdapterSetTest : public ::testing::Test {
protected:
    // Reset at both ends, because the test of Pause and Resume finishes with the flag set.
    void SetUp() override { g_RunFlags.m_CaptureActive.store(false); }
    void TearDown() override { g_RunFlags.m_CaptureActive.store(false); }

    // The enumerator is gone when this returns, so the set must not refer to it later.
    bool Initialise(FakeAdapterSet& set, const std::vector<std::string>& names)
    {
        RegistryNdisList enumerator(&set, names);
        return set.Initialise(enumerator);
    }

    // Constructed before the set that a test declares in its body, so it is in place for the
    // reports made while opening.
    ReportCollector m_Reports;
};

TEST_F(AdapterSetTest, BuffersAreHandedOutAsConsecutiveRangesAndRegistered)
{
    FakeAdapterSet set(48);
    // The speeds have to be set before Initialise, which works out the shares from them.
    set.m_Devices["fast"].m_LinkSpeed = 100 * kMbit;
    set.m_Devices["slow"].m_LinkSpeed = 10 * kMbit;
    ASSERT_TRUE(Initialise(set, {"fast", "slow"}));

    ASSERT_EQ(set.GetCount(), 2);
    EXPECT_TRUE(set.IsOpened());
    EXPECT_TRUE(set.AreBuffersShared());
    EXPECT_EQ(set.GetTotalLinkSpeed(), 110 * kMbit);
    EXPECT_EQ(set.GetAdapter(0)->GetFirstEventPosition(), 0);
    EXPECT_EQ(set.GetAdapter(0)->GetReceiveBufferCount(), 43u);
    EXPECT_EQ(set.GetAdapter(1)->GetFirstEventPosition(), 43);
    EXPECT_EQ(set.GetAdapter(1)->GetReceiveBufferCount(), 5u);

    // Every position of the table belongs to the channel of its range.
    ASSERT_EQ(set.GetEventTable().size(), 48u);
    // Positions 0 to 42 belong to the first adapter and 43 to 47 to the second.
    for (int position = 0; position < 48; ++position) {
        SCOPED_TRACE(position);
        EXPECT_NE(set.GetEventTable()[static_cast<std::size_t>(position)], nullptr);
        EXPECT_EQ(set.GetChannel(position), set.GetAdapter(position < 43 ? 0 : 1)->GetChannel());
    }
    // Just past the table and below it, the lookup gives null instead of reading out of range.
    EXPECT_EQ(set.GetChannel(48), nullptr);
    EXPECT_EQ(set.GetChannel(-1), nullptr);
}

TEST_F(AdapterSetTest, AdaptersThatFailToOpenAreDroppedAndPositionsCountTheKeptOnes)
{
    FakeAdapterSet set(48);
    // The failing device stands in the middle, so the one after it has to move up: "b" is third in
    // the list but becomes position 1 and interface 1.
    set.m_Devices["broken"].m_Opens = false;
    ASSERT_TRUE(Initialise(set, {"a", "broken", "b"}));

    ASSERT_EQ(set.GetCount(), 2);
    EXPECT_EQ(set.GetAdapter(0)->GetDeviceName(), "a");
    EXPECT_EQ(set.GetAdapter(1)->GetDeviceName(), "b");
    EXPECT_EQ(set.GetAdapter(0)->GetInterfaceNumber(), 0);
    EXPECT_EQ(set.GetAdapter(1)->GetInterfaceNumber(), 1);
    EXPECT_EQ(set.GetAdapter(2), nullptr);
    EXPECT_EQ(set.GetAdapter(-1), nullptr);
}

TEST_F(AdapterSetTest, TooManyAdaptersKeepsTheFirst31)
{
    // With two buffers as the least share, 31 adapters need 62, so 64 suffice where 48 would not.
    // The cut to 31 has to come before the sharing, since 40 adapters would need 80.
    FakeAdapterSet set(64);
    const std::vector<std::string> names = Names("dev", 40);
    ASSERT_TRUE(Initialise(set, names));

    EXPECT_EQ(m_Reports.Count(4, "Too many adapters (40); using only the first 31"), 1);
    for (const Report& report : m_Reports.Take()) {
        if (report.m_Level == 4) {
            EXPECT_EQ(report.m_ClassName, "AdapterSet");
            EXPECT_EQ(report.m_MethodName, "Open");
        }
    }
    ASSERT_EQ(set.GetCount(), 31);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(set.GetAdapter(i)->GetDeviceName(), names[static_cast<std::size_t>(i)]);
}

TEST_F(AdapterSetTest, BuffersThatCannotBeSharedAreReportedAndTheSetNeverRuns)
{
    FakeAdapterSet set(48);
    EXPECT_FALSE(Initialise(set, Names("dev", 25)));

    int reports = 0;
    // A find result of 0 means that the text begins with these words; more may follow them.
    for (const Report& report : m_Reports.Take())
        reports += report.m_Level == 3 && report.m_Text.find("cannot share 48 receive buffers among 25 adapters") == 0;
    EXPECT_EQ(reports, 1);
    // The adapters are kept although they have no buffers, so a count above zero does not mean
    // that the set can run.
    EXPECT_EQ(set.GetCount(), 25);
    EXPECT_FALSE(set.AreBuffersShared());
    for (int i = 0; i < set.GetCount(); ++i)
        EXPECT_EQ(set.GetAdapter(i)->GetReceiveBufferCount(), 0u);

    // Refused for the set as a whole: the first adapter is still merely opened.
    EXPECT_FALSE(set.Start());
    EXPECT_FALSE(set.IsRunning());
    EXPECT_EQ(set.GetAdapter(0)->GetState(), AdapterInfo::StateOpened);
}

TEST_F(AdapterSetTest, EnumerationFailuresAreReported)
{
    {
        // No device at all: the enumerator cannot be opened.
        FakeAdapterSet set(48);
        EXPECT_FALSE(Initialise(set, {}));
        EXPECT_EQ(m_Reports.Count(3, "no subkeys!"), 1);
        EXPECT_EQ(m_Reports.Count(7, "could not open registry"), 1);
    }
    {
        // Candidates, none of them a device.
        FakeAdapterSet set(48);
        EXPECT_FALSE(Initialise(set, {"", ""}));
        EXPECT_EQ(m_Reports.Count(3, "no adapters discovered"), 1);
        EXPECT_EQ(set.GetCount(), 0);
    }
    {
        // Devices that all fail to open: opened, but nothing to run.
        FakeAdapterSet set(48);
        set.m_Devices["x"].m_Opens = false;
        // True with a count of 0: the result tells that the enumeration worked, not that an
        // adapter opened. Whether there is something to run shows in GetCount and Start.
        EXPECT_TRUE(Initialise(set, {"x"}));
        EXPECT_TRUE(set.IsOpened());
        EXPECT_EQ(set.GetCount(), 0);
        EXPECT_FALSE(set.Start());
        EXPECT_FALSE(set.IsRunning());
    }
}

TEST_F(AdapterSetTest, StartAndStopOverLists)
{
    FakeAdapterSet set(48);
    ASSERT_TRUE(Initialise(set, {"a", "b", "c"}));

    // One started adapter is enough for the set to count as running.
    EXPECT_TRUE(set.Start(AdapterList{1}));
    EXPECT_TRUE(set.IsRunning());
    EXPECT_EQ(set.GetAdapter(0)->GetState(), AdapterInfo::StateOpened);
    EXPECT_EQ(set.GetAdapter(1)->GetState(), AdapterInfo::StateRunning);

    // Adapter 1 runs already, and starting the whole set has to accept that.
    EXPECT_TRUE(set.Start());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(set.GetAdapter(i)->GetState(), AdapterInfo::StateRunning);
    // Fatal when empty, because back() on an empty vector is undefined.
    ASSERT_FALSE(set.Fake(0)->m_Sets.empty());
    EXPECT_EQ(set.Fake(0)->m_Sets.back(), 0x21u);

    // A list naming a position outside the set does not stop "every" adapter.
    EXPECT_FALSE(set.Stop(AdapterList{0, 7}));
    EXPECT_TRUE(set.IsRunning());

    // The empty list stops every adapter and clears the running flag.
    EXPECT_TRUE(set.Stop(g_AllAdapters));
    EXPECT_FALSE(set.IsRunning());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(set.GetAdapter(i)->GetState(), AdapterInfo::StateStopped);
}

TEST_F(AdapterSetTest, PauseAndResumeFlipCaptureActiveOnlyForTheWholeSet)
{
    FakeAdapterSet set(48);
    ASSERT_TRUE(Initialise(set, {"a", "b", "c"}));
    ASSERT_TRUE(set.Start());
    // Set by hand, so that the test begins from a known value and the later change to false comes
    // from Pause.
    g_RunFlags.m_CaptureActive.store(true);

    EXPECT_TRUE(set.Pause(AdapterList{0, 2}));
    EXPECT_TRUE(g_RunFlags.m_CaptureActive.load());
    EXPECT_EQ(set.GetAdapter(0)->GetState(), AdapterInfo::StatePaused);
    EXPECT_EQ(set.GetAdapter(1)->GetState(), AdapterInfo::StateRunning);
    EXPECT_EQ(set.GetAdapter(2)->GetState(), AdapterInfo::StatePaused);

    // A list that names as many adapters as the set holds counts as the set.
    EXPECT_TRUE(set.Pause(AdapterList{0, 1, 2}));
    EXPECT_FALSE(g_RunFlags.m_CaptureActive.load());
    EXPECT_TRUE(set.IsRunning());

    // Adapter 1 alone is resumed, and the flag waits for a resume of the whole set.
    EXPECT_TRUE(set.Resume(AdapterList{1}));
    EXPECT_FALSE(g_RunFlags.m_CaptureActive.load());
    EXPECT_TRUE(set.Resume());
    EXPECT_TRUE(g_RunFlags.m_CaptureActive.load());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(set.GetAdapter(i)->GetState(), AdapterInfo::StateRunning);
}

TEST_F(AdapterSetTest, OnEventServicesTheChannelAtThePosition)
{
    FakeAdapterSet set(48);
    // This adapter gets a channel of another kind, which still takes up a range of positions in
    // the table.
    set.m_Devices["other"].m_ReceiveChannel = false;
    ASSERT_TRUE(Initialise(set, {"a", "other", "b"}));
    ASSERT_TRUE(set.Start());

    // The cast is unchecked: it fits "b", whose device keeps the default kind of channel, and
    // would be undefined for "other".
    auto* channelOfB = static_cast<FakeRecvChannel*>(set.GetAdapter(2)->GetChannel());
    const int firstOfB = set.GetAdapter(2)->GetFirstEventPosition();
    channelOfB->QueueFrames(3);
    // The second position of the range, to show that the channel is found from more than its first
    // one. A single event collects all three queued frames.
    EXPECT_TRUE(set.OnEvent(firstOfB + 1));
    EXPECT_EQ(channelOfB->GetFramesReceived(), 3u);
    EXPECT_EQ(set.GetAdapter(0)->GetChannel()->GetFramesReceived(), 0u);

    // A position of the channel that is not a receive channel, and positions
    // outside the table: nothing is serviced.
    EXPECT_FALSE(set.OnEvent(set.GetAdapter(1)->GetFirstEventPosition()));
    EXPECT_EQ(set.GetAdapter(1)->GetChannel()->GetFramesReceived(), 0u);
    EXPECT_FALSE(set.OnEvent(48));
    EXPECT_FALSE(set.OnEvent(-1));

    // After Close nothing is serviced any more.
    EXPECT_TRUE(set.Close());
    EXPECT_FALSE(set.IsOpened());
    channelOfB->QueueFrames(1);
    EXPECT_FALSE(set.OnEvent(firstOfB));
    EXPECT_EQ(channelOfB->GetFramesReceived(), 3u);
}

TEST_F(AdapterSetTest, RegisterEventRefusesPositionsOutsideTheTable)
{
    FakeAdapterSet set(48);
    ASSERT_TRUE(Initialise(set, {"a"}));
    Channel* channel = set.GetAdapter(0)->GetChannel();
    // A table of 48 entries ends at position 47, so 48 and -1 lie just outside it.
    EXPECT_FALSE(set.RegisterEvent(channel, nullptr, 0, 48));
    EXPECT_FALSE(set.RegisterEvent(channel, nullptr, 0, -1));
    EXPECT_TRUE(set.RegisterEvent(channel, nullptr, 0, 47));
}

TEST_F(AdapterSetTest, OwnAddressesOfOtherAdapters)
{
    FakeAdapterSet set(48);
    set.m_Devices["a"].m_MacLastByte = 0x0A;
    set.m_Devices["b"].m_MacLastByte = 0x0B;
    ASSERT_TRUE(Initialise(set, {"a", "b"}));
    Adapter* a = set.GetAdapter(0);
    Adapter* b = set.GetAdapter(1);

    const MacAddress macOfA = a->GetMacAddress();
    // The second argument is the adapter left out of the search: the address of a is found when b
    // is left out, and not when a is.
    EXPECT_TRUE(set.IsOwnMacAddress(macOfA, b));
    EXPECT_FALSE(set.IsOwnMacAddress(macOfA, a));
    // With true the other adapters of the set are searched too; with false the address of another
    // adapter does not count.
    EXPECT_TRUE(b->IsOwnMacAddress(macOfA, true));
    EXPECT_FALSE(b->IsOwnMacAddress(macOfA, false));
}

// An adapter without an address learns it from the source address of its
// first own outgoing IP frame once that frame is accounted (its tuple made),
// and reports it once. Frames coming in, other protocols, the unset address
// 0.0.0.0 and frames another adapter of the set sent (seen on the same wire)
// teach it nothing; a later source address changes nothing.
TEST_F(AdapterSetTest, AnAdapterLearnsItsAddressOnlyFromItsOwnOutgoingIpFrames)
{
    using namespace frames;
    const Bytes macA = {0x02, 0x00, 0x00, 0x00, 0x00, 0x0A};
    const Bytes macB = {0x02, 0x00, 0x00, 0x00, 0x00, 0x0B};
    const Bytes peer = Mac(99);
    // The lambda takes the source first, while Ethernet2 takes the destination first, so the two
    // change places here.
    const auto ip = [](const Bytes& src, const Bytes& dst, const Bytes& srcIp, const Bytes& dstIp) {
        return Ethernet2(dst, src, 0x0800, Ipv4(srcIp, dstIp, 17, Udp(1029, 53)));
    };
    // Ip(5) is 10.0.0.5. This frame names it only as a destination, and the ARP frame below
    // carries it outside an IP header, so neither may teach it.
    const Bytes incoming = ip(peer, macA, Ip(99), Ip(5));
    const Bytes arp = Ethernet2(kBroadcast, macA, 0x0806, Arp(1, macA, Ip(5), Bytes(6, 0), Ip(99)));
    const Bytes discover = ip(macA, kBroadcast, {0, 0, 0, 0}, {255, 255, 255, 255});
    const Bytes fromB = ip(macB, peer, Ip(9), Ip(99));
    const Bytes own5 = ip(macA, peer, Ip(5), Ip(99));
    const Bytes own77 = ip(macA, peer, Ip(77), Ip(99));

    struct Case {
        const char* m_Name;
        std::vector<Bytes> m_Frames;
        std::string m_Address;
        // Whether the last frame's hardware source is one of the set's.
        bool m_LastSourceLocal;
    };
    const Case cases[] = {
        {"an incoming frame", {incoming}, "", false},
        {"an outgoing ARP frame", {arp}, "", true},
        {"a frame from 0.0.0.0", {discover}, "", true},
        {"a frame another adapter of the set sent", {fromB}, "", true},
        {"an own IP frame", {own5}, "10.0.0.5", true},
        {"the first own source address stays", {own5, own77}, "10.0.0.5", true},
        {"a real address after 0.0.0.0", {discover, incoming, fromB, own77}, "10.0.0.77", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        // Each case needs a fresh set and recorder: a learnt address stays with its adapter and
        // would decide the next case.
        AdapterStateRecorder states;
        FakeAdapterSet set(48);
        set.m_Devices["a"].m_MacLastByte = 0x0A;
        set.m_Devices["b"].m_MacLastByte = 0x0B;
        ASSERT_TRUE(Initialise(set, {"a", "b"}));
        Adapter* a = set.GetAdapter(0);
        Environment environment;
        std::uint64_t sequence = 0;
        bool lastSourceLocal = false;
        for (const Bytes& bytes : c.m_Frames) {
            Packet packet = Packet::FromFrame(capture_fakes::Received(bytes, a, ++sequence));
            // Making the tuple is the step that teaches. Frames that teach nothing get a tuple as
            // well.
            ASSERT_NE(environment.GetPacketTuple(packet), nullptr);
            lastSourceLocal = packet.IsDataLinkSourceLocal();
        }
        EXPECT_EQ(a->GetInfo().m_IpAddressText, c.m_Address);
        // The second adapter learns nothing from the frame with its own hardware address either,
        // because that frame was received on the first.
        EXPECT_TRUE(set.GetAdapter(1)->GetInfo().m_IpAddressText.empty());
        const std::vector<std::string> reports =
            c.m_Address.empty() ? std::vector<std::string>{} : std::vector<std::string>{"a " + c.m_Address};
        EXPECT_EQ(states.Learned(), reports);
        // Local is wider than own: a frame from the second adapter counts as local to the set and
        // still teaches the first one nothing.
        EXPECT_EQ(lastSourceLocal, c.m_LastSourceLocal);
    }
}

// Decoding only reads the adapter: the frame that will teach the adapter
// its address keeps it, and the adapter learns it when the frame's tuple is
// made. A frame decoded and never accounted teaches nothing; once the
// address is learnt, every frame decoded after it sees it, and accounting
// a teaching frame again changes nothing.
TEST_F(AdapterSetTest, DecodingLeavesTheAdapterUnlearntUntilTheFrameIsAccounted)
{
    using namespace frames;
    const Bytes macA = {0x02, 0x00, 0x00, 0x00, 0x00, 0x0A};
    const Bytes own5 = Ethernet2(Mac(99), macA, 0x0800, Ipv4(Ip(5), Ip(99), 17, Udp(1029, 53)));
    const Bytes own77 = Ethernet2(Mac(99), macA, 0x0800, Ipv4(Ip(77), Ip(99), 17, Udp(1029, 53)));
    const Bytes toA = Ethernet2(macA, Mac(99), 0x0800, Ipv4(Ip(99), Ip(77), 17, Udp(53, 1029)));

    AdapterStateRecorder states;
    FakeAdapterSet set(48);
    set.m_Devices["a"].m_MacLastByte = 0x0A;
    ASSERT_TRUE(Initialise(set, {"a"}));
    Adapter* a = set.GetAdapter(0);
    Environment environment;

    Packet unaccounted = Packet::FromFrame(capture_fakes::Received(own5, a, 1));
    // The decoded packet holds the address to be learnt, while the adapter's own text below is
    // still empty.
    EXPECT_EQ(unaccounted.GetAdapterAddressToLearn(), IpAddress("10.0.0.5", false).GetInAddr(false));
    EXPECT_TRUE(unaccounted.IsNetworkSourceLocal());
    EXPECT_TRUE(a->GetInfo().m_IpAddressText.empty());

    // The next teaching frame is the one accounted.
    Packet teaching = Packet::FromFrame(capture_fakes::Received(own77, a, 2));
    EXPECT_TRUE(a->GetInfo().m_IpAddressText.empty());
    EXPECT_TRUE(states.Learned().empty());
    ASSERT_NE(environment.GetPacketTuple(teaching), nullptr);
    EXPECT_EQ(a->GetInfo().m_IpAddressText, "10.0.0.77");
    EXPECT_EQ(a->GetInfo().m_BroadcastText, "10.255.255.255");

    // The frame decoded before the address was learnt, accounted late,
    // teaches nothing more.
    ASSERT_NE(environment.GetPacketTuple(unaccounted), nullptr);
    ASSERT_NE(environment.GetPacketTuple(teaching), nullptr);
    EXPECT_EQ(a->GetInfo().m_IpAddressText, "10.0.0.77");
    EXPECT_EQ(states.Learned(), (std::vector<std::string>{"a 10.0.0.77"}));

    Packet incoming = Packet::FromFrame(capture_fakes::Received(toA, a, 3));
    EXPECT_TRUE(incoming.IsNetworkDestinationLocal());
    // Zero stands for nothing to learn, which is also the answer for an own outgoing frame once
    // the address is known.
    EXPECT_EQ(incoming.GetAdapterAddressToLearn(), 0u);
    Packet outgoing = Packet::FromFrame(capture_fakes::Received(own77, a, 4));
    EXPECT_TRUE(outgoing.IsNetworkSourceLocal());
    EXPECT_EQ(outgoing.GetAdapterAddressToLearn(), 0u);
}

// The frame that teaches the adapter its address counts as sent from this
// machine, and its destination is this machine's when it is that address or
// another adapter's of the set, as for every frame after it.
namespace {

struct TeachingFrameCase {
    const char* m_Name;
    std::vector<std::uint8_t> m_Destination;
    bool m_DestinationLocal;
};

// GoogleTest finds this through the namespace of the type and prints the name of a case instead of
// its raw bytes.
void PrintTo(const TeachingFrameCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class TeachingFrameTest : public AdapterSetTest, public ::testing::WithParamInterface<TeachingFrameCase> {};

TEST_P(TeachingFrameTest, TheTeachingFrameIsLocalAsTheFramesAfterIt)
{
    using namespace frames;
    const TeachingFrameCase& c = GetParam();
    const Bytes macA = {0x02, 0x00, 0x00, 0x00, 0x00, 0x0A};
    const Bytes teaching = Ethernet2(Mac(99), macA, 0x0800, Ipv4(Ip(5), c.m_Destination, 17, Udp(1029, 53)));

    AdapterStateRecorder states;
    FakeAdapterSet set(48);
    set.m_Devices["a"].m_MacLastByte = 0x0A;
    set.m_Devices["b"].m_MacLastByte = 0x0B;
    ASSERT_TRUE(Initialise(set, {"a", "b"}));
    Adapter* a = set.GetAdapter(0);
    // One case aims at this address. The first adapter is left without one, since it has to learn
    // its own from the frame.
    set.GetAdapter(1)->SetIpAddress("10.0.0.9");

    Packet packet = Packet::FromFrame(capture_fakes::Received(teaching, a, 1));
    EXPECT_TRUE(packet.IsDataLinkSourceLocal());
    // The adapter has no address to compare with yet, so the address about to be learnt has to
    // count as local already.
    EXPECT_TRUE(packet.IsNetworkSourceLocal());
    EXPECT_EQ(packet.IsNetworkDestinationLocal(), c.m_DestinationLocal);
    EXPECT_TRUE(a->GetInfo().m_IpAddressText.empty());

    Environment environment;
    ASSERT_NE(environment.GetPacketTuple(packet), nullptr);
    EXPECT_EQ(a->GetInfo().m_IpAddressText, "10.0.0.5");

    // The same frame again, decoded with the address learnt: the same ends.
    Packet again = Packet::FromFrame(capture_fakes::Received(teaching, a, 2));
    EXPECT_TRUE(again.IsNetworkSourceLocal());
    EXPECT_EQ(again.IsNetworkDestinationLocal(), c.m_DestinationLocal);
}

const TeachingFrameCase kTeachingFrameCases[] = {
    {"ToAStation", frames::Ip(99), false},
    {"ToItsOwnSourceAddress", frames::Ip(5), true},
    {"ToTheAddressOfAnotherAdapterOfTheSet", frames::Ip(9), true},
    {"ToTheUnsetAddress", {0, 0, 0, 0}, false},
};

// The names become part of the test names, where GoogleTest allows letters, digits and
// underscores, so the cases are written without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, TeachingFrameTest, ::testing::ValuesIn(kTeachingFrameCases),
                         [](const ::testing::TestParamInfo<TeachingFrameCase>& info) { return info.param.m_Name; });

} // namespace

TEST_F(AdapterSetTest, DestroyingARunningSetStopsAndClosesEveryAdapter)
{
    // The adapters' own log outlives the set.
    struct Log {
        std::vector<std::pair<std::string, int>> m_States;
    };
    Log log;
    class LoggingAdapter : public FakeAdapter {
    public:
        LoggingAdapter(AdapterSet* owner, const AdapterInfo& description, Log& log)
            : FakeAdapter(owner, description, FakeDevice{})
            , m_Log(log)
        {
        }
        bool Close() override
        {
            // Noted before the call is passed on, because closing may change the state.
            m_Log.m_States.emplace_back(GetDeviceName(), GetState());
            return FakeAdapter::Close();
        }

    private:
        Log& m_Log;
    };
    class LoggingSet : public AdapterSet {
    public:
        LoggingSet(Log& log) : AdapterSet(48), m_Log(log) {}
        std::unique_ptr<Adapter> CreateAdapter(int position, const AdapterInfo& description) override
        {
            // The description is const, so the position is written into a copy, which the new
            // adapter then takes as its own.
            AdapterInfo numbered = description;
            numbered.m_InterfaceNumber = position;
            // The adapters get the log directly and not through the set: when the base destructor
            // closes them, the LoggingSet part of the object is already gone.
            return std::make_unique<LoggingAdapter>(this, numbered, m_Log);
        }

    private:
        Log& m_Log;
    };

    {
        LoggingSet set(log);
        RegistryNdisList enumerator(&set, {"a", "b"});
        ASSERT_TRUE(set.Initialise(enumerator));
        // The block ends with the set still running and without a call to Stop or Close, which
        // leaves both to the destructor.
        ASSERT_TRUE(set.Start());
    }
    // Each adapter was stopped before it was closed.
    const std::vector<std::pair<std::string, int>> expected = {{"a", AdapterInfo::StateStopped},
                                                               {"b", AdapterInfo::StateStopped}};
    // Comparing the whole log also shows that Close reached each adapter once, in the order of the
    // set.
    EXPECT_EQ(log.m_States, expected);
}

TEST_F(AdapterSetTest, InfoSetIsASnapshotInSetOrder)
{
    // Declared outside the block, so that it is read after the set is destroyed; a pointer kept
    // into the set would dangle by then.
    AdapterInfoSet snapshot;
    {
        FakeAdapterSet set(48);
        set.m_Devices["b"].m_LinkSpeed = 10 * kGbit;
        ASSERT_TRUE(Initialise(set, {"a", "b"}));
        snapshot = AdapterInfoSet(set);
        // A snapshot of a single adapter has it at index 0, although it is at position 1 in the
        // set.
        const AdapterInfoSet one(*set.GetAdapter(1));
        ASSERT_EQ(one.GetCount(), 1);
        EXPECT_EQ(one.GetInfo(0)->GetName(), "b");
    }
    // The copies outlive the set.
    ASSERT_EQ(snapshot.GetCount(), 2);
    EXPECT_EQ(snapshot.GetInfo(0)->GetName(), "a");
    EXPECT_EQ(snapshot.GetInfo(1)->GetName(), "b");
    EXPECT_EQ(snapshot.GetInfo(1)->m_LinkSpeed, 10 * kGbit);
    EXPECT_EQ(snapshot.GetInfo(1)->m_InterfaceNumber, 1);
    EXPECT_EQ(snapshot.GetInfo(2), nullptr);
}
