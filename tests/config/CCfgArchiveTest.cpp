// Tests of the configuration archive file: the new archive's bytes, round
// trips, cut and damaged files, the size limit, and earlier plain passwords.
#include "config/CCfgArchive.h"

#include "platform/Secrets.h"
#include "tests/support/TempHome.h"
#include "tests/support/TextFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::DateTimeStatus;
using platform::OleDateTime;
using Bytes = std::vector<std::uint8_t>;

// The 87 bytes of a new archive, item by item.
const Bytes kNewArchive = {
    0x00,                                                  // 1 spare text
    0x00, 0x00, 0x00, 0x00,                                // 2 spare number C
    0x00, 0x00, 0x00, 0x00,                                // 3 active testing disabled
    0x00, 0x00, 0x00, 0x00,                                // 4 use default log group and level
    0x00, 0x00, 0x00, 0x00,                                // 5 assign new devices
    0x01, 0x00, 0x00, 0x00,                                // 6 routing-error events
    0x00, 0x00, 0x00, 0x00,                                // 7 create local devices
    0x00, 0x00, 0x00, 0x00,                                // 8 event monitor disabled
    0x01, 0x00, 0x00, 0x00,                                // 9 use default messaging logon
    0x00, 0x00, 0x00, 0x00,                                // 10 data monitor disabled
    0x00, 0x00, 0x00, 0x00,                                // 11 configuration protected
    0x00, 0x00, 0x00, 0x00,                                // 12 save event status
    0x00,                                                  // 13 configuration password
    0x00,                                                  // 14 new-device class
    0x0A, 0x00, 0x00, 0x00,                                // 15 event clear minutes
    0x00, 0x00, 0x00, 0x00,                                // 16 spare number D
    0x00,                                                  // 17 default log group
    0x00,                                                  // 18 default log level
    0x00, 0x00, 0x00, 0x00,                                // 19 spare number A
    0x00,                                                  // 20 messaging user name
    0x00,                                                  // 21 messaging password
    0x00, 0x00, 0x00, 0x00,                                // 22 spare number B
    0x01, 0x00, 0x00, 0x00,                                // 23 new
    0x00, 0x00, 0x00, 0x00, 0xAB, 0xAA, 0xAA, 0xAA, 0xAA, 0x8C, 0xAC, 0x40, // 24 reset-totals schedule
    0x64, 0x00, 0x00, 0x00,                                // 25 event status entries
};

// Offsets of the texts' length bytes in a settings record whose texts are empty.
const std::vector<std::size_t> kSettingsTextOffsets = {0, 45, 46, 55, 56, 61, 62};
// Offsets of the texts' length bytes in a network record whose texts are empty.
const std::vector<std::size_t> kNetworkTextOffsets = {12, 13, 14, 27};

// Encodes settings and networks into archive bytes, changes or cuts those bytes at known offsets,
// and reads them back through CCfgArchive. Three outcomes are told apart: a clean read, a read
// that succeeds with a notice because the file ends inside a network record, and a failed read
// that leaves no settings and no networks. The helpers build the byte arrays, and the fixture's
// Read puts them into a file first, so that tests can also check that reading left it unchanged.
// The fixed offsets hold only while the texts before them are empty, as each text adds its own
// length to what follows.
std::string AsString(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The first array is taken by value and extended as a copy, so callers can append different
// records to the same head in a loop.
Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The index also decides the column 6 flag: even numbers set it and odd ones clear it, so networks
// made with 0 and 3 differ there. The other fields get values unlike those of a new network, so
// that a field lost on the way shows up in a comparison.
CCfgNet MakeNetwork(const std::string& name, int index)
{
    CCfgNet network;
    network.SetName(name);
    network.SetDescription("the " + name + " segment");
    network.SetAdapterAddress("00:1b:21:3c:4d:5e");
    network.SetAdapterIndex(index);
    network.SetColumn4Flag(true);
    network.SetColumn6Flag(index % 2 == 0);
    network.SetColumn7Text("seven");
    network.SetColumn5Date(OleDateTime(2001, 2, 3, 4, 5, 6));
    network.SetNew(false);
    return network;
}

// Encode always puts a settings record first, so a network record on its own is obtained by
// dropping the 87 bytes that default settings take. Offsets into the result therefore count from
// the start of the network record.
Bytes EmptyNetworkBytes()
{
    CCfgNet network;
    const Bytes all = CCfgArchive::Encode(CCfgWardline(), {&network});
    return Bytes(all.begin() + 87, all.end());
}

class CCfgArchiveTest : public ::testing::Test {
protected:
    // The bytes stay in m_File after the read, whether it succeeds or fails, and the callers
    // compare them to show that reading does not repair or shorten the file.
    bool Read(const Bytes& bytes, CCfgArchive::Content& content, std::string& error)
    {
        WriteFile(m_File, bytes);
        return CCfgArchive::Read(m_File, content, error);
    }

    // The two paths below are built from this member and from each other, so the declaration order
    // must stay as it is.
    TempHome m_Temp{"korvane-cfgarchive"};
    fs::path m_Folder = m_Temp.Path();
    fs::path m_File = m_Folder / "Config.kvt";
};

// ---- The new archive ------------------------------------------------------------

TEST_F(CCfgArchiveTest, NewSettingsAloneAreThe87BytesByteForByte)
{
    // The encoder is checked apart from the file, so a failure here points to the layout and a
    // failure only in the comparison below points to the writing.
    EXPECT_EQ(CCfgArchive::Encode(CCfgWardline(), {}), kNewArchive);

    std::string error;
    ASSERT_TRUE(CCfgArchive::Write(m_File, CCfgWardline(), {}, error)) << error;
    EXPECT_EQ(ReadFile(m_File), AsString(kNewArchive));
}

TEST_F(CCfgArchiveTest, The87BytesLoadANewRecordAndNoNetwork)
{
    CCfgArchive::Content content;
    std::string error;
    ASSERT_TRUE(Read(kNewArchive, content, error)) << error;
    ASSERT_NE(content.settings, nullptr);
    // Comparing with a default record covers the fields the archive does not hold as well: they
    // must be at their defaults after the read.
    EXPECT_TRUE(*content.settings == CCfgWardline());
    EXPECT_TRUE(content.settings->IsNew());
    EXPECT_EQ(content.settings->GetDBVersion(), "???");
    EXPECT_TRUE(content.networks.empty());
    // A file that ends exactly after the settings is complete, so no network is reported as left
    // out.
    EXPECT_TRUE(content.notice.empty());
}

TEST_F(CCfgArchiveTest, AnEmptyNetworkRecordIs32Bytes)
{
    // Three four-byte numbers (12), three empty texts (3), a date of status and value (4 + 8), the
    // empty name (1) and a last four-byte number (4) add up to 32.
    EXPECT_EQ(EmptyNetworkBytes().size(), 32u);
}

// ---- Round trips -------------------------------------------------------------

TEST_F(CCfgArchiveTest, SettingsAndNetworksComeBackAndTableOnlyFieldsAtTheirDefaults)
{
    CCfgWardline settings;
    settings.SetSpareText("spare");
    // A negative number shows that the sign survives the four bytes.
    settings.SetSpareNumberC(-3);
    settings.SetActiveTestingDisabled(true);
    settings.SetUseDefaultLogGroupLevel(true);
    settings.SetAssignNewDevices(true);
    settings.SetRoutingErrorEvents(false);
    settings.SetCreateLocalDevices(true);
    settings.SetEventMonitorDisabled(true);
    settings.SetUseDefaultMessagingLogon(false);
    settings.SetDataMonitorDisabled(true);
    settings.SetPasswordProtected(true);
    settings.SetSaveEventStatus(true);
    // This setter reports whether it succeeded, and without the password the later check of it
    // would mean nothing, so the test stops here on failure.
    ASSERT_TRUE(settings.SetConfigPassword("open sesame"));
    // One length byte cannot hold 300, so this text takes the wide form: 0xFF followed by the
    // length in two bytes.
    settings.SetNewDeviceClass(std::string(300, 'c'));
    settings.SetEventClearMinutes(25);
    settings.SetSpareNumberD(4);
    settings.SetDefaultLogGroup("Servers");
    settings.SetDefaultLogLevel("Critical");
    settings.SetSpareNumberA(1);
    settings.SetMessagingUserName("ops");
    ASSERT_TRUE(settings.SetMessagingPassword("mail secret"));
    settings.SetSpareNumberB(2);
    settings.SetNew(false);
    settings.SetResetTotalsTime(OleDateTime(1900, 1, 1, 6, 30, 0));
    settings.SetEventStatusEntries(250);
    // Not in the archive: these come back at their defaults.
    settings.SetMaxPacketSize(1514);
    settings.SetCaptureFileSize(7);
    settings.SetFixedLengthCaptureFile(true);
    settings.SetCaptureFileFormat(1);
    settings.SetPacketCaptureEnabled(true);
    settings.SetCsvLoggingEnabled(true);
    settings.SetCsvLoggingFrequency(3);
    settings.SetColumn23Flag(true);
    settings.SetColumn24Flag(true);
    settings.SetColumn25Flag(true);
    settings.SetDBVersion("DBV2.0a");

    // The slash in the name comes back as a hyphen, which the check for "LAN-1" below pins down.
    CCfgNet first = MakeNetwork("LAN/1", 0);
    CCfgNet second = MakeNetwork("DMZ", 3);
    // These four values have no place in a network record. They are set only so that the checks at
    // the end can show them back at their defaults.
    second.SetCaptureEnabled(true);
    second.SetColumn12Flag(true);
    second.SetReportMember(5, true);
    second.SetAdapterName("eth1");

    std::string error;
    ASSERT_TRUE(CCfgArchive::Write(m_File, settings, {&first, &second}, error)) << error;
    CCfgArchive::Content content;
    ASSERT_TRUE(CCfgArchive::Read(m_File, content, error)) << error;

    // The expected record starts as a copy and has just the fields outside the archive put back,
    // so a field that is archived but lost makes the comparison fail without a check of its own.
    CCfgWardline expected(settings);
    expected.SetMaxPacketSize(0);
    expected.SetCaptureFileSize(0);
    expected.SetFixedLengthCaptureFile(false);
    expected.SetCaptureFileFormat(0);
    expected.SetPacketCaptureEnabled(false);
    expected.SetCsvLoggingEnabled(false);
    expected.SetCsvLoggingFrequency(0);
    expected.SetColumn23Flag(false);
    expected.SetColumn24Flag(false);
    expected.SetColumn25Flag(false);
    expected.SetDBVersion("???");
    ASSERT_NE(content.settings, nullptr);
    EXPECT_TRUE(*content.settings == expected);
    EXPECT_TRUE(content.settings->CheckConfigPassword("open sesame"));
    EXPECT_EQ(content.settings->GetMessagingPassword(), "mail secret");

    ASSERT_EQ(content.networks.size(), 2u);
    // The first network carries no value outside the archive, so it can be compared as a whole;
    // the second one does and is checked field by field.
    EXPECT_TRUE(*content.networks[0] == first);
    EXPECT_EQ(content.networks[0]->GetName(), "LAN-1");
    const CCfgNet& read = *content.networks[1];
    EXPECT_EQ(read.GetName(), "DMZ");
    EXPECT_EQ(read.GetAdapterIndex(), 3);
    EXPECT_EQ(read.GetDescription(), "the DMZ segment");
    EXPECT_EQ(read.GetAdapterAddress(), "00:1b:21:3c:4d:5e");
    EXPECT_TRUE(read.IsColumn4Flag());
    // The index 3 is odd, so MakeNetwork left this flag clear.
    EXPECT_FALSE(read.IsColumn6Flag());
    EXPECT_EQ(read.GetColumn7Text(), "seven");
    EXPECT_EQ(read.GetColumn5Date().GetDate(), OleDateTime(2001, 2, 3, 4, 5, 6).GetDate());
    EXPECT_FALSE(read.IsNew());
    EXPECT_FALSE(read.IsCaptureEnabled());
    EXPECT_FALSE(read.IsColumn12Flag());
    EXPECT_FALSE(read.IsReportMember(5));
    EXPECT_EQ(read.GetAdapterName(), "");
}

TEST_F(CCfgArchiveTest, ANewNetworksNullDateComesBackNull)
{
    CCfgNet network;
    network.SetName("n");
    std::string error;
    ASSERT_TRUE(CCfgArchive::Write(m_File, CCfgWardline(), {&network}, error)) << error;
    CCfgArchive::Content content;
    ASSERT_TRUE(CCfgArchive::Read(m_File, content, error)) << error;
    ASSERT_EQ(content.networks.size(), 1u);
    // The null state is stored as a status beside the date value, so a date that was never set is
    // not read back as a real day.
    EXPECT_EQ(content.networks[0]->GetColumn5Date().GetStatus(), DateTimeStatus::null);
    EXPECT_EQ(content.networks[0]->GetAdapterIndex(), -1);
    EXPECT_TRUE(content.networks[0]->IsNew());
}

TEST_F(CCfgArchiveTest, ARewriteWithoutANetworkEndsAfterTheLastRecord)
{
    CCfgNet a = MakeNetwork("a", 0), b = MakeNetwork("b", 1), c = MakeNetwork("c", 2);
    std::string error;
    ASSERT_TRUE(CCfgArchive::Write(m_File, CCfgWardline(), {&a, &b, &c}, error)) << error;
    const auto before = fs::file_size(m_File);
    ASSERT_TRUE(CCfgArchive::Write(m_File, CCfgWardline(), {&a, &c}, error)) << error;
    // Encoding b alone gives 87 bytes of settings plus its record, so this subtracts just the
    // record. A rewrite that left old bytes behind the last network would give a larger file.
    EXPECT_EQ(fs::file_size(m_File), before - CCfgArchive::Encode(CCfgWardline(), {&b}).size() + 87);
    CCfgArchive::Content content;
    ASSERT_TRUE(CCfgArchive::Read(m_File, content, error)) << error;
    ASSERT_EQ(content.networks.size(), 2u);
    EXPECT_EQ(content.networks[0]->GetName(), "a");
    EXPECT_EQ(content.networks[1]->GetName(), "c");
}

// ---- Earlier writers ------------------------------------------------------------

TEST_F(CCfgArchiveTest, PlainPasswordsOfAnEarlierWriterAreProtectedWhenRead)
{
    // Each password is an empty text of one zero byte. That byte is taken out and replaced by a
    // length byte and the plain text, as an archive with unprotected passwords would hold it.
    Bytes bytes = kNewArchive;
    // Item 21 (offset 62) and item 13 (offset 45), replaced from the back.
    bytes.erase(bytes.begin() + 62);
    const std::string mail = "mailpw";
    bytes.insert(bytes.begin() + 62, static_cast<std::uint8_t>(mail.size()));
    bytes.insert(bytes.begin() + 63, mail.begin(), mail.end());
    // Offset 45 lies before the text inserted above and has not moved. In the opposite order the
    // five letters of this password would have pushed the other length byte from 62 to 67.
    bytes.erase(bytes.begin() + 45);
    const std::string config = "cfgpw";
    bytes.insert(bytes.begin() + 45, static_cast<std::uint8_t>(config.size()));
    bytes.insert(bytes.begin() + 46, config.begin(), config.end());

    CCfgArchive::Content content;
    std::string error;
    ASSERT_TRUE(Read(bytes, content, error)) << error;
    const CCfgWardline& settings = *content.settings;
    // The two are protected in different ways: the configuration password becomes a hash that can
    // only be checked against, while the messaging password is sealed and can be read back, as it
    // is needed in the clear for a logon.
    EXPECT_TRUE(platform::IsPasswordHash(settings.GetConfigPassword()));
    EXPECT_TRUE(settings.CheckConfigPassword("cfgpw"));
    EXPECT_TRUE(platform::IsSealedSecret(settings.GetMessagingPasswordProtected()));
    EXPECT_EQ(settings.GetMessagingPassword(), "mailpw");
    // The next write holds neither in the clear.
    const std::string written = AsString(CCfgArchive::Encode(settings, {}));
    EXPECT_EQ(written.find("cfgpw"), std::string::npos);
    EXPECT_EQ(written.find("mailpw"), std::string::npos);
}

TEST_F(CCfgArchiveTest, TextsInTheEarlierCodePageAreReadAsUtf8)
{
    struct Case {
        std::string stored;
        std::string read;
    };
    const std::vector<Case> cases = {
        {"Caf\xE9", "Caf\xC3\xA9"},                         // e acute
        {"\x80 5", "\xE2\x82\xAC 5"},                        // euro sign
        {"a\x81z", "a\xC2\x81z"},                             // unassigned byte: its control character
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},                      // UTF-8 stays as it is
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                  // an overlong form is not UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Bytes bytes = kNewArchive;
        Bytes network = EmptyNetworkBytes();
        // The name's zero length byte at offset 27 is replaced by the real length and the text.
        // Each stored text is far shorter than 255 bytes, so one length byte is enough.
        network.erase(network.begin() + 27); // name
        network.insert(network.begin() + 27, static_cast<std::uint8_t>(c.stored.size()));
        network.insert(network.begin() + 28, c.stored.begin(), c.stored.end());
        CCfgArchive::Content content;
        std::string error;
        ASSERT_TRUE(Read(Concat(bytes, network), content, error)) << error;
        ASSERT_EQ(content.networks.size(), 1u);
        // Bytes that are valid UTF-8 are kept and others are converted one by one. Thus 0xE9 alone
        // becomes C3 A9, while a stored C3 A9 stays as it is and is not converted a second time.
        EXPECT_EQ(content.networks[0]->GetName(), c.read);
    }
}

TEST_F(CCfgArchiveTest, FlagsWithUpperBytesReadFromTheLowByte)
{
    Bytes bytes = kNewArchive;
    // Item 3 (active testing disabled): low byte 1, upper bytes set.
    bytes[5] = 0x01, bytes[6] = 0xAA, bytes[7] = 0xBB, bytes[8] = 0xCC;
    // Item 6 (routing-error events): low byte 0, upper bytes set.
    bytes[17] = 0x00, bytes[18] = 0x11, bytes[19] = 0x22, bytes[20] = 0x33;
    CCfgArchive::Content content;
    std::string error;
    ASSERT_TRUE(Read(bytes, content, error)) << error;
    EXPECT_TRUE(content.settings->IsActiveTestingDisabled());
    EXPECT_FALSE(content.settings->IsRoutingErrorEvents());
}

// ---- Cut and damaged files ---------------------------------------------------

TEST_F(CCfgArchiveTest, AFileCutInsideTheSettingsDoesNotOpenAndStaysAsItWas)
{
    // The loop covers each length from 0 to 86. The full 87 bytes are left out because they form a
    // complete archive.
    for (std::size_t length = 0; length < kNewArchive.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(kNewArchive.begin(), kNewArchive.begin() + static_cast<long>(length));
        CCfgArchive::Content content;
        std::string error;
        EXPECT_FALSE(Read(cut, content, error));
        EXPECT_EQ(content.settings, nullptr);
        EXPECT_NE(error.find("system settings record"), std::string::npos) << error;
        EXPECT_NE(error.find("the file ends there"), std::string::npos) << error;
        EXPECT_EQ(ReadFile(m_File), AsString(cut));
    }
}

TEST_F(CCfgArchiveTest, AFileCutInsideANetworkKeepsTheNetworksBefore)
{
    CCfgNet a = MakeNetwork("a", 0), b = MakeNetwork("b", 1);
    const Bytes whole = CCfgArchive::Encode(CCfgWardline(), {&a, &b});
    // This is where the second record begins. A file cut exactly there ends cleanly between two
    // records and gives no notice, so the loop starts one byte further on, with a single byte of
    // the second record present.
    const std::size_t secondStart = CCfgArchive::Encode(CCfgWardline(), {&a}).size();
    for (std::size_t length = secondStart + 1; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(length));
        CCfgArchive::Content content;
        std::string error;
        // Unlike a cut inside the settings, this is a success: the networks before the cut are
        // usable, and the notice is the sign that one is missing.
        ASSERT_TRUE(Read(cut, content, error)) << error;
        ASSERT_EQ(content.networks.size(), 1u);
        EXPECT_EQ(content.networks[0]->GetName(), "a");
        EXPECT_NE(content.notice.find("network record 2"), std::string::npos) << content.notice;
        EXPECT_EQ(ReadFile(m_File), AsString(cut));
    }
}

TEST_F(CCfgArchiveTest, ATextLengthBeyondTheEndInTheSettingsFails)
{
    // Each offset is tried in a fresh copy, so just one text at a time has a wrong length.
    for (std::size_t offset : kSettingsTextOffsets) {
        for (std::uint8_t length : {std::uint8_t{87}, std::uint8_t{200}}) {
            SCOPED_TRACE(offset);
            Bytes bytes = kNewArchive;
            // Both lengths are below 255 and so use the one-byte form. Even at offset 0 only 86
            // bytes follow the length byte, so 87 is already too long at each of these positions.
            bytes[offset] = length;
            CCfgArchive::Content content;
            std::string error;
            EXPECT_FALSE(Read(bytes, content, error));
            EXPECT_EQ(content.settings, nullptr);
            EXPECT_NE(error.find("bytes are left in the file"), std::string::npos) << error;
        }
        // The wide and long forms too.
        for (const Bytes& prefix : {Bytes{0xFF, 0xFF, 0x7F}, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}) {
            Bytes bytes = kNewArchive;
            bytes.erase(bytes.begin() + static_cast<long>(offset));
            // The zero length byte is replaced by a longer form. FF, FF 7F announces 0x7FFF =
            // 32,767 bytes, and FF, FF FF, FF FF FF 7F announces 0x7FFFFFFF = 2,147,483,647 bytes;
            // the file has fewer than 100.
            bytes.insert(bytes.begin() + static_cast<long>(offset), prefix.begin(), prefix.end());
            CCfgArchive::Content content;
            std::string error;
            EXPECT_FALSE(Read(bytes, content, error));
            EXPECT_NE(error.find("system settings record"), std::string::npos) << error;
        }
    }
}

TEST_F(CCfgArchiveTest, ATextLengthBeyondTheEndInANetworkDropsThatNetwork)
{
    CCfgNet first = MakeNetwork("first", 0);
    const Bytes head = CCfgArchive::Encode(CCfgWardline(), {&first});
    for (std::size_t offset : kNetworkTextOffsets) {
        SCOPED_TRACE(offset);
        Bytes network = EmptyNetworkBytes();
        // 0xF0 announces 240 bytes, while at most 19 follow in the 32-byte record. This counts as
        // the file ending inside the record, so the network is dropped and the read still
        // succeeds.
        network[offset] = 0xF0;
        CCfgArchive::Content content;
        std::string error;
        ASSERT_TRUE(Read(Concat(head, network), content, error)) << error;
        ASSERT_EQ(content.networks.size(), 1u);
        EXPECT_EQ(content.networks[0]->GetName(), "first");
        EXPECT_NE(content.notice.find("network record 2"), std::string::npos);
    }
}

TEST_F(CCfgArchiveTest, AValueNoWriterMakesFailsTheRead)
{
    CCfgNet first = MakeNetwork("first", 0);
    const Bytes head = CCfgArchive::Encode(CCfgWardline(), {&first});

    struct Case {
        const char* name;
        Bytes bytes;
        const char* text;
    };
    Bytes reservedInNetwork = EmptyNetworkBytes();
    // The one-byte length at offset 13 gives way to three bytes. Each is inserted at the same
    // place and pushes the earlier ones back, which makes no difference here because FF FE FF
    // reads the same both ways. After the leading FF the two-byte length is 0xFFFE, which is not
    // accepted as a length.
    reservedInNetwork.erase(reservedInNetwork.begin() + 13);
    for (std::uint8_t b : {0xFF, 0xFE, 0xFF})
        reservedInNetwork.insert(reservedInNetwork.begin() + 13, b);
    Bytes badDateInNetwork = EmptyNetworkBytes();
    // Offset 15 is the low byte of the date's status, right after the three empty texts at 12 to
    // 14.
    badDateInNetwork[15] = 7;
    Bytes badDateInSettings = kNewArchive;
    // Offset 71 is the low byte of the status in item 24, the reset-totals schedule.
    badDateInSettings[71] = 9;
    const std::vector<Case> cases = {
        {"reserved length marker in a network", Concat(head, reservedInNetwork), "0xFFFE"},
        {"date status in a network", Concat(head, badDateInNetwork), "date status 7"},
        {"date status in the settings", badDateInSettings, "date status 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCfgArchive::Content content;
        std::string error;
        EXPECT_FALSE(Read(c.bytes, content, error));
        EXPECT_EQ(content.settings, nullptr);
        // Even the intact first network is not handed out. An impossible value, unlike a file that
        // merely ends too early, makes the whole read fail.
        EXPECT_TRUE(content.networks.empty());
        EXPECT_NE(error.find(c.text), std::string::npos) << error;
        EXPECT_EQ(ReadFile(m_File), AsString(c.bytes));
    }
}

// ---- The size limit ----------------------------------------------------------------

TEST_F(CCfgArchiveTest, TenThousandBytesOpenTenThousandAndOneDoNot)
{
    // A network whose description fills the file to exactly 10,000 bytes:
    // 87 settings, 32 network, 1 for the name, 2 more for the wide prefix.
    CCfgNet network;
    network.SetName("n");
    // This leaves 9,878 letters. The wide prefix has three bytes, one of which is already counted
    // in the 32 of the empty record, so the sum is 87 + 32 + 1 + 2 + 9,878 = 10,000.
    network.SetDescription(std::string(10000 - 87 - 32 - 1 - 2, 'd'));
    const Bytes exact = CCfgArchive::Encode(CCfgWardline(), {&network});
    ASSERT_EQ(exact.size(), 10000u);
    CCfgArchive::Content content;
    std::string error;
    ASSERT_TRUE(Read(exact, content, error)) << error;
    ASSERT_EQ(content.networks.size(), 1u);

    const Bytes over = Concat(exact, {0x00});
    EXPECT_FALSE(Read(over, content, error));
    // The same content object still held the settings of the successful read above, so this shows
    // that a failed read clears what was there before.
    EXPECT_EQ(content.settings, nullptr);
    EXPECT_NE(error.find("is 10001 bytes long"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(m_File), AsString(over));
}

TEST_F(CCfgArchiveTest, AConfigurationAboveTheLimitIsNotWritten)
{
    std::string error;
    // A valid archive is written first so that the refused write has something it could destroy;
    // the comparison below shows the old bytes are still there.
    ASSERT_TRUE(CCfgArchive::Write(m_File, CCfgWardline(), {}, error)) << error;
    CCfgNet network;
    // The description alone has 10,000 bytes, and with the settings, the record and the wide
    // prefix the archive would need 10,121.
    network.SetDescription(std::string(10000, 'd'));
    EXPECT_FALSE(CCfgArchive::Write(m_File, CCfgWardline(), {&network}, error));
    EXPECT_NE(error.find("at most 10000"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(m_File), AsString(kNewArchive));
    // The refused write must not leave a temporary file beside the archive either.
    for (const auto& entry : fs::directory_iterator(m_Folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

} // namespace
