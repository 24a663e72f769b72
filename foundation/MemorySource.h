// Where the memory watch of an engine thread learns how much memory the
// machine has left: what the kernel reports as available, or what the
// thread's control group still allows when that is less. An interface, so
// that tests can drive the watch with figures of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The memory status last read: the bytes still available for the program.
struct MemoryStatus {
    std::uint64_t m_AvailPageFile = 0;
};

class MemorySource {
public:
    virtual ~MemorySource() = default;
    // The bytes available now, or none when they cannot be read.
    virtual std::optional<std::uint64_t> GetAvailable() = 0;
};

// Reads MemAvailable from <procRoot>/meminfo and, under cgroup v2, the room
// left below memory.max of the process's control group and of each group
// above it (a limit of "max" is none); the smallest figure wins.
class ProcMemorySource : public MemorySource {
public:
    explicit ProcMemorySource(std::string procRoot = "/proc", std::string cgroupRoot = "/sys/fs/cgroup");

    std::optional<std::uint64_t> GetAvailable() override;

    // MemAvailable in bytes, or none.
    std::optional<std::uint64_t> ReadMemAvailable() const;
    // The least room left below a control-group limit, or none when no
    // group of the process has a limit (or cgroup v2 is not mounted).
    std::optional<std::uint64_t> ReadCgroupRoom() const;

private:
    std::string m_ProcRoot;
    std::string m_CgroupRoot;
};
