// Program start-up through posix_spawn and the per-child reaper threads.
#include "platform/ProgramLauncher.h"

#include "resources/StringTable.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace {

// "Cannot start program:", followed by a blank and the system's text.
constexpr unsigned IDS_CANNOT_START_PROGRAM = 3287;

bool IsWordSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The value of the placeholder at the start of `text`, or nullptr when the
// text does not start with one that has a value.
const std::string* PlaceholderValue(std::string_view text, const ProgramPlaceholders& values)
{
    if (text.size() < 4)
        return nullptr;
    const std::string_view tag = text.substr(0, 4);
    const std::string* value = nullptr;
    if (tag == "[ET]")
        value = &values.m_EventType;
    else if (tag == "[LG]")
        value = &values.m_LogGroup;
    else if (tag == "[LL]")
        value = &values.m_LogLevel;
    else if (tag == "[NM]")
        value = &values.m_Name;
    else if (tag == "[OT]")
        value = &values.m_ObjectType;
    else if (tag == "[TM]")
        value = &values.m_Time;
    return value != nullptr && !value->empty() ? value : nullptr;
}

std::string ExpandWord(std::string_view word, const ProgramPlaceholders& values)
{
    std::string expanded;
    std::size_t at = 0;
    while (at < word.size()) {
        const std::size_t open = word.find('[', at);
        if (open == std::string_view::npos) {
            expanded.append(word.substr(at));
            break;
        }
        expanded.append(word.substr(at, open - at));
        if (const std::string* value = PlaceholderValue(word.substr(open), values)) {
            expanded += *value;
            at = open + 4;
        } else {
            expanded += '[';
            at = open + 1;
        }
    }
    return expanded;
}

std::string StartError(int code)
{
    return LoadResourceString(IDS_CANNOT_START_PROGRAM) + " " + std::generic_category().message(code);
}

// Waits for the one child `pid` on a detached thread and hands its wait
// status to `exit`. Waiting for this pid alone leaves the children of
// other code in the program to whoever started them.
void ReapInBackground(pid_t pid, std::shared_ptr<std::promise<int>> exit)
{
    auto reap = [pid, exit] {
        int status = 0;
        pid_t got = -1;
        do {
            got = ::waitpid(pid, &status, 0);
        } while (got == -1 && errno == EINTR);
        exit->set_value(got == pid ? status : -1);
    };
    try {
        std::thread(reap).detach();
    } catch (const std::system_error&) {
        // No thread to spare: wait here rather than leave a zombie behind.
        reap();
    }
}

} // namespace

std::vector<std::string> ExpandProgramParameters(const std::string& parameters, const ProgramPlaceholders& values)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < parameters.size()) {
        while (at < parameters.size() && IsWordSpace(parameters[at]))
            ++at;
        const std::size_t start = at;
        while (at < parameters.size() && !IsWordSpace(parameters[at]))
            ++at;
        if (at > start)
            words.push_back(ExpandWord(std::string_view(parameters).substr(start, at - start), values));
    }
    return words;
}

bool LaunchProgram(const std::string& program, const std::vector<std::string>& arguments, std::string& error,
                   LaunchedProgram* launched, bool silenceOutput)
{
    error.clear();
    if (program.empty()) {
        error = StartError(ENOENT);
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (int code = posix_spawn_file_actions_init(&actions); code != 0) {
        error = StartError(code);
        return false;
    }
    if (int code = posix_spawnattr_init(&attributes); code != 0) {
        posix_spawn_file_actions_destroy(&actions);
        error = StartError(code);
        return false;
    }
    int code = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (code == 0 && silenceOutput)
        code = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (code == 0 && silenceOutput)
        code = posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The child keeps none of our files, sockets, event or timer descriptors.
    if (code == 0)
        code = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // It starts with no blocked signals and default dispositions, whatever
    // the calling thread blocks or the program ignores.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    if (code == 0)
        code = posix_spawnattr_setsigmask(&attributes, &none);
    if (code == 0)
        code = posix_spawnattr_setsigdefault(&attributes, &all);
    if (code == 0)
        code = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (code == 0)
        code = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (code != 0) {
        error = StartError(code);
        return false;
    }

    auto exit = std::make_shared<std::promise<int>>();
    if (launched != nullptr) {
        launched->m_Pid = pid;
        launched->m_Exit = exit->get_future().share();
    }
    ReapInBackground(pid, std::move(exit));
    return true;
}
