// The monitor's results on generated captures, recorded as text and compared
// line by line with the digests under tests/monitor/golden/: what
// korvane-replay prints in the modes that read the accounted samples
// (--intervals, --conversations, --totals, --hosts, --monitor, --partners,
// --summary), and every reply of trends, conversation queries, summaries and
// alarms installed through the monitor thread, across an interval end, a
// reset and a restart. A change of the accounting that keeps the results
// keeps these files; one that changes a result shows the first line that
// differs.
//
// To record the digests anew (after a change of the results that is meant),
// run the test with KORVANE_RECORD_GOLDEN=1 in the environment: it writes
// the files instead of comparing and passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capture/accounting/Tuple.h"
#include "capture/hosts/HostAddress.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "monitor/AlarmThreshold.h"
#include "monitor/ConversationArray.h"
#include "monitor/ConversationElement.h"
#include "monitor/ConversationItem.h"
#include "monitor/ConversationList.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorAlarm.h"
#include "monitor/MonitorAlarmReply.h"
#include "monitor/MonitorConversation.h"
#include "monitor/MonitorConversationReply.h"
#include "monitor/MonitorDataStatistic.h"
#include "monitor/MonitorStatisticReply.h"
#include "monitor/MonitorSummary.h"
#include "monitor/MonitorSummaryReply.h"
#include "monitor/MonitorTrend.h"
#include "monitor/MonitorTrendReply.h"
#include "monitor/StatisticArray.h"
#include "monitor/StatisticElement.h"
#include "monitor/SummaryArray.h"
#include "monitor/SummaryElement.h"
#include "monitor/SummaryItem.h"
#include "monitor/SummaryList.h"
#include "tests/monitor/MonitorHarness.h"
#include "tests/monitor/PacedReplay.h"
#include "tools/pcapgen/FrameGenerator.h"
#include "tools/replay/CaptureReplay.h"
#include "tools/replay/MonitorReplay.h"
#include "tools/replay/PartnersReplay.h"
#include "tools/replay/ReplayMode.h"
#include "tools/replay/StationSelection.h"
#include "tools/replay/SummaryReplay.h"

using namespace monitor_harness;

namespace {

// Capture times are in microseconds, so an interval is 300,000,000 of them. Both constants are 64
// bits wide because they are added to and divided into absolute capture times.
constexpr std::uint64_t kSecondUs = 1'000'000;
constexpr std::uint64_t kIntervalUs = 300 * kSecondUs;

// The IPv4 address text of generated station n (10.0.0.1 + n).
std::string StationText(std::uint32_t n)
{
    // The address is a number with its first octet in the top byte, so the shifts of 24, 16 and 8
    // give the dotted parts from left to right.
    const std::uint32_t ip = pcapgen::HostIp(n);
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
           std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
}

// A double written so that it reads back to the same value.
std::string Exact(double value)
{
    char text[40];
    // Seventeen significant digits are enough to tell any two doubles apart. 0.1 is written as
    // 0.10000000000000001, so even a change in the last bit of a value shows in the digest.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// ---------------------------------------------------------------------------
// The captures.

struct Capture {
    // Used twice, for the content of the frames and for the gaps between them, so one number fixes
    // the whole capture.
    std::uint64_t m_Seed;
    std::uint32_t m_Frames;
    std::uint32_t m_Hosts;
    // The first frame's time, and the largest gap between two frames.
    std::uint64_t m_StartUs;
    std::uint64_t m_MaxGapUs;
};

// The frames depend on nothing but the fields of the capture, which is what lets a recorded digest
// be compared with a later run. Retiming comes second because it replaces the times of frames that
// already exist.
std::vector<pcapgen::Frame> FramesOf(const Capture& capture)
{
    pcapgen::Options options;
    options.m_Seed = capture.m_Seed;
    options.m_Frames = capture.m_Frames;
    options.m_Hosts = capture.m_Hosts;
    std::vector<pcapgen::Frame> frames = pcapgen::GenerateFrames(options);
    pcapgen::RetimeFrames(frames, capture.m_StartUs, capture.m_MaxGapUs, capture.m_Seed);
    return frames;
}

// The first 5-minute boundary of the Unix time scale after kBoundaryUs.
constexpr std::uint64_t kIntervalEndUs = (kBoundaryUs / kIntervalUs + 1) * kIntervalUs;

// About 15 s of traffic within one interval.
const Capture kSteady{11, 10'000, 50, kBoundaryUs + 123'000, 3'000};
// About 15 s of traffic across the end of an interval (6 s before it).
const Capture kAcrossInterval{23, 10'000, 50, kIntervalEndUs - 6 * kSecondUs + 77'000, 3'000};

// ---------------------------------------------------------------------------
// The text of the replies.

void WriteStatistic(std::ostream& out, const MonitorDataStatistic& statistic)
{
    // Packets, octets and then the size classes in the order of their enumeration. Changing that
    // order or adding a class changes every statistic in the recorded files.
    out << statistic.GetPackets() << ',' << statistic.GetOctets();
    for (int size = 0; size < TrafficData::SizeClassCount; ++size)
        out << ',' << statistic.GetSizeClassCount(static_cast<TrafficData::SizeClass>(size));
    // A statistic without a first time writes 0 instead, so the line keeps the same fields whether
    // or not there was traffic.
    out << ",first=" << (statistic.HasFirstTime() ? statistic.GetFirstTime().GetFileTime() : 0)
        << ",last=" << statistic.GetLastTime().GetFileTime();
}

// A partner's addresses: IPv4, MAC, IPX, those it has.
std::string PartnerText(const HostAddress* host)
{
    // No address object gives "-", while an object that holds none of the three kinds gives "?",
    // so the two cases stay apart in the digest.
    if (host == nullptr)
        return "-";
    std::string text;
    // The slash goes in only before a second or third part, so a partner with an IPv4 and a MAC
    // address reads as the two joined by one slash, with none at either end.
    const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : "/") + part; };
    if (host->HasIp())
        add(host->GetIp()->FormatAddress());
    if (host->HasMac())
        add(host->GetMac()->FormatAddress());
    if (host->HasIpx())
        add(host->GetIpx()->FormatAddress());
    return text.empty() ? "?" : text;
}

// Shared by the trend and alarm branches of WriteReply. Each row has the evaluated value beside
// the raw counters, so a difference shows whether the counting or the evaluation changed.
void WriteStatisticRows(std::ostream& out, const MonitorStatisticReply& reply)
{
    const StatisticArray* rows = reply.GetArray();
    for (std::size_t r = 0; r < rows->GetSize(); ++r) {
        const StatisticElement* row = rows->GetAt(r);
        out << "  row " << r << ": value=" << Exact(row->GetValue())
            << " updated=" << row->GetLastUpdateTime().GetFileTime() << ' ';
        WriteStatistic(out, row->GetStatistic());
        out << '\n';
    }
}

void WriteReply(std::ostream& out, std::uint32_t number, const MonitorActionReply& reply)
{
    char head[64];
    std::snprintf(head, sizeof head, "reply 0x%04x mode=%d", static_cast<unsigned>(number),
                  static_cast<int>(reply.GetMode()));
    out << head << '\n';
    // The alarm must be tested before the statistic reply: an alarm reply also passes as a
    // MonitorStatisticReply, as the call below shows, and the later branch would write its rows
    // but lose the thresholds that fired.
    if (const auto* alarm = dynamic_cast<const MonitorAlarmReply*>(&reply)) {
        WriteStatisticRows(out, *alarm);
        // Current and previous value stand side by side because a crossing depends on both. The
        // integer form is written too, so a change in its conversion alone is also seen.
        for (std::size_t t = 0; t < alarm->GetThresholdCount(); ++t) {
            const AlarmThreshold* fired = alarm->GetThreshold(t);
            out << "  fired " << fired->GetIndex() << ": current=" << Exact(fired->GetCurrentValue())
                << " previous=" << Exact(fired->GetPreviousValue()) << " shown=" << fired->GetCurrentValueAsInt()
                << " upper=" << fired->GetUpperLevel().GetDirection()
                << " lower=" << fired->GetLowerLevel().GetDirection() << '\n';
        }
    } else if (const auto* statistic = dynamic_cast<const MonitorStatisticReply*>(&reply)) {
        WriteStatisticRows(out, *statistic);
    } else if (const auto* conversation = dynamic_cast<const MonitorConversationReply*>(&reply)) {
        const ConversationArray* rows = conversation->GetArray();
        for (std::size_t r = 0; r < rows->GetSize(); ++r) {
            out << "  row " << r << '\n';
            const ConversationList* list = rows->GetAt(r)->GetList();
            std::size_t position = 0;
            // GetNext moves the position on and returns null at the end, which ends the loop. A
            // row without a list takes the same way out and leaves just its row line.
            while (const ConversationItem* item = list != nullptr ? list->GetNext(position) : nullptr) {
                out << "    " << PartnerText(item->GetAddress()) << " out ";
                WriteStatistic(out, item->m_Primary);
                out << " in ";
                WriteStatistic(out, item->m_Secondary);
                out << '\n';
            }
        }
    } else if (const auto* summary = dynamic_cast<const MonitorSummaryReply*>(&reply)) {
        const SummaryArray* elements = summary->GetArray();
        // A summary reply may come without an array. It then leaves its head line alone, which
        // still counts as a reply in the log.
        for (std::size_t e = 0; elements != nullptr && e < elements->GetSize(); ++e) {
            out << "  element " << e << '\n';
            std::size_t position = 0;
            while (const SummaryItem* window = elements->GetAt(e)->GetList()->GetNext(position)) {
                out << "    window " << window->m_Time.GetRaw() << " period=" << window->GetPeriod()
                    << " counter=" << window->GetCounter() << " ready=" << window->IsReady() << ' ';
                WriteStatistic(out, window->m_Statistic);
                out << '\n';
            }
        }
    } else {
        // A reply kind without a branch of its own still leaves a line, so its arrival shows in
        // the digest. A new kind needs a branch here before its content is compared.
        out << "  (a reply of another kind)\n";
    }
}

// The replies of each action in the order they came, the actions by
// identifier (the order of replies of different actions within one tick is
// not a result). A reply the same as the one before (an idle period after
// the last frame) is counted, not written again. The phase names what the
// monitor went through before the reply.
class ReplyLog {
public:
    void Take(ThreadMessage& message)
    {
        // The log may be handed every message of the monitor thread. Those that carry no reply,
        // such as answers to control messages, are dropped here.
        const auto* carrier = dynamic_cast<const MonitorActionReplyMessage*>(&message);
        if (carrier == nullptr || carrier->GetReply() == nullptr)
            return;
        std::ostringstream text;
        // The phase is part of the compared text, so a reply with the same content after a reset
        // is written out again and not counted as a repeat from before it.
        text << "[" << m_Phase << "] ";
        WriteReply(text, message.m_Number, *carrier->GetReply());
        Replies& replies = m_ByAction[carrier->GetReply()->GetIdentifier()];
        // Four equal replies in a row give the text once and then "3 more times". The first reply
        // of an action never matches, because the last text starts empty and a formatted reply
        // does not.
        if (text.str() == replies.m_Last) {
            ++replies.m_Repeats;
            return;
        }
        // The count of repeats belongs to the previous reply, so it has to be written before the
        // new text is added.
        replies.Flush();
        replies.m_Last = text.str();
        replies.m_Text += replies.m_Last;
    }
    void SetPhase(const std::string& phase) { m_Phase = phase; }
    std::string Text()
    {
        std::string text;
        for (auto& [identifier, replies] : m_ByAction) {
            // Repeats still pending at the end would otherwise be lost. Flush clears the count, so
            // asking for the text twice does not write it twice.
            replies.Flush();
            text += "action " + std::to_string(identifier) + "\n" + replies.m_Text;
        }
        return text;
    }

private:
    // What is kept for one action: the text so far, the last reply for comparison, and how often
    // that reply has come again since it was written.
    struct Replies {
        std::string m_Text;
        std::string m_Last;
        int m_Repeats = 0;
        void Flush()
        {
            if (m_Repeats > 0)
                m_Text += "  (the same reply " + std::to_string(m_Repeats) + " more times)\n";
            m_Repeats = 0;
        }
    };
    std::string m_Phase = "start";
    // An ordered map, so the sections come out by rising identifier whatever order the actions
    // first replied in.
    std::map<std::uint64_t, Replies> m_ByAction;
};

// ---------------------------------------------------------------------------
// The standing queries.

std::unique_ptr<ThreadMessage> Trend(std::uint64_t identifier, const DataSetClock& clock, std::int32_t mode,
                                     std::int32_t evaluation, std::vector<std::unique_ptr<Tuple>> selections,
                                     bool discrete)
{
    auto trend = std::make_unique<MonitorTrend>(identifier, 3, 2, MonitorData::TARGET_CURRENT,
                                                MonitorData::DATA_PERIODIC, TimeSpan(1, TimeUnitSeconds), 0, clock);
    // The selections are moved into the trend and have to be there before SelectMerged or
    // SelectDiscrete is called, since those choose how the selections become rows.
    for (std::unique_ptr<Tuple>& selection : selections)
        trend->AddSelection(std::move(selection));
    trend->SetStatisticParameters(mode, evaluation, evaluation == MonitorDataStatistic::EVALUATE_RATE ? 1000.0 : 0.0,
                                  0.0);
    // Discrete gives each selection its own row, merged gives one row for all of them. A refused
    // selection returns null, which MakeRequests takes out of its list.
    if (!(discrete ? trend->SelectDiscrete() : trend->SelectMerged()))
        return nullptr;
    // The request takes the trend over. A new installation therefore needs a newly built trend,
    // not a second message around the same one.
    return std::make_unique<MonitorTrendRequestMessage>(std::move(trend), false, true);
}

std::unique_ptr<ThreadMessage> Alarm(std::uint64_t identifier, const DataSetClock& clock, std::uint32_t station,
                                     double level)
{
    auto alarm = std::make_unique<MonitorAlarm>(identifier, 3, 2, MonitorData::TARGET_CURRENT,
                                                TimeSpan(5, TimeUnitSeconds), 0, clock);
    alarm->SetStatisticParameters(MonitorDataStatistic::MODE_PACKETS, MonitorDataStatistic::EVALUATE_RATE, 1000.0,
                                  0.0);
    // One station merged gives a single row, the value that the threshold added below is held
    // against.
    alarm->AddSelection(replay::MakeStationSelection(StationText(station)));
    if (!alarm->SelectMerged())
        return nullptr;
    alarm->AddThreshold(std::make_unique<AlarmThreshold>(level, AlarmThreshold::MODE_CROSSING));
    return std::make_unique<MonitorAlarmRequestMessage>(std::move(alarm), false, true);
}

// Both directions of a station's partners, as the device display asks, but
// every 5 s.
std::unique_ptr<ThreadMessage> Partners(std::uint64_t identifier, const DataSetClock& clock, std::uint32_t station)
{
    auto query = std::make_unique<MonitorConversation>(
        identifier, 3, 2, MonitorData::TARGET_TOTAL, MonitorData::DATA_CUMULATIVE, MonitorConversation::kBidirectional,
        TimeSpan(5, TimeUnitSeconds), 0, clock);
    // SelectDiscrete is reached only when the selection was accepted. A failure of either gives
    // null and the query is left out, like the other builders' failures.
    if (!query->AddSelection(replay::MakeStationSelection(StationText(station))) || !query->SelectDiscrete())
        return nullptr;
    return std::make_unique<MonitorConversationRequestMessage>(std::move(query), false, true);
}

// Every kind: trends of all traffic (packets), of what one station sends
// (octets per second) and of three stations one row each; a conversation
// query; the summaries of two stations as the displays ask; alarms on the
// send rate of two stations.
std::vector<std::unique_ptr<ThreadMessage>> MakeRequests(const DataSetClock& clock)
{
    // Each call builds a new set, because sending a request gives it away. The identifiers 1 to 8
    // become the "action" sections of the digest, so changing one moves or renames a recorded
    // section.
    std::vector<std::unique_ptr<ThreadMessage>> requests;
    std::vector<std::unique_ptr<Tuple>> all;
    // A tuple with nothing set restricts nothing, so trend 1 covers the traffic of all stations.
    all.push_back(std::make_unique<Tuple>());
    requests.push_back(Trend(1, clock, MonitorDataStatistic::MODE_PACKETS, MonitorDataStatistic::EVALUATE_RAW,
                             std::move(all), false));
    std::vector<std::unique_ptr<Tuple>> one;
    one.push_back(replay::MakeStationSelection(StationText(0)));
    requests.push_back(Trend(2, clock, MonitorDataStatistic::MODE_OCTETS, MonitorDataStatistic::EVALUATE_RATE,
                             std::move(one), false));
    std::vector<std::unique_ptr<Tuple>> three;
    for (std::uint32_t station = 1; station <= 3; ++station)
        three.push_back(replay::MakeStationSelection(StationText(station)));
    requests.push_back(Trend(3, clock, MonitorDataStatistic::MODE_PACKETS, MonitorDataStatistic::EVALUATE_RAW,
                             std::move(three), true));
    requests.push_back(Partners(4, clock, 2));
    requests.push_back(std::make_unique<MonitorSummaryRequestMessage>(
        replay::MakeStationSummary(StationText(0), 5, clock), false, true));
    requests.push_back(std::make_unique<MonitorSummaryRequestMessage>(
        replay::MakeStationSummary(StationText(5), 6, clock), false, true));
    requests.push_back(Alarm(7, clock, 0, 10.0));
    requests.push_back(Alarm(8, clock, 7, 40.0));
    // A query that could not be built is removed here so that no null message is sent. It then
    // shows as a missing action section when the digests are compared.
    requests.erase(std::remove(requests.begin(), requests.end(), nullptr), requests.end());
    return requests;
}

// ---------------------------------------------------------------------------
// The digests.

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text cannot loop: "a" to "aa" turns "aba" into "aabaa". An empty search text would match
    // everywhere and is stopped by the condition.
    for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A long output: its first rows as they are, then a line per block of
// rows with the block's FNV-1a hash, so that the text stays small and a
// difference still shows which rows it lies in.
std::string Condensed(const std::string& text)
{
    // With 700 rows, the first 200 are written in full, then come the lines "rows 201-450" and
    // "rows 451-700", and last "rows 700" as the total.
    constexpr std::size_t kRowsInFull = 200;
    constexpr std::size_t kBlockRows = 250;
    std::istringstream in(text);
    std::string condensed;
    std::size_t row = 0;
    std::size_t blockStart = 0;
    std::uint64_t hash = 14695981039346656037ULL;
    const auto flush = [&] {
        // Nothing has been hashed since the last block, so no line is due. This is the case for up
        // to 200 rows, and when the last block was exactly full.
        if (row <= blockStart)
            return;
        char line[96];
        std::snprintf(line, sizeof line, "rows %zu-%zu: fnv1a %016llx\n", blockStart + 1, row,
                      static_cast<unsigned long long>(hash));
        condensed += line;
        // Starting afresh keeps the blocks independent: one changed row changes one block's hash.
        // An added or removed row still shifts all the rows behind it and so changes the later
        // blocks too.
        hash = 14695981039346656037ULL;
        blockStart = row;
    };
    for (std::string line; std::getline(in, line);) {
        if (row < kRowsInFull) {
            condensed += line + "\n";
            // The block start moves along with the rows written in full, so the first hashed block
            // begins right behind them.
            blockStart = ++row;
            continue;
        }
        // The line end is hashed too, so the rows "ab", "c" and "a", "bc" give different hashes.
        // The cast below keeps bytes from 0x80 up from being sign-extended into the upper bits.
        for (const char c : line + "\n") {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ULL;
        }
        if (++row - blockStart == kBlockRows)
            flush();
    }
    // Writes the last block when it has fewer than 250 rows; without it those rows would only show
    // in the total.
    flush();
    return condensed + "rows " + std::to_string(row) + "\n";
}

// The korvane-replay modes of ReplayMode.h that read what was accounted.
std::string ModesDigest(const std::string& path)
{
    std::string digest;
    // The file is replayed once for each mode, in this fixed order, which is also the order of the
    // sections in the digest.
    for (const char* option : {"--intervals", "--conversations", "--totals", "--hosts"}) {
        const replay::ReplayModeEntry* entry = nullptr;
        for (const replay::ReplayModeEntry& mode : replay::GetReplayModes())
            if (std::string(mode.m_Option) == option)
                entry = &mode;
        digest += std::string("## korvane-replay ") + option + "\n";
        // A mode that is no longer in the table becomes a line of the digest, so the comparison
        // fails with a readable difference and the remaining modes still run.
        if (entry == nullptr) {
            digest += "(no such mode)\n";
            continue;
        }
        std::ostringstream out;
        std::unique_ptr<replay::ReplayMode> mode;
        std::string error;
        const bool ok = replay::ReplayCapturePackets(
            path,
            [&](Packet& packet) {
                // The mode is made when the first packet arrives and used for all later ones. A
                // capture without packets therefore makes none, which is why Finish is called only
                // after a test.
                if (!mode)
                    mode = entry->m_Make(out);
                mode->OnPacket(packet);
            },
            error);
        if (mode)
            mode->Finish();
        // Only the conversations go through Condensed; the other modes are recorded row by row, so
        // a difference in them is shown directly.
        digest += std::string(option) == "--conversations" ? Condensed(out.str()) : out.str();
        if (!ok)
            digest += "error: " + error + "\n";
    }
    return digest;
}

// korvane-replay --monitor, --partners and --summary, in process.
std::string MonitorModesDigest(const std::string& path)
{
    std::string digest = "## korvane-replay --monitor\n";
    {
        std::ostringstream out;
        replay::MonitorReplayOptions options;
        options.m_Path = path;
        options.m_Out = &out;
        replay::MonitorReplayResult result;
        const bool ok = replay::RunMonitorReplay(options, result);
        // The scratch folder's path is not a result and may change from run to run, so a fixed
        // word stands in for it, in error texts as well.
        digest += ReplaceAll(out.str(), path, "CAPTURE");
        digest += ok ? "" : "error: " + ReplaceAll(result.m_Error, path, "CAPTURE") + "\n";
    }
    // Each station in this list adds a section with its address in the heading, so more stations
    // can be added without other changes here.
    for (const std::uint32_t station : {9u}) {
        digest += "## korvane-replay --partners " + StationText(station) + "\n";
        replay::PartnersReplayResult result;
        if (replay::RunPartnersReplay(path, replay::MakeStationSelection(StationText(station)), result)) {
            std::ostringstream out;
            replay::WritePartners(result.m_LastReply.get(), out);
            digest += out.str();
        } else {
            digest += "error: " + ReplaceAll(result.m_Replay.m_Error, path, "CAPTURE") + "\n";
        }
    }
    for (const std::uint32_t station : {0u}) {
        digest += "## korvane-replay --summary " + StationText(station) + "\n";
        std::ostringstream out;
        replay::SummaryReplayResult result;
        const bool ok = replay::RunSummaryReplay(StationText(station), path, out, result);
        digest += out.str();
        digest += ok ? "" : "error: " + ReplaceAll(result.m_Error, path, "CAPTURE") + "\n";
    }
    return digest;
}

// The standing queries installed before the start of a replay through the
// monitor thread; the clock moved on by `advance` after the last frame.
std::string QueriesDigest(const std::string& path, const TimeSpan& advance)
{
    // The reply callback below holds a reference to this log, so it has to live until the replay
    // has returned.
    ReplyLog log;
    replay::MonitorReplayOptions options;
    options.m_Path = path;
    options.m_AdvanceAfterEnd = advance;
    options.m_MakeRequests = [](const DataSetClock& clock) { return MakeRequests(clock); };
    options.m_OnReply = [&log](ThreadMessage& message) { log.Take(message); };
    replay::MonitorReplayResult result;
    // The raw span is in units of 100 ns, so 10,000 of them make a millisecond: 1.5 s is
    // 15,000,000 raw and is written as 1500.
    std::string digest = "## queries through the monitor thread, the clock moved on " +
                         std::to_string(advance.GetRaw() / 10'000) + " ms after the last frame\n";
    if (!replay::RunMonitorReplay(options, result))
        return digest + "error: " + ReplaceAll(result.m_Error, path, "CAPTURE") + "\n";
    // The frame and tick counts are compared as well, so a replay that loses a frame or a tick is
    // noticed even when no reply changes.
    return digest + "frames " + std::to_string(result.m_Frames) + ", ticks " + std::to_string(result.m_Ticks) +
           "\n" + log.Text();
}

// Either the text to compare or the reason why there is none. The test looks at the failure first,
// so a text is neither compared nor recorded after a run that did not complete.
struct Digest {
    std::string m_Text;
    std::string m_Failure;
};

// A file of the capture in a scratch folder.
std::string WriteCapture(const ScratchFolder& folder, const std::vector<pcapgen::Frame>& frames)
{
    return folder.Write("golden.pcap", frames);
}

Digest ReplayDigest(const Capture& capture, const TimeSpan& advance)
{
    // The folder has to stay until the last of the three digests is made, because each of them
    // opens the file again.
    ScratchFolder folder;
    const std::string path = WriteCapture(folder, FramesOf(capture));
    if (path.empty())
        return {{}, "the capture was not written"};
    return {ModesDigest(path) + MonitorModesDigest(path) + QueriesDigest(path, advance), {}};
}

// The queries on a capture let out at the test's pace: a reset of the monitor
// a third of the way in, a restart (after which the queries are installed
// again) two thirds of the way in, then the rest and an interval and more of
// capture time after the last frame.
Digest ResetAndRestartDigest(const Capture& capture)
{
    const std::vector<pcapgen::Frame> frames = FramesOf(capture);
    ScratchFolder folder;
    const std::string path = WriteCapture(folder, frames);
    if (path.empty())
        return {{}, "the capture was not written"};
    const std::uint64_t firstUs = frames.front().m_TimeMicroseconds;
    const std::uint64_t lastUs = frames.back().m_TimeMicroseconds;
    // Counts the frames strictly earlier than the given time. This is the exact number the monitor
    // must have accounted before its clock may move there.
    const auto before = [&frames](std::uint64_t us) {
        return static_cast<std::uint64_t>(std::count_if(frames.begin(), frames.end(), [us](const pcapgen::Frame& f) {
            return f.m_TimeMicroseconds < us;
        }));
    };
    // Rounds down to the sampling grid, so that the reset and the restart fall on a sample time
    // and not somewhere between two.
    const auto onGrid = [](std::uint64_t us) { return us / kSampleUs * kSampleUs; };
    const std::uint64_t resetUs = onGrid(firstUs + (lastUs - firstUs) / 3);
    const std::uint64_t restartUs = onGrid(firstUs + (lastUs - firstUs) * 2 / 3);

    // Shared between the test and the paced replay, so the test can go on moving it after the
    // PacedReplay object has been released.
    auto clock = std::make_shared<SteppedPacketClock>();
    auto paced = std::make_unique<PacedReplay>(clock);
    MonitorHarness harness({"file:" + path}, FromMicroseconds(firstUs));
    ReplyLog log;
    // The phase changes only once the answer has been seen. Replies that arrive before the answer
    // still count to the old phase, those after it to the new one.
    harness.m_OnMessage = [&log](ThreadMessage& message) {
        log.Take(message);
        if (message.m_Number == WM_Monitor_Reset)
            log.SetPhase("after reset");
        else if (message.m_Number == WM_Monitor_Restart)
            log.SetPhase("after restart");
    };
    std::string failure;
    // Keeps the first failure. When releaseUntil has already stored its own text with the frame
    // counts, the general text passed here does not replace it.
    const auto check = [&failure](bool ok, const char* what) {
        if (!ok && failure.empty())
            failure = what;
        return ok;
    };
    const auto install = [&] {
        bool sent = true;
        // Send stands before the && so that the remaining requests are still sent after one has
        // failed.
        for (std::unique_ptr<ThreadMessage>& request : MakeRequests(harness.Clock()))
            sent = harness.Send(std::move(request)) && sent;
        return sent;
    };
    // Lets out the frames before a time, waits until they are accounted, and only then moves the
    // monitor's clock there. The other order would let samples be taken before their frames had
    // arrived.
    const auto releaseUntil = [&](std::uint64_t us) {
        // The packet clock counts nanoseconds from the first frame and stops one short of the
        // target: for +5 s it is 4,999,999,999, so a frame at exactly 5 s stays back, as before()
        // counts it. The time must lie after the first frame, or the subtraction would wrap.
        clock->m_Now.store((us - firstUs) * 1000 - 1);
        const std::uint64_t expected = before(us);
        if (!harness.WaitFor([&] { return harness.GetMonitor()->GetFramesAccounted() == expected; }, 60000)) {
            failure = std::to_string(harness.GetMonitor()->GetFramesAccounted()) + " frames accounted of " +
                      std::to_string(expected) + " before +" + std::to_string((us - firstUs) / 1000) + " ms";
            return false;
        }
        return harness.AdvanceTo(FromMicroseconds(us), 60000);
    };
    // The && chain stops at the first step that fails, and later steps rely on earlier ones. The
    // paced replay is released once the adapters message has come. After the restart the clock
    // jumps far ahead to let out all remaining frames, and the monitor's clock follows only at the
    // end of the file, to 305 s past the last frame's grid time.
    const bool ran = check(harness.Start(), "the monitor did not start") &&
                     check(harness.WaitForMessage(WM_State_Adapters) != nullptr, "no adapters message") &&
                     (paced.reset(), true) && check(install(), "a request was not sent") &&
                     check(harness.SendStart(), "the start was not sent") &&
                     check(harness.WaitForMessage(WM_Monitor_Start) != nullptr, "no start answer") &&
                     // The adapter's pacing starts from the clock's value at the
                     // first frame: the clock moves only once that is out.
                     check(harness.WaitFor([&] { return harness.GetMonitor()->GetFramesAccounted() ==
                                                        before(firstUs + 1); }),
                           "the first frame was not accounted") &&
                     check(releaseUntil(resetUs), "the frames before the reset were not accounted") &&
                     check(harness.Send(std::make_unique<MonitorControlResetMessage>(true, true)), "no reset sent") &&
                     check(harness.WaitForMessage(WM_Monitor_Reset) != nullptr, "no reset answer") &&
                     check(harness.Settle(), "the reset was not settled") &&
                     check(releaseUntil(restartUs), "the frames before the restart were not accounted") &&
                     check(harness.Send(std::make_unique<MonitorControlRestartMessage>(true, true)),
                           "no restart sent") &&
                     check(harness.WaitForMessage(WM_Monitor_Restart) != nullptr, "no restart answer") &&
                     check(install(), "a request was not sent again") &&
                     check(harness.Settle(), "the restart was not settled") &&
                     (clock->m_Now.store(std::numeric_limits<std::uint64_t>::max() >> 1), true) &&
                     check(harness.WaitForFileEnd(120000), "the file did not end") &&
                     check(harness.AdvanceTo(FromMicroseconds(onGrid(lastUs) + kIntervalUs + 5 * kSecondUs), 120000),
                           "the clock was not moved on") &&
                     check(harness.Settle(), "the last replies were not settled");
    // Read before Stop, and with a test for null, because after a failed start there may be no
    // monitor to ask.
    const std::uint64_t accounted = harness.GetMonitor() != nullptr ? harness.GetMonitor()->GetFramesAccounted() : 0;
    // Stopping comes before both returns, so the log's text is taken when the run is over.
    harness.Stop();
    if (!ran)
        return {{}, failure};
    return {"## queries through the monitor thread: reset at +" + std::to_string((resetUs - firstUs) / 1000) +
                " ms, restart at +" + std::to_string((restartUs - firstUs) / 1000) + " ms, frames " +
                std::to_string(accounted) + "\n" + log.Text(),
            {}};
}

// ---------------------------------------------------------------------------
// The comparison.

std::vector<std::string> Lines(const std::string& text)
{
    // The line ends are dropped, so two texts that differ only in a missing final line end give
    // the same lines here. The test therefore compares the whole texts first and uses the lines
    // just for its message.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool Recording()
{
    const char* record = std::getenv("KORVANE_RECORD_GOLDEN");
    // Only the exact text "1" turns recording on. When the variable is unset, empty or "0", the
    // test compares.
    return record != nullptr && std::string(record) == "1";
}

std::string GoldenPath(const std::string& name)
{
    // The folder is a macro set by the build, so the digests are found whatever directory the test
    // is started from.
    return std::string(KORVANE_GOLDEN_DIR) + "/" + name + ".txt";
}

// The name becomes part of the test's name, where hyphens are not allowed, so the file has a name
// of its own. The function is a plain pointer: the capture is made when the test runs, not when
// the cases are registered.
struct GoldenCase {
    const char* m_Name;
    const char* m_File;
    Digest (*m_Make)();
};

// GoogleTest finds this overload by the argument's type and prints the case's name. Otherwise it
// would print the bytes of the struct, which here are pointers.
void PrintTo(const GoldenCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class MonitorGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(MonitorGoldenTest, ResultsAreTheRecordedOnes)
{
    const GoldenCase& c = GetParam();
    const Digest digest = c.m_Make();
    // Comes before the recording branch, so a run that broke off cannot overwrite a recorded
    // digest.
    ASSERT_TRUE(digest.m_Failure.empty()) << digest.m_Failure;
    const std::string path = GoldenPath(c.m_File);
    if (Recording()) {
        // Binary here and when reading, so that line ends are not translated and the comparison
        // can go byte by byte.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << digest.m_Text;
        ASSERT_TRUE(out.good()) << "cannot write " << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path << " is missing; record it with KORVANE_RECORD_GOLDEN=1";
    // The extra parentheses round the first argument are needed: without them the line would
    // declare a function and not a string.
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (expected == digest.m_Text)
        return;
    const std::vector<std::string> want = Lines(expected);
    const std::vector<std::string> got = Lines(digest.m_Text);
    std::size_t line = 0;
    while (line < want.size() && line < got.size() && want[line] == got[line])
        ++line;
    // The section the first difference lies in.
    std::string section;
    // Up to the difference both texts are equal, so either could be searched; the last heading
    // found wins. If the heading itself differs, the section before it is named.
    for (std::size_t i = 0; i < line && i < got.size(); ++i)
        if (got[i].rfind("## ", 0) == 0 || got[i].rfind("action ", 0) == 0)
            section = got[i];
    ADD_FAILURE() << path << ": the first difference is at line " << line + 1 << " (in \"" << section << "\")\n"
                  << "  recorded: " << (line < want.size() ? want[line] : "(the end)") << "\n"
                  << "  now:      " << (line < got.size() ? got[line] : "(the end)") << "\n"
                  << want.size() << " lines recorded, " << got.size() << " now";
}

TEST(MonitorGoldenDigestTest, TheDigestOfOneCaptureIsTheSameEveryRun)
{
    // A small capture, replayed twice in one process: nothing of the run
    // (addresses, wall-clock times, hash orders) leaks into the text.
    const Capture small{5, 1'000, 12, kBoundaryUs + 10'000, 3'000};
    // One file serves both runs, so the path is the same in each and the replays alone are under
    // test.
    ScratchFolder folder;
    const std::string path = WriteCapture(folder, FramesOf(small));
    ASSERT_FALSE(path.empty());
    const TimeSpan advance(1'500, TimeUnitMilliseconds);
    // Each call builds its replay and its log anew, so the second run starts from the same point
    // as the first, and anything left over from the first would show as a difference.
    const std::string first = ModesDigest(path) + QueriesDigest(path, advance);
    const std::string second = ModesDigest(path) + QueriesDigest(path, advance);
    EXPECT_EQ(first, second);
    // A section is written only for an action that has replied, so this also rules out that two
    // texts without any replies were found equal.
    EXPECT_NE(first.find("action 8\n"), std::string::npos) << "every query replied";
}

// The cases differ in how far the clock runs on: 1.5 s stays close to the last frame, while 301 s
// is longer than a 300 s interval and so passes another interval end. The reset case uses the same
// capture as the second one, but lets it out step by step.
INSTANTIATE_TEST_SUITE_P(
    Captures, MonitorGoldenTest,
    ::testing::Values(
        GoldenCase{"SteadyTrafficOfFiftyStations", "steady",
                   [] { return ReplayDigest(kSteady, TimeSpan(1'500, TimeUnitMilliseconds)); }},
        GoldenCase{"TrafficAcrossAnIntervalEndThenAWholeIntervalMore", "across-interval",
                   [] { return ReplayDigest(kAcrossInterval, TimeSpan(301, TimeUnitSeconds)); }},
        GoldenCase{"QueriesThroughAResetAndARestart", "reset-restart",
                   [] { return ResetAndRestartDigest(kAcrossInterval); }}),
    [](const auto& info) { return std::string(info.param.m_Name); });

} // namespace
