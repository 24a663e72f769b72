// A device's data logs on live data: the application runs its real monitor
// on a capture of a server ("srv", 10.0.0.2, 10 Mbit/s) that sends a client
// (10.0.0.1) 50 UDP frames a second of 200 octets and gets 25 of 100 back,
// while a visitor (10.0.0.3) sends it 10 frames a second of 100 octets to
// port 161. Logging runs at a 10-second interval, and every full period
// becomes one summary line, a line per partner (the visitor only sends)
// and a line per protocol (the visitor's only arrives), again after the
// monitor has been restarted.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/CCfgWardline.h"
#include "displays/DeviceDoc.h"
#include "tests/displays/DataLogLines.h"
#include "tests/displays/PacedDisplayFixture.h"
#include "tests/support/ScopedUserLocale.h"
#include "tests/support/TextFiles.h"

namespace {

using namespace paced_display;
using displays_test::LogBody;
using displays_test::LogLines;
using displays_test::SplitFields;
using monitor_harness::CountedFrameOctets;
using monitor_harness::UdpDataLengthFor;

constexpr std::uint64_t kPeriodUs = 10 * kSecondUs;
constexpr int kIntervalSeconds = 10;
constexpr std::uint8_t kClient = 1;
constexpr std::uint8_t kServer = 2;
constexpr std::uint8_t kVisitor = 3;

class DeviceDataLogTest : public PacedDisplayTest {
protected:
    void SetUp() override
    {
        const std::uint64_t startUs = kEpochUs;
        const std::uint64_t endUs = startUs + 600 * kSecondUs;
        const StationStream toClient{kServer, kClient, {{startUs, endUs, 50}}, 53, 1029, UdpDataLengthFor(200)};
        const StationStream fromClient{kClient, kServer, {{startUs, endUs, 25}}, 1029, 53, UdpDataLengthFor(100)};
        const StationStream fromVisitor{kVisitor, kServer, {{startUs, endUs, 10}}, 1030, 161, UdpDataLengthFor(100)};
        ASSERT_EQ(CountedFrameOctets(toClient), 200u);
        ASSERT_EQ(CountedFrameOctets(fromClient), 100u);
        ASSERT_EQ(CountedFrameOctets(fromVisitor), 100u);
        shelltest::DeviceRow srv{"srv", "10.0.0.2", true};
        srv.maxBandwidth = 10'000'000;
        StartOnCapture({toClient, fromClient, fromVisitor}, startUs, {srv});
        if (HasFatalFailure())
            return;

        // Logging as the program starts it for a device that asks for it,
        // at the test's interval.
        m_App->m_CsvInterval = kIntervalSeconds;
        m_App->GetSystemSettings()->SetCsvLoggingEnabled(true);
        m_App->SetTemplateFactories(
            CWardlineApp::TEMPLATE_DEVICE_LOGGING, [this] { return std::make_unique<DeviceDoc>(m_App.get()); },
            [] { return nullptr; }, [] { return nullptr; });
        // Logging starts two periods into the capture; its actions run on
        // the monitor's clock, so every period from there on is a whole one.
        m_LastRunUs = startUs + 2 * kPeriodUs;
        ReleaseUntil(m_LastRunUs);
        ASSERT_TRUE(m_App->GetViewAdministration().StartDeviceLogging(*DeviceItem("srv")));
        // The initial replies of the two trends make the first summary line.
        ASSERT_TRUE(PumpUntil([&] { return SummaryLines().size() == 1; })) << "no initial summary line";
    }

    std::filesystem::path LogFile(const std::string& prefix) const
    {
        for (const std::string& name : FolderEntries(std::filesystem::path(Home()) / "Control_log"))
            if (name.rfind(prefix + "srv_", 0) == 0)
                return std::filesystem::path(Home()) / "Control_log" / name;
        return {};
    }
    // The lines of a log after its header.
    std::vector<std::string> Body(const std::string& prefix) const
    {
        return LogBody(std::filesystem::path(Home()) / "Control_log", prefix + "srv_");
    }
    std::vector<std::string> SummaryLines() const { return Body("DevSum_"); }

    // What one period added to the three logs.
    struct Period {
        std::vector<std::string> m_Summary;
        std::vector<std::string> m_Conversations;
        std::vector<std::string> m_Protocols;
    };
    // Moves the capture on by one period at a time to `us`; the lines each
    // period added.
    std::vector<Period> RunPeriodsTo(std::uint64_t us)
    {
        std::vector<Period> periods;
        for (std::uint64_t t = m_LastRunUs + kPeriodUs; t <= us; t += kPeriodUs) {
            const std::size_t summary = Body("DevSum_").size();
            const std::size_t conversations = Body("DevConv_").size();
            const std::size_t protocols = Body("DevProt_").size();
            ReleaseUntil(t);
            if (HasFatalFailure())
                return periods;
            m_LastRunUs = t;
            Period period;
            const auto added = [](std::vector<std::string> lines, std::size_t before) {
                lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
                return lines;
            };
            period.m_Summary = added(Body("DevSum_"), summary);
            period.m_Conversations = added(Body("DevConv_"), conversations);
            period.m_Protocols = added(Body("DevProt_"), protocols);
            periods.push_back(std::move(period));
        }
        return periods;
    }

    // A full period of the scene in the three logs. With `partnersNew` the
    // partners were found anew in the period (after a restart): a row shows
    // no traffic in the update that made it, so there is no partner line.
    static void ExpectFullPeriod(const Period& period, bool partnersNew = false)
    {
        EXPECT_EQ(period.m_Summary.size(), 1u);
        for (const std::string& summary : period.m_Summary)
            EXPECT_TRUE(summary.ends_with(",135000,850,1.08")) << summary;

        if (partnersNew) {
            EXPECT_TRUE(period.m_Conversations.empty()) << ::testing::PrintToString(period.m_Conversations);
        } else {
            ExpectPartnerLines(period.m_Conversations);
        }

        // The visitor's protocol has a line of its own; the lines together
        // hold the server's traffic both ways.
        std::int64_t octets = 0;
        std::int64_t packets = 0;
        int snmp = 0;
        for (const std::string& line : period.m_Protocols) {
            const std::vector<std::string> fields = SplitFields(line);
            EXPECT_EQ(fields.size(), 6u) << line;
            if (fields.size() != 6u)
                continue;
            octets += std::stoll(fields[3]);
            packets += std::stoll(fields[4]);
            if (fields[2].rfind("SNMP", 0) == 0) {
                ++snmp;
                EXPECT_EQ(fields[3], "10000") << line;
                EXPECT_EQ(fields[4], "100") << line;
            }
        }
        EXPECT_EQ(snmp, 1) << ::testing::PrintToString(period.m_Protocols);
        EXPECT_EQ(octets, 135000);
        EXPECT_EQ(packets, 850);
    }
    // A line for each partner (the visitor only sends) with its traffic of
    // a full period.
    static void ExpectPartnerLines(const std::vector<std::string>& lines)
    {
        std::map<std::string, std::vector<std::string>> partners;
        for (const std::string& line : lines) {
            const std::vector<std::string> fields = SplitFields(line);
            EXPECT_EQ(fields.size(), 12u) << line;
            if (fields.size() == 12u)
                partners[fields[3]] = fields;
        }
        EXPECT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
        // TX octets and packets, RX octets and packets of each partner.
        const std::map<std::string, std::vector<std::string>> expected = {
            {"10.0.0.1", {"100000", "500", "25000", "250"}},
            {"10.0.0.3", {"0", "0", "10000", "100"}},
        };
        for (const auto& [ip, counts] : expected) {
            const auto found = partners.find(ip);
            if (found == partners.end()) {
                ADD_FAILURE() << "no line of " << ip;
                continue;
            }
            const std::vector<std::string>& fields = found->second;
            EXPECT_EQ((std::vector<std::string>{fields[6], fields[7], fields[9], fields[10]}), counts) << ip;
        }
    }

    std::uint64_t m_LastRunUs = 0;
};

TEST_F(DeviceDataLogTest, TheThreeLogsHaveTheirHeaders)
{
    const std::map<std::string, std::string> headers = {
        {"DevSum_", "Date,Time,Bytes,Packets,% Bandwidth"},
        {"DevConv_", "Date,Time,Host MAC,Host IP,Host IPX,Host DNS,TX Bytes,TX Packets,TX % Bandwidth,RX Bytes,RX "
                     "Packets,RX % Bandwidth"},
        {"DevProt_", "Date,Time,Protocol,Bytes,Packets,% Bandwidth"},
    };
    for (const auto& [prefix, header] : headers) {
        const std::filesystem::path file = LogFile(prefix);
        ASSERT_FALSE(file.empty()) << prefix;
        EXPECT_EQ(file.filename().string().size(), (prefix + "srv_YYYY_MM_DD.txt").size()) << file;
        const std::vector<std::string> lines = LogLines(file);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], header);
    }
}

// Every full period is one summary line with the server's traffic both
// ways against its bandwidth, a line for each partner (the visitor only
// sends) and a line for each protocol (the visitor's only arrives).
TEST_F(DeviceDataLogTest, EveryFullPeriodIsLogged)
{
    std::vector<Period> periods = RunPeriodsTo(m_LastRunUs + 5 * kPeriodUs);
    ASSERT_EQ(periods.size(), 5u);
    for (std::size_t i = 0; i < periods.size(); ++i) {
        SCOPED_TRACE("period " + std::to_string(i + 1));
        ExpectFullPeriod(periods[i]);
    }
}

// The scene run by a user whose locale writes numbers with a decimal comma
// (German): the locale is in force before the application starts and until
// it has gone.
class DeviceDataLogDecimalCommaTest : public DeviceDataLogTest {
protected:
    void SetUp() override
    {
        if (!m_Locale.IsActive())
            GTEST_SKIP() << m_Locale.MissingText();
        DeviceDataLogTest::SetUp();
    }

    ScopedUserLocale m_Locale{kDecimalCommaLocale};
};

// Other programs read the logs: whatever the user's locale, the bandwidth
// shares keep their decimal point ("1.08") and the lines their columns.
TEST_F(DeviceDataLogDecimalCommaTest, EveryFullPeriodIsLoggedWithDecimalPoints)
{
    const std::vector<Period> periods = RunPeriodsTo(m_LastRunUs + 2 * kPeriodUs);
    ASSERT_EQ(periods.size(), 2u);
    for (std::size_t i = 0; i < periods.size(); ++i) {
        SCOPED_TRACE("period " + std::to_string(i + 1));
        ExpectFullPeriod(periods[i]);
        for (const std::string& line : periods[i].m_Protocols) {
            const std::vector<std::string> fields = SplitFields(line);
            ASSERT_EQ(fields.size(), 6u) << line;
            EXPECT_EQ(fields[5].find('.'), fields[5].size() - 3) << line;
        }
    }
}

// A monitor restart deletes every action; the logging document asks again
// and the lines come back: from the first period after the restart, each
// is a whole period of the scene.
TEST_F(DeviceDataLogTest, TheLinesReturnAfterAMonitorRestart)
{
    const std::size_t before = SummaryLines().size();
    m_App->RestartMonitor();
    ASSERT_TRUE(PumpUntil([&] { return !m_App->IsIgnoringReplies(); })) << "no answer to the restart";
    // The new actions' initial replies make a summary line, as at the start.
    ASSERT_TRUE(PumpUntil([&] { return SummaryLines().size() == before + 1; })) << "no initial summary line";
    // From then on the three logs go on: the server's traffic and its
    // protocols (the visitor's SNMP among them) from the first period, its
    // partners (the visitor's receive-only line too) from the second, as
    // the restart forgot them.
    const std::vector<Period> periods = RunPeriodsTo(m_LastRunUs + 4 * kPeriodUs);
    ASSERT_EQ(periods.size(), 4u);
    for (std::size_t i = 0; i < periods.size(); ++i) {
        SCOPED_TRACE("period " + std::to_string(i + 1) + " after the restart");
        ExpectFullPeriod(periods[i], i == 0);
    }
}

} // namespace
