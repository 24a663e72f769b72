// Sound playing through paplay or aplay, found on PATH.
#include "platform/Sound.h"

#include "platform/ProgramLauncher.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace {

// The first executable `name` in the folders of PATH, or an empty string.
std::string FindOnPath(std::string_view name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return {};
    std::string_view folders(path);
    while (true) {
        const std::size_t colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        if (folder.empty())
            folder = ".";
        std::string candidate = folder + "/" + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        folders.remove_prefix(colon + 1);
    }
}

} // namespace

bool PlaySound(const std::string& fileName, std::string& error, LaunchedProgram* launched)
{
    error.clear();
    if (fileName.empty()) {
        error = "No sound file is set.";
        return false;
    }
    if (::access(fileName.c_str(), R_OK) != 0) {
        error = "Cannot play sound file " + fileName + ": " + std::generic_category().message(errno);
        return false;
    }
    std::string player = FindOnPath("paplay");
    if (player.empty())
        player = FindOnPath("aplay");
    if (player.empty()) {
        error = "Cannot play sound file " + fileName + ": no sound player (paplay or aplay) is installed.";
        return false;
    }
    // "--" keeps a file name that starts with a dash a file name.
    return LaunchProgram(player, {"--", fileName}, error, launched, true);
}
