/*
 * Checks that a parameter text with bracketed placeholders is split into the right words, that a
 * started program receives such words unchanged, and that a failed start is told as text. The
 * expansion cases need no process. The launch cases run inside a temporary folder made the current
 * one, and several start a shell script that writes its arguments and its open descriptors to
 * files there. A test has to wait on the exit future before it reads those files, because the
 * script writes them while it runs.
 */
#include "platform/ProgramLauncher.h"

#include "../support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The name holds blanks and a shell separator on purpose: were it ever run through a shell, "touch
// marker" would leave a file that the launch test looks for.
ProgramPlaceholders DeviceEvent()
{
    ProgramPlaceholders values;
    values.m_EventType = "Threshold Exceeded";
    values.m_LogGroup = "Servers";
    values.m_LogLevel = "Urgent";
    values.m_Name = "Server 1; touch marker";
    values.m_ObjectType = "Device";
    values.m_Time = "Tue 15 Dec 22:50";
    return values;
}

struct ExpansionCase {
    const char* name;
    std::string parameters;
    std::vector<std::string> words;
    // Cases that name no values of their own get the device event; two of them pass another set as
    // the last member.
    ProgramPlaceholders values = DeviceEvent();
};

// An empty object type makes [OT] stay in the text as written, unlike a filled one, which replaces
// it.
ProgramPlaceholders OtherObjectEvent()
{
    ProgramPlaceholders values = DeviceEvent();
    values.m_ObjectType.clear();
    return values;
}

ProgramPlaceholders NamedLikeAPlaceholder()
{
    ProgramPlaceholders values = DeviceEvent();
    values.m_Name = "[TM]";
    return values;
}

class ProgramParameterExpansion : public ::testing::TestWithParam<ExpansionCase> {};

TEST_P(ProgramParameterExpansion, GivesTheExpectedWords)
{
    EXPECT_EQ(ExpandProgramParameters(GetParam().parameters, GetParam().values), GetParam().words);
}

// The words are cut from the template and not from the values: "-n [NM] -t [TM]" gives four words,
// although the name and the time hold blanks themselves. Values are put in once, so a name that
// reads "[TM]" comes out as "[TM]" and not as the time.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, ProgramParameterExpansion,
    ::testing::Values(
        ExpansionCase{"NameAndTimeStayOneWordEachWithoutTrailingBlank", "-n [NM] -t [TM]",
                      {"-n", "Server 1; touch marker", "-t", "Tue 15 Dec 22:50"}},
        ExpansionCase{"EveryPlaceholderIsReplacedInsideItsWord", "[ET]/[LG]/[LL]/[OT]:x",
                      {"Threshold Exceeded/Servers/Urgent/Device:x"}},
        ExpansionCase{"UnknownPlaceholderStaysAsWritten", "[XX]abc", {"[XX]abc"}},
        ExpansionCase{"ObjectTypeOfAnotherObjectStaysAsWritten", "--type=[OT]", {"--type=[OT]"}, OtherObjectEvent()},
        ExpansionCase{"OpenBracketAtTheEndIsCopied", "x[ x[A x[NM", {"x[", "x[A", "x[NM"}},
        ExpansionCase{"LowerCasePlaceholderIsNotOne", "[nm]", {"[nm]"}},
        ExpansionCase{"ValueHoldingAPlaceholderIsNotScannedAgain", "[NM]", {"[TM]"}, NamedLikeAPlaceholder()},
        ExpansionCase{"RunsOfWhiteSpaceGiveNoEmptyWords", "  a \t\n b  ", {"a", "b"}},
        ExpansionCase{"EmptyParametersGiveNoWords", "", {}}),
    [](const ::testing::TestParamInfo<ExpansionCase>& info) { return std::string(info.param.name); });

// Runs each test inside a folder of its own, where a recording script
// writes the arguments it was given, one per line.
class ProgramLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Remembered before the change of folder, so that TearDown can go back to it.
        m_OldFolder = std::filesystem::current_path();
        std::filesystem::current_path(m_Folder.Path());
        m_Script = m_Folder.Path("record.sh");
        // The stream is a temporary that closes at the end of this statement; Linux refuses to
        // execute a file that is still open for writing. In the script, "$@" in quotes keeps an
        // argument with blanks on one line, and $$ is the script's own shell.
        std::ofstream(m_Script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << m_Folder.Path("arguments").string()
                                << "'\nls /proc/$$/fd > '" << m_Folder.Path("descriptors").string() << "'\n";
        std::filesystem::permissions(m_Script, std::filesystem::perms::owner_all);
    }
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time m_Folder goes.
    void TearDown() override { std::filesystem::current_path(m_OldFolder); }

    // Starts the recording script and waits for it to end.
    int RunScript(const std::vector<std::string>& arguments)
    {
        std::string error;
        LaunchedProgram launched;
        EXPECT_TRUE(LaunchProgram(m_Script.string(), arguments, error, &launched)) << error;
        EXPECT_TRUE(error.empty());
        // After a failed start there is no future to wait on. The -1 does not pass WIFEXITED, so
        // the caller's check fails as well.
        if (!launched.m_Exit.valid())
            return -1;
        // Waits for the script's end and gives the raw wait status, which callers take apart with
        // WIFEXITED and WEXITSTATUS.
        return launched.m_Exit.get();
    }

    std::vector<std::string> Lines(const std::string& name)
    {
        std::vector<std::string> lines;
        std::ifstream in(m_Folder.Path(name));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    TempFolder m_Folder;
    std::filesystem::path m_OldFolder;
    std::filesystem::path m_Script;
};

TEST_F(ProgramLauncherTest, HandsExpandedWordsToTheProgramWithoutAShell)
{
    const int status = RunScript(ExpandProgramParameters("-n [NM] -t [TM]", DeviceEvent()));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Lines("arguments"),
              (std::vector<std::string>{"-n", "Server 1; touch marker", "-t", "Tue 15 Dec 22:50"}));
    // The current folder is the test's own, so a shell splitting the name at its semicolon would
    // have made the marker here.
    EXPECT_FALSE(std::filesystem::exists(m_Folder.Path("marker")));
}

TEST_F(ProgramLauncherTest, ReportsAMissingProgramWithTheSystemText)
{
    std::string error;
    LaunchedProgram launched;
    EXPECT_FALSE(LaunchProgram(m_Folder.Path("no-such-program").string(), {"-x"}, error, &launched));
    EXPECT_EQ(error, "Cannot start program: No such file or directory");
    EXPECT_EQ(launched.m_Pid, -1);
}

TEST_F(ProgramLauncherTest, ReportsAProgramThatIsNotExecutable)
{
    std::filesystem::permissions(m_Script, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::string error;
    if (::access(m_Script.c_str(), X_OK) == 0)
        GTEST_SKIP() << "this user may execute any file";
    EXPECT_FALSE(LaunchProgram(m_Script.string(), {}, error));
    EXPECT_EQ(error, "Cannot start program: Permission denied");
}

TEST_F(ProgramLauncherTest, ReapsTheChildSoThatNoZombieStays)
{
    std::string error;
    LaunchedProgram launched;
    ASSERT_TRUE(LaunchProgram(m_Script.string(), {}, error, &launched)) << error;
    ASSERT_GT(launched.m_Pid, 0);
    // The status comes through the future only once the child has been waited for, so its /proc
    // entry must already be gone afterwards.
    const int status = launched.m_Exit.get();
    EXPECT_TRUE(WIFEXITED(status));
    // Reaped: the process is gone from the process table, zombie or not.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(launched.m_Pid)));
}

// The threads of this process, as the system counts them.
std::size_t ThreadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

TEST_F(ProgramLauncherTest, ManyProgramsShareOneReaperAndEachIsReapedWhenItEnds)
{
    constexpr int kPrograms = 32;
    // The watcher thread may already run from an earlier test, hence the checks for at most one
    // more and not for exactly one.
    const std::size_t before = ThreadCount();
    std::vector<LaunchedProgram> programs(kPrograms);
    for (LaunchedProgram& program : programs) {
        std::string error;
        // Long enough for all 32 to be running when the threads are counted; they are killed below
        // and not waited out.
        ASSERT_TRUE(LaunchProgram("/bin/sleep", {"1000"}, error, &program)) << error;
    }
    // At most the one watcher on top of what ran before, however many run.
    EXPECT_LE(ThreadCount(), before + 1);

    for (const LaunchedProgram& program : programs)
        ASSERT_EQ(::kill(program.m_Pid, SIGKILL), 0);
    for (const LaunchedProgram& program : programs) {
        // A guard against a child nobody reaps, not a wait for time to pass.
        ASSERT_EQ(program.m_Exit.wait_for(std::chrono::seconds(60)), std::future_status::ready) << program.m_Pid;
        const int status = program.m_Exit.get();
        // A killed program has to show up as ended by its signal, not as an ordinary exit code.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // Reaped, not left as a zombie.
        EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(program.m_Pid))) << program.m_Pid;
    }
    EXPECT_LE(ThreadCount(), before + 1);
}

TEST_F(ProgramLauncherTest, ChildInheritsNoneOfOurDescriptors)
{
    const int file = ::open(m_Folder.Path("arguments").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    // Gives the lowest free number from 200 up, without the close-on-exec flag, so only the
    // launcher can keep it from the child. The high number cannot be mistaken for a descriptor the
    // shell opens itself.
    const int high = ::fcntl(file, F_DUPFD, 200);
    ::close(file);
    ASSERT_GE(high, 200);
    RunScript({});
    ::close(high);
    const std::vector<std::string> descriptors = Lines("descriptors");
    // With an empty list the loop below would pass without having compared anything.
    EXPECT_FALSE(descriptors.empty());
    for (const std::string& descriptor : descriptors)
        EXPECT_NE(descriptor, std::to_string(high));
}

} // namespace
