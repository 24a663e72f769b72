// Finds and creates the per-user settings folder.
#include "platform/KorvaneHome.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// An unset variable and an empty one both give an empty string, so callers need only test empty().
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The user's home folder: $HOME, else the password database entry.
std::string UserHome()
{
    std::string home = Environment("HOME");
    if (!home.empty())
        return home;
    // sysconf returns -1 when it has no limit to give, and 16384 bytes are used then. The entry's
    // strings lie in this buffer, so pw_dir has to be copied into the result before the function
    // returns.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return {};
}

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

} // namespace

std::filesystem::path KorvaneHome()
{
    std::string own = Environment("KORVANE_HOME");
    if (!own.empty())
        return own;
    // The base-directory rules say a relative XDG_CONFIG_HOME is to be ignored.
    std::string config = Environment("XDG_CONFIG_HOME");
    if (!config.empty() && config.front() == '/')
        return std::filesystem::path(config) / "korvane";
    std::string home = UserHome();
    if (home.empty())
        return {};
    return std::filesystem::path(home) / ".config" / "korvane";
}

bool EnsurePrivateFolder(const std::filesystem::path& folder, std::string* error)
{
    if (folder.empty()) {
        SetError(error, "no settings folder: neither KORVANE_HOME, XDG_CONFIG_HOME nor HOME is set");
        return false;
    }
    // Walk down from the outermost missing ancestor, creating each level.
    std::vector<std::filesystem::path> missing;
    // With only /home/u present, /home/u/.config/korvane puts korvane and then .config into the
    // list, innermost first.
    std::filesystem::path at = folder;
    while (!at.empty()) {
        struct stat info{};
        if (::stat(at.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                SetError(error, "cannot create folder " + folder.string() + ": " + at.string() +
                                    " exists and is not a folder");
                return false;
            }
            break;
        }
        // Only ENOENT counts as missing. A plain file in the middle of the path gives ENOTDIR and
        // ends here.
        if (errno != ENOENT) {
            SetError(error, "cannot examine " + at.string() + ": " + std::strerror(errno));
            return false;
        }
        // A trailing slash lists one folder twice, as "x/" and "x"; the second mkdir then meets
        // EEXIST and passes.
        missing.push_back(at);
        std::filesystem::path parent = at.parent_path();
        // The root is its own parent, so the loop would not end there without this test. A
        // relative path runs out to an empty one instead.
        if (parent == at)
            break;
        at = parent;
    }
    // mkdir makes one level at a time, so the list is taken backwards, outermost folder first.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST: another thread or process made it meanwhile, which is fine.
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
            SetError(error, "cannot create folder " + it->string() + ": " + std::strerror(errno));
            return false;
        }
    }
    return true;
}

bool EnsureKorvaneHome(std::string* error)
{
    // When no home is found the path is empty, and the callee turns that into an error.
    return EnsurePrivateFolder(KorvaneHome(), error);
}

} // namespace platform
