// korvane-replay --intervals: the monitor's data set fed from a capture on
// the capture's own clock. Frames land in the interval of their time, the
// ring keeps the newest 97 intervals, and the total keeps everything; the
// counts agree with tshark's for the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/capture/AccountingTestSupport.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/TsharkTestSupport.h"
#include "tools/replay/IntervalReplay.h"
#include "tests/support/TextFiles.h"

namespace {

using namespace capture_test;

// 2026-12-14 15:05:00 UTC, on the 5-minute grid.
constexpr std::int64_t kGridStart = 1797260700;

// Turns an offset in milliseconds into a file time: 299'999 is 15:09:59.999, still in the first
// interval, and 300'000 is 15:10:00, the start of the next.
std::uint64_t FileTimeAt(std::int64_t msAfterGridStart)
{
    return Timestamp(Timestamp::FromCTime(kGridStart), TimeSpan(msAfterGridStart, TimeUnitMilliseconds))
        .GetFileTime();
}

// One line of the CSV output. m_Start is the interval's start as ISO text, or "total" in the last
// row; the octets column is not kept.
struct Row {
    std::string m_Start;
    std::int64_t m_Frames;
};

// Uses EXPECT and not ASSERT, because ASSERT can only be used in a function returning void. So it
// goes on after a failure and has to guard its own indexing.
std::vector<Row> ParseRows(const std::string& csv)
{
    std::vector<Row> rows;
    const std::vector<std::string> lines = SplitLines(csv);
    EXPECT_FALSE(lines.empty());
    if (lines.empty())
        return rows;
    EXPECT_EQ(lines[0], "start,frames,octets");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = SplitCsv(lines[i]);
        EXPECT_EQ(fields.size(), 3u) << lines[i];
        // A malformed line is reported and left out, so the row count the callers check no longer
        // fits either.
        if (fields.size() == 3)
            rows.push_back({fields[0], std::stoll(fields[1])});
    }
    return rows;
}

// Runs the replay in this process: account for the frames in the order given, finish, then write
// the CSV. The times are not sorted, which lets a case hand in a frame that goes back in time.
std::string Replay(const std::vector<std::int64_t>& frameMs)
{
    replay::IntervalReplay replay;
    for (std::size_t i = 0; i < frameMs.size(); ++i) {
        // The first argument cycles through 1 to 5 (frame 5 gets 1 again), so the frames are not
        // all alike.
        accounting_test::TestPacket packet(accounting_test::UdpFrame(static_cast<std::uint8_t>(1 + i % 5), 9, 1030, 53),
                                           FileTimeAt(frameMs[i]));
        EXPECT_TRUE(replay.Account(packet));
    }
    replay.Finish();
    std::ostringstream out;
    replay.WriteCsv(out);
    return out.str();
}

TEST(IntervalReplayTest, FramesLandInTheIntervalOfTheirTime)
{
    struct Case {
        const char* m_What;
        std::vector<std::int64_t> m_FrameMs;
        std::vector<Row> m_Rows; // without the total
    };
    // An interval includes its start but not its end. It begins on the 5-minute grid, not at the
    // first frame: 200'000 ms is 15:08:20 and counts at 15:05. 1'000'000 ms is 15:21:40, so 15:10
    // and 15:15 appear with 0. In the last case 290'000 ms is 15:09:50, but the replay already
    // stands at 15:10, so that row gets all three frames.
    const Case cases[] = {
        {"no frames", {}, {}},
        {"one frame", {1000}, {{"2026-12-14T15:05:00Z", 1}}},
        {"a frame just before the interval end and one exactly at it",
         {299'999, 300'000},
         {{"2026-12-14T15:05:00Z", 1}, {"2026-12-14T15:10:00Z", 1}}},
        {"the same sample boundary",
         {299'500, 299'500, 299'999},
         {{"2026-12-14T15:05:00Z", 3}}},
        {"a first frame inside an interval",
         {200'000, 400'000},
         {{"2026-12-14T15:05:00Z", 1}, {"2026-12-14T15:10:00Z", 1}}},
        {"a quiet stretch leaves empty intervals",
         {1000, 1'000'000},
         {{"2026-12-14T15:05:00Z", 1},
          {"2026-12-14T15:10:00Z", 0},
          {"2026-12-14T15:15:00Z", 0},
          {"2026-12-14T15:20:00Z", 1}}},
        {"a frame earlier than the one before counts where the replay stands",
         {310'000, 290'000, 320'000},
         {{"2026-12-14T15:10:00Z", 3}}},
    };
    for (const Case& c : cases) {
        const std::vector<Row> rows = ParseRows(Replay(c.m_FrameMs));
        // One row more than the case lists, for the total. This must be an ASSERT, since the loop
        // below indexes rows by the expected count.
        ASSERT_EQ(rows.size(), c.m_Rows.size() + 1) << c.m_What;
        for (std::size_t i = 0; i < c.m_Rows.size(); ++i) {
            EXPECT_EQ(rows[i].m_Start, c.m_Rows[i].m_Start) << c.m_What << ", row " << i;
            EXPECT_EQ(rows[i].m_Frames, c.m_Rows[i].m_Frames) << c.m_What << ", row " << i;
        }
        EXPECT_EQ(rows.back().m_Start, "total") << c.m_What;
        EXPECT_EQ(rows.back().m_Frames, static_cast<std::int64_t>(c.m_FrameMs.size())) << c.m_What;
    }
}

TEST(IntervalReplayTest, IsoTimes)
{
    EXPECT_EQ(replay::FormatIsoUtc(Timestamp::FromCTime(kGridStart)), "2026-12-14T15:05:00Z");
    EXPECT_EQ(replay::FormatIsoUtc(Timestamp::FromCTime(0)), "1970-01-01T00:00:00Z");
    // A part of a second is cut off, not rounded: 999 ms past 15:05:00 still prints 15:05:00.
    EXPECT_EQ(replay::FormatIsoUtc(Timestamp::FromFileTime(FileTimeAt(999))), "2026-12-14T15:05:00Z");
}

// The frame times of a classic microsecond pcap file (as korvane-pcapgen
// writes it), in seconds since 1970, whole and fraction apart.
std::vector<std::pair<std::int64_t, std::int64_t>> PcapTimes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text = ReadStream(in);
    const std::vector<unsigned char> bytes(text.begin(), text.end());
    // Puts four bytes together as a little-endian number, whatever the byte order of the machine.
    // The result is unsigned, so seconds past 2038 stay positive when widened to 64 bits.
    const auto word = [&bytes](std::size_t at) {
        return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) | (std::uint32_t{bytes[at + 2]} << 16) |
               (std::uint32_t{bytes[at + 3]} << 24);
    };
    std::vector<std::pair<std::int64_t, std::int64_t>> times;
    // Skips the 24-byte file header. Each record then has a 16-byte header: seconds, fraction,
    // captured length and original length.
    std::size_t at = 24;
    while (at + 16 <= bytes.size()) {
        times.emplace_back(word(at), word(at + 4));
        // Steps over the header and the captured bytes: a 60-byte frame in the first record takes
        // the position from 24 to 100.
        at += 16 + word(at + 8);
    }
    return times;
}

// Frames per 5-minute interval of the clock (start in seconds since 1970).
std::map<std::int64_t, std::int64_t> FramesPerInterval(const std::vector<std::pair<std::int64_t, std::int64_t>>& times)
{
    std::map<std::int64_t, std::int64_t> counts;
    for (const auto& [seconds, fraction] : times) {
        (void)fraction;
        // Multiples of 300 seconds since 1970 fall on the 5-minute grid: 1797260999 leaves 299 and
        // counts at 1797260700.
        ++counts[seconds - seconds % 300];
    }
    return counts;
}

// Formats with the same function the replay code provides; the IsoTimes test checks that function
// against fixed texts.
std::string IsoOf(std::int64_t seconds)
{
    return replay::FormatIsoUtc(Timestamp::FromCTime(seconds));
}

// Nine hours, a frame every 20 seconds on average: 108 intervals, of which
// the ring keeps the newest 97 (96 closed and the current one); the total
// counts every frame.
TEST(IntervalReplayToolTest, ANineHourCaptureKeepsTheNewest97Intervals)
{
    TempFolder folder;
    // Gaps of up to 40 seconds, given in microseconds, average 20 seconds: 1620 frames make about
    // 32,400 seconds, or nine hours.
    const std::string file = GenerateFile(
        folder, "sparse.pcap",
        {"--seed", "11", "--frames", "1620", "--start", std::to_string(kGridStart), "--max-gap", "40000000"});
    const auto times = PcapTimes(file);
    ASSERT_EQ(times.size(), 1620u);
    const std::map<std::int64_t, std::int64_t> expected = FramesPerInterval(times);
    const std::int64_t first = expected.begin()->first;
    const std::int64_t last = expected.rbegin()->first;
    // Guards the test itself: with 97 intervals or fewer nothing would be dropped from the ring
    // and the checks below would prove little.
    ASSERT_GE((last - first) / 300 + 1, 100) << "the capture must outlast the ring";

    const RunResult run = RunProgram({KORVANE_REPLAY_PATH, "--intervals", file}, folder);
    ASSERT_EQ(run.m_Status, 0) << run.m_Err;
    const std::vector<Row> rows = ParseRows(run.m_Out);
    ASSERT_EQ(rows.size(), 98u);
    for (std::size_t i = 0; i < 97; ++i) {
        // Row 96 is the interval of the last frame and row 0 lies 96 steps, or eight hours, before
        // it.
        const std::int64_t start = last - static_cast<std::int64_t>(96 - i) * 300;
        EXPECT_EQ(rows[i].m_Start, IsoOf(start)) << "row " << i;
        const auto found = expected.find(start);
        // A quiet interval is missing from the map but still has a row, with 0 frames.
        EXPECT_EQ(rows[i].m_Frames, found == expected.end() ? 0 : found->second) << rows[i].m_Start;
    }
    EXPECT_EQ(rows[97].m_Start, "total");
    // More than the rows above add up to once intervals with frames have left the ring: the total
    // is not the sum of the rows shown.
    EXPECT_EQ(rows[97].m_Frames, 1620);
}

// A pcap record's seconds are unsigned: a capture in 2100 has its intervals
// and the monitor's samples in 2100, not in 1963.
TEST(IntervalReplayToolTest, FramesPast2038KeepTheirYear)
{
    // Above 2,147,483,647 but still within 32 unsigned bits. Read as signed it would be
    // -192,522,496, which is a date in 1963.
    constexpr std::int64_t k2100 = 4'102'444'800; // 2100-01-01 00:00:00 UTC
    TempFolder folder;
    const std::string file = GenerateFile(
        folder, "2100.pcap", {"--seed", "2", "--frames", "400", "--start", std::to_string(k2100), "--max-gap", "640000"});
    const std::map<std::int64_t, std::int64_t> expected = FramesPerInterval(PcapTimes(file));
    ASSERT_EQ(expected.begin()->first, k2100);

    const RunResult intervals = RunProgram({KORVANE_REPLAY_PATH, "--intervals", file}, folder);
    ASSERT_EQ(intervals.m_Status, 0) << intervals.m_Err;
    const std::vector<Row> rows = ParseRows(intervals.m_Out);
    // Gaps stay below 0.64 seconds, so no interval is empty and the map's entries line up with the
    // rows one to one.
    ASSERT_EQ(rows.size(), expected.size() + 1);
    EXPECT_EQ(rows[0].m_Start, "2100-01-01T00:00:00Z");
    std::size_t i = 0;
    for (const auto& [start, frames] : expected) {
        EXPECT_EQ(rows[i].m_Start, IsoOf(start));
        EXPECT_EQ(rows[i].m_Frames, frames) << rows[i].m_Start;
        ++i;
    }

    // A monitor whose clock started in 1963 would wait for 2100: such a run
    // is killed rather than left to hang.
    RunOptions limit;
    limit.m_LimitSeconds = 300;
    const RunResult monitor = RunProgram({KORVANE_REPLAY_PATH, "--monitor", file}, folder, limit);
    // Checked before the exit status, so that a run stopped at the limit is reported as such and
    // not as a plain failure.
    ASSERT_FALSE(monitor.m_Killed) << "the monitor replay did not end";
    ASSERT_EQ(monitor.m_Status, 0) << monitor.m_Err;
    const std::vector<std::string> lines = SplitLines(monitor.m_Out);
    // The samples come after other output, so their header line is searched for and the lines
    // after it are taken as samples.
    const auto samples = std::find(lines.begin(), lines.end(), "time,frames,octets");
    ASSERT_NE(samples, lines.end()) << monitor.m_Out;
    ASSERT_NE(samples + 1, lines.end()) << "no sample";
    // 400 frames at most 0.64 seconds apart span less than 256 seconds, so the samples belong in
    // the first ten minutes of 2100, which this prefix covers.
    for (auto line = samples + 1; line != lines.end(); ++line)
        EXPECT_TRUE(line->starts_with("2100-01-01T00:0")) << *line;
}

// Twenty minutes and a little more from a 5-minute boundary: tshark's
// io,stat intervals count from the first frame, which is on the boundary,
// so they are the history's intervals. (This tshark's io,stat now and then
// leaves out a frame, at the end of the capture or of an interval; in this
// capture it leaves out none, and every capture is also checked against the
// frame times tshark reads.)
TEST(IntervalsTsharkTest, FramesPerIntervalMatchTshark)
{
    if (!HaveProgram("tshark"))
        GTEST_SKIP() << "tshark is not installed: no comparison";
    TempFolder folder;
    const std::string file = CachedCapture(
        {"--seed", "7", "--frames", "4000", "--start", std::to_string(kGridStart), "--max-gap", "640000"}, folder);
    const RunResult run = CachedRun({KORVANE_REPLAY_PATH, "--intervals", file}, folder);
    ASSERT_EQ(run.m_Status, 0) << run.m_Err;
    const std::vector<Row> rows = ParseRows(run.m_Out);

    const RunResult stat = CachedRun({"tshark", "-q", "-r", file, "-z", "io,stat,300"}, folder);
    ASSERT_EQ(stat.m_Status, 0) << stat.m_Err;
    // Rows like "|    0 <>  300 |    994 | 278532 |".
    std::vector<std::int64_t> theirs;
    for (const std::string& line : SplitLines(stat.m_Out)) {
        if (line.find("<>") == std::string::npos)
            continue;
        // The search starts at 1 to pass over the bar that opens the line. The number after the
        // second bar is the frame count; stoll skips the blanks before it and stops at the blank
        // after it, giving 994 for the row above.
        const std::size_t bar = line.find('|', 1);
        ASSERT_NE(bar, std::string::npos) << line;
        theirs.push_back(std::stoll(line.substr(bar + 1)));
    }
    ASSERT_GE(theirs.size(), 5u) << "twenty minutes and more: " << stat.m_Out;
    // 4000 frames about 0.32 seconds apart last some 1280 seconds, which makes five intervals, the
    // last one partly filled; the replay adds its total row.
    ASSERT_EQ(rows.size(), theirs.size() + 1);
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        EXPECT_EQ(rows[i].m_Start, IsoOf(kGridStart + 300 * static_cast<std::int64_t>(i))) << "row " << i;
        EXPECT_EQ(rows[i].m_Frames, theirs[i]) << "interval " << i;
        sum += theirs[i];
    }
    EXPECT_EQ(rows.back().m_Start, "total");
    EXPECT_EQ(rows.back().m_Frames, sum);
    // Shows that tshark itself left out no frame of this capture. Without this, a frame missing
    // from its counts would look like a fault in the replay.
    EXPECT_EQ(sum, 4000);
}

TEST(IntervalsTsharkTest, FramesPerIntervalMatchTsharksFrameTimes)
{
    if (!HaveProgram("tshark"))
        GTEST_SKIP() << "tshark is not installed: no comparison";
    TempFolder folder;
    for (const char* seed : {"1", "2", "3"}) {
        const std::string file = CachedCapture(
            {"--seed", seed, "--frames", "4000", "--start", std::to_string(kGridStart), "--max-gap", "640000"},
            folder);
        const RunResult times = CachedRun({"tshark", "-r", file, "-T", "fields", "-e", "frame.time_epoch"}, folder);
        ASSERT_EQ(times.m_Status, 0) << times.m_Err;
        std::vector<std::pair<std::int64_t, std::int64_t>> parsed;
        // stoll stops at the decimal point, so just the whole seconds are kept. The fraction is
        // given as 0 because FramesPerInterval ignores it.
        for (const std::string& line : SplitLines(times.m_Out))
            parsed.emplace_back(std::stoll(line), 0);
        const std::map<std::int64_t, std::int64_t> expected = FramesPerInterval(parsed);

        const RunResult run = CachedRun({KORVANE_REPLAY_PATH, "--intervals", file}, folder);
        ASSERT_EQ(run.m_Status, 0) << run.m_Err;
        const std::vector<Row> rows = ParseRows(run.m_Out);
        // The gaps are far shorter than an interval, so each interval from first to last has
        // frames and the map can be walked beside the rows.
        ASSERT_EQ(rows.size(), expected.size() + 1) << "seed " << seed;
        std::size_t i = 0;
        for (const auto& [start, frames] : expected) {
            EXPECT_EQ(rows[i].m_Start, IsoOf(start)) << "seed " << seed;
            EXPECT_EQ(rows[i].m_Frames, frames) << "seed " << seed << ", " << rows[i].m_Start;
            ++i;
        }
        EXPECT_EQ(rows.back().m_Frames, 4000) << "seed " << seed;
    }
}

} // namespace
