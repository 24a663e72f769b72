// CupsServer: a CUPS scheduler of the test's own, with its configuration,
// spool, cache and state in a temporary folder and a local socket there
// that CUPS_SERVER names for the life of the object (LPDEST and PRINTER are
// removed meanwhile, so that the default destination is the server's).
// It needs cupsd and root: Unavailable() says why it cannot run here.
//
// Its queues are raw and print to files. The scheduler sends a raw job on
// a file: device through no program at all, so nothing would reach the
// file; the queues use instead a backend of the test's own ("testfile:"),
// which writes every job, byte for byte, to the file its address names.
#pragma once

#include <cups/cups.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/CommandRunner.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempHome.h"
#include "tests/support/TextFiles.h"

extern char** environ;

class CupsServer {
public:
    static constexpr const char* kCupsd = "/usr/sbin/cupsd";

    struct Job {
        int id = 0;
        std::string title;
        ipp_jstate_t state = IPP_JSTATE_PENDING;
    };

    // Why no server can be started here; empty when one can.
    static std::string Unavailable()
    {
        if (::geteuid() != 0)
            return "starting a CUPS scheduler of the test's own needs root";
        if (::access(kCupsd, X_OK) != 0)
            return "cupsd is not installed (Debian package cups-daemon)";
        if (!HaveProgram("lpadmin"))
            return "lpadmin is not installed (Debian package cups-client)";
        return {};
    }

    CupsServer()
        : m_Folder("korvane-cups"),
          m_Socket((m_Folder.Path() / "cups.sock").string()),
          m_Server("CUPS_SERVER", m_Socket),
          m_ServerRoot("CUPS_SERVERROOT", m_Folder.Path().string()),
          m_Lpdest("LPDEST", nullptr),
          m_Printer("PRINTER", nullptr)
    {
        WriteConfiguration();
        // libcups keeps the server it found per thread: point it here now.
        cupsSetServer(m_Socket.c_str());
        Start();
    }
    ~CupsServer()
    {
        if (m_Pid > 0) {
            ::kill(m_Pid, SIGTERM);
            int status = 0;
            ::waitpid(m_Pid, &status, 0);
        }
        cupsSetServer(nullptr);
    }
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    bool Ready() const { return m_Ready; }
    // The scheduler's error log and what it wrote to its output.
    std::string Log() const
    {
        return ReadFile(Path("log/error_log")) + ReadFile(Path("cupsd.out"));
    }

    // A raw queue printing to DeviceFile(name); accepting jobs (and
    // enabled) unless `accepting` is false. True when lpadmin took it.
    bool AddRawQueue(const std::string& name, bool accepting = true)
    {
        return CommandSucceeds("lpadmin -p " + Quote(name) + " -v " + Quote("testfile:" + DeviceFile(name).string()) +
                               (accepting ? " -E" : ""));
    }
    bool SetServerDefault(const std::string& name) { return CommandSucceeds("lpadmin -d " + Quote(name)); }
    std::filesystem::path DeviceFile(const std::string& queue) const { return m_Folder.Path() / ("out-" + queue); }

    // The jobs of the queue once none is pending or printing any more (at
    // most a while: a job still unfinished then is returned as it is).
    std::vector<Job> FinishedJobs(const std::string& queue) const
    {
        std::vector<Job> jobs;
        for (int attempt = 0; attempt < 1000; ++attempt) {
            jobs = Jobs(queue);
            bool finished = true;
            for (const Job& job : jobs)
                finished = finished && job.state >= IPP_JSTATE_CANCELED;
            if (finished)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return jobs;
    }

private:
    std::string Path(const std::string& name) const { return (m_Folder.Path() / name).string(); }

    std::vector<Job> Jobs(const std::string& queue) const
    {
        std::vector<Job> jobs;
        http_t* http = httpConnect2(m_Socket.c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                    30000, nullptr);
        if (http == nullptr)
            return jobs;
        cups_job_t* list = nullptr;
        const int count = cupsGetJobs2(http, &list, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
        for (int i = 0; i < count; ++i)
            jobs.push_back({list[i].id, list[i].title != nullptr ? list[i].title : "", list[i].state});
        cupsFreeJobs(count, list);
        httpClose(http);
        return jobs;
    }

    void WriteConfiguration()
    {
        namespace fs = std::filesystem;
        const fs::path root = m_Folder.Path();
        // The scheduler hands jobs to its helpers as the lp user: the
        // folder must be open to it.
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        for (const char* folder : {"spool", "spool/tmp", "cache", "state", "log", "bin", "bin/backend", "bin/filter"})
            fs::create_directories(root / folder);
        // Helper programs other than the backend are the installed ones.
        fs::create_symlink("/usr/lib/cups/daemon", root / "bin/daemon");
        fs::create_symlink("/usr/lib/cups/notifier", root / "bin/notifier");
        {
            // Runs as root (mode 0700): the job's file, or its input, to the
            // file the device address names. Without arguments it is being
            // asked which devices it sees: none.
            std::ofstream backend(root / "bin/backend/testfile");
            backend << "#!/bin/sh\n"
                       "[ $# -eq 0 ] && exit 0\n"
                       "out=\"${DEVICE_URI#*:}\"\n"
                       "if [ $# -ge 6 ]; then cat \"$6\"; else cat; fi > \"$out\"\n";
        }
        fs::permissions(root / "bin/backend/testfile", fs::perms::owner_all);
        {
            std::ofstream files(root / "cups-files.conf");
            files << "ServerRoot " << root.string() << "\n"
                  << "ServerBin " << Path("bin") << "\n"
                  << "RequestRoot " << Path("spool") << "\n"
                  << "TempDir " << Path("spool/tmp") << "\n"
                  << "CacheDir " << Path("cache") << "\n"
                  << "StateDir " << Path("state") << "\n"
                  << "ErrorLog " << Path("log/error_log") << "\n"
                  << "AccessLog " << Path("log/access_log") << "\n"
                  << "PageLog " << Path("log/page_log") << "\n"
                  << "FileDevice Yes\n"
                  << "SystemGroup root\n";
        }
        {
            std::ofstream conf(root / "cupsd.conf");
            conf << "LogLevel warn\n"
                 << "Listen " << m_Socket << "\n"
                 << "Browsing No\n"
                 << "WebInterface No\n"
                 << "DefaultAuthType None\n"
                 << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                 << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
        }
    }

    void Start()
    {
        const std::string conf = Path("cupsd.conf");
        const std::string files = Path("cups-files.conf");
        const std::string out = Path("cupsd.out");
        std::vector<char*> argv = {const_cast<char*>(kCupsd), const_cast<char*>("-f"), const_cast<char*>("-c"),
                                   const_cast<char*>(conf.c_str()), const_cast<char*>("-s"),
                                   const_cast<char*>(files.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawn(&m_Pid, kCupsd, &actions, nullptr, argv.data(), environ) != 0)
            m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (m_Pid <= 0)
            return;
        // Ready once it answers on its socket (lpstat -r says so).
        for (int attempt = 0; attempt < 200; ++attempt) {
            int status = 0;
            if (::waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
                m_Pid = -1;
                return;
            }
            if (CommandOutput("lpstat -r 2>/dev/null") == "scheduler is running\n") {
                m_Ready = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    TempFolder m_Folder;
    std::string m_Socket;
    ScopedEnvironment m_Server;
    ScopedEnvironment m_ServerRoot;
    ScopedEnvironment m_Lpdest;
    ScopedEnvironment m_Printer;
    pid_t m_Pid = -1;
    bool m_Ready = false;
};
