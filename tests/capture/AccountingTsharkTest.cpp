// The accounting end to end: capture files made by korvane-pcapgen are
// replayed through the environment and one conversation pool (korvane-replay
// --totals, --hosts, --conversations), and what the conversations hold is
// compared with tshark's endpoint statistics (one tshark pass per capture)
// and with capinfos, and per protocol with the replay's protocol table
// (--protocols, which the decoder suite compares with tshark's display-filter
// counts). The engine counts a frame's captured bytes plus the 4-byte frame
// check sequence; the files are captured whole, so tshark's bytes (the
// length on the wire) are the captured bytes and octets = bytes + 4 x frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/TsharkTestSupport.h"

namespace {

using namespace capture_test;

constexpr std::int64_t kFcs = 4;

struct Counts {
    std::int64_t m_SentFrames = 0, m_SentOctets = 0, m_ReceivedFrames = 0, m_ReceivedOctets = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& t)
{
    return out << "sent " << t.m_SentFrames << " frames / " << t.m_SentOctets << " octets, received "
               << t.m_ReceivedFrames << " / " << t.m_ReceivedOctets;
}

// One row of --conversations.
struct ConversationRow {
    std::string m_Source, m_Destination;
    int m_Numbers[6] = {}; // interface, then the data link to presentation numbers
    int m_RefSession = 0;
    std::int64_t m_Frames = 0, m_Octets = 0;
};

// The rows of a tshark "-z endpoints,..." table by address: its transmitted
// and received packets and bytes, the bytes with 4 per packet added.
std::map<std::string, Counts> ReadEndpoints(const std::string& text)
{
    static const std::regex row(R"(^(\S+)\s+\d+\s+\d+\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s*$)");
    std::map<std::string, Counts> endpoints;
    for (const std::string& line : SplitLines(text)) {
        std::smatch m;
        if (!std::regex_match(line, m, row))
            continue;
        Counts& t = endpoints[m[1]];
        t.m_SentFrames = std::stoll(m[2]);
        t.m_SentOctets = std::stoll(m[3]) + kFcs * t.m_SentFrames;
        t.m_ReceivedFrames = std::stoll(m[4]);
        t.m_ReceivedOctets = std::stoll(m[5]) + kFcs * t.m_ReceivedFrames;
    }
    return endpoints;
}

// Every address of either table must have the same counts in both.
void ExpectSameByAddress(const std::map<std::string, Counts>& ours, const std::map<std::string, Counts>& theirs)
{
    std::set<std::string> addresses;
    for (const auto& entry : ours)
        addresses.insert(entry.first);
    for (const auto& entry : theirs)
        addresses.insert(entry.first);
    const auto get = [](const std::map<std::string, Counts>& table, const std::string& address) {
        const auto found = table.find(address);
        return found == table.end() ? Counts{} : found->second;
    };
    for (const std::string& address : addresses)
        EXPECT_EQ(get(ours, address), get(theirs, address)) << address;
}

struct GeneratedCapture {
    const char* m_Name;
    std::vector<std::string> m_Options;
};

void PrintTo(const GeneratedCapture& c, std::ostream* out)
{
    *out << c.m_Name;
}

// TCP, UDP, ICMP (with errors), ARP, IP fragments, IPX, NetBIOS and BOOTP
// from 0.0.0.0, among hundreds of stations; every frame captured whole.
const GeneratedCapture kCaptures[] = {
    {"hosts300", {"--seed", "3", "--frames", "6000", "--hosts", "300", "--truncate", "0"}},
    {"hosts900", {"--seed", "41", "--frames", "5000", "--hosts", "900", "--truncate", "0"}},
};

// A generated capture (made once per run) and what korvane-replay says of it.
class GeneratedCaptureTest : public ::testing::TestWithParam<GeneratedCapture> {
protected:
    void SetUp() override { m_File = CachedCapture(GetParam().m_Options, m_Folder); }

    // The CSV rows of a korvane-replay output after its header.
    std::vector<std::vector<std::string>> Replay(const char* mode, const char* header, std::size_t columns)
    {
        const RunResult run = CachedRun({KORVANE_REPLAY_PATH, mode, m_File}, m_Folder);
        EXPECT_EQ(run.m_Status, 0) << run.m_Err;
        const std::vector<std::string> lines = SplitLines(run.m_Out);
        std::vector<std::vector<std::string>> rows;
        if (lines.empty()) {
            ADD_FAILURE() << mode << " wrote nothing";
            return rows;
        }
        EXPECT_EQ(lines[0], header);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            rows.push_back(SplitCsv(lines[i]));
            EXPECT_EQ(rows.back().size(), columns) << mode << ": " << lines[i];
            rows.back().resize(columns);
        }
        return rows;
    }

    std::vector<ConversationRow> Conversations()
    {
        std::vector<ConversationRow> conversations;
        for (const auto& f :
             Replay("--conversations",
                    "source,destination,interface,link,network,transport,session,presentation,reference_session,"
                    "frames,octets",
                    11)) {
            ConversationRow row;
            row.m_Source = f[0];
            row.m_Destination = f[1];
            for (int i = 0; i < 6; ++i)
                row.m_Numbers[i] = std::stoi(f[2 + static_cast<std::size_t>(i)]);
            row.m_RefSession = std::stoi(f[8]);
            row.m_Frames = std::stoll(f[9]);
            row.m_Octets = std::stoll(f[10]);
            conversations.push_back(row);
        }
        return conversations;
    }

    TempFolder m_Folder;
    std::string m_File;
};

// The same, compared with what tshark and capinfos read from the capture.
class AccountingTsharkTest : public GeneratedCaptureTest {
protected:
    void SetUp() override
    {
        for (const char* program : {"tshark", "capinfos"})
            if (!HaveProgram(program))
                GTEST_SKIP() << program << " is not installed: no comparison";
        GeneratedCaptureTest::SetUp();
    }

    // What tshark reads from the capture, in one pass (made once per run).
    struct TsharkView {
        // Per frame: its source MAC, its IPv4 sources (each IPv4 header's,
        // an ICMP error's inner one too) and its length on the wire.
        struct Frame {
            std::string m_Mac;
            std::vector<std::string> m_IpSources;
            std::int64_t m_Length = 0;
        };
        std::vector<Frame> m_Frames;
        // The endpoint tables ("-z endpoints,ip" and "-z endpoints,eth").
        std::string m_IpEndpoints, m_EthernetEndpoints;
    };

    TsharkView Tshark()
    {
        const RunResult run = CachedRun({"tshark", "-n", "-r", m_File, "-T", "fields", "-E", "occurrence=a", "-e",
                                         "eth.src", "-e", "ip.src", "-e", "frame.len", "-z", "endpoints,ip", "-z",
                                         "endpoints,eth"},
                                        m_Folder);
        EXPECT_EQ(run.m_Status, 0) << run.m_Err;
        // A line per frame, then the tables, each between lines of '='.
        TsharkView view;
        std::string* table = nullptr;
        bool tables = false;
        for (const std::string& line : SplitLines(run.m_Out)) {
            if (line.starts_with("====")) {
                tables = true;
                table = nullptr;
            } else if (!tables) {
                std::vector<std::string> fields;
                std::istringstream row(line);
                for (std::string field; std::getline(row, field, '\t');)
                    fields.push_back(field);
                fields.resize(3);
                TsharkView::Frame frame;
                frame.m_Mac = fields[0];
                std::istringstream sources(fields[1]);
                for (std::string source; std::getline(sources, source, ',');)
                    frame.m_IpSources.push_back(source);
                frame.m_Length = fields[2].empty() ? -1 : std::stoll(fields[2]);
                view.m_Frames.push_back(frame);
            } else if (line.starts_with("IPv4 Endpoints")) {
                table = &view.m_IpEndpoints;
            } else if (line.starts_with("Ethernet Endpoints")) {
                table = &view.m_EthernetEndpoints;
            } else if (table != nullptr) {
                *table += line + "\n";
            }
        }
        return view;
    }
};

class AccountingReplayTest : public GeneratedCaptureTest {};

// --totals is the file's frame count and its bytes plus 4 per frame, and the
// sum of the conversations.
TEST_P(AccountingTsharkTest, TotalsEqualTheFile)
{
    const RunResult info = RunProgram({"capinfos", "-M", "-T", "-r", "-c", "-d", m_File}, m_Folder);
    ASSERT_EQ(info.m_Status, 0) << info.m_Err;
    const std::vector<std::string> fields = SplitCsv(std::regex_replace(info.m_Out, std::regex("\t"), ","));
    ASSERT_EQ(fields.size(), 3u) << info.m_Out;
    const std::int64_t frames = std::stoll(fields[1]);
    const std::int64_t bytes = std::stoll(fields[2]);

    const auto totals = Replay("--totals", "frames,octets", 2);
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(std::stoll(totals[0][0]), frames);
    EXPECT_EQ(std::stoll(totals[0][1]), bytes + kFcs * frames);

    std::int64_t conversationFrames = 0, conversationOctets = 0;
    for (const ConversationRow& row : Conversations()) {
        EXPECT_GT(row.m_Frames, 0);
        conversationFrames += row.m_Frames;
        conversationOctets += row.m_Octets;
    }
    EXPECT_EQ(conversationFrames, frames);
    EXPECT_EQ(conversationOctets, bytes + kFcs * frames);
}

// Per IP address: the IPv4 conversations summed by source and destination
// equal tshark's IPv4 endpoints. A frame from 0.0.0.0 belongs to the host of
// its source MAC: it counts for the address that host has (its name in the
// conversation rows), or under the MAC when the host has none.
TEST_P(AccountingTsharkTest, PerIpTrafficMatchesTsharkEndpoints)
{
    std::map<std::string, Counts> ours;
    for (const ConversationRow& row : Conversations()) {
        if (row.m_Numbers[2] != 0x0800)
            continue;
        Counts& source = ours[row.m_Source];
        source.m_SentFrames += row.m_Frames;
        source.m_SentOctets += row.m_Octets;
        Counts& destination = ours[row.m_Destination];
        destination.m_ReceivedFrames += row.m_Frames;
        destination.m_ReceivedOctets += row.m_Octets;
    }

    const TsharkView tshark = Tshark();
    std::map<std::string, Counts> expected = ReadEndpoints(tshark.m_IpEndpoints);
    ASSERT_GE(expected.size(), 250u) << "tshark's endpoint table was not read";
    const Counts unspecified = expected["0.0.0.0"];
    expected.erase("0.0.0.0");
    // The address of each MAC's hosts, from --hosts.
    std::map<std::string, std::vector<std::string>> addressesOfMac;
    for (const auto& f : Replay("--hosts", "mac,ip,ipx,mac_state,ip_state,ipx_state,frames_sent,octets_sent,"
                                           "frames_received,octets_received",
                                10))
        if (!f[1].empty())
            addressesOfMac[f[0]].push_back(f[1]);
    // The frames "ip.src == 0.0.0.0" selects: any of their IPv4 sources is 0.0.0.0.
    std::int64_t fromUnspecified = 0;
    for (const TsharkView::Frame& frame : tshark.m_Frames) {
        if (std::find(frame.m_IpSources.begin(), frame.m_IpSources.end(), "0.0.0.0") == frame.m_IpSources.end())
            continue;
        ASSERT_NE(frame.m_Mac, "");
        ASSERT_GE(frame.m_Length, 0) << frame.m_Mac;
        const std::vector<std::string>& addresses = addressesOfMac[frame.m_Mac];
        ASSERT_LE(addresses.size(), 1u) << "several hosts with MAC " << frame.m_Mac
                                        << ": the attribution is ambiguous";
        Counts& sender = expected[addresses.empty() ? frame.m_Mac : addresses[0]];
        ++sender.m_SentFrames;
        sender.m_SentOctets += frame.m_Length + kFcs;
        ++fromUnspecified;
    }
    EXPECT_EQ(fromUnspecified, unspecified.m_SentFrames);

    ExpectSameByAddress(ours, expected);
}

// Per MAC address: the hosts of --hosts with that MAC together sent and
// received what tshark's Ethernet endpoints say.
TEST_P(AccountingTsharkTest, HostCountsMatchTsharkEthernetEndpoints)
{
    std::map<std::string, Counts> ours;
    std::int64_t sent = 0, received = 0;
    for (const auto& f : Replay("--hosts", "mac,ip,ipx,mac_state,ip_state,ipx_state,frames_sent,octets_sent,"
                                           "frames_received,octets_received",
                                10)) {
        Counts& t = ours[f[0]];
        t.m_SentFrames += std::stoll(f[6]);
        t.m_SentOctets += std::stoll(f[7]);
        t.m_ReceivedFrames += std::stoll(f[8]);
        t.m_ReceivedOctets += std::stoll(f[9]);
        sent += std::stoll(f[6]);
        received += std::stoll(f[8]);
    }
    const TsharkView tshark = Tshark();
    const std::map<std::string, Counts> expected = ReadEndpoints(tshark.m_EthernetEndpoints);
    ASSERT_GE(expected.size(), 250u) << "tshark's endpoint table was not read";
    ExpectSameByAddress(ours, expected);
    // Every frame has a source and a destination host.
    EXPECT_EQ(sent, static_cast<std::int64_t>(tshark.m_Frames.size()));
    EXPECT_EQ(received, static_cast<std::int64_t>(tshark.m_Frames.size()));
}

// The frames and octets of the conversations summed by their data link,
// network, transport, session and presentation numbers equal the rows of
// those layers in the replay's protocol table of the same file.
TEST_P(AccountingReplayTest, ProtocolCountsMatchTheProtocolTable)
{
    using Key = std::pair<int, int>; // layer, number
    std::map<Key, std::pair<std::int64_t, std::int64_t>> ours, table;
    for (const ConversationRow& row : Conversations())
        for (int layer = 0; layer < 5; ++layer) {
            auto& counts = ours[{layer, row.m_Numbers[1 + layer]}];
            counts.first += row.m_Frames;
            counts.second += row.m_Octets;
        }
    for (const auto& f : Replay("--protocols", "layer,number,name,frames,octets", 5)) {
        const int layer = std::stoi(f[0]);
        if (layer < 5)
            table[{layer, std::stoi(f[1])}] = {std::stoll(f[3]), std::stoll(f[4])};
    }
    // The table holds every layer's protocols, dozens of rows.
    EXPECT_GE(table.size(), 40u);

    std::set<Key> keys;
    for (const auto& entry : ours)
        keys.insert(entry.first);
    for (const auto& entry : table)
        keys.insert(entry.first);
    for (const Key& key : keys) {
        const auto get = [&key](const auto& counts) {
            const auto found = counts.find(key);
            return found == counts.end() ? std::pair<std::int64_t, std::int64_t>{} : found->second;
        };
        const auto [frames, octets] = get(ours);
        const auto [tableFrames, tableOctets] = get(table);
        EXPECT_EQ(frames, tableFrames) << "frames of layer " << key.first << ", number " << key.second;
        EXPECT_EQ(octets, tableOctets) << "octets of layer " << key.first << ", number " << key.second;
    }
}

const auto kCaptureName = [](const auto& info) { return std::string(info.param.m_Name); };
INSTANTIATE_TEST_SUITE_P(GeneratedCaptures, AccountingTsharkTest, ::testing::ValuesIn(kCaptures), kCaptureName);
INSTANTIATE_TEST_SUITE_P(GeneratedCaptures, AccountingReplayTest, ::testing::ValuesIn(kCaptures), kCaptureName);

} // namespace
