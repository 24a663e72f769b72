// The file-name helpers of configuration databases, the command-line word
// and the small tables of the shell (state images, help topics).
#include "shell/CWardlineApp.h"
#include "shell/CommandLineWord.h"
#include "shell/DatabasePaths.h"
#include "shell/StateImageMask.h"
#include "tests/support/ScopedWorkingFolder.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// The name is returned and the folder is written through the second argument. The folder keeps its
// closing slash, so folder plus name gives the path again: "relative/Sub/" and "Name". A path
// ending in a slash has an empty name.
TEST(DatabasePaths, SplitFilePath)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"/home/user/.config/korvane/KorvaneConfig.kvt", "/home/user/.config/korvane/", "KorvaneConfig.kvt"},
        {"/", "/", ""},
        {"/data/", "/data/", ""},
        {"KorvaneConfig.kvt", "", "KorvaneConfig.kvt"},
        {"", "", ""},
        {"relative/Sub/Name", "relative/Sub/", "Name"},
        {"/MiXeD/CaSe.KVT", "/MiXeD/", "CaSe.KVT"},
    };
    for (const Case& c : cases) {
        // Starts with text in it, so that a path without a folder shows whether the helper really
        // empties the argument.
        std::string folder = "left over";
        EXPECT_EQ(SplitFilePath(c.path, folder), c.name) << c.path;
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(GetFileNamePart(c.path), c.name) << c.path;
    }
}

// A slash is added only where the folder lacks one, and the extension only where the name has
// none: "/data" with "Config" gives "/data/Config.kvt", while "/data/" with "Config.db" is simply
// joined.
TEST(DatabasePaths, MakeDatabasePath)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"/data", "Config", "/data/Config.kvt"},
        {"/data/", "Config.db", "/data/Config.db"},
        {"/data/", "Config.kvt", "/data/Config.kvt"},
        // A dot in a folder's name does not count as the file's extension.
        {"/home/user/.config/korvane", "KorvaneConfig", "/home/user/.config/korvane/KorvaneConfig.kvt"},
        // No folder: the name alone, relative to the working directory, not
        // a file at the root.
        {"", "Config.kvt", "Config.kvt"},
        {"", "Config", "Config.kvt"},
        {"/", "Config", "/Config.kvt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeDatabasePath(c.folder, c.name), c.path) << c.folder << " + " << c.name;
}

TEST(DatabasePaths, AFolderIsMadeAbsoluteAgainstTheWorkingFolder)
{
    TempFolder root;
    std::filesystem::create_directories(root.Path("work/sub"));
    // Declared after the temporary folder and therefore destroyed before it, so the folder is not
    // removed while this object still has it as the working folder.
    ScopedWorkingFolder inWork(root.Path("work"));
    // Read back from the system instead of taken from the temporary folder, because the system may
    // report the path in another form, for example with symbolic links resolved.
    const std::string work = std::filesystem::current_path().string();
    struct Case {
        std::string folder;
        std::string absolute;
    };
    // Relative folders are joined to the working folder with their dots resolved and end in a
    // slash: "sub/../" comes out as the working folder itself. Absolute ones are not touched, so
    // "/data" gains no slash.
    const Case cases[] = {
        // A database named without a folder is in the working folder.
        {"", work + "/"},
        {"./", work + "/"},
        {"sub/", work + "/sub/"},
        {"sub/../", work + "/"},
        {"../", std::filesystem::current_path().parent_path().string() + "/"},
        // An absolute folder stands as it is, in the form it was given.
        {"/data/", "/data/"},
        {"/data", "/data"},
        {"/", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeAbsoluteFolder(c.folder), c.absolute) << "\"" << c.folder << "\"";
}

// The two helpers ask different questions. Only a name ending in exactly ".kvt" has the database
// extension, but one is added only to a name without any extension. "Config.KVT" therefore fails
// the first test and is still left as it is.
TEST(DatabasePaths, Extensions)
{
    struct Case {
        const char* name;
        bool has;
        const char* added;
    };
    const Case cases[] = {
        {"Config.kvt", true, "Config.kvt"},   {"Config.KVT", false, "Config.KVT"},
        {"Config", false, "Config.kvt"},      {"Config.kvt.bak", false, "Config.kvt.bak"},
        {"my.config.kvt", true, "my.config.kvt"}, {".kvt", true, ".kvt"},
        {"", false, ".kvt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasDatabaseExtension(c.name), c.has) << c.name;
        EXPECT_EQ(AddDatabaseExtension(c.name), c.added) << c.name;
    }
}

// A keyword counts in any case, but only as the whole word: "PROMPTS" is taken as the name of a
// database. A word is either a keyword or a path, and the empty word is neither.
TEST(CommandLineWord, WordsAndPaths)
{
    struct Case {
        const char* word;
        bool prompt;
        int macOnly; // -1 untouched, 0 on, 1 on and reversed
        bool namesDatabase;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"", false, -1, false, "", ""},
        {"PROMPT", true, -1, false, "", ""},
        {"prompt", true, -1, false, "", ""},
        {"Prompt", true, -1, false, "", ""},
        {"MACONLY", false, 0, false, "", ""},
        {"maconly", false, 0, false, "", ""},
        {"MACONLYREV", false, 1, false, "", ""},
        {"MacOnlyRev", false, 1, false, "", ""},
        // Paths keep their case; "/" separates the folder.
        {"/Data/Nets/Office", false, -1, true, "/Data/Nets/", "Office"},
        {"Office.kvt", false, -1, true, "", "Office.kvt"},
        {"/Data/", false, -1, true, "/Data/", ""},
        {"PROMPTS", false, -1, true, "", "PROMPTS"},
    };
    for (const Case& c : cases) {
        const CommandLineWord word = CommandLineWord::Parse(c.word);
        EXPECT_EQ(word.forcePrompt, c.prompt) << c.word;
        // The option has three outcomes: absent, on, and on but reversed. Absence is checked as an
        // empty optional, so it cannot be mistaken for the value false.
        if (c.macOnly < 0)
            EXPECT_FALSE(word.macOnlyReverse.has_value()) << c.word;
        else
            EXPECT_EQ(word.macOnlyReverse, std::optional<bool>(c.macOnly == 1)) << c.word;
        EXPECT_EQ(word.namesDatabase, c.namesDatabase) << c.word;
        EXPECT_EQ(word.folder, c.folder) << c.word;
        EXPECT_EQ(word.name, c.name) << c.word;
    }
}

// Only states 1 to 4 have a mask, and the masks do not rise with the states. Zero and values
// outside the range on either side give 0 instead of reading past a table.
TEST(StateImageMask, DisplayStates)
{
    const std::pair<int, unsigned> cases[] = {{0, 0}, {1, 0x4000}, {2, 0x1000}, {3, 0x2000}, {4, 0x3000}, {5, 0}, {-1, 0}};
    for (const auto& [state, mask] : cases)
        EXPECT_EQ(StateImageMaskOf(state), mask) << state;
}

// The topic is looked up by the low 16 bits of the data: 0x10000 | 312 is found as 312 and gives
// topic 17. Topic 0 answers both an unlisted number and a command that is no context request, so
// 148 gives 3 or 0 depending on the command.
TEST(HelpTopics, ContextRequestsByLowWord)
{
    struct Case {
        unsigned data;
        unsigned command;
        int topic;
    };
    const Case cases[] = {
        {32838, CWardlineApp::kHelpContext, 1},  {1000, CWardlineApp::kHelpContext, 1},
        {148, CWardlineApp::kHelpContext, 3},    {160, CWardlineApp::kHelpContext, 20},
        {0x10000 | 312, CWardlineApp::kHelpContext, 17}, // high word ignored
        {999, CWardlineApp::kHelpContext, 0},    // not in the table: default topic
        {148, 3, 0},                             // not a context request
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWardlineApp::HelpTopicOf(c.data, c.command), c.topic) << c.data << "/" << c.command;
}

} // namespace
