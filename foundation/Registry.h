// Registry: read-only access to one key of the program's registry store, with
// a growable value buffer and typed value reads. Keys are addresses in the
// store (platform::RegKey); "open" means the key was found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

// Registry value types (system numbering).
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_DWORD_BIG_ENDIAN = 5;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;

class Registry {
public:
    using Key = platform::RegKey;

    static constexpr std::size_t kInitialBufferSize = 1024;

    // Not open yet; `path` is the key below `root`. The store defaults to the
    // process-wide store of the settings folder.
    Registry(std::string path, platform::RegistryHive root,
             std::shared_ptr<platform::RegistryStore> store = platform::RegistryStore::Shared());
    virtual ~Registry();

    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Opens the key of the path; on failure reports (context "in Registry::Open")
    // and returns false.
    virtual bool Open();
    // Forgets the open key; a second Close does nothing.
    virtual void Close();

    // The open key, null when not open.
    const Key* GetKey() const { return m_Key ? &*m_Key : nullptr; }
    std::size_t GetBufferSize() const { return m_Buffer.size(); }

    // The value's bytes in the buffer (followed by two zero bytes, so a text
    // reads as a C text), or null. *type is the wanted type on the way in (0
    // for any) and the stored type on the way out. Accepted: the same type,
    // any type when 0 is wanted, REG_SZ for REG_EXPAND_SZ or REG_MULTI_SZ,
    // REG_DWORD and REG_DWORD_BIG_ENDIAN for each other, REG_MULTI_SZ for
    // REG_SZ or REG_EXPAND_SZ. A missing value is reported unless quiet; a
    // value of another type always. size (optional) receives the value's length.
    // The pointer stays valid until the next read through this object.
    const std::uint8_t* GetValue(const Key& key, std::string_view name, std::uint32_t* type, bool quiet,
                                 std::size_t* size = nullptr);
    // A REG_SZ, REG_EXPAND_SZ (unexpanded) or REG_MULTI_SZ value, or null.
    const char* GetStringValue(const Key& key, std::string_view name, bool quiet = false);
    // A REG_DWORD or REG_DWORD_BIG_ENDIAN value as a number; 0 when missing or
    // of another type.
    std::uint32_t GetDwordValue(const Key& key, std::string_view name, bool quiet = false);
    bool GetBoolValue(const Key& key, std::string_view name, bool quiet = false);

    // The key below `key`, or none when it does not exist.
    std::optional<Key> OpenSubKey(const Key& key, std::string_view subKey);
    // Number of direct sub-keys, -1 on error.
    int GetSubKeyCount(const Key& key);
    // The name of sub-key *index; *index is advanced whether or not one was
    // found. False past the end or on error.
    bool EnumSubKey(const Key& key, std::uint32_t* index, std::string* name);
    // Name, data (optional) and type (optional) of value *index; *index is
    // advanced. False past the end or on error.
    bool EnumValue(const Key& key, std::uint32_t* index, std::string* name, std::string* data = nullptr,
                   std::uint32_t* type = nullptr);

    // Reports the calling thread's last registry call at level 3: "<call>:",
    // the text of its result code, then the context, as one line.
    static void ReportError(std::string_view context);

    // The calling thread's last registry call and its result code.
    static const char* GetLastCallName();
    static long GetLastCallResult();

private:
    // Grows the buffer (keeping its contents) until it holds `needed` bytes.
    void GrowBuffer(std::size_t needed);

    std::shared_ptr<platform::RegistryStore> m_Store;
    platform::RegistryHive m_Root;
    std::optional<Key> m_Key;
    std::string m_Path;
    std::vector<std::uint8_t> m_Buffer;
};

// The text of a registry result code ("unknown registry error N" for a code
// the store does not use).
std::string GetRegistryErrorText(long code);
