// The program's registry: hierarchical keys holding typed values, one file per
// hive in the settings folder, every change saved at once and atomically.
//
// Keys are addressed by backslash paths as Windows writes them
// ("SOFTWARE\\Korvane\\Settings"); "" is the root of the hive. Key names and
// value names compare without regard to ASCII case and keep the case they were
// created with. A key name is any non-empty byte string without a backslash
// (one trailing backslash on a path is tolerated); a value name is any byte
// string, "" being the key's default value.
//
// Results are Windows error numbers (RegCode) with a text for failures
// (RegResult). Nothing throws except std::bad_alloc.
//
// Files: HKLM.reg and HKCU.reg in the store's folder. A hive is read on its
// first use. Every change rewrites the hive's file through a temporary file in
// the same folder (written, fsync'ed, renamed over the old one); when that
// fails, the change is undone in memory too and the old file stays as it was.
// A damaged file (malformed, cut short, larger than the store's hive file
// limit, 64 MiB unless the store was made with another, or holding a key
// more than 512 levels deep) makes LoadStatus() fail with RegistryCorrupt and
// a text saying what is wrong and where; the hive then starts empty, and
// before the next change is saved the damaged file is moved aside to
// "<file>.corrupt" (or ".corrupt-2", ...), so nothing is overwritten.
// A file that is there but cannot be read (no permission, no file descriptor
// left, an I/O error, a FIFO, folder or device at its path) makes LoadStatus()
// fail with RegistryIoFailed and is left where it is: the hive is empty
// meanwhile, every change to it is refused rather than saved over the unread
// file, and each later use tries to read the file again.
// Limits: keys lie at most 512 levels deep (CreateKey refuses deeper paths
// with InvalidParameter), and a change that would make the hive's file larger
// than the hive file limit is refused with FileTooLarge, so the store never
// writes a file it would refuse to read.
//
// File format (UTF-8 text, one record a line, '#' lines are comments):
//   korvane-registry 1
//   key "SOFTWARE\\Korvane"              a key by its full path, parents before children
//     sz "Name" "text\n"                 REG_SZ; also expand_sz, multi_sz
//     dword "Count" 0x0000002a           REG_DWORD; dword_be for big-endian
//     binary "Blob" hex:00ff10           REG_BINARY ("hex:" alone when empty)
//   end 1 3                              number of key and value lines
// Quoted strings escape \\ \" \n \r \t and write other control bytes, DEL and
// bytes that are not valid UTF-8 as \xHH, so every byte value survives.
// A file without its end line, or whose counts differ, counts as damaged (cut short).
// A key line makes its missing parents too: the store writes one for every key
// holding values and every key without subkeys, and leaves the keys that hold
// only subkeys to be made by their descendants' lines.
//
// Thread-safe: one mutex guards each store. One store object should own a
// folder's files in a process; Shared() hands out that object for the current
// settings folder. Several processes writing the same hive at once are not
// coordinated: the last change saved wins the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegistryHive { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER };

// Value types, with the Windows numbers.
enum class RegType : std::uint32_t {
    None = 0,            // REG_NONE: only as "any type" in queries; never stored
    String = 1,          // REG_SZ: the text bytes, no terminating zero
    ExpandString = 2,    // REG_EXPAND_SZ: text, kept unexpanded
    Binary = 3,          // REG_BINARY
    Dword = 4,           // REG_DWORD: 4 bytes, little-endian
    DwordBigEndian = 5,  // REG_DWORD_BIG_ENDIAN: 4 bytes, big-endian
    MultiString = 7,     // REG_MULTI_SZ: texts each ended by a zero byte
};

// Windows error numbers the store returns.
enum class RegCode : long {
    Success = 0,            // ERROR_SUCCESS
    FileNotFound = 2,       // ERROR_FILE_NOT_FOUND: no such key or value
    AccessDenied = 5,       // ERROR_ACCESS_DENIED: deleting the root of a hive
    InvalidData = 13,       // ERROR_INVALID_DATA: dword data that is not 4 bytes, unknown type
    InvalidParameter = 87,  // ERROR_INVALID_PARAMETER: a malformed key path, or one too deep
    FileTooLarge = 223,     // ERROR_FILE_TOO_LARGE: the change would make the hive file too large
    RegistryCorrupt = 1015, // ERROR_REGISTRY_CORRUPT: the hive file is damaged
    RegistryIoFailed = 1016,// ERROR_REGISTRY_IO_FAILED: the hive file cannot be read or written
    UnsupportedType = 1630, // ERROR_UNSUPPORTED_TYPE: typed query of a value of another type
};

// The outcome of one operation: the code, and on failure a text for the user
// that names the key, value or file concerned.
struct RegResult {
    RegCode code = RegCode::Success;
    std::string message;

    bool ok() const { return code == RegCode::Success; }
    explicit operator bool() const { return ok(); }
};

// A short name for a code ("ERROR_FILE_NOT_FOUND", ...), for reports.
const char* RegCodeName(RegCode code);

// Where a key lives: hive and path. It is only an address; every operation
// looks the key up again, so a key deleted meanwhile gives FileNotFound.
struct RegKey {
    RegistryHive hive = RegistryHive::HKEY_CURRENT_USER;
    std::string path;

    // The key `subPath` below this one.
    RegKey Sub(std::string_view subPath) const;
};

struct RegValue {
    RegType type = RegType::None;
    std::string data; // raw bytes as laid out for the type

    static RegValue FromString(std::string_view text, RegType type = RegType::String);
    static RegValue FromDword(std::uint32_t number);
    static RegValue FromBinary(std::vector<std::uint8_t> const& bytes);

    bool operator==(RegValue const&) const = default;
};

struct RegNamedValue {
    std::string name; // as created
    RegValue value;
};

class RegistryStore {
public:
    // The largest hive file the program's stores read or write.
    static constexpr std::size_t kHiveFileLimit = 64 * 1024 * 1024;

    // A store on the hive files in `folder`, which reads and writes hive
    // files of at most `hiveFileLimit` bytes. Nothing is read until first use.
    explicit RegistryStore(std::filesystem::path folder, std::size_t hiveFileLimit = kHiveFileLimit);
    // A store on KorvaneHome() as it is now.
    RegistryStore();
    ~RegistryStore();

    RegistryStore(RegistryStore const&) = delete;
    RegistryStore& operator=(RegistryStore const&) = delete;

    // The process-wide store of the current settings folder (one per folder,
    // so that two objects never save over each other's changes).
    static std::shared_ptr<RegistryStore> Shared();

    std::filesystem::path const& Folder() const { return m_Folder; }
    std::size_t HiveFileLimit() const { return m_HiveFileLimit; }
    std::filesystem::path HiveFile(RegistryHive hive) const;

    // Reads the hive when not yet read and returns how its reading went: ok
    // when the file was read or does not exist yet; RegistryCorrupt or
    // RegistryIoFailed otherwise (the hive is then empty in memory). Once the
    // file was read, found missing or found damaged, later calls return the
    // same result; a file that could not be read is tried again.
    RegResult LoadStatus(RegistryHive hive);

    // Ok when the key exists.
    RegResult OpenKey(RegKey const& key);
    // Creates the key and any missing parents; ok when it already exists.
    // `created` (optional) tells whether the key itself is new.
    RegResult CreateKey(RegKey const& key, bool* created = nullptr);
    // Deletes the key with all its subkeys and values. The root is refused.
    RegResult DeleteKey(RegKey const& key);

    // The value of any type.
    RegResult QueryValue(RegKey const& key, std::string_view name, RegValue* value);
    // Typed queries: a value of another type gives UnsupportedType, never a
    // conversion. QueryString accepts only RegType::String.
    RegResult QueryString(RegKey const& key, std::string_view name, std::string* text);
    RegResult QueryDword(RegKey const& key, std::string_view name, std::uint32_t* number);
    RegResult QueryBinary(RegKey const& key, std::string_view name, std::vector<std::uint8_t>* bytes);

    // Sets (creates or replaces) a value of an existing key. A replaced value
    // keeps its place and the case of its name.
    RegResult SetValue(RegKey const& key, std::string_view name, RegValue const& value);
    RegResult SetString(RegKey const& key, std::string_view name, std::string_view text);
    RegResult SetDword(RegKey const& key, std::string_view name, std::uint32_t number);
    RegResult SetBinary(RegKey const& key, std::string_view name, std::vector<std::uint8_t> const& bytes);
    RegResult DeleteValue(RegKey const& key, std::string_view name);

    // Names of the direct subkeys, sorted without regard to ASCII case.
    RegResult ListSubKeys(RegKey const& key, std::vector<std::string>* names);
    // The values in the order they were first set.
    RegResult ListValues(RegKey const& key, std::vector<RegNamedValue>* values);

private:
    struct Node;
    struct Hive;

    Hive& Loaded(RegistryHive hive);   // caller holds m_Mutex
    RegResult Load(RegistryHive hive, Hive& into);
    static bool Parse(std::string_view content, Node& root, std::string* error);
    RegResult Save(RegistryHive hive, Hive& from);
    RegResult Find(RegKey const& key, Node** node);

    std::filesystem::path m_Folder;
    const std::size_t m_HiveFileLimit;
    std::mutex m_Mutex;
    std::unique_ptr<Hive> m_Hives[2];
};

} // namespace platform
