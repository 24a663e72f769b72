// An SMTP server on loopback for mail tests: tests/support/smtp_sink.py run
// by the system's Python with aiosmtpd, in plain, STARTTLS or TLS mode, with
// an optional login and a certificate made for the test with the openssl
// tool. It keeps every mail it receives and counts connections.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "CommandRunner.h"

#ifndef KORVANE_SOURCE_DIR
#error "KORVANE_SOURCE_DIR names the source tree (for the sink's script)"
#endif

class SmtpSink {
public:
    // The Python that has aiosmtpd (the Debian package's), or empty.
    static std::string Python()
    {
        for (const char* python : {"/usr/bin/python3", "python3"})
            if (CommandSucceeds(std::string(python) + " -c 'import aiosmtpd' >/dev/null 2>&1"))
                return python;
        return {};
    }
    static bool HaveOpenssl() { return HaveProgram("openssl"); }

    // Starts the server in `folder` (which must exist); Ready() says
    // whether it came up.
    SmtpSink(const std::filesystem::path& folder, const std::string& mode, const std::string& user = {},
             const std::string& password = {})
        : m_Folder(folder)
    {
        const std::string python = Python();
        if (python.empty() ||
            !CommandSucceeds("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
                             "-addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout " +
                             Quote(Path("key.pem")) + " -out " + Quote(Path("cert.pem")) + " >/dev/null 2>&1"))
            return;
        std::vector<std::string> args = {python, std::string(KORVANE_SOURCE_DIR) + "/tests/support/smtp_sink.py",
                                         folder.string(), mode};
        if (!user.empty()) {
            args.push_back(user);
            args.push_back(password);
        }
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = Path("sink.log");
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawnp(&m_Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Waits for the port file (written once the server listens), or for
        // the server to give up.
        for (int i = 0; m_Pid > 0 && i < 300; ++i) {
            std::ifstream in(Path("port"));
            if (in >> m_Port)
                return;
            int status = 0;
            if (::waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
                m_Pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~SmtpSink()
    {
        if (m_Pid > 0) {
            ::kill(m_Pid, SIGTERM);
            int status = 0;
            ::waitpid(m_Pid, &status, 0);
        }
    }
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    bool Ready() const { return m_Pid > 0 && m_Port > 0; }
    int Port() const { return m_Port; }
    std::string CertificateFile() const { return Path("cert.pem"); }
    // What the server said on its output (for failure messages).
    std::string Log() const { return Read(Path("sink.log")); }

    // Connections the server accepted since it became ready.
    int Connections() const
    {
        const std::string text = Read(Path("connections"));
        int lines = 0;
        for (char c : text)
            lines += c == '\n';
        return lines;
    }
    // The mails received, as the server got their data, in order.
    std::vector<std::string> Mails() const
    {
        std::vector<std::string> mails;
        for (int n = 1; std::filesystem::exists(Path("mail-" + std::to_string(n) + ".eml")); ++n)
            mails.push_back(Read(Path("mail-" + std::to_string(n) + ".eml")));
        return mails;
    }
    std::string Recipients(int n) const { return Read(Path("mail-" + std::to_string(n) + ".rcpt")); }

private:
    std::string Path(const std::string& name) const { return (m_Folder / name).string(); }
    static std::string Read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path m_Folder;
    pid_t m_Pid = -1;
    int m_Port = 0;
};
