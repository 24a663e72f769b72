// TempFolder: a fresh folder of a test's own under the system's temporary
// folder, removed with everything in it at the end (folders the test made
// read-only are opened again first). When the folder cannot be made the
// constructor throws, which fails the test: a test never falls back to a
// shared folder that it would then empty.
//
// TempHome: a TempFolder whose "home" below it is KORVANE_HOME meanwhile
// (not made: the program makes its settings folder itself), with the old
// value put back at the end.
#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include <stdlib.h>

#include "ScopedEnvironment.h"

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "korvane-test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
        m_Path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::permissions(m_Path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        for (auto it = std::filesystem::recursive_directory_iterator(m_Path, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(m_Path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    // The folder stands for its path where one is asked for (a program's
    // folder for its error output, say).
    operator const std::filesystem::path&() const { return m_Path; }
    // A name inside the folder.
    std::filesystem::path Path(const std::string& name) const { return m_Path / name; }

private:
    std::filesystem::path m_Path;
};

class TempHome : public TempFolder {
public:
    explicit TempHome(const std::string& prefix = "korvane-test")
        : TempFolder(prefix), m_Environment("KORVANE_HOME", Home().string())
    {
    }

    std::filesystem::path Home() const { return Path("home"); }

private:
    ScopedEnvironment m_Environment;
};
