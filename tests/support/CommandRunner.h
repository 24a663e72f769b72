// Running other programs from a test: a command line through the shell
// (RunCommand), a program with an argument vector and no shell (RunProgram),
// and the sqlite3 command-line tool playing the user or another program on
// a database file (Sqlite, SqliteDump).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TextFiles.h"

extern char** environ;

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
    int status = -1; // exit code; -1 when the command could not run or did not exit normally
    std::string output; // standard output (add 2>&1 to the command for its errors too)
};

// Runs a command line through /bin/sh.
inline CommandResult RunCommand(const std::string& command)
{
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    const int status = ::pclose(pipe);
    result.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// What a command line writes to its standard output.
inline std::string CommandOutput(const std::string& command)
{
    return RunCommand(command).output;
}

// True when the command line ran and exited with 0 (its output is thrown away).
inline bool CommandSucceeds(const std::string& command)
{
    return RunCommand(command + " >/dev/null 2>&1").status == 0;
}

// True when the program is installed (found on PATH).
inline bool HaveProgram(const std::string& name)
{
    return !CommandOutput("command -v " + Quote(name) + " 2>/dev/null").empty();
}

// sqlite3 on the file with one or more dot-commands or statements; both of
// its output streams.
inline CommandResult Sqlite(const std::filesystem::path& file, const std::string& sql)
{
    return RunCommand("sqlite3 -batch " + Quote(file.string()) + " " + Quote(sql) + " 2>&1");
}

// What sqlite3 prints for the statements (its errors included).
inline std::string SqliteOutput(const std::filesystem::path& file, const std::string& sql)
{
    return Sqlite(file, sql).output;
}

// The whole database as SQL text, through a connection of its own.
inline std::string SqliteDump(const std::filesystem::path& file)
{
    return Sqlite(file, ".dump").output;
}

struct RunResult {
    int m_Status = -1; // exit code, or -1 when the program did not exit normally
    std::string m_Out;
    std::string m_Err;
    // The program was still running at the run's time limit and was killed.
    bool m_Killed = false;
};

// A descriptor of the test handed to the program as one of its own (its
// standard input by default), and a time limit after which a program that
// hangs is killed rather than holding up the test (0: none).
struct RunOptions {
    int m_InputFd = -1;
    int m_InputAs = STDIN_FILENO;
    int m_LimitSeconds = 0;
    // With an address-space limit (bytes) the program runs under that
    // RLIMIT_AS, so that its allocations fail once it has mapped that much.
    std::uint64_t m_AddressSpaceLimit = 0;
};

// Runs a program (no shell; a name without a slash is looked up on PATH,
// except under an address-space limit, where the path must be given)
// with its standard output collected and its standard error kept in a file
// of `folder`.
inline RunResult RunProgram(const std::vector<std::string>& args, const std::filesystem::path& folder,
                            const RunOptions& options = {})
{
    RunResult result;
    int pipeFds[2];
    if (args.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    static std::atomic<unsigned> runs{0};
    const std::string errPath = (folder / ("stderr-" + std::to_string(runs++) + ".txt")).string();
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    bool spawned = false;
    if (options.m_AddressSpaceLimit == 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        if (options.m_InputFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, options.m_InputFd, options.m_InputAs);
        spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
    } else {
        // posix_spawn sets no resource limits: fork, then only calls that
        // are safe between fork and exec.
        const rlimit limit{options.m_AddressSpaceLimit, options.m_AddressSpaceLimit};
        pid = ::fork();
        if (pid == 0) {
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0 || ::dup2(err, STDERR_FILENO) < 0 || ::dup2(pipeFds[1], STDOUT_FILENO) < 0)
                ::_exit(127);
            if (err != STDERR_FILENO)
                ::close(err);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            if (options.m_InputFd >= 0 && ::dup2(options.m_InputFd, options.m_InputAs) < 0)
                ::_exit(127);
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(127);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        spawned = pid > 0;
    }
    ::close(pipeFds[1]);
    if (spawned) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(options.m_LimitSeconds);
        char buffer[65536];
        for (;;) {
            if (options.m_LimitSeconds > 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now());
                pollfd entry{pipeFds[0], POLLIN, 0};
                if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) == 0) {
                    ::kill(pid, SIGKILL);
                    result.m_Killed = true;
                    break;
                }
            }
            const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            result.m_Out.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(pipeFds[0]);
    if (!spawned)
        return result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.m_Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errPath);
    result.m_Err = ReadStream(err);
    return result;
}
