// DatabasePaths: file-name helpers of configuration databases.
#include "shell/DatabasePaths.h"

#include <filesystem>
#include <system_error>

// Takes configuration-database paths apart and joins them as plain text; only MakeAbsoluteFolder
// asks the system for something, the working folder.
std::string GetFileNamePart(const std::string& path)
{
    const std::size_t slash = path.rfind(kPathSeparator);
    if (slash == std::string::npos)
        return path;
    return path.substr(slash + 1);
}

std::string SplitFilePath(const std::string& path, std::string& folder)
{
    // Cleared before path is read, so folder must not be the same string as path.
    folder.clear();
    const std::size_t slash = path.rfind(kPathSeparator);
    if (slash == std::string::npos)
        return path;
    folder = path.substr(0, slash + 1);
    return path.substr(slash + 1);
}

std::string AddDatabaseExtension(const std::string& name)
{
    // A dot anywhere counts: "lab.v2" stays as it is and does not become "lab.v2.kvt".
    if (name.find('.') != std::string::npos)
        return name;
    return name + kDatabaseExtension;
}

bool HasDatabaseExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && name.compare(dot, std::string::npos, kDatabaseExtension) == 0;
}

std::string MakeAbsoluteFolder(const std::string& folder)
{
    if (!folder.empty() && folder.front() == kPathSeparator)
        return folder;
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    // Without a working folder (it was removed) the folder stays as given.
    if (error)
        return folder;
    // Works on the text alone, without following symbolic links: "../data" under "/home/lab" gives
    // "/home/data".
    return (working / folder).lexically_normal().string();
}

std::string MakeDatabasePath(const std::string& folder, const std::string& name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != kPathSeparator)
        path += kPathSeparator;
    path += name;
    // Looks only at the part after the last separator: "/home/.config" with "lab" gives
    // "/home/.config/lab.kvt".
    if (GetFileNamePart(path).find('.') == std::string::npos)
        path += kDatabaseExtension;
    return path;
}
