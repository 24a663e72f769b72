// Registry: typed reads, buffer growth, enumeration and error reports.
#include "foundation/Registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ThreadMessage.h"
#include "tests/foundation/FakeApplication.h"

namespace fs = std::filesystem;
using platform::RegistryHive;
using platform::RegKey;
using platform::RegType;
using platform::RegValue;

namespace {

constexpr const char* kPath = "SOFTWARE\\Korvane\\Adapters";

// A store in a folder of its own with one key holding a value of every type,
// and the application as the main thread, so that reports can be read.
class RegistryTest : public ::testing::Test {
protected:
    // Builds the same contents afresh for each test. The ASSERT lines end SetUp at the first key
    // that cannot be made, and the test body is then not run.
    void SetUp() override
    {
        // The process id keeps parallel runs apart, and the test name keeps the tests of one run
        // apart.
        m_Folder = fs::temp_directory_path() / ("korvane-registry-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown can leave a folder of the same name, and keys left in
        // it would upset the counts.
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder);
        m_Store = std::make_shared<platform::RegistryStore>(m_Folder);
        ASSERT_TRUE(m_Store->CreateKey(m_Key));
        // Beta is made before alpha and has the capital, so that EnumeratesSubKeysAndValues can
        // tell name order without regard to case (alpha first) from both creation order and byte
        // order.
        ASSERT_TRUE(m_Store->CreateKey(m_Key.Sub("Beta")));
        ASSERT_TRUE(m_Store->CreateKey(m_Key.Sub("alpha")));
        // The order of these seven values matters: EnumeratesSubKeysAndValues expects Name at
        // index 0 and Blob at index 6, with nothing after it.
        Set("Name", RegValue::FromString("eth0"));
        Set("Path", RegValue::FromString("%SystemRoot%\\system32", RegType::ExpandString));
        // The length of 8 (3 + 1 + 3 + 1) is given because a plain literal would be cut at the
        // first null.
        Set("Names", RegValue::FromString(std::string("one\0two\0", 8), RegType::MultiString));
        Set("Count", RegValue::FromDword(0x01020304));
        Set("Swapped", RegValue{RegType::DwordBigEndian, std::string("\x04\x03\x02\x01", 4)});
        Set("Off", RegValue::FromDword(0));
        Set("Blob", RegValue::FromBinary({1, 2, 3}));
    }

    void TearDown() override
    {
        // The fixture lets go of the store before the folder under it is removed.
        m_Store.reset();
        fs::remove_all(m_Folder);
    }

    // A failed ASSERT here leaves only this helper; the calling test is marked as failed but runs
    // on.
    void Set(const char* name, const RegValue& value) { ASSERT_TRUE(m_Store->SetValue(m_Key, name, value)); }

    // The texts of the reports queued for the main thread, oldest first.
    std::vector<std::string> TakeReports()
    {
        std::vector<std::string> texts;
        while (const auto entry = m_App.GetQueue().Get()) {
            if (auto* n = dynamic_cast<NotificationThreadMessage*>(GetThreadMessage(*entry))) {
                EXPECT_EQ(n->m_Level, 3);
                texts.push_back(n->m_Text);
            }
            // Every entry taken from the queue is passed on, also one that is not a notification.
            // The text was copied into the vector before this, so the result does not depend on
            // what becomes of the message.
            m_App.OnGeneralNotify(GetThreadMessage(*entry));
        }
        return texts;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    FakeApplication m_App;
    fs::path m_Folder;
    std::shared_ptr<platform::RegistryStore> m_Store;
    RegKey m_Key{RegistryHive::HKEY_LOCAL_MACHINE, kPath};
};

} // namespace

TEST_F(RegistryTest, OpenAndClose)
{
    Registry registry(kPath, RegistryHive::HKEY_LOCAL_MACHINE, m_Store);
    // Constructing a Registry opens nothing; the key stays null until Open succeeds.
    EXPECT_EQ(registry.GetKey(), nullptr);
    ASSERT_TRUE(registry.Open());
    ASSERT_NE(registry.GetKey(), nullptr);
    // The value was stored as "Name": value names match without regard to case.
    EXPECT_STREQ(registry.GetStringValue(*registry.GetKey(), "name"), "eth0");
    registry.Close();
    // Closing twice is allowed and, as the empty report list below shows, reports nothing.
    registry.Close();
    EXPECT_EQ(registry.GetKey(), nullptr);
    EXPECT_TRUE(TakeReports().empty());

    Registry missing("SOFTWARE\\Nowhere", RegistryHive::HKEY_LOCAL_MACHINE, m_Store);
    EXPECT_FALSE(missing.Open());
    // Name and result are read from the class, not from an object, so they are checked straight
    // after the failing call, before another registry call can replace them.
    EXPECT_STREQ(Registry::GetLastCallName(), "RegOpenKeyEx");
    EXPECT_EQ(Registry::GetLastCallResult(), 2);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "RegOpenKeyEx: the key or value does not exist in Registry::Open\n");
}

TEST_F(RegistryTest, StringValuesOfEveryTextTypeAreReturnedUnexpanded)
{
    // Open is not needed here: the read functions take the key as an argument.
    Registry registry(kPath, RegistryHive::HKEY_LOCAL_MACHINE, m_Store);
    EXPECT_STREQ(registry.GetStringValue(m_Key, "Path"), "%SystemRoot%\\system32");
    const char* names = registry.GetStringValue(m_Key, "Names");
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names, "one");
    // "one" and its null fill offsets 0 to 3, so "two" starts at 4. Offset 8 lies just past the
    // eight bytes set in SetUp and must still read as a null, which ends the list.
    EXPECT_STREQ(names + 4, "two");
    EXPECT_STREQ(names + 8, "");
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(RegistryTest, NumbersAndBigEndianNumbers)
{
    Registry registry(kPath, RegistryHive::HKEY_LOCAL_MACHINE, m_Store);
    EXPECT_EQ(registry.GetDwordValue(m_Key, "Count"), 0x01020304u);
    // The stored bytes are 04 03 02 01 with the most significant first, hence 0x04030201 on any
    // machine.
    EXPECT_EQ(registry.GetDwordValue(m_Key, "Swapped"), 0x04030201u);
    EXPECT_TRUE(registry.GetBoolValue(m_Key, "Count"));
    EXPECT_FALSE(registry.GetBoolValue(m_Key, "Off"));
    // The last argument says that the value may be missing: the result is still 0, but no report
    // is queued. A caller cannot tell this 0 from a stored one such as "Off".
    EXPECT_EQ(registry.GetDwordValue(m_Key, "Missing", true), 0u);
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(RegistryTest, TypeAcceptance)
{
    struct Case {
        const char* name;
        std::uint32_t wanted;
        bool accepted;
        std::uint32_t stored;
    };
    // REG_SZ and REG_MULTI_SZ accept the other text types, but REG_EXPAND_SZ refuses both of them,
    // so the rule is not symmetric. The two number types stand in for each other, and REG_NONE
    // accepts text and binary alike.
    const Case cases[] = {
        {"Name", REG_NONE, true, REG_SZ},           {"Blob", REG_NONE, true, REG_BINARY},
        {"Path", REG_SZ, true, REG_EXPAND_SZ},      {"Names", REG_SZ, true, REG_MULTI_SZ},
        {"Name", REG_MULTI_SZ, true, REG_SZ},       {"Path", REG_MULTI_SZ, true, REG_EXPAND_SZ},
        {"Swapped", REG_DWORD, true, REG_DWORD_BIG_ENDIAN},
        {"Count", REG_DWORD_BIG_ENDIAN, true, REG_DWORD},
        {"Name", REG_EXPAND_SZ, false, REG_SZ},     {"Names", REG_EXPAND_SZ, false, REG_MULTI_SZ},
        {"Count", REG_SZ, false, REG_DWORD},        {"Blob", REG_DWORD, false, REG_BINARY},
        {"Name", REG_BINARY, false, REG_SZ},
    };
    Registry registry(kPath, RegistryHive::HKEY_LOCAL_MACHINE, m_Store);
    for (const Case& c : cases) {
        // The variable carries the wanted type in and the stored type out, so it is set again for
        // each case. The stored type comes back even when the value is refused.
        std::uint32_t type = c.wanted;
        const bool found = registry.GetValue(m_Key, c.name, &type, false) != nullptr;
        EXPECT_EQ(found, c.accepted) << c.name << " as " << c.wanted;
        EXPECT_EQ(type, c.stored) << c.name << " as " << c.wanted;
        // Emptying the queue in every round ties the count to this case alone.
        const auto reports = TakeReports();
        EXPECT_EQ(reports.size(), c.accepted ? 0u : 1u) << c.name << " as " << c.wanted;
    }
}

TEST_F(RegistryTest, WrongAndMissingValuesAreReported)
{
    Registry registry(kPath, RegistryHive::HKEY_LOCAL_MACHINE, m_Store);
    EXPECT_EQ(registry.GetDwordValue(m_Key, "Name"), 0u);
    EXPECT_EQ(registry.GetStringValue(m_Key, "Count"), nullptr);
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "wrong type returned (in Registry::GetValue)");
    EXPECT_EQ(reports[1], "wrong type returned (in Registry::GetValue)");

    EXPECT_EQ(registry.GetStringValue(m_Key, "Missing", true), nullptr);
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_EQ(registry.GetStringValue(m_Key, "Missing"), nullptr);
    reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    // This text ends in a line break and the wrong-type text does not; the comparison is exact.
    EXPECT_EQ(reports[0], "RegQueryValueEx: the key or value does not exist (in Registry::GetValue)\n");
}

TEST_F(RegistryTest, LongValueIsReadInFull)
{
    std::string text(5000, 'v');
    // The marks stand at the end of the first 1024 bytes and at the last character, where a read
    // that was cut short or joined wrongly would show.
    text[1023] = 'A';
    text[4999] = 'Z';
    Set("Long", RegValue::FromString(text));
    Registry registry(kPath, RegistryHive::HKEY_LOCAL_MACHINE, m_Store);
    EXPECT_EQ(registry.GetBufferSize(), Registry::kInitialBufferSize);
    const char* read = registry.GetStringValue(m_Key, "Long");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(read), text);
    // 5000 characters and the closing null.
    EXPECT_GE(registry.GetBufferSize(), 5001u);

    std::size_t size = 0;
    std::uint32_t type = REG_NONE;
    // The buffer has grown by now, so this checks that the size given is that of the value, 3, and
    // not that of the buffer.
    const std::uint8_t* blob = registry.GetValue(m_Key, "Blob", &type, false, &size);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(blob[2], 3);
}

TEST_F(RegistryTest, EnumeratesSubKeysAndValues)
{
    Registry registry(kPath, RegistryHive::HKEY_LOCAL_MACHINE, m_Store);
    EXPECT_EQ(registry.GetSubKeyCount(m_Key), 2);
    std::uint32_t index = 0;
    std::string name;
    ASSERT_TRUE(registry.EnumSubKey(m_Key, &index, &name));
    EXPECT_EQ(name, "alpha");
    ASSERT_TRUE(registry.EnumSubKey(m_Key, &index, &name));
    EXPECT_EQ(name, "Beta");
    EXPECT_FALSE(registry.EnumSubKey(m_Key, &index, &name));
    // The call that finds no more keys moves the index on as well: 0 to 2 for the two keys found,
    // then 3. The index is therefore not a count of the keys.
    EXPECT_EQ(index, 3u);
    EXPECT_STREQ(Registry::GetLastCallName(), "RegEnumKeyEx");

    const std::optional<RegKey> sub = registry.OpenSubKey(m_Key, "beta");
    ASSERT_TRUE(sub.has_value());
    EXPECT_EQ(registry.GetSubKeyCount(*sub), 0);
    EXPECT_FALSE(registry.OpenSubKey(m_Key, "gamma").has_value());
    // Sub only names a key, whether it exists or not. A count of -1 means the query failed, while
    // 0 above means a key without sub-keys.
    EXPECT_EQ(registry.GetSubKeyCount(m_Key.Sub("gamma")), -1);
    EXPECT_STREQ(Registry::GetLastCallName(), "RegQueryInfoKey");

    index = 0;
    std::string data;
    std::uint32_t type = 0;
    ASSERT_TRUE(registry.EnumValue(m_Key, &index, &name, &data, &type));
    EXPECT_EQ(name, "Name");
    EXPECT_EQ(data, "eth0");
    EXPECT_EQ(type, REG_SZ);
    // Enumeration can start at any index. From 6 the call that finds Blob leaves 7, and the
    // failing one leaves 8.
    index = 6;
    ASSERT_TRUE(registry.EnumValue(m_Key, &index, &name));
    EXPECT_EQ(name, "Blob");
    EXPECT_FALSE(registry.EnumValue(m_Key, &index, &name));
    EXPECT_EQ(index, 8u);
    EXPECT_TRUE(TakeReports().empty());
}
