/*
 * Checks which player PlaySound picks, the arguments it passes and the errors it reports, without
 * making a sound. The fixture points PATH at a temporary folder, and a test first installs the
 * fake players it needs there. A successful run leaves its command line in "played", which Play
 * reads back for comparison with Expected; the failure tests call PlaySound directly.
 */
#include "platform/Sound.h"

#include "platform/ProgramLauncher.h"

#include "../support/ScopedEnvironment.h"
#include "../support/TempHome.h"
#include "../support/TextFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// PATH holds only a folder of fake players, each of which writes its own
// path and arguments to the file "played".
class SoundTest : public ::testing::Test {
protected:
    SoundTest() : m_Path("PATH", m_Folder.Path("bin").string())
    {
        std::filesystem::create_directory(m_Folder.Path("bin"));
        WriteFile(m_Folder.Path("clip.wav"), "RIFF");
    }

    void InstallPlayer(const std::string& name)
    {
        // The temporary stream closes the script at the end of its statement, before anything can
        // run it; Linux refuses to execute a file still open for writing.
        const std::filesystem::path player = m_Folder.Path("bin") / name;
        std::ofstream(player) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << m_Folder.Path("played").string()
                              << "'\n";
        std::filesystem::permissions(player, std::filesystem::perms::owner_all);
    }

    // Plays the clip and waits for the player to end; returns what it wrote.
    std::string Play()
    {
        std::string error;
        LaunchedProgram launched;
        EXPECT_TRUE(PlaySound(m_Folder.Path("clip.wav").string(), error, &launched)) << error;
        EXPECT_TRUE(error.empty());
        if (!launched.m_Exit.valid())
            return {};
        // Waiting comes before reading, as the script may not have written "played" yet.
        launched.m_Exit.get();
        return ReadFile(m_Folder.Path("played"));
    }

    // printf repeats its format for each argument, so the script path, "--" and the clip path each
    // get a line.
    std::string Expected(const std::string& player)
    {
        return (m_Folder.Path("bin") / player).string() + "\n--\n" + m_Folder.Path("clip.wav").string() + "\n";
    }

    // Must stay declared before m_Path, whose initializer already calls m_Folder.Path.
    TempFolder m_Folder;
    ScopedEnvironment m_Path;
};

TEST_F(SoundTest, PlaysWithPaplayWhenBothPlayersAreInstalled)
{
    InstallPlayer("paplay");
    InstallPlayer("aplay");
    EXPECT_EQ(Play(), Expected("paplay"));
}

TEST_F(SoundTest, FallsBackToAplayWithoutPaplay)
{
    InstallPlayer("aplay");
    EXPECT_EQ(Play(), Expected("aplay"));
}

TEST_F(SoundTest, SaysSoWhenNoPlayerIsInstalled)
{
    std::string error;
    EXPECT_FALSE(PlaySound(m_Folder.Path("clip.wav").string(), error));
    EXPECT_NE(error.find("no sound player (paplay or aplay) is installed"), std::string::npos) << error;
}

TEST_F(SoundTest, SaysSoWhenTheFileIsMissing)
{
    // With a player installed, the error can only come from the missing file.
    InstallPlayer("paplay");
    std::string error;
    EXPECT_FALSE(PlaySound(m_Folder.Path("missing.wav").string(), error));
    EXPECT_NE(error.find("missing.wav: No such file or directory"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(m_Folder.Path("played")));
}

TEST_F(SoundTest, SaysSoWhenNoFileIsSet)
{
    InstallPlayer("paplay");
    std::string error;
    EXPECT_FALSE(PlaySound("", error));
    EXPECT_FALSE(error.empty());
}

} // namespace
