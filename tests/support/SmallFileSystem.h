// SmallFileSystem: a tmpfs of `bytes` mounted on a folder of its own (root
// only), for the tests of a full disk; unmounted and removed at the end.
// When mounting is not permitted, Mounted() is false and Reason() says why.
// Fill() takes the room that is left with a file of its own, Free() gives
// it back, so that a test makes the disk full and then not, without waiting.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>

#include "TempHome.h"

class SmallFileSystem {
public:
    explicit SmallFileSystem(std::uint64_t bytes)
    {
        const std::string disk = m_Folder.Path("disk");
        std::filesystem::create_directory(disk);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("korvane-test", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) == 0)
            m_Mounted = true;
        else
            m_Reason = std::string("a small tmpfs cannot be mounted (root is needed): ") + std::strerror(errno);
    }
    ~SmallFileSystem()
    {
        if (m_Mounted)
            ::umount2(m_Folder.Path("disk").c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return m_Mounted; }
    const std::string& Reason() const { return m_Reason; }
    std::string Path(const std::string& name) const { return m_Folder.Path("disk/" + name); }

    // Writes a filler file until the disk refuses more; true when it did.
    bool Fill()
    {
        const int fd = ::open(Path(kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const std::vector<char> block(4096, 'x');
        bool full = false;
        for (;;) {
            const ssize_t written = ::write(fd, block.data(), block.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0) {
                full = errno == ENOSPC;
                break;
            }
        }
        ::close(fd);
        return full;
    }
    // Removes the filler: the room it took is free again.
    void Free()
    {
        std::error_code ignored;
        std::filesystem::remove(Path(kFiller), ignored);
    }

private:
    static constexpr const char* kFiller = ".filler";
    TempFolder m_Folder;
    bool m_Mounted = false;
    std::string m_Reason;
};
