// Program start-up through posix_spawn, and the one thread that reaps the children.
#include "platform/ProgramLauncher.h"

#include "resources/StringTable.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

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

// The one thread that reaps every child started here. Each child is
// watched through a process descriptor (pidfd), so that only our own
// children are waited for and other code keeps its children to itself; a
// child whose descriptor cannot be had is looked at every fifth of a
// second instead. The watcher lives until the program ends.
class ChildWatcher {
public:
    static ChildWatcher& Instance()
    {
        // Never destroyed: its thread may still be waiting at exit.
        static ChildWatcher* const watcher = new ChildWatcher;
        return *watcher;
    }

    // Reaps `pid` once it ends and hands its wait status to `exit` (-1 when
    // it could not be waited for).
    void Watch(pid_t pid, std::shared_ptr<std::promise<int>> exit)
    {
        if (!m_Running) {
            // No thread to spare: wait here rather than leave a zombie behind.
            exit->set_value(WaitBlocking(pid));
            return;
        }
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        std::lock_guard lock(m_Lock);
        if (pidfd >= 0) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.fd = pidfd;
            if (::epoll_ctl(m_Epoll, EPOLL_CTL_ADD, pidfd, &event) == 0) {
                m_ByDescriptor.emplace(pidfd, Child{pid, std::move(exit)});
                return;
            }
            ::close(pidfd);
        }
        m_Polled.push_back(Child{pid, std::move(exit)});
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_Wake, &one, sizeof one);
    }

private:
    struct Child {
        pid_t m_Pid;
        std::shared_ptr<std::promise<int>> m_Exit;
    };

    ChildWatcher()
    {
        m_Epoll = ::epoll_create1(EPOLL_CLOEXEC);
        m_Wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = m_Wake;
        if (m_Epoll < 0 || m_Wake < 0 || ::epoll_ctl(m_Epoll, EPOLL_CTL_ADD, m_Wake, &event) != 0)
            return;
        try {
            std::thread([this] { Run(); }).detach();
            m_Running = true;
        } catch (const std::system_error&) {
        }
    }

    static int WaitBlocking(pid_t pid)
    {
        int status = 0;
        pid_t got = -1;
        do {
            got = ::waitpid(pid, &status, 0);
        } while (got == -1 && errno == EINTR);
        return got == pid ? status : -1;
    }

    // Reaps the child if it has ended: true when it is done with (reaped,
    // or not ours to wait for any more).
    static bool TryReap(Child& child)
    {
        int status = 0;
        pid_t got = -1;
        do {
            got = ::waitpid(child.m_Pid, &status, WNOHANG);
        } while (got == -1 && errno == EINTR);
        if (got == 0)
            return false;
        child.m_Exit->set_value(got == child.m_Pid ? status : -1);
        return true;
    }

    void Run()
    {
        epoll_event events[32];
        for (;;) {
            bool polling = false;
            {
                std::lock_guard lock(m_Lock);
                polling = !m_Polled.empty();
            }
            const int ready = ::epoll_wait(m_Epoll, events, static_cast<int>(std::size(events)), polling ? 200 : -1);
            std::lock_guard lock(m_Lock);
            for (int i = 0; i < ready; ++i) {
                const int fd = events[i].data.fd;
                if (fd == m_Wake) {
                    std::uint64_t count = 0;
                    [[maybe_unused]] const ssize_t got = ::read(m_Wake, &count, sizeof count);
                    continue;
                }
                const auto found = m_ByDescriptor.find(fd);
                if (found == m_ByDescriptor.end() || !TryReap(found->second))
                    continue;
                ::epoll_ctl(m_Epoll, EPOLL_CTL_DEL, fd, nullptr);
                ::close(fd);
                m_ByDescriptor.erase(found);
            }
            std::erase_if(m_Polled, [](Child& child) { return TryReap(child); });
        }
    }

    std::mutex m_Lock;
    int m_Epoll = -1;
    int m_Wake = -1;
    bool m_Running = false;
    std::unordered_map<int, Child> m_ByDescriptor; // pidfd -> child
    std::vector<Child> m_Polled;
};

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
    ChildWatcher::Instance().Watch(pid, std::move(exit));
    return true;
}
