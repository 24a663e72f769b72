// Adapters and receive channels without a driver: the per-medium tables,
// construction from a description, the state rules, drop counting and the
// handing on of frames from the receive slots.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "capture/source/Adapter.h"
#include "capture/source/WD_RecvChannel.h"
#include "foundation/RunFlags.h"
#include "tests/capture/CaptureFakes.h"
#include "tests/capture/CaptureTestSupport.h"

using capture_test::ReportCollector;

namespace {

using capture_fakes::FakeAdapter;

// A medium number outside the tables is answered like every other unknown
// one: no address to query, no filter, interface type "other".
TEST(AdapterTables, MediaOutsideTheTablesShareTheOtherRow)
{
    // One value lies below the tables and two above; 21 is the first past 20, the highest medium
    // the next test walks through.
    for (const std::int32_t medium : {-1, 21, 1000}) {
        SCOPED_TRACE(medium);
        EXPECT_EQ(Adapter::GetCurrentAddressOid(medium), 0u);
        EXPECT_EQ(Adapter::GetMediumPacketFilter(medium), 0u);
        EXPECT_EQ(Adapter::GetIfTypeOfMedium(medium), 1);
    }
    // DIX is Ethernet.
    EXPECT_EQ(Adapter::GetCurrentAddressOid(Adapter::MediumDix), Adapter::GetCurrentAddressOid(Adapter::Medium802_3));
    EXPECT_EQ(Adapter::GetMediumPacketFilter(Adapter::MediumDix), Adapter::GetMediumPacketFilter(Adapter::Medium802_3));
    EXPECT_EQ(Adapter::GetIfTypeOfMedium(Adapter::MediumDix), Adapter::GetIfTypeOfMedium(Adapter::Medium802_3));
}

// Starting an adapter sets its medium's filter, which always takes the
// frames to the adapter itself; a medium without a filter is not started.
TEST(AdapterTables, StartingSetsTheMediumFilterOrNothing)
{
    // Declared before the adapters, so it is destroyed after them and a main thread is registered
    // for as long as they live.
    ReportCollector reports;
    for (std::uint32_t medium = 0; medium <= 20; ++medium) {
        SCOPED_TRACE(medium);
        FakeAdapter adapter;
        adapter.Answer32(platform::kOidGenMediaInUse, medium);
        ASSERT_TRUE(adapter.AcquireMedium());
        // The filter is looked up by the stored medium, not by the loop's number, because the two
        // can differ: a reported 3 is stored as 19.
        const std::uint32_t filter = Adapter::GetMediumPacketFilter(adapter.GetMedium());
        EXPECT_EQ(adapter.ApplyPacketFilter(), filter != 0);
        if (filter == 0) {
            // A refusal has to come before any request: the list of set requests stays empty,
            // rather than holding a filter of 0.
            EXPECT_TRUE(adapter.m_Sets.empty());
        } else {
            ASSERT_EQ(adapter.m_Sets.size(), 1u);
            EXPECT_EQ(adapter.m_Sets.back(), filter);
            EXPECT_NE(filter & platform::kPacketTypeDirected, 0u);
        }
    }
}

// The adapter reports medium 3 but keeps 19, and the address query, interface type and filter all
// have to follow the stored number.
TEST(AdapterTables, WanAdapterIsStoredAsPppAndTakesItsRow)
{
    ReportCollector reports;
    FakeAdapter adapter;
    adapter.Answer32(platform::kOidGenMediaInUse, 3);
    ASSERT_TRUE(adapter.AcquireMedium());
    EXPECT_EQ(adapter.GetMedium(), 19);
    EXPECT_EQ(Adapter::GetCurrentAddressOid(adapter.GetMedium()), 0x04010102u);
    EXPECT_EQ(adapter.GetIfType(), 23);
    // The state is set by hand because Resume acts only on a paused adapter; this way the filter
    // request must come from Resume and not from an earlier Start.
    adapter.SetState(AdapterInfo::StatePaused);
    EXPECT_TRUE(adapter.Resume());
    ASSERT_FALSE(adapter.m_Sets.empty());
    EXPECT_EQ(adapter.m_Sets.back(), 0x21u);
}

// The first two texts go into the description; the other three are what the adapter must hold
// after its construction.
struct AddressCase {
    const char* m_Address;
    const char* m_Mask;
    const char* m_ExpectedMask;
    const char* m_Network;
    const char* m_Broadcast;
};

TEST(AdapterConstruction, AddressesComeFromTheDescription)
{
    const AddressCase cases[] = {
        {"10.1.2.3", "", "255.0.0.0", "10.0.0.0", "10.255.255.255"},
        {"172.16.5.4", "", "255.255.0.0", "172.16.0.0", "172.16.255.255"},
        {"192.168.7.9", "255.255.255.128", "255.255.255.128", "192.168.7.0", "192.168.7.127"},
        {"", "", "", "", "255.255.255.255"},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.m_Address);
        AdapterInfo description;
        description.m_IpAddressText = c.m_Address;
        description.m_MaskText = c.m_Mask;
        FakeAdapter adapter(description);
        const AdapterInfo& info = adapter.GetInfo();
        EXPECT_EQ(info.m_IpAddressText, c.m_Address);
        EXPECT_EQ(info.m_MaskText, c.m_ExpectedMask);
        EXPECT_EQ(info.m_NetworkText, c.m_Network);
        EXPECT_EQ(info.m_BroadcastText, c.m_Broadcast);
        // The broadcast is kept both as text and as an address object, and the two must agree.
        EXPECT_EQ(adapter.GetBroadcast().FormatAddress(), c.m_Broadcast);
    }
}

TEST(AdapterConstruction, LearnedAddressFillsMaskNetworkAndBroadcast)
{
    FakeAdapter adapter;
    EXPECT_EQ(adapter.GetInfo().m_BroadcastText, "255.255.255.255");
    adapter.SetIpAddress("192.168.1.20");
    EXPECT_EQ(adapter.GetInfo().m_IpAddressText, "192.168.1.20");
    EXPECT_EQ(adapter.GetInfo().m_MaskText, "255.255.255.0");
    EXPECT_EQ(adapter.GetInfo().m_NetworkText, "192.168.1.0");
    EXPECT_EQ(adapter.GetInfo().m_BroadcastText, "192.168.1.255");
    EXPECT_TRUE(adapter.IsOwnIpAddress(IpAddress("192.168.1.20", false), false));
    // The next address in the same network is not the adapter's own, so a matching network part is
    // not enough.
    EXPECT_FALSE(adapter.IsOwnIpAddress(IpAddress("192.168.1.21", false), true));
}

TEST(AdapterState, PauseAndResumeActOnlyInTheirStates)
{
    ReportCollector reports;
    FakeAdapter adapter;
    // A medium with a filter is needed, since an adapter whose medium has none is not started.
    adapter.Answer32(platform::kOidGenMediaInUse, 0);
    ASSERT_TRUE(adapter.AcquireMedium());

    // Pause of an adapter that is not running: nothing happens, true.
    EXPECT_TRUE(adapter.Pause());
    EXPECT_EQ(adapter.GetState(), AdapterInfo::StateCreated);
    // Resume of an adapter that is not paused: false.
    EXPECT_FALSE(adapter.Resume());
    // Neither refused call may reach the driver, so no filter has been set yet.
    EXPECT_TRUE(adapter.m_Sets.empty());

    ASSERT_TRUE(adapter.Start());
    EXPECT_EQ(adapter.GetState(), AdapterInfo::StateRunning);
    EXPECT_EQ(adapter.m_Sets.back(), 0x21u);
    // The flag belongs to the process, not to this adapter: starting sets it and pausing clears
    // it.
    EXPECT_TRUE(g_RunFlags.m_CaptureActive.load());

    EXPECT_TRUE(adapter.Pause());
    EXPECT_EQ(adapter.GetState(), AdapterInfo::StatePaused);
    // Pausing stops the flow of frames by setting an empty filter, and resuming has to set the
    // medium's filter again.
    EXPECT_EQ(adapter.m_Sets.back(), 0u);
    EXPECT_FALSE(g_RunFlags.m_CaptureActive.load());
    EXPECT_TRUE(adapter.Resume());
    EXPECT_EQ(adapter.GetState(), AdapterInfo::StateRunning);
    EXPECT_EQ(adapter.m_Sets.back(), 0x21u);

    // The adapter is running again here and its last filter was 0x21, so the 0 checked below must
    // come from Stop and not from the earlier Pause.
    EXPECT_TRUE(adapter.Stop());
    EXPECT_EQ(adapter.GetState(), AdapterInfo::StateStopped);
    EXPECT_EQ(adapter.m_Sets.back(), 0u);
    EXPECT_FALSE(adapter.IsRunning());
}

TEST(AdapterQueries, LinkSpeedIsSixtyFourBitsAndFailedQueriesChangeNothing)
{
    ReportCollector reports;
    FakeAdapter adapter;
    // 100,000,000 * 100 is 10,000,000,000, more than 32 bits can hold, so the product has to be
    // formed in 64 bits.
    adapter.Answer64(platform::kOidGenLinkSpeed, 100'000'000); // 10 Gb/s in 100 bit/s units
    ASSERT_TRUE(adapter.AcquireLinkSpeed());
    EXPECT_EQ(adapter.GetLinkSpeed(), 10'000'000'000ULL);
    adapter.Answer64(platform::kOidGenLinkSpeed, 4'000'000'000ULL); // 400 Gb/s
    ASSERT_TRUE(adapter.AcquireLinkSpeed());
    EXPECT_EQ(adapter.GetLinkSpeed(), 400'000'000'000ULL);

    // With no answers left, each query below fails. The link speed must keep its last good value,
    // while the vendor text and maximum size, not acquired before, must still show their defaults.
    adapter.m_Answers.clear();
    EXPECT_FALSE(adapter.AcquireLinkSpeed());
    EXPECT_EQ(adapter.GetLinkSpeed(), 400'000'000'000ULL);
    EXPECT_FALSE(adapter.AcquireDescription());
    EXPECT_EQ(adapter.GetInfo().GetVendorDescription(), "Unknown");
    EXPECT_FALSE(adapter.AcquireMaximumTotalSize());
    EXPECT_EQ(adapter.GetInfo().m_MaximumTotalSize, 0);
}

TEST(AdapterQueries, VendorTextWithoutTerminatorStaysInsideItsBuffer)
{
    FakeAdapter adapter;
    // All 80 bytes are filled and none is zero, so code that looks for a terminator would read on
    // past the answer. The text must come out exactly 80 characters long.
    adapter.m_Answers[platform::kOidGenVendorDescription] = std::vector<std::uint8_t>(80, 'x');
    ASSERT_TRUE(adapter.AcquireDescription());
    EXPECT_EQ(adapter.GetInfo().GetVendorDescription(), std::string(80, 'x'));
}

TEST(AdapterQueries, OwnMacAddressIsTheFirstSixBytesOfTheCurrentAddress)
{
    FakeAdapter adapter;
    // The answer is longer than a MAC address; only its first six bytes are set and may count.
    std::vector<std::uint8_t> address(32, 0);
    const std::uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::memcpy(address.data(), mac, 6);
    adapter.m_Answers[platform::kOid8023CurrentAddress] = address;
    // The medium is acquired first because the table of address queries is indexed by it.
    adapter.Answer32(platform::kOidGenMediaInUse, 0);
    ASSERT_TRUE(adapter.AcquireMedium());
    ASSERT_TRUE(adapter.AcquireCurrentAddress());
    EXPECT_TRUE(adapter.IsOwnMacAddress(MacAddress(mac, true), true));
    // Differs from the adapter's address in the last byte alone, so a comparison of fewer than six
    // bytes would fail here.
    const std::uint8_t other[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x56};
    EXPECT_FALSE(adapter.IsOwnMacAddress(MacAddress(other, true), true));
}

// A channel with slots and no driver; frames go to a vector.
class SlotChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Adapter.SetFrameSink([this](const CapturedFrame& frame) {
            // The bytes are copied, so that a stored frame stays as it was when the next Fill
            // overwrites slot 0.
            m_Frames.emplace_back(frame.m_Data, frame.m_Data + frame.m_Length);
            m_Drops.push_back(frame.m_Drops);
        });
        m_Channel = std::make_unique<WD_RecvChannel>(&m_Adapter);
        // Two slots, numbered 0 and 1; Fill uses only the first.
        m_Channel->Open(2);
    }

    // Fills slot 0 as the driver would with a frame of `data`.
    void Fill(const std::vector<std::uint8_t>& data, std::uint64_t sequence, std::uint32_t status = 0)
    {
        WD_RecvChannel::Slot* slot = m_Channel->GetSlot(0);
        ASSERT_NE(slot, nullptr);
        slot->m_DriverArea.m_Status = status;
        slot->m_DriverArea.m_SequenceNumber = sequence;
        slot->m_DriverArea.m_FrameLength = static_cast<std::uint32_t>(data.size());
        // Fill describes a frame captured whole; a test of cut frames changes the original length
        // afterwards.
        slot->m_DriverArea.m_OriginalLength = static_cast<std::uint32_t>(data.size());
        // An empty vector may have a null data pointer, which must not be passed to memcpy.
        if (!data.empty())
            std::memcpy(slot->m_DriverArea.m_FrameData, data.data(), data.size());
        // The transferred count includes the slot's head: everything before m_FrameData plus the
        // frame's bytes. It limits how much of the slot Process may take as frame data.
        slot->m_ByteCount =
            static_cast<std::uint32_t>(offsetof(platform::PacketDriverArea, m_FrameData) + data.size());
    }

    // Declared first and so destroyed last: the adapter and its channel end while the main thread
    // is still registered.
    ReportCollector m_Reports;
    FakeAdapter m_Adapter;
    std::unique_ptr<WD_RecvChannel> m_Channel;
    std::vector<std::vector<std::uint8_t>> m_Frames;
    std::vector<std::uint32_t> m_Drops;
};

TEST_F(SlotChannelTest, DropsAreTheGapsBetweenSequenceNumbers)
{
    struct Case {
        std::vector<std::uint64_t> m_Sequence;
        std::uint32_t m_LastDrops;
    };
    // The drops are the step between two numbers less one: 15 - 10 - 1 = 4. The step back from 10
    // to 8 counts 3, the size of 8 - 10 - 1 = -3. Only the low 32 bits matter: 0xFFFFFFFF is
    // followed by 0 without a gap, and from 0xFFFFFFFE to 1 two numbers, 0xFFFFFFFF and 0, are
    // missing.
    const Case cases[] = {
        {{10}, 0},                          // the first frame never counts drops
        {{10, 11}, 0},
        {{10, 15}, 4},
        {{10, 8}, 3},
        {{0, 5}, 4},                        // sequence 0 is a frame, not "no frame yet"
        {{0xFFFFFFFFULL, 0x100000000ULL}, 0}, // the low 32 bits wrap
        {{0xFFFFFFFEULL, 0x100000001ULL}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Sequence.back());
        // Opening again makes the channel forget the last sequence number, so that each case
        // begins with a first frame.
        m_Channel->Open(2);
        // The total is compared as a difference, so a case does not depend on what the channel
        // counted before it.
        const std::uint32_t droppedBefore = m_Channel->GetDropped();
        m_Drops.clear();
        for (const std::uint64_t sequence : c.m_Sequence) {
            Fill(capture_test::MakeEthernetFrame(60, 1), sequence);
            ASSERT_TRUE(m_Channel->Process(0));
        }
        // The first frame has no predecessor, so it reports 0 whatever its number is.
        EXPECT_EQ(m_Drops.front(), 0u);
        EXPECT_EQ(m_Drops.back(), c.m_LastDrops);
        EXPECT_EQ(m_Channel->GetDropped() - droppedBefore, c.m_LastDrops);
    }
}

TEST_F(SlotChannelTest, FailedSlotIsReportedAndHandsNothingOn)
{
    // The frame itself is valid; only the status marks the slot as failed, so the status alone
    // must keep it from the sink.
    Fill(capture_test::MakeEthernetFrame(60, 1), 1, platform::kNdisStatusFailure);
    EXPECT_FALSE(m_Channel->Process(0));
    EXPECT_TRUE(m_Frames.empty());
    // The report was sent to the main thread, which is this test's own thread, and waits in its
    // queue until Find collects it.
    const auto found = m_Reports.Find("event buffer:");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].m_Level, 3);
    EXPECT_NE(found[0].m_Text.find("failure"), std::string::npos);
    EXPECT_EQ(found[0].m_ClassName, "WD_RecvChannel");
    EXPECT_EQ(found[0].m_MethodName, "Process");
}

TEST_F(SlotChannelTest, LargeFramesPassWhole)
{
    // The last length fills the data area of a slot completely, the largest frame that can be
    // handed on whole.
    for (const std::uint32_t length : {1514u, 9000u, 65000u, platform::kPacketDataSize}) {
        SCOPED_TRACE(length);
        m_Frames.clear();
        // The seed is the low byte of the length, for example 234 for 1514, so the frames differ
        // in content as well as in size.
        const auto frame = capture_test::MakeEthernetFrame(length, static_cast<std::uint8_t>(length));
        // The sequence number stays at 1 because this test does not look at drops.
        Fill(frame, 1);
        ASSERT_TRUE(m_Channel->Process(0));
        ASSERT_EQ(m_Frames.size(), 1u);
        EXPECT_EQ(m_Frames[0], frame);
    }
}

TEST_F(SlotChannelTest, OpeningClearsEverySlotHeadAndSetsItsCapacity)
{
    // Slots that held frames (and fresh ones) start clean: nothing of an
    // earlier frame, status or count is taken for a new one.
    for (const unsigned count : {2u, 5u}) {
        SCOPED_TRACE(count);
        m_Channel->Open(count);
        for (unsigned i = 0; i < count; ++i) {
            WD_RecvChannel::Slot* slot = m_Channel->GetSlot(i);
            ASSERT_NE(slot, nullptr);
            // Each field gets a value that a fresh slot must not have, so one that is left out of
            // the clearing shows up below.
            slot->m_Overlapped.m_State = platform::PacketOverlapped::Completed;
            slot->m_Overlapped.m_BytesTransferred = 99;
            slot->m_ByteCount = 1234;
            // The fill stops before m_FrameData: only the head has to be cleared, and the frame
            // bytes are neither changed nor checked.
            std::memset(static_cast<void*>(&slot->m_DriverArea), 0xA5,
                        offsetof(platform::PacketDriverArea, m_FrameData));
        }
        ASSERT_TRUE(m_Channel->OpenBuffers());
        for (unsigned i = 0; i < count; ++i) {
            const WD_RecvChannel::Slot& slot = *m_Channel->GetSlot(i);
            EXPECT_EQ(slot.m_Overlapped.m_State, platform::PacketOverlapped::Idle) << i;
            EXPECT_EQ(slot.m_Overlapped.m_BytesTransferred, 0u) << i;
            EXPECT_TRUE(slot.m_Overlapped.m_EventOpen) << i;
            EXPECT_EQ(slot.m_ByteCount, 0u) << i;
            const platform::PacketDriverArea& area = slot.m_DriverArea;
            EXPECT_EQ(area.m_Status, 0u) << i;
            EXPECT_EQ(area.m_SequenceNumber, 0u) << i;
            EXPECT_EQ(area.m_TimeStamp, 0u) << i;
            EXPECT_EQ(area.m_FrameLength, 0u) << i;
            EXPECT_EQ(area.m_OriginalLength, 0u) << i;
            // The one field of the head checked here that is not zero afterwards: it tells how
            // many frame bytes the slot can take.
            EXPECT_EQ(area.m_DataSize, platform::kPacketDataSize) << i;
            for (const std::uint8_t byte : area.m_Reserved1)
                EXPECT_EQ(byte, 0u) << i;
        }
        // The index just past the last slot gives null; with 2 slots that is index 2.
        EXPECT_EQ(m_Channel->GetSlot(count), nullptr);
    }
}

// The length a frame counts is its length on the wire, as the capture's
// record header gives it, whether or not its bytes were all captured; the
// captured bytes are what is handed on for decoding.
TEST_F(SlotChannelTest, FramesCountTheirLengthOnTheWire)
{
    struct Case {
        const char* m_What;
        std::uint32_t m_Captured;
        std::uint32_t m_Original;
        std::uint32_t m_Counted;
    };
    // The counted length is the larger of the two: 64 captured of 1514 counts 1514, while 100
    // captured with a stated 60 counts 100. The original length may exceed what a slot holds, as
    // with 70000, since no bytes are read by it.
    const Case cases[] = {
        {"a whole frame", 1514, 1514, 1514},
        {"a frame cut at a snap length of 64", 64, 1514, 1514},
        {"a frame cut at a snap length of 96", 96, 590, 590},
        {"a frame that fills the slot", platform::kPacketDataSize, 70000, 70000},
        {"a record whose original length is below what it holds", 100, 60, 100},
    };
    std::vector<std::uint32_t> counted;
    std::vector<std::uint32_t> handed;
    // The sink refers to the two local vectors, so frames may be processed only while this test
    // body runs.
    m_Adapter.SetFrameSink([&](const CapturedFrame& frame) {
        counted.push_back(frame.m_CountedLength);
        handed.push_back(frame.m_Length);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_What);
        counted.clear();
        handed.clear();
        Fill(capture_test::MakeEthernetFrame(c.m_Captured, 7), 1);
        // Set after Fill, which makes the original length equal to the captured one.
        m_Channel->GetSlot(0)->m_DriverArea.m_OriginalLength = c.m_Original;
        ASSERT_TRUE(m_Channel->Process(0));
        ASSERT_EQ(counted.size(), 1u);
        EXPECT_EQ(counted[0], c.m_Counted);
        EXPECT_EQ(handed[0], c.m_Captured);
    }
}

TEST_F(SlotChannelTest, ClaimedLengthBeyondTheSlotIsClamped)
{
    Fill(capture_test::MakeEthernetFrame(100, 3), 1);
    WD_RecvChannel::Slot* slot = m_Channel->GetSlot(0);
    // The head claims 4,294,967,295 bytes, but m_ByteCount still stands for the head and 100
    // bytes, so the transferred count decides.
    slot->m_DriverArea.m_FrameLength = 0xFFFFFFFF;
    ASSERT_TRUE(m_Channel->Process(0));
    ASSERT_EQ(m_Frames.size(), 1u);
    EXPECT_EQ(m_Frames[0].size(), 100u); // what was transferred, no more

    m_Frames.clear();
    // Now the transferred count is too large as well, and the capacity of the slot is the limit
    // that remains.
    slot->m_ByteCount = 0xFFFFFFFF;
    ASSERT_TRUE(m_Channel->Process(0));
    EXPECT_EQ(m_Frames[0].size(), platform::kPacketDataSize); // never past the slot
}

} // namespace
