// Live traffic for the capture tests that run on a veth pair: tcpdump
// writing a link's frames to a file, and a TCP exchange between the two
// namespaces.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/capture/VethPairTestSupport.h"

extern char** environ;

namespace capture_test {

// tcpdump writing every frame of a link in a namespace to a file; stopped
// (SIGINT, so that it flushes) by Stop or the destructor.
class Tcpdump {
public:
    // "" once tcpdump listens, else why not.
    std::string Start(const std::string& space, const std::string& link, const std::string& file,
                      const std::string& log)
    {
        const std::vector<std::string> args = {"ip", "netns", "exec", space, "tcpdump", "-i", link, "-n", "-U",
                                               "--immediate-mode", "-w", file};
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int spawned = posix_spawnp(&m_Pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            m_Pid = -1;
            return "cannot start tcpdump";
        }
        m_File = file;
        // tcpdump says "listening on" once its capture is open.
        for (int i = 0; i < 2000; ++i) {
            if (ReadFile(log).find("listening on") != std::string::npos)
                return std::string();
            int status = 0;
            if (::waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
                m_Pid = -1;
                return "tcpdump ended: " + ReadFile(log);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return "tcpdump did not start listening: " + ReadFile(log);
    }

    // True when tcpdump ended normally. Every frame is written as it
    // arrives (immediate mode, packet-buffered output); tcpdump is stopped
    // once its file holds `frames` frames (at most 10 s later: the counts
    // that the test compares then differ), so that the last frames of the
    // traffic are in it.
    bool Stop(std::uint64_t frames = 0)
    {
        if (m_Pid <= 0)
            return false;
        for (int i = 0; i < 2000 && FramesWritten() < frames; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(m_Pid, SIGINT);
        int status = 0;
        ::waitpid(m_Pid, &status, 0);
        m_Pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    ~Tcpdump() { Stop(); }

    // The whole records in the file so far.
    std::uint64_t FramesWritten() const
    {
        const std::string bytes = ReadFile(m_File);
        if (bytes.size() < 24)
            return 0;
        const auto byte = [&bytes](std::size_t at) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]));
        };
        // The magic number tells the byte order of the fields.
        const bool little = byte(0) == 0xd4 || byte(0) == 0x4d;
        const auto field = [&](std::size_t at) {
            return little ? byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24
                          : byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        };
        std::uint64_t records = 0;
        for (std::size_t at = 24; at + 16 <= bytes.size(); ++records) {
            const std::size_t next = at + 16 + field(at + 8);
            if (next > bytes.size())
                break;
            at = next;
        }
        return records;
    }

private:
    pid_t m_Pid = -1;
    std::string m_File;
};

// A socket that gives up a blocked call after ten seconds, so that a lost
// peer fails the test instead of hanging it.
inline int GuardedSocket()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    return fd;
}

inline sockaddr_in Endpoint(const char* ip, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &address.sin_addr);
    return address;
}

// Reads until the peer closes; the number of bytes, or -1 on an error.
inline long ReadAll(int fd)
{
    long total = 0;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return total;
        if (got < 0)
            return -1;
        total += got;
    }
}

inline bool WriteAll(int fd, long count)
{
    const std::vector<char> block(8192, 'k');
    while (count > 0) {
        const ssize_t put = ::write(fd, block.data(), static_cast<std::size_t>(std::min<long>(count, 8192)));
        if (put <= 0)
            return false;
        count -= put;
    }
    return true;
}

// A client in A sends clientBytes to a server in B, which answers with
// serverBytes once the client has finished sending; both ends check what
// they got.
inline void TcpExchange(const VethPair& pair, long clientBytes, long serverBytes)
{
    int listener = -1;
    const std::uint16_t port = static_cast<std::uint16_t>(20000 + getpid() % 20000);
    ASSERT_EQ(VethPair::InNamespace(pair.m_NamespaceB,
                                    [&] {
                                        listener = GuardedSocket();
                                        const sockaddr_in at = Endpoint("10.77.0.2", port);
                                        if (listener >= 0 &&
                                            (::bind(listener, reinterpret_cast<const sockaddr*>(&at),
                                                    sizeof at) != 0 ||
                                             ::listen(listener, 1) != 0)) {
                                            ::close(listener);
                                            listener = -1;
                                        }
                                    }),
              "");
    ASSERT_GE(listener, 0) << "cannot listen in namespace B";

    long clientGot = -2;
    bool clientSent = false;
    std::thread client([&] {
        const std::string failure = VethPair::InNamespace(pair.m_NamespaceA, [&] {
            const int fd = GuardedSocket();
            const sockaddr_in to = Endpoint("10.77.0.2", port);
            if (fd < 0)
                return;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
                clientSent = WriteAll(fd, clientBytes) && ::shutdown(fd, SHUT_WR) == 0;
                clientGot = ReadAll(fd);
            }
            ::close(fd);
        });
        (void)failure;
    });
    // The listening socket belongs to namespace B wherever it is used.
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    long serverGot = -2;
    bool serverSent = false;
    if (connection >= 0) {
        timeval limit{10, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        serverGot = ReadAll(connection);
        serverSent = WriteAll(connection, serverBytes);
        ::close(connection);
    }
    client.join();
    ::close(listener);
    EXPECT_EQ(serverGot, clientBytes);
    EXPECT_TRUE(serverSent);
    EXPECT_TRUE(clientSent);
    EXPECT_EQ(clientGot, serverBytes);
}

} // namespace capture_test
