// Tests of the settings-folder lookup and creation.
#include "platform/KorvaneHome.h"

#include <gtest/gtest.h>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Saves the variables KorvaneHome() reads and puts them back afterwards; gives
// each test a fresh temporary folder.
class KorvaneHomeTest : public ::testing::Test {
protected:
    // Sets (or with nullptr unsets) one variable until the test ends.
    static void Set(const char* name, const char* value) { SavedEnvironment::Set(name, value); }

    static unsigned Mode(fs::path const& path)
    {
        struct stat info{};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }

    SavedEnvironment m_Saved{"KORVANE_HOME", "XDG_CONFIG_HOME", "HOME"};
    TempFolder m_Folder{"korvane-home"};
    fs::path m_Temp = m_Folder.Path();
};

TEST_F(KorvaneHomeTest, PicksTheFirstUsableVariable)
{
    struct Case {
        const char* what;
        const char* korvaneHome;
        const char* xdgConfigHome;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"own variable wins", "/data/korvane", "/xdg", "/home/u", "/data/korvane"},
        {"empty own variable is ignored", "", "/xdg", "/home/u", "/xdg/korvane"},
        {"XDG folder when no own variable", nullptr, "/xdg", "/home/u", "/xdg/korvane"},
        {"empty XDG folder is ignored", nullptr, "", "/home/u", "/home/u/.config/korvane"},
        {"relative XDG folder is ignored", nullptr, "relative/cfg", "/home/u", "/home/u/.config/korvane"},
        {"home folder last", nullptr, nullptr, "/home/u", "/home/u/.config/korvane"},
    };
    for (auto const& c : cases) {
        Set("KORVANE_HOME", c.korvaneHome);
        Set("XDG_CONFIG_HOME", c.xdgConfigHome);
        Set("HOME", c.home);
        EXPECT_EQ(platform::KorvaneHome(), fs::path(c.expected)) << c.what;
    }
}

TEST_F(KorvaneHomeTest, WithoutHomeVariableUsesThePasswordDatabase)
{
    Set("KORVANE_HOME", nullptr);
    Set("XDG_CONFIG_HOME", nullptr);
    Set("HOME", nullptr);
    fs::path home = platform::KorvaneHome();
    // Every account running the tests has a home entry; what matters is that
    // the folder is absolute, never beside the program.
    ASSERT_FALSE(home.empty());
    EXPECT_TRUE(home.is_absolute()) << home;
    EXPECT_EQ(home.filename(), "korvane");
}

TEST_F(KorvaneHomeTest, EnsureCreatesMissingFoldersPrivately)
{
    fs::path home = m_Temp / "config" / "korvane";
    Set("KORVANE_HOME", home.c_str());
    std::string error;
    ASSERT_TRUE(platform::EnsureKorvaneHome(&error)) << error;
    EXPECT_TRUE(fs::is_directory(home));
    EXPECT_EQ(Mode(home), 0700u);
    EXPECT_EQ(Mode(m_Temp / "config"), 0700u);

    // A second call, and a folder the user opened up, are left alone.
    ASSERT_EQ(::chmod(home.c_str(), 0750), 0);
    EXPECT_TRUE(platform::EnsureKorvaneHome(&error)) << error;
    EXPECT_EQ(Mode(home), 0750u);
}

TEST_F(KorvaneHomeTest, EnsureFailsWithATextWhenAFileIsInTheWay)
{
    fs::path blocker = m_Temp / "blocker";
    std::ofstream(blocker) << "not a folder";
    for (fs::path home : {blocker, blocker / "korvane"}) {
        Set("KORVANE_HOME", home.c_str());
        std::string error;
        EXPECT_FALSE(platform::EnsureKorvaneHome(&error)) << home;
        EXPECT_NE(error.find(blocker.string()), std::string::npos) << error;
    }
    EXPECT_FALSE(platform::EnsureKorvaneHome(nullptr)); // no text wanted: no crash
}

} // namespace
