// Tests of the file-backed registry: values, keys, persistence, damage, threads.
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include "tests/support/TempHome.h"
#include "tests/support/RunAsNobody.h"
#include "tests/support/TextFiles.h"

#include <algorithm>
#include <fcntl.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/resource.h>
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

// Most tests work on this key. The spelling matters: the first one used is kept, and some tests
// look it up in another.
const RegKey kSettings{RegistryHive::HKEY_CURRENT_USER, "SOFTWARE\\Korvane\\Settings"};

// Points KORVANE_HOME at a fresh temporary folder (not yet created, so the
// store has to make it) and puts the old value back afterwards.
class RegistryTest : public ::testing::Test {
protected:
    // The file behind HKEY_CURRENT_USER. Tests write damaged content straight into it and compare
    // its bytes.
    fs::path HiveFile() const { return m_Home / "HKCU.reg"; }

    // Must stay the first member, because m_Base and m_Home are read from it while the fixture is
    // built.
    TempHome m_Temp{"korvane-registry"};
    fs::path m_Base = m_Temp.Path();
    fs::path m_Home = m_Temp.Home();
};

// One store writes and another reads, so a value that only lived in the writer's memory would be
// missed here.
TEST_F(RegistryTest, EveryValueTypeSurvivesAReloadFromDisk)
{
    // Made before anything is written: a store reads its file at first use.
    RegistryStore reader;
    RegistryStore writer;
    ASSERT_TRUE(writer.CreateKey(kSettings));
    // Listed in the order of writing, which the reader must give back. Among the edge cases are
    // the unnamed value, empty data, and a dword with its top bit set, which would change if it
    // passed through a signed number. The multi-string needs its length of 6 spelt out, since a
    // plain literal would end at the first zero.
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
    // A key with neither values nor subkeys has nothing else in the file to bring it back, so it
    // needs a record of its own.
    ASSERT_TRUE(writer.CreateKey(kSettings.Sub("Empty Key")));
    ASSERT_TRUE(writer.CreateKey({RegistryHive::HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane"}));
    ASSERT_TRUE(writer.SetDword({RegistryHive::HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane"}, "Hidden", 1));

    // The reader's first use, and so the moment it reads the file, after the writer's last change.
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
    // The key itself exists in this hive as the parent of kSettings; only the value is missing,
    // since it was set in the other hive.
    EXPECT_FALSE(reader.QueryDword({RegistryHive::HKEY_CURRENT_USER, "SOFTWARE\\Korvane"}, "Hidden", &number));
    ASSERT_TRUE(reader.QueryDword({RegistryHive::HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane"}, "Hidden", &number));
    EXPECT_EQ(number, 1u);
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling)
{
    RegistryStore store;
    bool created = false;
    // The flag is written on both outcomes: true for a new key, and back to false when the next
    // call finds the key there.
    ASSERT_TRUE(store.CreateKey(kSettings, &created));
    EXPECT_TRUE(created);
    ASSERT_TRUE(store.CreateKey({RegistryHive::HKEY_CURRENT_USER, "software\\KORVANE\\settings"}, &created));
    EXPECT_FALSE(created);
    // A single backslash at the end of a path is accepted; two of them are refused as malformed in
    // a later test.
    EXPECT_TRUE(store.OpenKey({RegistryHive::HKEY_CURRENT_USER, "Software\\korvane\\SETTINGS\\"}));

    // Written back under a differently spelt name, it is the same value.
    ASSERT_TRUE(store.SetDword(kSettings, "CheckMACOnlyReportingREV", 1));
    ASSERT_TRUE(store.SetDword(kSettings, "CheckMACOnlyReportingRev", 2));
    RegistryStore reloaded;
    std::vector<RegNamedValue> values;
    ASSERT_TRUE(reloaded.ListValues({RegistryHive::HKEY_CURRENT_USER, "SOFTWARE\\KORVANE\\SETTINGS"}, &values));
    ASSERT_EQ(values.size(), 1u);
    // The second write changed the number to 2 but left the name as it was first spelt.
    EXPECT_EQ(values[0].name, "CheckMACOnlyReportingREV");
    std::uint32_t number = 0;
    ASSERT_TRUE(reloaded.QueryDword(kSettings, "checkmaconlyreportingrev", &number));
    EXPECT_EQ(number, 2u);

    std::vector<std::string> names;
    ASSERT_TRUE(reloaded.ListSubKeys({RegistryHive::HKEY_CURRENT_USER, "software"}, &names));
    // The middle key came into being along with kSettings and keeps the spelling it had there, not
    // that of the later look-ups.
    EXPECT_EQ(names, std::vector<std::string>{"Korvane"});

    // Only ASCII letters fold: these are two values.
    ASSERT_TRUE(store.SetString(kSettings, "\xc3\x84", "upper"));
    // These are the UTF-8 bytes of an upper and a lower case letter. If they folded together, this
    // write would replace the first value and the query below would give "lower".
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
    // The same four bytes as the number 42 in little-endian order, so nothing but the stored type
    // can tell the two apart.
    ASSERT_TRUE(store.SetBinary(kSettings, "Bytes", {42, 0, 0, 0}));
    ASSERT_TRUE(store.SetValue(kSettings, "Expand", RegValue::FromString("42", RegType::ExpandString)));
    ASSERT_TRUE(store.SetValue(kSettings, "BigEndian", RegValue{RegType::DwordBigEndian, std::string(4, '\0')}));

    enum class Ask { String, Dword, Binary };
    struct Case {
        const char* name;
        Ask ask;
    };
    // Near relatives are refused too: an expandable string is no string to QueryString, and a
    // big-endian number is no number to QueryDword.
    const Case mismatches[] = {
        {"Text", Ask::Dword},      {"Text", Ask::Binary},      {"Number", Ask::String},
        {"Number", Ask::Binary},   {"Bytes", Ask::String},     {"Bytes", Ask::Dword},
        {"Expand", Ask::String},   {"BigEndian", Ask::Dword},
    };
    for (auto const& c : mismatches) {
        // The outputs start with marks that no stored value holds, so a refused query that still
        // wrote to one would show.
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
        // The text must name the value, so that a reader of the message can tell which one had the
        // wrong type.
        EXPECT_NE(result.message.find(c.name), std::string::npos) << result.message;
        EXPECT_EQ(text, "untouched");
        EXPECT_EQ(number, 7u);
        EXPECT_EQ(bytes, std::vector<std::uint8_t>{7});
    }
    // The untyped query gives any of them.
    RegValue value;
    // QueryValue is the way to read types that have no typed query, such as the big-endian number.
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
    // Setting a value does not make its key; CreateKey has to come first, otherwise the write is
    // refused like a read.
    EXPECT_EQ(store.SetString(missing, "Name", "x").code, RegCode::FileNotFound);
    EXPECT_EQ(store.QueryString(missing, "Name", &text).code, RegCode::FileNotFound);
    EXPECT_EQ(store.DeleteKey(missing).code, RegCode::FileNotFound);
    std::vector<std::string> names;
    EXPECT_EQ(store.ListSubKeys(missing, &names).code, RegCode::FileNotFound);

    // A leading backslash, a doubled one in the middle, a lone one and two at the end. All three
    // calls answer InvalidParameter and not FileNotFound, so the form of a path is judged before
    // the key is looked up.
    for (const char* path : {"\\SOFTWARE", "SOFTWARE\\\\Korvane", "\\", "SOFTWARE\\\\"}) {
        RegKey bad{RegistryHive::HKEY_CURRENT_USER, path};
        EXPECT_EQ(store.CreateKey(bad).code, RegCode::InvalidParameter) << path;
        EXPECT_EQ(store.OpenKey(bad).code, RegCode::InvalidParameter) << path;
        EXPECT_EQ(store.DeleteKey(bad).code, RegCode::InvalidParameter) << path;
    }
    // An empty path means the root of the hive. It can be listed and can hold values, but it
    // cannot be deleted.
    EXPECT_EQ(store.DeleteKey({RegistryHive::HKEY_CURRENT_USER, ""}).code, RegCode::AccessDenied);

    // A dword has to be exactly four bytes long, and here there are three.
    EXPECT_EQ(store.SetValue(kSettings, "Short", RegValue{RegType::Dword, "abc"}).code, RegCode::InvalidData);
    EXPECT_EQ(store.SetValue(kSettings, "None", RegValue{RegType::None, ""}).code, RegCode::InvalidData);
    // The cast makes a type number the store does not take, as could come from a caller's plain
    // integer.
    EXPECT_EQ(store.SetValue(kSettings, "Odd", RegValue{static_cast<RegType>(11), ""}).code, RegCode::InvalidData);
    std::vector<RegNamedValue> values;
    ASSERT_TRUE(store.ListValues(kSettings, &values));
    // None of the three refused values may have been left behind in memory.
    EXPECT_TRUE(values.empty());
}

TEST_F(RegistryTest, DeletingAKeyTakesItsSubkeysAndNothingElse)
{
    RegistryStore store;
    const RegKey root{RegistryHive::HKEY_CURRENT_USER, "Workspace"};
    // One call makes the whole chain, so "Views" and "Views\Trend" exist from here on without
    // calls of their own.
    ASSERT_TRUE(store.CreateKey(root.Sub("Views\\Trend\\Settings")));
    ASSERT_TRUE(store.SetDword(root.Sub("Views\\Trend\\Settings"), "Width", 100));
    ASSERT_TRUE(store.SetDword(root.Sub("Views"), "Count", 1));
    ASSERT_TRUE(store.CreateKey(root.Sub("Views\\Summary")));
    ASSERT_TRUE(store.CreateKey(root.Sub("Layout")));
    ASSERT_TRUE(store.SetDword(root, "Version", 2));

    // Deletes under another spelling, and takes Trend, Settings and Summary along, while Layout
    // and the root's own value stay.
    ASSERT_TRUE(store.DeleteKey(root.Sub("VIEWS")));
    RegistryStore reloaded;
    // The same checks run on the store that made the change and on one that reads the file, so
    // memory and disk cannot differ unnoticed.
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
    // The old "Views" held a value named Count, which would turn up here if the deletion had
    // merely hidden the key.
    std::vector<RegNamedValue> values;
    ASSERT_TRUE(store.ListValues(root.Sub("Views"), &values));
    EXPECT_TRUE(values.empty());
}

TEST_F(RegistryTest, EnumerationOrderIsStableAcrossReloads)
{
    RegistryStore store;
    ASSERT_TRUE(store.CreateKey(kSettings));
    // Made out of order on purpose: subkeys are listed sorted by name, whatever the order they
    // were created in.
    for (const char* name : {"gamma", "Alpha", "beta", "_under", "Zulu"})
        ASSERT_TRUE(store.CreateKey(kSettings.Sub(name)));
    for (const char* name : {"Zeta", "alpha", "Mid", "Gone", "Last"})
        ASSERT_TRUE(store.SetDword(kSettings, name, 1));
    ASSERT_TRUE(store.DeleteValue(kSettings, "GONE"));
    ASSERT_TRUE(store.SetDword(kSettings, "ALPHA", 2)); // replacing keeps the place

    // Subkeys sort without regard to case, with letters taken as lower case: the underscore is
    // 0x5f, after "Z" (0x5a) but before "a" (0x61), so "_under" comes first only in that way.
    // Values are not sorted and keep the order in which they were first set, with "Gone" closed
    // up.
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
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int c = 0; c < 256; ++c)
        everyByte += static_cast<char>(c);
    struct Case {
        const char* what;
        std::string text;
    };
    // Each text is used as a value, as a value name and, without its backslashes, as a key name,
    // so every place where the file quotes text meets the same bytes.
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
            // The label in front sets the names under this one key apart. Unlike a key name, a
            // value name may hold backslashes.
            ASSERT_TRUE(store.SetString(odd, c.what + std::string(":") + c.text, c.text)) << c.what;
            std::string keyName = c.text;
            std::erase(keyName, '\\'); // the one byte a key name cannot hold
            ASSERT_TRUE(store.CreateKey(odd.Sub(keyName))) << c.what;
            // Inside its own key the value is named by the bare text, so the odd bytes also stand
            // first in a name.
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
        // Emptied so that a query that wrote nothing could not pass with the text left by the one
        // before.
        text.clear();
        ASSERT_TRUE(reloaded.QueryString(odd.Sub(keyName), c.text, &text)) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(reloaded.QueryBinary(odd, "binary", &bytes));
    // Goes back to a string, since the binary value was made from the same 256 bytes.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), everyByte);

    // The file stays line-oriented text: no raw control bytes beyond line ends.
    for (char c : ReadFile(HiveFile()))
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
}

// Writes a small valid hive and returns its file's bytes.
std::string MakeValidHive()
{
    // Made without a folder, so it uses the KORVANE_HOME set by the fixture; call this only from a
    // test whose fixture has set it.
    RegistryStore store;
    // EXPECT is used because ASSERT returns from the function without a value, which does not
    // compile in one that returns a string.
    EXPECT_TRUE(store.CreateKey(kSettings));
    EXPECT_TRUE(store.SetString(kSettings, "Path", "/data"));
    EXPECT_TRUE(store.SetDword(kSettings, "MaxMonitorData", 24));
    EXPECT_TRUE(store.SetBinary(kSettings, "Layout", {1, 2, 3}));
    EXPECT_TRUE(store.CreateKey(kSettings.Sub("Views")));
    // Each change has already been saved by the time its call returns, so the file can be read
    // while the store still lives.
    return ReadFile(store.HiveFile(RegistryHive::HKEY_CURRENT_USER));
}

TEST_F(RegistryTest, EveryTruncationOfAHiveFileIsReported)
{
    const std::string whole = MakeValidHive();
    ASSERT_EQ(whole.back(), '\n');
    // Every cut short of the final line end loses something the end line counts.
    for (std::size_t length = 0; length + 1 < whole.size(); ++length) {
        // For a file of 100 bytes the lengths tried are 0 to 98; 99 would drop just the last line
        // end, which loses no record. Length 0 counts too: an empty file is damaged, not an empty
        // hive.
        WriteFile(HiveFile(), whole.substr(0, length));
        // A new store for each cut, because a store keeps the verdict of its load.
        RegistryStore store;
        platform::RegResult status = store.LoadStatus(RegistryHive::HKEY_CURRENT_USER);
        ASSERT_EQ(status.code, RegCode::RegistryCorrupt) << "cut at " << length << ":\n" << whole.substr(0, length);
        EXPECT_NE(status.message.find(HiveFile().string()), std::string::npos) << status.message;
        // The key may stand complete in the part that is left, yet nothing from a damaged file is
        // taken over.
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
    // The end line counts key lines and then value lines, so "end 1 2" closes one key with two
    // values. In the cases about one bad record the counts fit the lines, so that the refusal can
    // only come from the fault that is named.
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
        // After a damaged load the hive still works, as an empty one: listing its root succeeds
        // and finds nothing.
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
        // The first change after the damaged load. It has to move the old file aside before the
        // new one takes its place.
        ASSERT_TRUE(store.CreateKey(kSettings));
        ASSERT_TRUE(store.SetDword(kSettings, "Fresh", 1));
        // The load's verdict stands after the hive was saved afresh.
        EXPECT_EQ(store.LoadStatus(RegistryHive::HKEY_CURRENT_USER).code, RegCode::RegistryCorrupt);
    }
    // Compared byte by byte, so that what was lost from the hive can still be recovered by hand.
    EXPECT_EQ(ReadFile(m_Home / "HKCU.reg.corrupt"), first);
    RegistryStore reloaded;
    // The file saved afresh is valid, so a store that reads it now has nothing to complain of.
    ASSERT_TRUE(reloaded.LoadStatus(RegistryHive::HKEY_CURRENT_USER));
    std::uint32_t number = 0;
    EXPECT_TRUE(reloaded.QueryDword(kSettings, "Fresh", &number));

    // A second damaged file does not replace the first one kept aside.
    WriteFile(HiveFile(), second);
    {
        // The store above has already loaded its hive; only a new one meets the second damaged
        // file.
        RegistryStore store;
        EXPECT_FALSE(store.LoadStatus(RegistryHive::HKEY_CURRENT_USER));
        ASSERT_TRUE(store.CreateKey(kSettings));
    }
    EXPECT_EQ(ReadFile(m_Home / "HKCU.reg.corrupt"), first);
    // The plain name is taken by the first file, so the next free one, with a number, is used.
    EXPECT_EQ(ReadFile(m_Home / "HKCU.reg.corrupt-2"), second);
}

// `levels` key names joined into one key path.
std::string DeepPath(std::size_t levels, std::string const& name = "k")
{
    // DeepPath(3) gives "k\k\k", and 0 levels give the empty path, which is the root of the hive.
    std::string path;
    for (std::size_t i = 0; i < levels; ++i) {
        if (i)
            path += '\\';
        path += name;
    }
    return path;
}

// A hive file with a single key line naming a key `levels` deep.
std::string DeepHiveText(std::size_t levels)
{
    // In the file a backslash is written as two, and in this literal each of those is doubled
    // again: two levels give the line key "k\\k". The end line says one key, because parents that
    // are only named in a longer path are not counted.
    std::string escaped;
    for (std::size_t i = 0; i < levels; ++i)
        escaped += i ? "\\\\k" : "k";
    return "korvane-registry 1\nkey \"" + escaped + "\"\nend 1 0\n";
}

// What is at `path`, told apart enough to see that it was left alone.
std::string Describe(fs::path const& path)
{
    // Looks at the entry without opening it or following a link, so a FIFO does not block and a
    // file without read permission can still be described.
    std::error_code error;
    fs::file_status status = fs::symlink_status(path, error);
    switch (status.type()) {
    case fs::file_type::not_found: return "nothing";
    case fs::file_type::directory: return "folder";
    case fs::file_type::fifo: return "fifo";
    case fs::file_type::regular: return "file of " + std::to_string(fs::file_size(path)) + " bytes";
    default: return "something else";
    }
}

// While it lives, every open() of this process fails with EMFILE: the soft
// limit on descriptors is lowered to the lowest free one.
class NoDescriptorLeft {
public:
    NoDescriptorLeft()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_Old);
        // Opening gives the lowest free number, and closing frees it again. Descriptors must lie
        // below the soft limit, so with 0 to 6 in use the probe gets 7, and a limit of 7 leaves no
        // number for the next open. Descriptors that are already open go on working.
        int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowest);
        rlimit none = m_Old;
        none.rlim_cur = static_cast<rlim_t>(lowest);
        m_Lowered = lowest >= 0 && ::setrlimit(RLIMIT_NOFILE, &none) == 0;
    }
    // Only the soft limit was lowered, and a process may raise that again up to its hard limit
    // without privileges.
    ~NoDescriptorLeft() { ::setrlimit(RLIMIT_NOFILE, &m_Old); }
    // A copy would put the old limit back when it is destroyed, while the first object is still
    // meant to hold it down.
    NoDescriptorLeft(NoDescriptorLeft const&) = delete;
    NoDescriptorLeft& operator=(NoDescriptorLeft const&) = delete;

    // Lets the test make sure of the arrangement, since a constructor cannot report that the probe
    // or the limit call failed.
    bool Lowered() const { return m_Lowered; }

private:
    rlimit m_Old{};
    bool m_Lowered = false;
};

// What a user may find at a hive's path. A file read and found malformed is
// reported as damaged and moved aside at the next change; anything that
// merely cannot be read is reported, left where it is, never saved over, and
// read again at a later use once it can be.
TEST_F(RegistryTest, HiveFilesThatCannotBeUsedAreReportedAndOnlyDamagedOnesMovedAside)
{
    struct Case {
        const char* what;
        std::function<void()> arrange; // puts the thing at the hive's path
        RegCode code;
        const char* says;         // part of the load's text
        bool damaged;             // moved aside at the next change, else left where it is
        bool noDescriptor = false;// the load and the change run with no descriptor left
        bool needsNonRoot = false;// root reads a file whatever its mode
    };
    const std::vector<Case> cases = {
        {"a key 200,000 levels deep", [&] { WriteFile(HiveFile(), DeepHiveText(200000)); },
         RegCode::RegistryCorrupt, "200000 levels deep", true},
        {"a key one level deeper than allowed", [&] { WriteFile(HiveFile(), DeepHiveText(513)); },
         RegCode::RegistryCorrupt, "513 levels deep", true},
        {"a file larger than any hive may be",
         [&] {
             // Starts from a valid hive and stretches it with zero bytes to one byte over 64 MiB.
             // The expected text is about the size, so the length must be judged before the
             // content.
             MakeValidHive();
             fs::resize_file(HiveFile(), 64 * 1024 * 1024 + 1);
         },
         RegCode::RegistryCorrupt, "larger", true},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(HiveFile().c_str(), 0600), 0); }, RegCode::RegistryIoFailed,
         "named pipe", false},
        {"a folder", [&] { fs::create_directories(HiveFile() / "inside"); }, RegCode::RegistryIoFailed, "folder",
         false},
        {"a hive while no file descriptor is left", [&] { MakeValidHive(); }, RegCode::RegistryIoFailed,
         "cannot be opened", false, true},
        {"a hive without read permission",
         [&] {
             MakeValidHive();
             // Taken away after the hive is written; the folder keeps its permissions, so only
             // reading the file fails.
             fs::permissions(HiveFile(), fs::perms::none);
         },
         RegCode::RegistryIoFailed, "Permission denied", false, false, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && ::geteuid() == 0)
            continue; // the row without descriptors covers a failed open for root
        // Every row starts from an empty home that exists, since making the FIFO does not create
        // its folder.
        fs::remove_all(m_Home);
        fs::create_directories(m_Home);
        c.arrange();
        // Taken before the store first looks, so that the comparisons below show whether the load
        // or the change touched anything.
        const std::string before = Describe(HiveFile());
        const std::vector<std::string> entries = FolderEntries(m_Home);

        RegistryStore store;
        platform::RegResult status, change;
        {
            // Held in an optional inside this block so that the limit is lifted before the checks,
            // which open files and folders themselves.
            std::optional<NoDescriptorLeft> limit;
            if (c.noDescriptor) {
                limit.emplace();
                ASSERT_TRUE(limit->Lowered());
            }
            status = store.LoadStatus(RegistryHive::HKEY_CURRENT_USER);
            // Tried straight after the load: it succeeds when the file was damaged, and must be
            // refused when the file could not be read, since saving would replace content nobody
            // has seen.
            change = store.CreateKey(kSettings.Sub("New"));
        }
        EXPECT_EQ(status.code, c.code) << status.message;
        EXPECT_NE(status.message.find(HiveFile().string()), std::string::npos) << status.message;
        EXPECT_NE(status.message.find(c.says), std::string::npos) << status.message;

        if (c.damaged) {
            EXPECT_TRUE(change) << change.message;
            EXPECT_EQ(Describe(m_Home / "HKCU.reg.corrupt"), before);
            // Two entries and no more, so no temporary file of the save is left either.
            EXPECT_EQ(FolderEntries(m_Home), (std::vector<std::string>{"HKCU.reg", "HKCU.reg.corrupt"}));
            continue;
        }
        EXPECT_EQ(change.code, RegCode::RegistryIoFailed) << change.message;
        EXPECT_NE(change.message.find(HiveFile().string()), std::string::npos) << change.message;
        // The refused key must not stay in memory, or the store would show something the disk does
        // not have.
        EXPECT_EQ(store.OpenKey(kSettings.Sub("New")).code, RegCode::FileNotFound);
        EXPECT_EQ(Describe(HiveFile()), before);
        EXPECT_EQ(FolderEntries(m_Home), entries);

        // Once the file can be read, the same store reads it.
        fs::remove_all(HiveFile());
        // Another store writes this hive. The one under test must look at the disk again and not
        // repeat its earlier failure.
        MakeValidHive();
        EXPECT_TRUE(store.LoadStatus(RegistryHive::HKEY_CURRENT_USER));
        std::string text;
        EXPECT_TRUE(store.QueryString(kSettings, "Path", &text));
        EXPECT_EQ(text, "/data");
        // Changes work again as well, now that the hive has been read.
        EXPECT_TRUE(store.CreateKey(kSettings.Sub("New")));
    }
}

// The deepest key allowed is kept across a reload, whether it came from a
// file or was created; one level more is refused either way, and nothing of
// the refused key is saved.
TEST_F(RegistryTest, KeysLieAtMostFiveHundredAndTwelveLevelsDeep)
{
    struct Case {
        std::size_t levels;
        bool fromFile;
        bool allowed;
    };
    // The limit and one level beyond it, each reached both by loading a file and by creating the
    // key.
    const Case cases[] = {{512, true, true}, {513, true, false}, {512, false, true}, {513, false, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.levels) + (c.fromFile ? " levels in a file" : " levels created"));
        fs::remove_all(m_Home);
        const RegKey deepest{RegistryHive::HKEY_CURRENT_USER, DeepPath(c.levels)};
        if (c.fromFile) {
            WriteFile(HiveFile(), DeepHiveText(c.levels));
            RegistryStore store;
            EXPECT_EQ(store.LoadStatus(RegistryHive::HKEY_CURRENT_USER).code,
                      c.allowed ? RegCode::Success : RegCode::RegistryCorrupt);
            // With 513 levels the whole file is rejected, so the key is not found rather than cut
            // off at the limit.
            EXPECT_EQ(store.OpenKey(deepest).code, c.allowed ? RegCode::Success : RegCode::FileNotFound);
            if (!c.allowed)
                continue;
            // Gives the deepest key a value, so that the reload below checks more than its bare
            // path.
            ASSERT_TRUE(store.SetDword(deepest, "Level", static_cast<std::uint32_t>(c.levels)));
        } else {
            RegistryStore store;
            platform::RegResult created = store.CreateKey(deepest);
            if (!c.allowed) {
                EXPECT_EQ(created.code, RegCode::InvalidParameter);
                EXPECT_NE(created.message.find("512"), std::string::npos) << created.message;
                // The depth is judged before anything is made: not even the topmost key of the
                // chain exists after the refusal.
                EXPECT_EQ(store.OpenKey({RegistryHive::HKEY_CURRENT_USER, "k"}).code, RegCode::FileNotFound);
                // The home was cleared above, so a file here could only have come from saving the
                // refused change.
                EXPECT_FALSE(fs::exists(HiveFile()));
                continue;
            }
            ASSERT_TRUE(created) << created.message;
            ASSERT_TRUE(store.SetDword(deepest, "Level", static_cast<std::uint32_t>(c.levels)));
        }
        RegistryStore reloaded;
        ASSERT_TRUE(reloaded.LoadStatus(RegistryHive::HKEY_CURRENT_USER))
            << reloaded.LoadStatus(RegistryHive::HKEY_CURRENT_USER).message;
        std::uint32_t level = 0;
        EXPECT_TRUE(reloaded.QueryDword(deepest, "Level", &level));
        EXPECT_EQ(level, c.levels);
        std::vector<std::string> names;
        // Asks the parent, at level 511 for a chain of 512, and expects the last key as its one
        // child.
        ASSERT_TRUE(reloaded.ListSubKeys({RegistryHive::HKEY_CURRENT_USER, DeepPath(c.levels - 1)}, &names));
        EXPECT_EQ(names, std::vector<std::string>{"k"});
    }
}

// A chain of keys that hold nothing but their subkey costs the file one line:
// the file grows with the tree, not with the square of its depth.
TEST_F(RegistryTest, ADeepChainOfBareKeysIsSavedInOneLine)
{
    const std::string name(100, 'n');
    // The path is 512 names of 100 letters and 511 backslashes, 51,711 characters. In the file
    // each backslash takes two bytes, which makes about 52 KB for the line, so twice the path
    // length leaves room for the rest but not for a second copy of the chain.
    const RegKey deepest{RegistryHive::HKEY_CURRENT_USER, DeepPath(512, name)};
    RegistryStore store;
    ASSERT_TRUE(store.CreateKey(deepest));
    ASSERT_TRUE(store.CreateKey({RegistryHive::HKEY_CURRENT_USER, "Other"}));
    // Each full path on a line of its own would take some 13 MB.
    EXPECT_LT(fs::file_size(HiveFile()), 2 * deepest.path.size());

    RegistryStore reloaded;
    ASSERT_TRUE(reloaded.LoadStatus(RegistryHive::HKEY_CURRENT_USER));
    EXPECT_TRUE(reloaded.OpenKey(deepest));
    std::vector<std::string> names;
    ASSERT_TRUE(reloaded.ListSubKeys({RegistryHive::HKEY_CURRENT_USER, ""}, &names));
    // The order ignores case, so "n" comes before "Other"; by plain bytes the capital would go
    // first.
    EXPECT_EQ(names, (std::vector<std::string>{name, "Other"}));
}

// The store never writes a hive it would refuse to read: the largest file a
// load takes can be saved and read back, and a change that would pass it is
// refused with the old file and the old values kept, a damaged file included.
// The stores here have a limit of a few KiB; the program's limit is the same
// code with another number (next test).
TEST_F(RegistryTest, AChangeThatWouldOutgrowTheHiveFileLimitIsRefused)
{
    constexpr std::size_t kLimit = 8 * 1024;
    RegistryStore store(m_Home, kLimit);
    ASSERT_EQ(store.HiveFileLimit(), kLimit);
    ASSERT_TRUE(store.CreateKey(kSettings));
    // A first fill of known length, written only to measure how many bytes the rest of the file
    // takes.
    ASSERT_TRUE(store.SetString(kSettings, "Fill", std::string(1000, 'f')));
    // Plain letters cost one byte each in the file.
    const std::size_t fill = 1000 + kLimit - fs::file_size(HiveFile());
    // If the file was 1100 bytes with 1000 letters, the rest takes 100, and a fill of 8092 brings
    // it to exactly 8192. The limit itself is still allowed.
    ASSERT_TRUE(store.SetString(kSettings, "Fill", std::string(fill, 'f')));
    ASSERT_EQ(fs::file_size(HiveFile()), kLimit);
    const std::string full = ReadFile(HiveFile());
    {
        // A hive of exactly the limit must load too, or the store could save a file it cannot read
        // back.
        RegistryStore reloaded(m_Home, kLimit);
        EXPECT_TRUE(reloaded.LoadStatus(RegistryHive::HKEY_CURRENT_USER))
            << reloaded.LoadStatus(RegistryHive::HKEY_CURRENT_USER).message;
    }

    // The change is wrapped in a function so that it runs inside the loop, after the table has
    // been built.
    struct Step {
        const char* what;
        std::function<platform::RegResult()> change;
    };
    const Step refused[] = {
        {"growing a value by one byte", [&] { return store.SetString(kSettings, "Fill", std::string(fill + 1, 'f')); }},
        {"adding a value", [&] { return store.SetDword(kSettings, "One", 1); }},
        {"adding a key", [&] { return store.CreateKey(kSettings.Sub("More")); }},
    };
    for (auto const& step : refused) {
        platform::RegResult result = step.change();
        EXPECT_EQ(result.code, RegCode::FileTooLarge) << step.what;
        // A limit that is not a whole number of MiB is named in KiB: 8 * 1024 bytes read as "8
        // KiB".
        EXPECT_NE(result.message.find("more than 8 KiB"), std::string::npos) << step.what << ": " << result.message;
        EXPECT_NE(result.message.find(HiveFile().string()), std::string::npos) << step.what;
    }
    std::string text;
    ASSERT_TRUE(store.QueryString(kSettings, "Fill", &text));
    // The longer text was refused, so the old one must still be there in full, not cut to what
    // would have fitted.
    EXPECT_EQ(text.size(), fill);
    std::uint32_t number = 0;
    EXPECT_EQ(store.QueryDword(kSettings, "One", &number).code, RegCode::FileNotFound);
    EXPECT_EQ(store.OpenKey(kSettings.Sub("More")).code, RegCode::FileNotFound);
    EXPECT_TRUE(ReadFile(HiveFile()) == full);
    EXPECT_EQ(FolderEntries(m_Home), std::vector<std::string>{"HKCU.reg"});
    // Shrinking is always possible.
    EXPECT_TRUE(store.SetString(kSettings, "Fill", "small"));

    // A damaged file is not moved aside for a change that is not saved.
    WriteFile(HiveFile(), "garbage");
    // The first store has its hive in memory already; a new one is needed to meet the damaged
    // content.
    RegistryStore fresh(m_Home, kLimit);
    EXPECT_EQ(fresh.LoadStatus(RegistryHive::HKEY_CURRENT_USER).code, RegCode::RegistryCorrupt);
    // The root exists even in an empty hive, so no key has to be made first. The 8192 letters fill
    // the limit alone, and the header and the record push the file over it.
    EXPECT_EQ(fresh.SetString({RegistryHive::HKEY_CURRENT_USER, ""}, "Fill", std::string(kLimit, 'f')).code,
              RegCode::FileTooLarge);
    EXPECT_EQ(ReadFile(HiveFile()), "garbage");
    EXPECT_EQ(FolderEntries(m_Home), std::vector<std::string>{"HKCU.reg"});
}

// Every store the program makes holds hives of up to 64 MiB (a larger file
// is refused on loading: the damaged-file cases), and names a limit of whole
// MiB in MiB when it refuses a change.
TEST_F(RegistryTest, TheProgramsStoresTakeHiveFilesOfUpTo64MiB)
{
    // Four ways to the same number: the constant, a default store, one with a folder, and the
    // shared one.
    EXPECT_EQ(RegistryStore::kHiveFileLimit, std::size_t{64} * 1024 * 1024);
    EXPECT_EQ(RegistryStore().HiveFileLimit(), RegistryStore::kHiveFileLimit);
    EXPECT_EQ(RegistryStore(m_Home).HiveFileLimit(), RegistryStore::kHiveFileLimit);
    EXPECT_EQ(RegistryStore::Shared()->HiveFileLimit(), RegistryStore::kHiveFileLimit);

    // The value alone is as long as the limit, so anything the file needs around it makes the
    // change too large.
    RegistryStore store(m_Home, 1024 * 1024);
    const platform::RegResult result = store.SetString({RegistryHive::HKEY_CURRENT_USER, ""}, "Fill",
                                                       std::string(1024 * 1024, 'f'));
    EXPECT_EQ(result.code, RegCode::FileTooLarge);
    EXPECT_NE(result.message.find("more than 1 MiB,"), std::string::npos) << result.message;
}

TEST_F(RegistryTest, SavingLeavesNoTemporaryFilesAndAPrivateHive)
{
    RegistryStore store;
    ASSERT_TRUE(store.CreateKey(kSettings));
    // Repeated saves of one value, then a deletion of the value and of the key: each of these
    // writes the file anew and could leave a temporary one behind.
    for (std::uint32_t i = 0; i < 20; ++i)
        ASSERT_TRUE(store.SetDword(kSettings, "Counter", i));
    ASSERT_TRUE(store.DeleteValue(kSettings, "Counter"));
    ASSERT_TRUE(store.DeleteKey(kSettings));
    EXPECT_EQ(FolderEntries(m_Home), std::vector<std::string>{"HKCU.reg"});
    // Mode 0600 for the file and 0700 for the folder, so that other users can neither read the
    // settings nor list them.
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
        // The folder loses its write permission, not the file: new entries cannot be made in it,
        // while the hive stays readable.
        fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec);
        std::string result = body();
        // Given back at once, since the temporary folder cannot be cleared while its home refuses
        // changes.
        fs::permissions(home, fs::perms::owner_all);
        return result;
    }
    // Root may write anywhere: hand the folder to nobody's read access only.
    for (fs::path const& folder : {base, home})
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    // The hive is saved for its owner only, so another user must be let in to read it; otherwise
    // the load would fail and not the save.
    for (auto const& entry : fs::directory_iterator(home))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read);
    return RunAsNobody(body);
}

TEST_F(RegistryTest, AFailedSaveKeepsTheOldFileAndTheOldValues)
{
    const std::string before = MakeValidHive();
    // The checks gather their complaints in a text, because a failed expectation inside a child
    // process would not reach this one.
    std::optional<std::string> failures = RunWithoutWriteAccess(m_Base, m_Home, [&]() -> std::string {
        std::string failures;
        auto check = [&](bool holds, std::string const& what) {
            if (!holds)
                failures += what + "\n";
        };
        // A refusal needs both the right code and a message; the message is repeated in the
        // complaint.
        auto refused = [&](platform::RegResult const& result, std::string const& what) {
            check(result.code == RegCode::RegistryIoFailed && !result.message.empty(),
                  what + " was not refused with a text: " + result.message);
        };
        // Made inside the body, so that it loads the hive with the reduced rights, in the child
        // process if there is one.
        RegistryStore store;
        check(bool(store.LoadStatus(RegistryHive::HKEY_CURRENT_USER)), "the hive could not be read");
        // One change of each kind. They run on the same store, so a change that was not undone
        // would also show up in the checks after them.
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
        // The valid hive sets Path, MaxMonitorData and Layout in that order. An undo that merely
        // added the value again would put it at index 2 and not back at index 1.
        check(store.ListValues(kSettings, &values) && values.size() == 3 && values[1].name == "MaxMonitorData",
              "a restored value lost its place");
        return failures;
    });
    // No value means the test could not be arranged, which is different from an empty text, where
    // all checks held.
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
    // Set from the reader's thread and tested after both joins; the threads only record a failure
    // here and leave the expectation to the main thread.
    std::atomic<bool> readerFailed{false};
    std::atomic<bool> writing{true};

    std::thread writer([&] {
        for (std::uint32_t i = 1; i <= kWrites; ++i) {
            if (!store.SetDword(kSettings, "Counter", i))
                break;
            // The remainder gives three names that come and go: Scratch0 is made at 3 and deleted
            // at 6, so the reader meets keys that vanish while it looks.
            RegKey scratch = kSettings.Sub("Scratch" + std::to_string(i % 3));
            // Creating the child makes the scratch key as well, which the next line needs in order
            // to set a value there.
            store.CreateKey(scratch.Sub("Child"));
            store.SetString(scratch, "Name", std::to_string(i));
            if (i % 2 == 0)
                store.DeleteKey(scratch);
        }
        // Reached after an early break too; without it the reader would loop on and the join below
        // would not return.
        writing = false;
    });
    std::thread reader([&] {
        std::uint32_t last = 0;
        // Tests its condition at the end, so the reader checks at least once even if the writer
        // has finished before it starts.
        do {
            std::uint32_t number = 0;
            // Values only grow: a reader never sees a half-made change.
            if (!store.QueryDword(kSettings, "Counter", &number) || number < last)
                readerFailed = true;
            last = number;
            // Two separate calls: the lists need not belong to the same moment, so each is only
            // required to succeed.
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
    // Also catches a writer that stopped early at a failed write, since the counter would then be
    // below 200.
    EXPECT_EQ(number, kWrites);
}

TEST_F(RegistryTest, SharedStoreIsOnePerSettingsFolder)
{
    auto first = RegistryStore::Shared();
    // The same pointer, not merely an equal store, so two parts of the program cannot overwrite
    // each other's changes from separate copies.
    EXPECT_EQ(RegistryStore::Shared(), first);
    EXPECT_EQ(first->Folder(), m_Home);
    fs::path other = m_Base / "other";
    // Changes the variable after the first store was made: the shared store is chosen by the
    // folder in force at the time of the call.
    ScopedEnvironment otherHome("KORVANE_HOME", other.string());
    auto second = RegistryStore::Shared();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Folder(), other);
}

} // namespace
