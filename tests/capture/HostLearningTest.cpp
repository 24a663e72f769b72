// Host learning on the generator's host-learning capture (korvane-pcapgen
// --scenario hosts): the table korvane-replay --hosts prints, the same table
// learnt in process with its self-check, and the state changes reported.
// The expected rows follow the learning rules frame by frame; the comments
// say which frame decides each value.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/hosts/HostTable.h"
#include "tests/capture/CaptureFakes.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tools/replay/CaptureReplay.h"
#include "tools/replay/HostReplay.h"

namespace {

using namespace capture_test;

const std::string kA = "02:48:00:00:00:01";
const std::string kB = "02:48:00:00:00:02";
const std::string kC = "02:48:00:00:00:03";
const std::string kD = "02:48:00:00:00:04";
const std::string kE = "02:48:00:00:00:05";
const std::string kF = "02:48:00:00:00:06";
const std::string kMisdirected = "02:48:00:00:00:07";
const std::string kG = "02:48:00:00:00:08";
const std::string kH = "02:48:00:00:00:09";
const std::string kK = "02:48:00:00:00:0b";
const std::string kN = "02:48:00:00:00:0c";
const std::string kRouter = "02:48:00:00:00:fe";
const std::string kAll = "ff:ff:ff:ff:ff:ff";

struct Row {
    std::string m_Mac, m_Ip, m_Ipx, m_MacState, m_IpState, m_IpxState;
};

std::string Csv(const Row& row)
{
    const auto quoted = [](const std::string& text) {
        return text.find(',') == std::string::npos ? text : "\"" + text + "\"";
    };
    return row.m_Mac + "," + row.m_Ip + "," + quoted(row.m_Ipx) + "," + row.m_MacState + "," + row.m_IpState + "," +
           row.m_IpxState;
}

// In the order the hosts join the table. An address a host lacks keeps the
// initial state of the frame side that made the host (INITSRC, INITDST).
const std::vector<Row> kExpected = {
    // Frame 1, a -> b: a is first a source, b first a destination; a's IPX
    // comes with frame 17 (a to g over IPX, absorbed by a's primary host).
    {kA, "10.1.0.1", "00000010,024800000001", "AUTH", "AUTH", "AUTH"},
    // b answers in frame 2: its states stay those of frame 1.
    {kB, "10.1.0.2", "", "PROV", "PROV", "INITDST"},
    // A second IP behind a's MAC is a host of its own.
    {kA, "10.1.0.101", "", "AUTH", "AUTH", "INITSRC"},
    // The router's own address and two remote sources behind its MAC.
    {kRouter, "10.1.0.254", "", "AUTH", "AUTH", "INITSRC"},
    {kRouter, "192.168.5.7", "", "AUTH", "AUTH", "INITSRC"},
    {kRouter, "192.168.5.8", "", "AUTH", "AUTH", "INITSRC"},
    // A remote destination behind the router.
    {kRouter, "192.168.5.9", "", "PROV", "PROV", "INITDST"},
    // The subnet broadcast: a host, but never the broadcast MAC's primary
    // host, so the MAC-only frame to ff:ff:ff:ff:ff:ff below makes another.
    {kAll, "10.1.0.255", "", "PROV", "PROV", "INITDST"},
    // k sends without network layer; a sends to k at 10.1.0.11 (frame 20),
    // which k's primary host takes as a destination binding.
    {kK, "10.1.0.11", "", "AUTH", "PROV", "INITSRC"},
    // The broadcast MAC's primary host, first without IP; the ARP request
    // for 10.1.0.4 (frame 10) gives it that IP as a destination.
    {kAll, "10.1.0.4", "", "PROV", "PROV", "INITDST"},
    // The ARP request's sender, then the reply's sender.
    {kC, "10.1.0.3", "", "AUTH", "AUTH", "INITSRC"},
    {kD, "10.1.0.4", "", "AUTH", "AUTH", "INITSRC"},
    // Two MACs claim 10.1.0.5 as a source: both become duplicates.
    {kE, "10.1.0.5", "", "AUTH", "DUPLICATE", "INITSRC"},
    {kF, "10.1.0.5", "", "AUTH", "DUPLICATE", "INITSRC"},
    // 10.1.0.5 as a destination behind a MAC that is not its authoritative one.
    {kMisdirected, "10.1.0.5", "", "PROV", "MISROUTED", "INITDST"},
    // IPX: g and h, and the IPX broadcast node behind the broadcast MAC.
    {kG, "", "00000010,024800000008", "AUTH", "INITSRC", "AUTH"},
    {kH, "", "00000010,024800000009", "PROV", "INITDST", "PROV"},
    {kAll, "", "00000010,ffffffffffff", "PROV", "INITDST", "PROV"},
    // n's DHCP discover from 0.0.0.0 learns n by MAC only; its next frame
    // from 10.1.0.12 gives its primary host that IP as a source binding.
    {kN, "10.1.0.12", "", "AUTH", "AUTH", "INITSRC"},
    {kAll, "255.255.255.255", "", "PROV", "PROV", "INITDST"},
    // An IP multicast destination.
    {"01:00:5e:00:00:fb", "224.0.0.251", "", "PROV", "PROV", "INITDST"},
};

// A report as the user interface receives it: the event code and the
// addresses of the host copy.
struct Report {
    std::uint32_t m_Code;
    std::string m_Mac, m_Ip, m_Ipx;
    friend bool operator==(const Report&, const Report&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Report& r)
    {
        return out << r.m_Code << " " << r.m_Mac << " " << r.m_Ip << " " << r.m_Ipx;
    }
};

// In the order of the frames that cause them: MAC authoritative 3, IP
// authoritative 12, misrouted 4, duplicate 8, IPX authoritative 48. The
// second claimant of 10.1.0.5 is reported, then the first, which its claim
// made a duplicate too.
const std::vector<Report> kReports = {
    {HostTable::MacAuthoritative | HostTable::IpAuthoritative, kA, "10.1.0.1", ""},
    {HostTable::MacAuthoritative | HostTable::IpAuthoritative, kA, "10.1.0.101", ""},
    {HostTable::MacAuthoritative | HostTable::IpAuthoritative, kRouter, "10.1.0.254", ""},
    {HostTable::MacAuthoritative | HostTable::IpAuthoritative, kRouter, "192.168.5.7", ""},
    {HostTable::MacAuthoritative | HostTable::IpAuthoritative, kRouter, "192.168.5.8", ""},
    {HostTable::MacAuthoritative, kK, "", ""},
    {HostTable::MacAuthoritative | HostTable::IpAuthoritative, kC, "10.1.0.3", ""},
    {HostTable::MacAuthoritative | HostTable::IpAuthoritative, kD, "10.1.0.4", ""},
    {HostTable::MacAuthoritative | HostTable::IpAuthoritative, kE, "10.1.0.5", ""},
    {HostTable::MacAuthoritative | HostTable::IpDuplicate, kF, "10.1.0.5", ""},
    {HostTable::IpDuplicate, kE, "10.1.0.5", ""},
    {HostTable::IpMisrouted, kMisdirected, "10.1.0.5", ""},
    {HostTable::MacAuthoritative | HostTable::IpxAuthoritative, kG, "", "00000010,024800000008"},
    {HostTable::IpxAuthoritative, kA, "10.1.0.1", "00000010,024800000001"},
    {HostTable::MacAuthoritative, kN, "", ""},
    {HostTable::IpAuthoritative, kN, "10.1.0.12", ""},
};

// The reports recorded, with their three addresses.
std::vector<Report> Reports(const capture_fakes::AddressStateRecorder& recorder)
{
    std::vector<Report> reports;
    for (const capture_fakes::AddressStateReport& report : recorder.m_Reports)
        reports.push_back({report.m_Code, report.m_Mac, report.m_Ip, report.m_Ipx});
    return reports;
}

class HostLearningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_File = m_Folder.Path("hosts.pcap");
        const std::string made =
            CommandOutput(std::string(KORVANE_PCAPGEN_PATH) + " --scenario hosts " + m_File + " 2>&1 && echo made");
        ASSERT_EQ(made, "made\n");
    }

    TempFolder m_Folder;
    std::string m_File;
};

TEST_F(HostLearningTest, ReplayPrintsTheLearntTable)
{
    std::vector<std::string> lines =
        SplitLines(CommandOutput(std::string(KORVANE_REPLAY_PATH) + " --hosts " + m_File));
    // The four traffic columns after the states are the accounting's
    // (AccountingTsharkTest); here the learnt table is compared.
    for (std::size_t i = 1; i < lines.size(); ++i)
        for (int column = 0; column < 4 && lines[i].rfind(',') != std::string::npos; ++column)
            lines[i].erase(lines[i].rfind(','));
    std::vector<std::string> expected = {replay::kHostsHeader};
    for (const Row& row : kExpected)
        expected.push_back(Csv(row));
    EXPECT_EQ(lines, expected);
}

TEST_F(HostLearningTest, InProcessTableReportsItsChangesAndHoldsItsIndexes)
{
    replay::HostReplay hosts;
    capture_fakes::AddressStateRecorder reports;
    hosts.GetTable().SetAddressStateSink(&reports);
    std::string error;
    ASSERT_TRUE(replay::ReplayCapturePackets(m_File, [&](const Packet& packet) { hosts.Learn(packet); }, error))
        << error;
    EXPECT_EQ(Reports(reports), kReports);
    EXPECT_TRUE(hosts.GetTable().CheckIntegrity(true)) << hosts.GetTable().FormatAll(false);
    ASSERT_EQ(static_cast<std::size_t>(hosts.GetTable().GetCount()), kExpected.size());
    for (std::size_t i = 0; i < kExpected.size(); ++i)
        EXPECT_EQ(replay::FormatHostRow(*hosts.GetTable().GetAt(static_cast<int>(i))), Csv(kExpected[i]))
            << "host " << i;
}

} // namespace
