// Summary rows: each window lands in the slot of its length, even elements
// fill the sent side and the percentage, odd ones the received side, a
// window that is not ready empties its slot, and a station that is no
// configured device is passed over without stopping the rest of the reply.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "config/ExplorerInfo.h"
#include "displays/SummaryRow.h"
#include "tests/displays/ReplyBuilders.h"

namespace {

using namespace displays_test;

// The tests build summary replies, apply them to a row list and read the slots back. A host has to
// be registered through Device before Update, because Finder resolves stations against those
// registrations and gives null for others. Update feeds device summaries, while the object summary
// test calls its own method on the same list directly. The rows persist between calls within a
// test, so a later reply overwrites, empties or adds to what an earlier one left.
class SummaryRowTest : public ::testing::Test, protected TestHosts {
protected:
    // A configured device for the host.
    ExplorerInfo* Device(HostAddress* host)
    {
        // The device is held through a unique_ptr, so the returned pointer stays valid when the
        // vector grows with further devices.
        m_Devices.push_back({host, std::make_unique<ExplorerInfo>()});
        return m_Devices.back().second.get();
    }
    // Finds the device whose host equals the station.
    SummaryRowList::DeviceFinder Finder()
    {
        // The lambda captures the fixture and sees devices registered later too. Hosts are
        // compared by value with IsEqual, since a station in a reply need not be the same object
        // as the registered host.
        return [this](const HostAddress& station) -> ExplorerInfo* {
            for (const auto& [host, device] : m_Devices) {
                if (host->IsEqual(station))
                    return device.get();
            }
            return nullptr;
        };
    }
    void Update(const SummaryReplyBuilder& builder)
    {
        // The built reply is a temporary that lives until the end of this statement, so the rows
        // have to keep their own data and not point into it.
        m_Rows.UpdateDeviceSummaries(*builder.Build()->GetArray(), Finder());
    }

    std::vector<std::pair<HostAddress*, std::unique_ptr<ExplorerInfo>>> m_Devices;
    SummaryRowList m_Rows;
};

// One window length in milliseconds and the slot it belongs to; 300'000 is five minutes.
struct WindowCase {
    const char* m_Name;
    std::int64_t m_LengthMs;
    int m_Slot; // -1: skipped
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of the raw bytes.
void PrintTo(const WindowCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class SummaryWindowSlotTest : public SummaryRowTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(SummaryWindowSlotTest, FillsOnlyItsSlot)
{
    const WindowCase& c = GetParam();
    HostAddress* host = Host("00:00:00:00:00:0a");
    ExplorerInfo* device = Device(host);
    // The first list is the sent side and the second the received side. Different octets, 1000 and
    // 600, reveal a mix-up of the two.
    Update(SummaryReplyBuilder().Device(host, {{c.m_LengthMs, true, 1000}}, {{c.m_LengthMs, true, 600}}));
    const SummaryRow* row = m_Rows.Find(device);
    // The row exists even when its window length is skipped; in that case it just stays at zero.
    ASSERT_NE(row, nullptr);
    for (std::size_t slot = 0; slot < SummaryRow::kSlotCount; ++slot) {
        // With -1 no slot matches, so all slots are expected to be 0.
        const bool filled = static_cast<int>(slot) == c.m_Slot;
        EXPECT_EQ(row->m_Slots[slot].m_Sent.GetOctets(), filled ? 1000 : 0) << slot;
        EXPECT_EQ(row->m_Slots[slot].m_Received.GetOctets(), filled ? 600 : 0) << slot;
    }
}

// Two hours and ten minutes lie close to supported lengths, which shows that a length has to match
// exactly and is not rounded to the nearest slot.
INSTANTIATE_TEST_SUITE_P(WindowLengths, SummaryWindowSlotTest,
                         ::testing::Values(WindowCase{"FiveMinutes", 300'000, 0},
                                           WindowCase{"OneHour", 3'600'000, 1},
                                           WindowCase{"EightHours", 28'800'000, 2},
                                           WindowCase{"TwoHoursAreSkipped", 7'200'000, -1},
                                           WindowCase{"TenMinutesAreSkipped", 600'000, -1}),
                         [](const auto& info) { return std::string(info.param.m_Name); });

TEST_F(SummaryRowTest, EvenElementsFillTheSentSideAndThePercentOddOnesTheReceivedSide)
{
    HostAddress* host = Host("00:00:00:00:00:0a");
    ExplorerInfo* device = Device(host);
    // Each window gives its length, whether it is ready, its octets and its capacity.
    Update(SummaryReplyBuilder().Device(host, {{300'000, true, 250, 1000.0}, {3'600'000, true, 100, 400.0}},
                                        {{300'000, true, 900, 1000.0}, {3'600'000, true, 40, 400.0}}));
    ASSERT_EQ(m_Rows.GetCount(), 1u);
    const SummaryRow& row = *m_Rows.GetAt(0);
    EXPECT_EQ(row.m_Device, device);
    // The row holds a host object of its own, with the row as its owner, and not the one passed
    // in.
    EXPECT_NE(row.GetHost(), host);
    EXPECT_EQ(row.GetHost()->GetOwner(), &row);
    EXPECT_EQ(row.m_Slots[0].m_Sent.GetOctets(), 250);
    EXPECT_EQ(row.m_Slots[0].m_Received.GetOctets(), 900);
    // The percentage is the sent side's share of its window's capacity.
    EXPECT_DOUBLE_EQ(row.m_Slots[0].m_BandwidthPercent, 25.0);
    EXPECT_DOUBLE_EQ(row.m_Slots[1].m_BandwidthPercent, 25.0);
}

TEST_F(SummaryRowTest, AWindowThatIsNotReadyEmptiesItsSide)
{
    HostAddress* host = Host("00:00:00:00:00:0a");
    Device(host);
    Update(SummaryReplyBuilder().Device(host, {{300'000, true, 250, 1000.0}}, {{300'000, true, 900, 1000.0}}));
    // The sent window carries 300 octets but is not ready. The expected 0 shows that neither this
    // figure nor the 250 from the first reply remains, and the percentage goes with the sent side.
    Update(SummaryReplyBuilder().Device(host, {{300'000, false, 300, 1000.0}}, {{300'000, true, 950, 1000.0}}));
    const SummaryRow& row = *m_Rows.GetAt(0);
    EXPECT_EQ(row.m_Slots[0].m_Sent.GetOctets(), 0);
    EXPECT_EQ(row.m_Slots[0].m_BandwidthPercent, 0.0);
    EXPECT_EQ(row.m_Slots[0].m_Received.GetOctets(), 950);

    // The reverse case: the received side drops from 950 to 0, while the sent side gives 300 of
    // 1,000, or 30 percent. The row reference taken earlier is still valid after this update.
    Update(SummaryReplyBuilder().Device(host, {{300'000, true, 300, 1000.0}}, {{300'000, false, 990, 1000.0}}));
    EXPECT_EQ(row.m_Slots[0].m_Sent.GetOctets(), 300);
    EXPECT_DOUBLE_EQ(row.m_Slots[0].m_BandwidthPercent, 30.0);
    EXPECT_EQ(row.m_Slots[0].m_Received.GetOctets(), 0);
    EXPECT_EQ(m_Rows.GetCount(), 1u);
}

TEST_F(SummaryRowTest, AStationThatIsNoConfiguredDeviceIsPassedOverWithItsPartnerAndTheRestIsApplied)
{
    HostAddress* first = Host("00:00:00:00:00:0a");
    HostAddress* unknown = Host("00:00:00:00:00:0b");
    HostAddress* last = Host("00:00:00:00:00:0c");
    ExplorerInfo* firstDevice = Device(first);
    ExplorerInfo* lastDevice = Device(last);
    // The unknown station sits in the middle, so the test covers both the row before it and the
    // device after it.
    Update(SummaryReplyBuilder()
               .Device(first, {{300'000, true, 100}}, {{300'000, true, 110}})
               .Device(unknown, {{300'000, true, 200}}, {{300'000, true, 220}})
               .Device(last, {{300'000, true, 300}}, {{300'000, true, 330}}));
    ASSERT_EQ(m_Rows.GetCount(), 2u);
    const SummaryRow* firstRow = m_Rows.Find(firstDevice);
    const SummaryRow* lastRow = m_Rows.Find(lastDevice);
    ASSERT_NE(firstRow, nullptr);
    ASSERT_NE(lastRow, nullptr);
    // The unknown station's received side went nowhere, not to the row
    // before it.
    EXPECT_EQ(firstRow->m_Slots[0].m_Received.GetOctets(), 110);
    EXPECT_EQ(lastRow->m_Slots[0].m_Sent.GetOctets(), 300);
    EXPECT_EQ(lastRow->m_Slots[0].m_Received.GetOctets(), 330);
}

TEST_F(SummaryRowTest, ADevicesRowIsKeptAcrossReplies)
{
    HostAddress* a = Host("00:00:00:00:00:0a");
    HostAddress* b = Host("00:00:00:00:00:0b");
    Device(a);
    Device(b);
    Update(SummaryReplyBuilder().Device(a, {{300'000, true, 1}}, {{300'000, true, 2}}));
    const SummaryRow* rowA = m_Rows.GetAt(0);
    // The second reply names b first. Rows keep the order in which they were first seen, so a
    // stays at index 0 and b is appended, and the pointer to a's row survives that.
    Update(SummaryReplyBuilder()
               .Device(b, {{300'000, true, 3}}, {{300'000, true, 4}})
               .Device(a, {{300'000, true, 5}}, {{300'000, true, 6}}));
    ASSERT_EQ(m_Rows.GetCount(), 2u);
    EXPECT_EQ(m_Rows.GetAt(0), rowA);
    EXPECT_EQ(rowA->m_Slots[0].m_Sent.GetOctets(), 5);
}

TEST_F(SummaryRowTest, TheObjectSummaryFillsTheReceivedSideOfTheFirstRow)
{
    HostAddress* host = Host("00:00:00:00:00:0a");
    // Two elements for the same host: the first has three windows, and the second has a value of 1
    // that must not appear in any slot.
    const auto reply = SummaryReplyBuilder()
                           .Element(host, KEY_Source, {{300'000, true, 500, 1000.0}, {28'800'000, true, 800, 1000.0},
                                                       {7'200'000, true, 999, 1000.0}})
                           .Element(host, KEY_Destination, {{300'000, true, 1}})
                           .Build();
    // Without a row there is nothing to fill.
    m_Rows.UpdateObjectSummary(*reply->GetArray(), false);
    EXPECT_TRUE(m_Rows.IsEmpty());

    // Unlike the device summaries, the object summary creates no row, so one is appended here,
    // without a device.
    m_Rows.Append(nullptr, host);
    m_Rows.UpdateObjectSummary(*reply->GetArray(), false);
    const SummaryRow& row = *m_Rows.GetAt(0);
    EXPECT_EQ(row.m_Slots[0].m_Received.GetOctets(), 500);
    // Here the percentage comes with the received side: 500 of 1,000 octets.
    EXPECT_DOUBLE_EQ(row.m_Slots[0].m_BandwidthPercent, 50.0);
    EXPECT_EQ(row.m_Slots[1].m_Received.GetOctets(), 0);
    EXPECT_EQ(row.m_Slots[2].m_Received.GetOctets(), 800);
    EXPECT_EQ(row.m_Slots[0].m_Sent.GetOctets(), 0);

    // A data-logging document takes every window into the first slot: the
    // last one stays.
    m_Rows.UpdateObjectSummary(*reply->GetArray(), true);
    // The windows 500, 800 and 999 are written to the first slot in turn, including the two-hour
    // one that was skipped before. The second element is still ignored, or 1 would be the last
    // value.
    EXPECT_EQ(row.m_Slots[0].m_Received.GetOctets(), 999);
}

} // namespace
