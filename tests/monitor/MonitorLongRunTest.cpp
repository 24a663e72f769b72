// What the monitor keeps over a long run of steady traffic: the history
// ring fills up to its number of intervals and then holds as many
// conversations and interval summary records at every interval end, and
// nothing else grows with the hours (the heap holds the same bytes an hour
// later, give or take a few replies in flight). Run on the capture's own
// clock, with a history of one hour so that the ring turns many times in a
// few hours of capture time; the ring's bound does not depend on its span.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/accounting/ActiveDataSet.h"
#include "capture/accounting/Environment.h"
#include "capture/accounting/HistoryBuffer.h"
#include "capture/accounting/IntervalData.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorDataStatistic.h"
#include "monitor/MonitorSummary.h"
#include "monitor/MonitorTrend.h"
#include "tests/monitor/MonitorHarness.h"
#include "tests/monitor/StationRates.h"
#include "tests/support/HeapInUse.h"
#include "tools/replay/SummaryReplay.h"

namespace {

using namespace monitor_harness;

// 2026-01-05 08:00:00 UTC: a whole hour, on the 5-minute grid.
constexpr std::uint64_t kLongRunStartUs = 1'767'600'000'000'000ULL;
constexpr std::uint64_t kLongRunIntervalUs = 300'000'000ULL;

// What the monitor keeps, read on its thread just after the ring advanced.
struct RetainedStock {
    int m_Advances = 0;
    int m_Entries = 0;
    std::int64_t m_RingConversations = 0;
    std::int64_t m_RingSummaryRecords = 0;
    int m_TotalConversations = 0;
    int m_Tuples = 0;
    int m_Hosts = 0;
    std::uint64_t m_HeapBytes = 0;
};

RetainedStock TakeStockOfMonitor(const ActiveDataSet& data, int advances)
{
    RetainedStock kept;
    kept.m_Advances = advances;
    const HistoryBuffer& ring = data.GetHistory();
    kept.m_Entries = ring.GetEntryCount();
    for (int i = 0; i < ring.GetEntryCount(); ++i) {
        const IntervalData* entry = ring.GetEntry(i);
        kept.m_RingConversations += entry->GetTraffic().GetCount();
        kept.m_RingSummaryRecords += entry->GetSummaries().GetCount();
    }
    kept.m_TotalConversations = data.GetTotal().GetTraffic().GetCount();
    kept.m_Tuples = g_Environment.GetTuplePool().GetCount();
    kept.m_Hosts = g_Environment.GetHostTable().GetCount();
    kept.m_HeapBytes = heap_in_use::Bytes();
    return kept;
}

// A trend of all traffic sampled every 10 seconds and the summary of one
// station, as a network window and a device window ask for them.
std::vector<std::unique_ptr<ThreadMessage>> LongRunDisplayRequests(const DataSetClock& clock)
{
    std::vector<std::unique_ptr<ThreadMessage>> requests;
    auto trend = std::make_unique<MonitorTrend>(1, 3, 2, MonitorData::TARGET_CURRENT, MonitorData::DATA_PERIODIC,
                                                TimeSpan(10, TimeUnitSeconds), 0, clock);
    trend->AddSelection(std::make_unique<Tuple>());
    trend->SetStatisticParameters(MonitorDataStatistic::MODE_PACKETS, MonitorDataStatistic::EVALUATE_RAW, 0.0, 0.0);
    if (trend->SelectMerged())
        requests.push_back(std::make_unique<MonitorTrendRequestMessage>(std::move(trend), false, true));
    if (auto summary = replay::MakeStationSummary("10.0.0.1", 2, clock))
        requests.push_back(std::make_unique<MonitorSummaryRequestMessage>(std::move(summary), false, true));
    return requests;
}

TEST(MonitorLongRun, TheHistoryHoldsItsBoundOfIntervalsAndNothingGrowsOnceItIsFull)
{
    // Station 1 talks to 2 all the time; 3 talks to 4 in every other
    // interval only, so that the closed intervals of a full ring hold
    // different conversations and a ring that kept what it held a turn ago
    // would gather them.
    constexpr int kIntervals = 44;
    const std::uint64_t endUs = kLongRunStartUs + kIntervals * kLongRunIntervalUs;
    StationStream steady{1, 2, {{kLongRunStartUs, endUs, 1}}, 1029, 53, UdpDataLengthFor(100)};
    StationStream everyOther{3, 4, {}, 1030, 161, UdpDataLengthFor(100)};
    for (int interval = 0; interval < kIntervals; interval += 2)
        everyOther.m_Segments.push_back(
            {kLongRunStartUs + interval * kLongRunIntervalUs, kLongRunStartUs + (interval + 1) * kLongRunIntervalUs, 1});
    ScratchFolder folder;
    const std::string path = folder.Write("steady.pcap", StationRateFrames({steady, everyOther}));
    ASSERT_FALSE(path.empty());

    MonitorHarness harness({"file:" + path}, FromMicroseconds(kLongRunStartUs));
    harness.m_HistorySpan = TimeSpan(60, TimeUnitMinutes); // 13 entries of 5 minutes
    harness.m_RecordTicks = false;
    // What the test thread notes of the replies is noted without growing
    // the heap on the way.
    harness.m_Received.reserve(8192);
    // Two stocks well after the ring is full (12 advances), two hours of
    // capture time apart.
    constexpr int kFirstStock = 18;
    constexpr int kSecondStock = 42;
    std::mutex lock;
    std::vector<RetainedStock> stocks;
    int advances = 0;
    int lastCurrent = -1;
    harness.m_OnTick = [&](const Timestamp&, const ActiveDataSet& data) {
        const int current = data.GetHistory().GetCurrentIndex();
        if (lastCurrent >= 0 && current != lastCurrent)
            ++advances;
        lastCurrent = current;
        if (advances == kFirstStock || advances == kSecondStock) {
            std::lock_guard guard(lock);
            if (stocks.empty() || stocks.back().m_Advances != advances)
                stocks.push_back(TakeStockOfMonitor(data, advances));
        }
    };
    ASSERT_TRUE(harness.Start());
    for (std::unique_ptr<ThreadMessage>& request : LongRunDisplayRequests(harness.GetMonitorClock()))
        ASSERT_TRUE(harness.Send(std::move(request)));
    ASSERT_TRUE(harness.SendStart());
    ASSERT_TRUE(harness.WaitForFileEnd());
    ASSERT_TRUE(harness.Settle());

    std::lock_guard guard(lock);
    ASSERT_EQ(stocks.size(), 2u);
    const RetainedStock& first = stocks[0];
    const RetainedStock& second = stocks[1];
    ASSERT_EQ(first.m_Entries, 13);
    // Just after an advance the new current interval is empty and the
    // twelve closed ones hold the steady pair each and the other pair every
    // other one; each entry has the summary's two records (the station as
    // source and as destination).
    EXPECT_EQ(first.m_RingConversations, 12 + 6);
    EXPECT_EQ(second.m_RingConversations, first.m_RingConversations);
    EXPECT_EQ(first.m_RingSummaryRecords, 13 * 2);
    EXPECT_EQ(second.m_RingSummaryRecords, first.m_RingSummaryRecords);
    EXPECT_EQ(first.m_TotalConversations, 2);
    EXPECT_EQ(second.m_TotalConversations, 2);
    EXPECT_EQ(second.m_Tuples, first.m_Tuples);
    EXPECT_EQ(second.m_Hosts, first.m_Hosts);
    // Two hours are 14,400 ticks and 24 interval ends: a block kept per
    // tick, or a conversation or record kept per interval, is far above
    // this margin, which leaves room for the replies in flight.
    constexpr std::uint64_t kMarginBytes = 64 << 10;
    EXPECT_LT(second.m_HeapBytes, first.m_HeapBytes + kMarginBytes)
        << "the heap grew by " << static_cast<std::int64_t>(second.m_HeapBytes - first.m_HeapBytes)
        << " bytes in two hours of capture time";
}

} // namespace
