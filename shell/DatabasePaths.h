// DatabasePaths: the file-name helpers of configuration databases. Paths use
// "/" as the folder separator; the extension is ".kvt" everywhere.
#pragma once

#include <string>

inline constexpr const char* kDatabaseExtension = ".kvt";
inline constexpr char kPathSeparator = '/';

// The part after the last "/" (empty when the path ends with one); the whole
// path when it has no "/".
std::string GetFileNamePart(const std::string& path);

// Splits `path` at its last "/": the name after it is returned and the
// folder up to and including it goes to `folder`. No "/": the name is the
// whole path and the folder is empty. A path ending with "/" is all folder.
std::string SplitFilePath(const std::string& path, std::string& folder);

// ".kvt" appended when the name has no dot anywhere; else unchanged.
std::string AddDatabaseExtension(const std::string& name);

// True only when the text from the last dot to the end is ".kvt" exactly
// (case-sensitive); false without a dot.
bool HasDatabaseExtension(const std::string& name);

// folder + "/" + name (no second "/" when the folder ends with one). An
// empty folder gives the name alone, relative to the working directory,
// never a path at the root of the file system. ".kvt" is appended when the
// file-name part has no dot (a dot in a folder name, as in "~/.config",
// does not count).
std::string MakeDatabasePath(const std::string& folder, const std::string& name);

// The folder as an absolute path: an absolute folder as it stands; a
// relative one taken against the working folder, its "." and ".." steps
// resolved; an empty one (a database named without a folder) the working
// folder with a "/" at its end, as SplitFilePath leaves a folder. The log
// folder and the paths kept in the settings are derived from it, so that
// they do not change with the working folder.
std::string MakeAbsoluteFolder(const std::string& folder);
