// Tests of carrying a configuration archive into a new database at the same
// path, with the archive kept as NAME.kvt.bak.
#include "config/CCfgArchive.h"
#include "config/CCfgArchiveConversion.h"
#include "config/CConfig.h"

#include "tests/support/CommandRunner.h"
#include "tests/support/TempHome.h"
#include "tests/support/TextFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::OleDateTime;
using Kind = CCfgArchiveConversion::Kind;

// Writes a small configuration archive into a temporary folder, has it turned into a SQLite
// database at the same path, and checks the rows, the backup and the folder's remaining entries.
// WriteLegacyArchive puts the archive at m_File and returns its bytes, which the tests cut or
// extend before they write them back, or compare with the backup. Conversion is reached directly
// through CCfgArchiveConversion or by way of CConfig::Open. A refused conversion must leave the
// original bytes and no further file, while an archive damaged inside a network record converts as
// far as it can be read and yields a notice.
class CCfgArchiveConversionTest : public ::testing::Test {
protected:
    // googletest calls this after the members below are initialised, so m_Folder is set; the
    // folder must exist before WriteFile can put an archive into it.
    void SetUp() override { fs::create_directories(m_Folder); }

    // An archive as an earlier version wrote it: settings and two networks.
    std::string WriteLegacyArchive()
    {
        CCfgWardline settings;
        // "Workstations" (12 bytes) and "ops" (3 bytes) are the non-empty texts of these settings
        // and make their record 87 + 15 = 102 bytes long. kFirstNetworkStart is computed from
        // these lengths, so changing either text means changing that constant too.
        settings.SetNewDeviceClass("Workstations");
        settings.SetEventClearMinutes(30);
        settings.SetResetTotalsTime(OleDateTime(1900, 1, 1, 2, 15, 0));
        settings.SetMessagingUserName("ops");
        settings.SetNew(false);
        CCfgNet lan;
        lan.SetName("LAN");
        lan.SetDescription("office floor");
        lan.SetAdapterAddress("00:1b:21:3c:4d:5e");
        lan.SetAdapterIndex(0);
        lan.SetColumn7Text("x");
        CCfgNet dmz;
        dmz.SetName("DMZ");
        dmz.SetDescription("servers");
        dmz.SetAdapterAddress("00:1b:21:3c:4d:5f");
        dmz.SetAdapterIndex(1);
        dmz.SetColumn4Flag(true);
        // The networks are written in list order, and the tests expect the database ids to follow
        // that order: LAN first, then DMZ.
        const auto bytes = CCfgArchive::Encode(settings, {&lan, &dmz});
        const std::string content(bytes.begin(), bytes.end());
        WriteFile(m_File, content);
        return content;
    }

    // Members are initialised in the order they are declared and each path is built from the one
    // before, so this order must stay.
    TempHome m_Temp{"korvane-conversion"};
    fs::path m_Root = m_Temp.Path();
    fs::path m_Folder = m_Root / "configs";
    fs::path m_File = m_Folder / "Site.kvt";
};

TEST_F(CCfgArchiveConversionTest, ALegacyArchiveWithTwoNetworksBecomesADatabaseHoldingThem)
{
    const std::string archive = WriteLegacyArchive();
    EXPECT_EQ(CCfgArchiveConversion::Classify(m_File), Kind::archive);

    std::string error;
    fs::path backup;
    ASSERT_TRUE(CCfgArchiveConversion::Convert(m_File, error, &backup)) << error;
    EXPECT_EQ(backup, m_Folder / "Site.kvt.bak");
    EXPECT_EQ(ReadFile(backup), archive);
    EXPECT_EQ(CCfgArchiveConversion::Classify(m_File), Kind::database);
    // The exact list also shows that the conversion leaves no temporary file behind.
    EXPECT_EQ(FolderEntries(m_Folder), (std::vector<std::string>{"Site.kvt", "Site.kvt.bak"}));

    // Another program sees the rows.
    EXPECT_EQ(SqliteOutput(m_File, "SELECT NETWORKNAME FROM CFGNETWORK ORDER BY ID;"), "LAN\nDMZ\n");
    // The archive has no field for the version, so this value must come from the conversion and
    // not from the record that was read.
    EXPECT_EQ(SqliteOutput(m_File, "SELECT ID, DBVersion FROM CFGWARDLINE;"), "1|DBV2.0a\n");

    CConfig store;
    ASSERT_TRUE(store.Open(m_File)) << store.GetErrorText();
    auto settings = store.LoadSystemSettings();
    ASSERT_NE(settings, nullptr) << store.GetErrorText();
    EXPECT_EQ(settings->GetNewDeviceClass(), "Workstations");
    EXPECT_EQ(settings->GetEventClearMinutes(), 30);
    EXPECT_EQ(settings->GetMessagingUserName(), "ops");
    EXPECT_EQ(settings->GetResetTotalsTimeStored().GetDate(), OleDateTime(1900, 1, 1, 2, 15, 0).GetDate());
    std::vector<std::unique_ptr<CCfgNet>> networks;
    ASSERT_TRUE(store.LoadNetworks(networks)) << store.GetErrorText();
    ASSERT_EQ(networks.size(), 2u);
    EXPECT_EQ(networks[0]->GetName(), "LAN");
    EXPECT_EQ(networks[0]->GetDescription(), "office floor");
    EXPECT_EQ(networks[0]->GetAdapterAddress(), "00:1b:21:3c:4d:5e");
    EXPECT_EQ(networks[0]->GetColumn7Text(), "x");
    EXPECT_EQ(networks[1]->GetName(), "DMZ");
    EXPECT_TRUE(networks[1]->IsColumn4Flag());
}

TEST_F(CCfgArchiveConversionTest, OpeningALegacyArchiveConvertsItFirst)
{
    const std::string archive = WriteLegacyArchive();
    CConfig store;
    // This uses the form of Open that takes name and folder apart; the other tests pass one full
    // path.
    ASSERT_TRUE(store.Open(m_File.filename().string(), m_Folder.string())) << store.GetErrorText();
    std::vector<std::unique_ptr<CCfgNet>> networks;
    ASSERT_TRUE(store.LoadNetworks(networks)) << store.GetErrorText();
    ASSERT_EQ(networks.size(), 2u);
    EXPECT_EQ(networks[1]->GetName(), "DMZ");
    EXPECT_EQ(ReadFile(m_Folder / "Site.kvt.bak"), archive);
    ASSERT_NE(store.LoadSystemSettings(), nullptr) << store.GetErrorText();
    // The converted database is the working store: a save lands in it.
    CCfgNet wan;
    wan.SetName("WAN");
    ASSERT_TRUE(store.SaveNetwork(wan)) << store.GetErrorText();
    EXPECT_EQ(SqliteOutput(m_File, "SELECT NETWORKNAME FROM CFGNETWORK ORDER BY ID;"), "LAN\nDMZ\nWAN\n");
}

TEST_F(CCfgArchiveConversionTest, OpeningADamagedArchiveSaysWhyAndLeavesIt)
{
    const std::string archive = WriteLegacyArchive();
    // The settings record is 102 bytes long here, so 80 bytes end inside it. Without complete
    // settings there is nothing to convert, unlike a cut inside a network record.
    const std::string cut = archive.substr(0, 80);
    WriteFile(m_File, cut);
    CConfig store;
    EXPECT_FALSE(store.Open(m_File));
    const std::string error = store.GetErrorText();
    EXPECT_NE(error.find("system settings record"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(m_File), cut);
    EXPECT_EQ(FolderEntries(m_Folder), (std::vector<std::string>{"Site.kvt"}));

    // A file of another name is not taken for an archive.
    const fs::path other = m_Folder / "notes.txt";
    // The content is a complete archive that would convert under the name Site.kvt, so the refusal
    // rests on the file's name.
    WriteFile(other, archive);
    EXPECT_FALSE(store.Open(other));
    EXPECT_EQ(store.GetErrorText(), "Invalid Korvane database type.");
    EXPECT_EQ(ReadFile(other), archive);
}

TEST_F(CCfgArchiveConversionTest, ADatabaseOrAMissingFileIsLeftAlone)
{
    std::string error;
    EXPECT_EQ(CCfgArchiveConversion::Classify(m_File), Kind::missing);
    // True means that nothing stands in the way of opening, not that something was converted: a
    // missing file and an existing database both give true and stay untouched.
    EXPECT_TRUE(CCfgArchiveConversion::ConvertIfArchive(m_File, error));
    EXPECT_FALSE(fs::exists(m_File));

    ASSERT_TRUE(CConfig::CreateDatabase(m_File, error)) << error;
    // The whole file is compared byte by byte, so even a harmless rewrite of the database would be
    // noticed.
    const std::string database = ReadFile(m_File);
    EXPECT_EQ(CCfgArchiveConversion::Classify(m_File), Kind::database);
    EXPECT_TRUE(CCfgArchiveConversion::ConvertIfArchive(m_File, error)) << error;
    EXPECT_EQ(ReadFile(m_File), database);
    EXPECT_EQ(FolderEntries(m_Folder), (std::vector<std::string>{"Site.kvt"}));
}

TEST_F(CCfgArchiveConversionTest, AnArchiveThatCannotBeReadIsNotConvertedAndStaysAsItWas)
{
    const std::string archive = WriteLegacyArchive();
    struct Case {
        const char* name;
        std::string content;
        const char* error;
    };
    // The cut at 50 falls inside "Workstations": its length byte is at offset 46 and its text
    // starts at 47, so three letters remain. The second case pads the 226-byte archive with 9,775
    // zeros to 10,001 bytes, one above the limit. The empty file exists and so counts as a damaged
    // archive, not as a missing file.
    const std::vector<Case> cases = {
        {"cut inside the settings", archive.substr(0, 50), "system settings record"},
        {"10,001 bytes", archive + std::string(10001 - archive.size(), '\0'), "is 10001 bytes long"},
        {"empty", "", "system settings record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the file of the one before, which works because a refused
        // conversion leaves it at the same path.
        WriteFile(m_File, c.content);
        std::string error;
        EXPECT_FALSE(CCfgArchiveConversion::ConvertIfArchive(m_File, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(ReadFile(m_File), c.content);
        EXPECT_EQ(FolderEntries(m_Folder), (std::vector<std::string>{"Site.kvt"}));
    }
}

TEST_F(CCfgArchiveConversionTest, AnEarlierBackupIsNotReplaced)
{
    // The earlier backup has to be there before the conversion picks a name; the new one then
    // takes the next free name, with "-2" at the end.
    WriteFile(m_Folder / "Site.kvt.bak", "an earlier backup");
    const std::string archive = WriteLegacyArchive();
    std::string error;
    fs::path backup;
    ASSERT_TRUE(CCfgArchiveConversion::Convert(m_File, error, &backup)) << error;
    EXPECT_EQ(backup, m_Folder / "Site.kvt.bak-2");
    EXPECT_EQ(ReadFile(m_Folder / "Site.kvt.bak"), "an earlier backup");
    EXPECT_EQ(ReadFile(backup), archive);
}

// An archive whose reading meets the end of the file inside a network
// record: the networks before it are converted, the rest is left out, and
// the notice says which record and bytes, how many networks were carried
// over and where the archive is kept.
struct PartialArchive {
    const char* name;
    // The archive's bytes, from the two-network archive WriteLegacyArchive makes.
    std::function<std::string(const std::string& whole)> make;
    std::vector<std::string> networks; // what the database holds afterwards
    // Each part is searched for on its own, so their order in this list does not matter.
    std::vector<std::string> said;     // parts of the notice
};

// googletest finds this overload through the parameter's namespace and prints the case name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const PartialArchive& c, std::ostream* out)
{
    *out << c.name;
}

class PartialArchiveTest : public CCfgArchiveConversionTest, public ::testing::WithParamInterface<PartialArchive> {};

TEST_P(PartialArchiveTest, ConvertsTheNetworksBeforeItAndSaysWhatWasLeftOut)
{
    // The intact archive is written first only to obtain its bytes; the changed copy then replaces
    // it.
    const std::string archive = GetParam().make(WriteLegacyArchive());
    WriteFile(m_File, archive);
    std::string error;
    std::string notice = "from before";
    fs::path backup;
    // Leaving networks out still counts as success. What was lost is told only in the notice, so a
    // caller who passes no notice string does not learn of it here.
    ASSERT_TRUE(CCfgArchiveConversion::Convert(m_File, error, &backup, &notice)) << error;
    EXPECT_EQ(backup, m_Folder / "Site.kvt.bak");
    for (const std::string& part : GetParam().said)
        EXPECT_NE(notice.find(part), std::string::npos) << part << " in " << notice;
    EXPECT_NE(notice.find("kept as " + backup.string()), std::string::npos) << notice;
    // The query prints one name per line, so the expected text is each name with a newline, and
    // empty when no network was carried over.
    std::string names;
    for (const std::string& name : GetParam().networks)
        names += name + "\n";
    EXPECT_EQ(SqliteOutput(m_File, "SELECT NETWORKNAME FROM CFGNETWORK ORDER BY ID;"), names);
    // The backup holds the whole damaged file, including the bytes that were left out of the
    // database.
    EXPECT_EQ(ReadFile(backup), archive);

    // The store's open says the same, once.
    WriteFile(m_File, archive);
    // With the first backup still in place, the second conversion would choose "Site.kvt.bak-2"
    // and the path checked below would not match.
    fs::remove(backup);
    CConfig store;
    ASSERT_TRUE(store.Open(m_File)) << store.GetErrorText();
    // Reading the notice also clears it, so the text is kept in a variable for both the check and
    // its failure message.
    const std::string told = store.GetNoticeText();
    EXPECT_NE(told.find("kept as " + backup.string()), std::string::npos) << told;
    EXPECT_EQ(store.GetNoticeText(), "");
}

// Settings (87 + 3 + 12 bytes of texts) and the first network end here.
constexpr std::size_t kFirstNetworkStart = 87 + 12 + 3;

// The first case removes 5 bytes: the record's closing four-byte number and the last letter of
// "DMZ", so a text of 3 bytes is announced where 2 are left. The lambda at the end names the
// tests, and such names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Archives, PartialArchiveTest,
    ::testing::Values(
        PartialArchive{"CutInsideTheSecondNetwork",
                       [](const std::string& whole) { return whole.substr(0, whole.size() - 5); },
                       {"LAN"},
                       {"network record 2 is left out", "the last ", "1 network were carried"}},
        PartialArchive{
            "FirstNetworkAnnouncingAFourGigabyteText",
            [](const std::string& whole) {
                // Item 4 of network 1 announces 4,294,967,295 bytes; network 2 follows whole.
                std::string bytes = whole;
                // Three four-byte numbers precede the first text of a network, so its length
                // starts at 102 + 12 = 114. The byte 0xFF says that a two-byte length follows,
                // 0xFFFF there says that a four-byte one follows, and that one is 0xFFFFFFFF =
                // 4,294,967,295. The count 7 is passed to the string constructor explicitly.
                bytes.insert(kFirstNetworkStart + 12, std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 7));
                return bytes;
            },
            {},
            {"a text of 4294967295 bytes is announced", "network record 1 is left out",
             "from byte " + std::to_string(kFirstNetworkStart), "0 networks were carried"}}),
    [](const ::testing::TestParamInfo<PartialArchive>& info) { return std::string(info.param.name); });

TEST_F(CCfgArchiveConversionTest, AFolderThatCannotBeWrittenLeavesTheArchive)
{
    // Permission bits do not hold root back, so the conversion would succeed and the test would
    // fail for no good reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    const std::string archive = WriteLegacyArchive();
    fs::permissions(m_Folder, fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    EXPECT_FALSE(CCfgArchiveConversion::Convert(m_File, error));
    // Write permission comes back before the remaining checks so that the folder can be emptied
    // afterwards. The check above is an EXPECT and not an ASSERT for the same reason: a failure
    // there must not skip this line.
    fs::permissions(m_Folder, fs::perms::owner_all);
    EXPECT_NE(error.find("cannot be converted"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(m_File), archive);
    EXPECT_EQ(FolderEntries(m_Folder), (std::vector<std::string>{"Site.kvt"}));
}

} // namespace
