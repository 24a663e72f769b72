// Pieces the fuzz targets share: the seed-making mode and a private scratch
// folder for targets whose reader takes a file rather than bytes.
//
// Each target makes its own seed corpus: run as
//   korvane_<name>_fuzzer --make-seeds DIR
// it writes its seed files into DIR and exits before libFuzzer starts
// (LLVMFuzzerInitialize sees the arguments first).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fuzz_support {

using Bytes = std::vector<std::uint8_t>;

// Writes `bytes` to `path` whole; false (with a message on standard error)
// when that fails.
inline bool WriteBytes(const std::filesystem::path& path, const void* bytes, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t wrote = ::write(fd, at, left);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
            ::close(fd);
            return false;
        }
        at += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
    return ::close(fd) == 0;
}

inline bool WriteBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    return WriteBytes(path, bytes.data(), bytes.size());
}

// The whole file, or nothing when it cannot be read.
inline Bytes ReadBytes(const std::filesystem::path& path)
{
    Bytes bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    std::uint8_t buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

// Stops the run with a message: a property the reader promises does not
// hold. libFuzzer records the input as a crash.
[[noreturn]] inline void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz property violated: %s\n", what.c_str());
    std::abort();
}

// A scratch folder of this process, made on first use and removed at exit.
// It lies in /dev/shm when there is one, so that the files the readers
// write and sync cost no disk.
inline const std::filesystem::path& ScratchFolder()
{
    // Never destroyed: the exit handler below still needs it.
    static const std::filesystem::path* const folder = [] {
        std::error_code error;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, error) || ::access(base.c_str(), W_OK) != 0)
            base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "korvane-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        auto* made = new std::filesystem::path(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

// Points the settings folder (secret key, registry) at the scratch folder,
// so that no run touches the user's own.
inline void UseScratchHome()
{
    const std::filesystem::path home = ScratchFolder() / "home";
    std::error_code ignored;
    std::filesystem::create_directories(home, ignored);
    ::setenv("KORVANE_HOME", home.c_str(), 1);
}

// Handles "--make-seeds DIR": calls `make(DIR)` and exits (status 0 when it
// returned true). Returns when the option is not given.
template <class MakeSeeds>
void HandleMakeSeeds(int* argc, char*** argv, MakeSeeds make)
{
    for (int i = 1; i + 1 < *argc; ++i) {
        if (std::strcmp((*argv)[i], "--make-seeds") != 0)
            continue;
        const std::filesystem::path dir = (*argv)[i + 1];
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        if (error) {
            std::fprintf(stderr, "%s: %s\n", dir.c_str(), error.message().c_str());
            std::exit(1);
        }
        std::exit(make(dir) ? 0 : 1);
    }
}

} // namespace fuzz_support
