// Where Korvane keeps its settings and files: one private folder per user.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The settings folder, read from the environment on every call:
//   $KORVANE_HOME when set and non-empty (tests point it at a temporary folder),
//   else $XDG_CONFIG_HOME/korvane when that is set to an absolute path,
//   else $HOME/.config/korvane (the password database's home folder when
//   $HOME is unset or empty).
// Returns an empty path when no home folder can be found at all.
std::filesystem::path KorvaneHome();

// Makes sure KorvaneHome() exists as a folder, creating it and any missing
// parents with mode 0700. An existing folder is left as it is. On failure
// returns false and, when `error` is given, says why.
bool EnsureKorvaneHome(std::string* error);

// Same for any folder: creates `folder` and its missing parents with mode 0700.
bool EnsurePrivateFolder(const std::filesystem::path& folder, std::string* error);

} // namespace platform
