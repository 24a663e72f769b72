// Shared pieces of the configuration store tests: a private temporary folder
// that is also KORVANE_HOME, and the sqlite3 command-line tool playing the
// user or another program.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <memory>

#include "tests/support/CommandRunner.h"
#include "tests/support/RefusingTrigger.h"
#include "tests/support/TempHome.h"
#include "config/CConfig.h"

namespace config_test {

using ::CommandResult;
using ::Quote;
using ::RunCommand;
using ::Sqlite;

// The whole database as SQL text (what a failed save must leave alone).
inline std::string Dump(const std::filesystem::path& file)
{
    return SqliteDump(file);
}

// A fresh folder for each test, also the settings folder of the program.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Temp = std::make_unique<TempHome>("korvane-config");
        m_Folder = m_Temp->Path();
    }
    void TearDown() override { m_Temp.reset(); }
    std::filesystem::path Path(const std::string& name) const { return m_Folder / name; }

    std::filesystem::path m_Folder;
    std::unique_ptr<TempHome> m_Temp;
};

// A fresh configuration database in the test's folder, and stores opened on
// it (several may be open at once, as two programs would).
class StoreFileTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_File = Path("site.kvt");
        std::string error;
        ASSERT_TRUE(CConfig::CreateDatabaseFile(m_File, error)) << error;
    }

    std::unique_ptr<CConfig> OpenStore()
    {
        auto config = std::make_unique<CConfig>();
        EXPECT_TRUE(config->Open(m_File)) << config->GetErrorText();
        return config;
    }

    std::filesystem::path m_File;
};

} // namespace config_test
