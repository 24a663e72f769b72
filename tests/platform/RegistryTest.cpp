// Tests of the file-backed registry: values, keys, persistence, damage, threads.
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::RegCode;
using platform::RegistryHive;
using platform::RegistryStore;
using platform::RegKey;
using platform::RegNamedValue;
using platform::RegType;
using platform::RegValue;

const RegKey kSettings{RegistryHive::HKEY_CURRENT_USER, "SOFTWARE\\Korvane\\Settings"};

std::string ReadFile(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(fs::path const& path, std::string const& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::vector<std::string> FolderEntries(fs::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Points KORVANE_HOME at a fresh temporary folder (not yet created, so the
// store has to make it) and puts the old value back afterwards.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("KORVANE_HOME"))
            m_OldHome = old;
        std::string pattern = (fs::temp_directory_path() / "korvane-registry-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_Base = pattern;
        m_Home = m_Base / "home";
        ::setenv("KORVANE_HOME", m_Home.c_str(), 1);
    }

    void TearDown() override
    {
        if (m_OldHome)
            ::setenv("KORVANE_HOME", m_OldHome->c_str(), 1);
        else
            ::unsetenv("KORVANE_HOME");
        std::error_code ignored;
        fs::permissions(m_Home, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_Base, ignored);
    }

    fs::path HiveFile() const { return m_Home / "HKCU.reg"; }

    std::optional<std::string> m_OldHome;
    fs::path m_Base;
    fs::path m_Home;
};

TEST_F(RegistryTest, EveryValueTypeSurvivesAReloadFromDisk)
{
    // Made before anything is written: a store reads its file at first use.
    RegistryStore reader;
    RegistryStore writer;
    ASSERT_TRUE(writer.CreateKey(kSettings));
    const std::vector<RegNamedValue> expected = {
        {"Path", RegValue::FromString("/home/user/Korvane")},
        {"Empty", RegValue::FromString("")},
        {"", RegValue::FromString("default value")},
        {"MaxMonitorData", RegValue::FromDword(0xfedcba98)},
        {"Zero", RegValue::FromDword(0)},
        {"Layout", RegValue::FromBinary({0x00, 0x01, 0x7f, 0x80, 0xff})},
        {"NoBytes", RegValue::FromBinary({})},
        {"Expand", RegValue::FromString("%HOME%\\x", RegType::ExpandString)},
        {"Multi", RegValue::FromString(std::string("a\0bc\0\0", 6), RegType::MultiString)},
        {"BigEndian", RegValue{RegType::DwordBigEndian, std::string("\x01\x02\x03\x04", 4)}},
    };
    for (auto const& entry : expected)
        ASSERT_TRUE(writer.SetValue(kSettings, entry.name, entry.value)) << entry.name;
    ASSERT_TRUE(writer.CreateKey(kSettings.Sub("Empty Key")));
    ASSERT_TRUE(writer.CreateKey({RegistryHive::HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane"}));
    ASSERT_TRUE(writer.SetDword({RegistryHive::HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane"}, "Hidden", 1));

    ASSERT_TRUE(reader.LoadStatus(RegistryHive::HKEY_CURRENT_USER));
    std::vector<RegNamedValue> values;
    ASSERT_TRUE(reader.ListValues(kSettings, &values));
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(values[i].name, expected[i].name);
        EXPECT_TRUE(values[i].value == expected[i].value) << expected[i].name;
    }
    std::string text;
    std::uint32_t number = 0;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(reader.QueryString(kSettings, "Path", &text));
    EXPECT_EQ(text, "/home/user/Korvane");
    ASSERT_TRUE(reader.QueryDword(kSettings, "MaxMonitorData", &number));
    EXPECT_EQ(number, 0xfedcba98u);
    ASSERT_TRUE(reader.QueryBinary(kSettings, "Layout", &bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0x01, 0x7f, 0x80, 0xff}));
    EXPECT_TRUE(reader.OpenKey(kSettings.Sub("Empty Key")));
    // The hives are separate files.
    EXPECT_TRUE(fs::exists(m_Home / "HKLM.reg"));
    EXPECT_FALSE(reader.QueryDword({RegistryHive::HKEY_CURRENT_USER, "SOFTWARE\\Korvane"}, "Hidden", &number));
    ASSERT_TRUE(reader.QueryDword({RegistryHive::HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane"}, "Hidden", &number));
    EXPECT_EQ(number, 1u);
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling)
{
    RegistryStore store;
    bool created = false;
    ASSERT_TRUE(store.CreateKey(kSettings, &created));
    EXPECT_TRUE(created);
    ASSERT_TRUE(store.CreateKey({RegistryHive::HKEY_CURRENT_USER, "software\\KORVANE\\settings"}, &created));
    EXPECT_FALSE(created);
    EXPECT_TRUE(store.OpenKey({RegistryHive::HKEY_CURRENT_USER, "Software\\korvane\\SETTINGS\\"}));

    // Written back under a differently spelt name, it is the same value.
    ASSERT_TRUE(store.SetDword(kSettings, "CheckMACOnlyReportingREV", 1));
    ASSERT_TRUE(store.SetDword(kSettings, "CheckMACOnlyReportingRev", 2));
    RegistryStore reloaded;
    std::vector<RegNamedValue> values;
    ASSERT_TRUE(reloaded.ListValues({RegistryHive::HKEY_CURRENT_USER, "SOFTWARE\\KORVANE\\SETTINGS"}, &values));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "CheckMACOnlyReportingREV");
    std::uint32_t number = 0;
    ASSERT_TRUE(reloaded.QueryDword(kSettings, "checkmaconlyreportingrev", &number));
    EXPECT_EQ(number, 2u);

    std::vector<std::string> names;
    ASSERT_TRUE(reloaded.ListSubKeys({RegistryHive::HKEY_CURRENT_USER, "software"}, &names));
    EXPECT_EQ(names, std::vector<std::string>{"Korvane"});

    // Only ASCII letters fold: these are two values.
    ASSERT_TRUE(store.SetString(kSettings, "\xc3\x84", "upper"));
    ASSERT_TRUE(store.SetString(kSettings, "\xc3\xa4", "lower"));
    std::string text;
    ASSERT_TRUE(store.QueryString(kSettings, "\xc3\x84", &text));
    EXPECT_EQ(text, "upper");
}

TEST_F(RegistryTest, TypedQueriesRefuseOtherTypes)
{
    RegistryStore store;
    ASSERT_TRUE(store.CreateKey(kSettings));
    ASSERT_TRUE(store.SetString(kSettings, "Text", "42"));
    ASSERT_TRUE(store.SetDword(kSettings, "Number", 42));
    ASSERT_TRUE(store.SetBinary(kSettings, "Bytes", {42, 0, 0, 0}));
    ASSERT_TRUE(store.SetValue(kSettings, "Expand", RegValue::FromString("42", RegType::ExpandString)));
    ASSERT_TRUE(store.SetValue(kSettings, "BigEndian", RegValue{RegType::DwordBigEndian, std::string(4, '\0')}));

    enum class Ask { String, Dword, Binary };
    struct Case {
        const char* name;
        Ask ask;
    };
    const Case mismatches[] = {
        {"Text", Ask::Dword},      {"Text", Ask::Binary},      {"Number", Ask::String},
        {"Number", Ask::Binary},   {"Bytes", Ask::String},     {"Bytes", Ask::Dword},
        {"Expand", Ask::String},   {"BigEndian", Ask::Dword},
    };
    for (auto const& c : mismatches) {
        std::string text = "untouched";
        std::uint32_t number = 7;
        std::vector<std::uint8_t> bytes{7};
        platform::RegResult result;
        switch (c.ask) {
        case Ask::String: result = store.QueryString(kSettings, c.name, &text); break;
        case Ask::Dword: result = store.QueryDword(kSettings, c.name, &number); break;
        case Ask::Binary: result = store.QueryBinary(kSettings, c.name, &bytes); break;
        }
        EXPECT_EQ(result.code, RegCode::UnsupportedType) << c.name;
        EXPECT_NE(result.message.find(c.name), std::string::npos) << result.message;
        EXPECT_EQ(text, "untouched");
        EXPECT_EQ(number, 7u);
        EXPECT_EQ(bytes, std::vector<std::uint8_t>{7});
    }
    // The untyped query gives any of them.
    RegValue value;
    ASSERT_TRUE(store.QueryValue(kSettings, "BigEndian", &value));
    EXPECT_EQ(value.type, RegType::DwordBigEndian);
}

TEST_F(RegistryTest, RefusesMissingKeysMalformedPathsAndBadData)
{
    RegistryStore store;
    ASSERT_TRUE(store.CreateKey(kSettings));
    std::string text;

    EXPECT_EQ(store.QueryString(kSettings, "Missing", &text).code, RegCode::FileNotFound);
    EXPECT_EQ(store.DeleteValue(kSettings, "Missing").code, RegCode::FileNotFound);
    const RegKey missing = kSettings.Sub("Missing");
    EXPECT_EQ(store.OpenKey(missing).code, RegCode::FileNotFound);
    EXPECT_EQ(store.SetString(missing, "Name", "x").code, RegCode::FileNotFound);
    EXPECT_EQ(store.QueryString(missing, "Name", &text).code, RegCode::FileNotFound);
    EXPECT_EQ(store.DeleteKey(missing).code, RegCode::FileNotFound);
    std::vector<std::string> names;
    EXPECT_EQ(store.ListSubKeys(missing, &names).code, RegCode::FileNotFound);

    for (const char* path : {"\\SOFTWARE", "SOFTWARE\\\\Korvane", "\\", "SOFTWARE\\\\"}) {
        RegKey bad{RegistryHive::HKEY_CURRENT_USER, path};
        EXPECT_EQ(store.CreateKey(bad).code, RegCode::InvalidParameter) << path;
        EXPECT_EQ(store.OpenKey(bad).code, RegCode::InvalidParameter) << path;
        EXPECT_EQ(store.DeleteKey(bad).code, RegCode::InvalidParameter) << path;
    }
    EXPECT_EQ(store.DeleteKey({RegistryHive::HKEY_CURRENT_USER, ""}).code, RegCode::AccessDenied);

    EXPECT_EQ(store.SetValue(kSettings, "Short", RegValue{RegType::Dword, "abc"}).code, RegCode::InvalidData);
    EXPECT_EQ(store.SetValue(kSettings, "None", RegValue{RegType::None, ""}).code, RegCode::InvalidData);
    EXPECT_EQ(store.SetValue(kSettings, "Odd", RegValue{static_cast<RegType>(11), ""}).code, RegCode::InvalidData);
    std::vector<RegNamedValue> values;
    ASSERT_TRUE(store.ListValues(kSettings, &values));
    EXPECT_TRUE(values.empty());
}

TEST_F(RegistryTest, DeletingAKeyTakesItsSubkeysAndNothingElse)
{
    RegistryStore store;
    const RegKey root{RegistryHive::HKEY_CURRENT_USER, "Workspace"};
    ASSERT_TRUE(store.CreateKey(root.Sub("Views\\Trend\\Settings")));
    ASSERT_TRUE(store.SetDword(root.Sub("Views\\Trend\\Settings"), "Width", 100));
    ASSERT_TRUE(store.SetDword(root.Sub("Views"), "Count", 1));
    ASSERT_TRUE(store.CreateKey(root.Sub("Views\\Summary")));
    ASSERT_TRUE(store.CreateKey(root.Sub("Layout")));
    ASSERT_TRUE(store.SetDword(root, "Version", 2));

    ASSERT_TRUE(store.DeleteKey(root.Sub("VIEWS")));
    RegistryStore reloaded;
    for (RegistryStore* view : {&store, &reloaded}) {
        EXPECT_EQ(view->OpenKey(root.Sub("Views")).code, RegCode::FileNotFound);
        EXPECT_EQ(view->OpenKey(root.Sub("Views\\Trend\\Settings")).code, RegCode::FileNotFound);
        std::vector<std::string> names;
        ASSERT_TRUE(view->ListSubKeys(root, &names));
        EXPECT_EQ(names, std::vector<std::string>{"Layout"});
        std::uint32_t version = 0;
        ASSERT_TRUE(view->QueryDword(root, "Version", &version));
        EXPECT_EQ(version, 2u);
    }
    // The name is free again and starts out empty.
    ASSERT_TRUE(store.CreateKey(root.Sub("Views")));
    std::vector<RegNamedValue> values;
    ASSERT_TRUE(store.ListValues(root.Sub("Views"), &values));
    EXPECT_TRUE(values.empty());
}

TEST_F(RegistryTest, EnumerationOrderIsStableAcrossReloads)
{
    RegistryStore store;
    ASSERT_TRUE(store.CreateKey(kSettings));
    for (const char* name : {"gamma", "Alpha", "beta", "_under", "Zulu"})
        ASSERT_TRUE(store.CreateKey(kSettings.Sub(name)));
    for (const char* name : {"Zeta", "alpha", "Mid", "Gone", "Last"})
        ASSERT_TRUE(store.SetDword(kSettings, name, 1));
    ASSERT_TRUE(store.DeleteValue(kSettings, "GONE"));
    ASSERT_TRUE(store.SetDword(kSettings, "ALPHA", 2)); // replacing keeps the place

    const std::vector<std::string> subkeys = {"_under", "Alpha", "beta", "gamma", "Zulu"};
    const std::vector<std::string> valueNames = {"Zeta", "alpha", "Mid", "Last"};
    RegistryStore reloaded;
    for (RegistryStore* view : {&store, &reloaded}) {
        std::vector<std::string> names;
        ASSERT_TRUE(view->ListSubKeys(kSettings, &names));
        EXPECT_EQ(names, subkeys);
        std::vector<RegNamedValue> values;
        ASSERT_TRUE(view->ListValues(kSettings, &values));
        names.clear();
        for (auto const& entry : values)
            names.push_back(entry.name);
        EXPECT_EQ(names, valueNames);
    }
}

TEST_F(RegistryTest, OddBytesInNamesAndValuesRoundTrip)
{
    std::string everyByte;
    for (int c = 0; c < 256; ++c)
        everyByte += static_cast<char>(c);
    struct Case {
        const char* what;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"equals sign", "a=b"},
        {"newlines", "line\nbreak\r\n"},
        {"backslashes", "back\\slash\\\\"},
        {"quotes", "say \"hi\""},
        {"tab and escapes written out", "\t\\n\\x41"},
        {"embedded zero", std::string("a\0b", 3)},
        {"invalid UTF-8", "\xff\xfe\xc3"},
        {"valid UTF-8", "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac \xf0\x9f\x93\xa1"},
        {"surrogate half", "\xed\xa0\x80"},
        {"looks like a comment", "# not a comment"},
        {"looks like a record", "key \"x\"\nend 0 0"},
        {"blanks around", "  spaced  "},
        {"every byte", everyByte},
    };
    const RegKey odd{RegistryHive::HKEY_CURRENT_USER, "Odd"};
    {
        RegistryStore store;
        ASSERT_TRUE(store.CreateKey(odd));
        for (auto const& c : cases) {
            ASSERT_TRUE(store.SetString(odd, c.what + std::string(":") + c.text, c.text)) << c.what;
            std::string keyName = c.text;
            std::erase(keyName, '\\'); // the one byte a key name cannot hold
            ASSERT_TRUE(store.CreateKey(odd.Sub(keyName))) << c.what;
            ASSERT_TRUE(store.SetString(odd.Sub(keyName), c.text, c.text)) << c.what;
        }
        std::vector<std::uint8_t> bytes(everyByte.begin(), everyByte.end());
        ASSERT_TRUE(store.SetBinary(odd, "binary", bytes));
    }
    RegistryStore reloaded;
    ASSERT_TRUE(reloaded.LoadStatus(RegistryHive::HKEY_CURRENT_USER))
        << reloaded.LoadStatus(RegistryHive::HKEY_CURRENT_USER).message;
    for (auto const& c : cases) {
        std::string text;
        ASSERT_TRUE(reloaded.QueryString(odd, c.what + std::string(":") + c.text, &text)) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
        std::string keyName = c.text;
        std::erase(keyName, '\\');
        text.clear();
        ASSERT_TRUE(reloaded.QueryString(odd.Sub(keyName), c.text, &text)) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(reloaded.QueryBinary(odd, "binary", &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), everyByte);

    // The file stays line-oriented text: no raw control bytes beyond line ends.
    for (char c : ReadFile(HiveFile()))
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
}

// Writes a small valid hive and returns its file's bytes.
std::string MakeValidHive()
{
    RegistryStore store;
    EXPECT_TRUE(store.CreateKey(kSettings));
    EXPECT_TRUE(store.SetString(kSettings, "Path", "/data"));
    EXPECT_TRUE(store.SetDword(kSettings, "MaxMonitorData", 24));
    EXPECT_TRUE(store.SetBinary(kSettings, "Layout", {1, 2, 3}));
    EXPECT_TRUE(store.CreateKey(kSettings.Sub("Views")));
    return ReadFile(store.HiveFile(RegistryHive::HKEY_CURRENT_USER));
}

TEST_F(RegistryTest, EveryTruncationOfAHiveFileIsReported)
{
    const std::string whole = MakeValidHive();
    ASSERT_EQ(whole.back(), '\n');
    // Every cut short of the final line end loses something the end line counts.
    for (std::size_t length = 0; length + 1 < whole.size(); ++length) {
        WriteFile(HiveFile(), whole.substr(0, length));
        RegistryStore store;
        platform::RegResult status = store.LoadStatus(RegistryHive::HKEY_CURRENT_USER);
        ASSERT_EQ(status.code, RegCode::RegistryCorrupt) << "cut at " << length << ":\n" << whole.substr(0, length);
        EXPECT_NE(status.message.find(HiveFile().string()), std::string::npos) << status.message;
        EXPECT_EQ(store.OpenKey(kSettings).code, RegCode::FileNotFound);
    }
}

TEST_F(RegistryTest, DamagedFilesAreReportedAndKeptAside)
{
    const std::string header = "korvane-registry 1\n";
    struct Case {
        const char* what;
        std::string content;
    };
    const std::vector<Case> cases = {
        {"binary garbage", std::string("\x00\xff\x13\x37garbage\n\x01", 13)},
        {"other format version", "korvane-registry 2\nkey \"\"\nend 1 0\n"},
        {"no header", "key \"\"\nend 1 0\n"},
        {"unknown record", header + "key \"\"\nfloat \"x\" 1.5\nend 1 1\n"},
        {"value before any key", header + "sz \"x\" \"y\"\nend 0 1\n"},
        {"unclosed quote", header + "key \"A\nend 1 0\n"},
        {"unknown escape", header + "key \"A\\q\"\nend 1 0\n"},
        {"short hex escape", header + "key \"A\\x4\"\nend 1 0\n"},
        {"raw control byte in a string", header + "key \"A\tB\"\nend 1 0\n"},
        {"empty key name", header + "key \"A\\\\\\\\B\"\nend 1 0\n"},
        {"key written twice", header + "key \"A\"\nkey \"a\"\nend 2 0\n"},
        {"value written twice", header + "key \"A\"\n  dword \"N\" 0x1\n  dword \"n\" 0x2\nend 1 2\n"},
        {"dword too long", header + "key \"A\"\n  dword \"N\" 0x123456789\nend 1 1\n"},
        {"dword not hex", header + "key \"A\"\n  dword \"N\" 42\nend 1 1\n"},
        {"odd hex digits", header + "key \"A\"\n  binary \"B\" hex:123\nend 1 1\n"},
        {"hex without prefix", header + "key \"A\"\n  binary \"B\" 1234\nend 1 1\n"},
        {"text after a value", header + "key \"A\"\n  sz \"S\" \"x\" junk\nend 1 1\n"},
        {"counts do not match", header + "key \"A\"\nend 2 0\n"},
        {"text after the end line", header + "key \"A\"\nend 1 0\nkey \"B\"\n"},
        {"only comments", "# nothing here\n"},
    };
    for (auto const& c : cases) {
        WriteFile(HiveFile(), c.content);
        RegistryStore store;
        platform::RegResult status = store.LoadStatus(RegistryHive::HKEY_CURRENT_USER);
        EXPECT_EQ(status.code, RegCode::RegistryCorrupt) << c.what;
        EXPECT_NE(status.message.find("damaged"), std::string::npos) << c.what << ": " << status.message;
        std::vector<std::string> names;
        ASSERT_TRUE(store.ListSubKeys({RegistryHive::HKEY_CURRENT_USER, ""}, &names)) << c.what;
        EXPECT_TRUE(names.empty()) << c.what;
        EXPECT_EQ(ReadFile(HiveFile()), c.content) << c.what << ": reading must not touch the file";
        fs::remove(HiveFile());
    }
}

TEST_F(RegistryTest, ADamagedFileIsMovedAsideBeforeTheNextSave)
{
    const std::string first = "korvane-registry 1\nkey \"Lost\"\n"; // truncated
    const std::string second = "garbage";
    WriteFile(HiveFile(), first);
    {
        RegistryStore store;
        EXPECT_EQ(store.LoadStatus(RegistryHive::HKEY_CURRENT_USER).code, RegCode::RegistryCorrupt);
        ASSERT_TRUE(store.CreateKey(kSettings));
        ASSERT_TRUE(store.SetDword(kSettings, "Fresh", 1));
        // The load's verdict stands after the hive was saved afresh.
        EXPECT_EQ(store.LoadStatus(RegistryHive::HKEY_CURRENT_USER).code, RegCode::RegistryCorrupt);
    }
    EXPECT_EQ(ReadFile(m_Home / "HKCU.reg.corrupt"), first);
    RegistryStore reloaded;
    ASSERT_TRUE(reloaded.LoadStatus(RegistryHive::HKEY_CURRENT_USER));
    std::uint32_t number = 0;
    EXPECT_TRUE(reloaded.QueryDword(kSettings, "Fresh", &number));

    // A second damaged file does not replace the first one kept aside.
    WriteFile(HiveFile(), second);
    {
        RegistryStore store;
        EXPECT_FALSE(store.LoadStatus(RegistryHive::HKEY_CURRENT_USER));
        ASSERT_TRUE(store.CreateKey(kSettings));
    }
    EXPECT_EQ(ReadFile(m_Home / "HKCU.reg.corrupt"), first);
    EXPECT_EQ(ReadFile(m_Home / "HKCU.reg.corrupt-2"), second);

    // A hive path that is a folder is unusable too, and is kept the same way.
    fs::remove(HiveFile());
    fs::create_directory(HiveFile());
    RegistryStore store;
    EXPECT_EQ(store.LoadStatus(RegistryHive::HKEY_CURRENT_USER).code, RegCode::RegistryIoFailed);
    ASSERT_TRUE(store.CreateKey(kSettings));
    EXPECT_TRUE(fs::is_directory(m_Home / "HKCU.reg.corrupt-3"));
    EXPECT_TRUE(fs::is_regular_file(HiveFile()));
}

TEST_F(RegistryTest, SavingLeavesNoTemporaryFilesAndAPrivateHive)
{
    RegistryStore store;
    ASSERT_TRUE(store.CreateKey(kSettings));
    for (std::uint32_t i = 0; i < 20; ++i)
        ASSERT_TRUE(store.SetDword(kSettings, "Counter", i));
    ASSERT_TRUE(store.DeleteValue(kSettings, "Counter"));
    ASSERT_TRUE(store.DeleteKey(kSettings));
    EXPECT_EQ(FolderEntries(m_Home), std::vector<std::string>{"HKCU.reg"});
    EXPECT_EQ(fs::status(HiveFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(m_Home).permissions() & fs::perms::all, fs::perms::owner_all);
}

// Runs `body` where the settings folder cannot be written: in this process
// when not root, else in a child process that has given up root. `body`
// returns an empty text when all its checks hold. Returns nullopt when the
// test cannot be arranged here.
std::optional<std::string> RunWithoutWriteAccess(fs::path const& base, fs::path const& home,
                                                 std::function<std::string()> const& body)
{
    if (::geteuid() != 0) {
        fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec);
        std::string result = body();
        fs::permissions(home, fs::perms::owner_all);
        return result;
    }
    // Root may write anywhere: hand the folder to nobody's read access only.
    uid_t uid = 65534;
    gid_t gid = 65534;
    if (passwd const* nobody = ::getpwnam("nobody")) {
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
    }
    for (fs::path const& folder : {base, home})
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    for (auto const& entry : fs::directory_iterator(home))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return std::nullopt;
    pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(77);
        std::string result = body();
        if (!result.empty() && ::write(pipeFds[1], result.data(), result.size()) < 0)
            ::_exit(2);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child process failed (status " + std::to_string(status) + ") " + result;
    return result;
}

TEST_F(RegistryTest, AFailedSaveKeepsTheOldFileAndTheOldValues)
{
    const std::string before = MakeValidHive();
    std::optional<std::string> failures = RunWithoutWriteAccess(m_Base, m_Home, [&]() -> std::string {
        std::string failures;
        auto check = [&](bool holds, std::string const& what) {
            if (!holds)
                failures += what + "\n";
        };
        auto refused = [&](platform::RegResult const& result, std::string const& what) {
            check(result.code == RegCode::RegistryIoFailed && !result.message.empty(),
                  what + " was not refused with a text: " + result.message);
        };
        RegistryStore store;
        check(bool(store.LoadStatus(RegistryHive::HKEY_CURRENT_USER)), "the hive could not be read");
        refused(store.SetString(kSettings, "Path", "/elsewhere"), "replacing a value");
        refused(store.SetString(kSettings, "New", "x"), "adding a value");
        refused(store.DeleteValue(kSettings, "MaxMonitorData"), "deleting a value");
        refused(store.CreateKey(kSettings.Sub("New\\Deeper")), "creating a key");
        refused(store.DeleteKey(kSettings.Sub("Views")), "deleting a key");
        // Memory still agrees with the file.
        std::string text;
        std::uint32_t number = 0;
        check(store.QueryString(kSettings, "Path", &text) && text == "/data", "the old value was not kept");
        check(store.QueryString(kSettings, "New", &text).code == RegCode::FileNotFound, "the new value stayed");
        check(store.QueryDword(kSettings, "MaxMonitorData", &number) && number == 24, "the deleted value is gone");
        check(store.OpenKey(kSettings.Sub("New")).code == RegCode::FileNotFound, "the new key stayed");
        check(bool(store.OpenKey(kSettings.Sub("Views"))), "the deleted key is gone");
        std::vector<RegNamedValue> values;
        check(store.ListValues(kSettings, &values) && values.size() == 3 && values[1].name == "MaxMonitorData",
              "a restored value lost its place");
        return failures;
    });
    if (!failures)
        GTEST_SKIP() << "cannot take write access away from the test (running as root without setuid)";
    EXPECT_EQ(*failures, "");
    EXPECT_EQ(ReadFile(HiveFile()), before);
    EXPECT_EQ(FolderEntries(m_Home), std::vector<std::string>{"HKCU.reg"});
}

TEST_F(RegistryTest, ThreadsMayReadAndWriteAtOnce)
{
    RegistryStore store;
    ASSERT_TRUE(store.CreateKey(kSettings));
    ASSERT_TRUE(store.SetDword(kSettings, "Counter", 0));
    constexpr std::uint32_t kWrites = 200;
    std::atomic<bool> readerFailed{false};
    std::atomic<bool> writing{true};

    std::thread writer([&] {
        for (std::uint32_t i = 1; i <= kWrites; ++i) {
            if (!store.SetDword(kSettings, "Counter", i))
                break;
            RegKey scratch = kSettings.Sub("Scratch" + std::to_string(i % 3));
            store.CreateKey(scratch.Sub("Child"));
            store.SetString(scratch, "Name", std::to_string(i));
            if (i % 2 == 0)
                store.DeleteKey(scratch);
        }
        writing = false;
    });
    std::thread reader([&] {
        std::uint32_t last = 0;
        do {
            std::uint32_t number = 0;
            // Values only grow: a reader never sees a half-made change.
            if (!store.QueryDword(kSettings, "Counter", &number) || number < last)
                readerFailed = true;
            last = number;
            std::vector<std::string> names;
            std::vector<RegNamedValue> values;
            if (!store.ListSubKeys(kSettings, &names) || !store.ListValues(kSettings, &values))
                readerFailed = true;
            for (auto const& name : names) {
                std::string text;
                store.QueryString(kSettings.Sub(name), "Name", &text); // may be gone meanwhile
            }
        } while (writing);
    });
    writer.join();
    reader.join();
    EXPECT_FALSE(readerFailed);

    RegistryStore reloaded;
    std::uint32_t number = 0;
    ASSERT_TRUE(reloaded.QueryDword(kSettings, "Counter", &number));
    EXPECT_EQ(number, kWrites);
}

TEST_F(RegistryTest, SharedStoreIsOnePerSettingsFolder)
{
    auto first = RegistryStore::Shared();
    EXPECT_EQ(RegistryStore::Shared(), first);
    EXPECT_EQ(first->Folder(), m_Home);
    fs::path other = m_Base / "other";
    ::setenv("KORVANE_HOME", other.c_str(), 1);
    auto second = RegistryStore::Shared();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Folder(), other);
}

} // namespace
