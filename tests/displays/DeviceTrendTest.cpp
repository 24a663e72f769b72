// How a device's trend names its items: the device's own traffic out and in,
// or one item per host by the trend's name type, with the fallback mark when
// the wanted kind of name is missing.
#include <gtest/gtest.h>

#include <string>

#include "displays/CDisplayDoc.h"
#include "displays/DeviceTrend.h"
#include "tests/capture/NameTableTestSupport.h"

namespace {

// The trend view working on a settings block of its own, without a document.
class TestTrend : public DeviceTrend {
public:
    // The view keeps this pointer and reads the settings through it, so each test declares its
    // TrendSettings before the view and changes made to the block later show in the next
    // GetItemName call.
    explicit TestTrend(TrendSettings* settings) { m_Settings = settings; }
};

struct NameCase {
    const char* label;
    const char* mac;
    const char* ip;
    // Resolved name of the IP address (null: none).
    const char* ipName;
    // Goes into TrendSettings::m_NameType; the cases run through the values 0 to 5.
    int nameType;
    // "<mac>" stands for the MAC address text.
    const char* expected;
    // The mark GetItemName reports beside the name: 0 when the wanted kind of name was found, 16
    // when another kind had to stand in for it.
    int mark;
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) { return out << c.label; }

class HostItemNameTest : public ::testing::TestWithParam<NameCase>, protected TestHosts {};

TEST_P(HostItemNameTest, NamesTheHostItem)
{
    const NameCase& c = GetParam();
    HostAddress* host = Host(c.mac, c.ip);
    if (c.ipName != nullptr)
        host->GetIp()->SetName(c.ipName);
    TrendSettings settings;
    settings.m_ViewType = 1;
    settings.m_NameType = c.nameType;
    settings.m_Elements.Append().ReplaceHost(host);
    TestTrend view(&settings);

    std::string expected = c.expected;
    if (expected == "<mac>")
        expected = host->GetMac()->GetAddressText();
    // Neither 0 nor 16, so a GetItemName that leaves the mark unwritten fails the check below.
    int mark = -1;
    EXPECT_EQ(view.GetItemName(0, mark, nullptr), expected);
    EXPECT_EQ(mark, c.mark);
}

const NameCase kNameCases[] = {
    {"MacTypeGivesTheMacText", "00:00:00:00:00:0a", "10.0.0.10", "host.example.com", 0, "<mac>", 0},
    {"AddressTypeGivesTheIpText", "00:00:00:00:00:0a", "10.0.0.10", "host.example.com", 1, "10.0.0.10", 0},
    {"AddressTypeMarksAMacOnlyHost", "00:00:00:00:00:0b", nullptr, nullptr, 1, "<mac>", 16},
    {"ResolvedTypeGivesTheIpName", "00:00:00:00:00:0a", "10.0.0.10", "host.example.com", 2, "host.example.com", 0},
    {"DomainOfAThreeLetterTopLevelKeepsTwoLabels", "00:00:00:00:00:0a", "10.0.0.10", "host.example.com", 3,
     "example.com", 0},
    {"DomainOfADeeperNameKeepsTwoLabels", "00:00:00:00:00:0a", "10.0.0.10", "a.b.example.org", 3, "example.org",
     0},
    {"DomainUnderATwoLetterSecondLevelKeepsThreeLabels", "00:00:00:00:00:0a", "10.0.0.10", "host.example.co.uk", 3,
     "example.co.uk", 0},
    {"DomainOfATwoLetterTopLevelAloneStaysWhole", "00:00:00:00:00:0a", "10.0.0.10", "www.example.de", 3,
     "www.example.de", 0},
    {"DomainOfASingleLabelStaysWhole", "00:00:00:00:00:0a", "10.0.0.10", "localhost", 3, "localhost", 0},
    {"DomainOfANameEqualToItsIpTextStaysWhole", "00:00:00:00:00:0a", "10.0.0.123", nullptr, 3, "10.0.0.123", 0},
    {"DeviceTypeWithoutAConfiguredDeviceFallsBackToTheResolvedName", "00:00:00:00:00:0a", "10.0.0.10",
     "host.example.com", 4, "host.example.com", 16},
    {"IpOrMacTypeGivesTheIpText", "00:00:00:00:00:0a", "10.0.0.10", "host.example.com", 5, "10.0.0.10", 0},
    {"IpOrMacTypeMarksAMacOnlyHost", "00:00:00:00:00:0b", nullptr, nullptr, 5, "<mac>", 16},
};

INSTANTIATE_TEST_SUITE_P(NameTypes, HostItemNameTest, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

class DeviceTrendNameTest : public ::testing::Test, protected TestHosts {};

TEST_F(DeviceTrendNameTest, OwnTrafficItemsAreOutForTheFirstTrendAndInForTheSecond)
{
    TrendSettings settings;
    settings.m_ViewType = 0;
    // The same host three times over, so the names below can differ by the element's position
    // alone.
    for (int i = 0; i < 3; ++i)
        settings.m_Elements.Append().ReplaceHost(Host("00:00:00:00:00:0a", "10.0.0.10"));
    // The last element belongs to the second trend: of three elements, indexes 0 and 1 (3 - 1 = 2
    // of them) are named "Out" and index 2 is named "In".
    settings.m_SecondElementCount = 1;
    TestTrend view(&settings);
    int mark = -1;

    settings.m_DataType = 1;
    EXPECT_EQ(view.GetItemName(1, mark, nullptr), "Bytes Out:");
    EXPECT_EQ(view.GetItemName(2, mark, nullptr), "Bytes In:");
    settings.m_DataType = 0;
    EXPECT_EQ(view.GetItemName(0, mark, nullptr), "Packets Out:");
    EXPECT_EQ(view.GetItemName(2, mark, nullptr), "Packets In:");
    EXPECT_EQ(mark, 0);
}

TEST_F(DeviceTrendNameTest, AnElementWithoutAHostOrNoElementIsNamedUnknown)
{
    TrendSettings settings;
    settings.m_ViewType = 1;
    settings.m_NameType = 2;
    settings.m_Elements.Append();
    TestTrend view(&settings);
    int mark = -1;

    // Element 0 exists but has no host; -1 and 5 lie outside the list of one element. All three
    // give the placeholder instead of reading a missing host or element.
    EXPECT_EQ(view.GetItemName(0, mark, nullptr), "???");
    EXPECT_EQ(view.GetItemName(-1, mark, nullptr), "???");
    EXPECT_EQ(view.GetItemName(5, mark, nullptr), "???");
}

} // namespace
