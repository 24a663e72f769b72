// Shared pieces of the configuration store tests: a private temporary folder
// that is also KORVANE_HOME, and the sqlite3 command-line tool playing the
// user or another program.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "../support/ScopedEnvironment.h"
#include "config/CConfig.h"

namespace config_test {

// Quotes a word for the shell.
inline std::string Quote(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

struct CommandResult {
    int status = -1;
    std::string output; // standard output and standard error
};

inline CommandResult RunCommand(const std::string& command)
{
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Runs sqlite3 on the file with one or more dot-commands or statements.
inline CommandResult Sqlite(const std::filesystem::path& file, const std::string& sql)
{
    return RunCommand("sqlite3 -batch " + Quote(file.string()) + " " + Quote(sql));
}

// The whole database as SQL text (what a failed save must leave alone).
inline std::string Dump(const std::filesystem::path& file)
{
    return Sqlite(file, ".dump").output;
}

// A fresh folder for each test, also the settings folder of the program.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvane-config-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        m_Home = std::make_unique<ScopedEnvironment>("KORVANE_HOME", (m_Folder / "home").string());
    }
    void TearDown() override
    {
        m_Home.reset();
        std::error_code ignored;
        std::filesystem::permissions(m_Folder, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_Folder, ignored);
    }
    std::filesystem::path Path(const std::string& name) const { return m_Folder / name; }

    std::filesystem::path m_Folder;
    std::unique_ptr<ScopedEnvironment> m_Home;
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
