// ScopedWorkingFolder: the process's working folder is `folder` meanwhile;
// the old one is put back at the end. A folder that cannot be entered
// throws, which fails the test.
#pragma once

#include <filesystem>

class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::filesystem::path& folder) : m_Old(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_Old, ignored);
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    std::filesystem::path m_Old;
};
