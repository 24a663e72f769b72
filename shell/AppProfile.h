// AppProfile: the program's profile settings in the registry store, laid out
// as a registry-keyed application keeps them: HKEY_CURRENT_USER
// "Software\<registry key>\<profile name>\<section>", integers as DWORD
// values and texts as string values. Value names compare without regard to
// case (the store's rule).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Registry.h"

class AppProfile {
public:
    // The store defaults to the process-wide store of the settings folder.
    explicit AppProfile(std::shared_ptr<platform::RegistryStore> store = nullptr);

    // Where the settings live: "Software\" + registryKey + "\" + profileName.
    void SetRegistryKey(const std::string& registryKey, const std::string& profileName);
    bool HasRegistryKey() const { return !m_Base.empty(); }
    // The key of a section (for tests and reports).
    platform::RegKey SectionKey(const std::string& section) const;

    // The value, or `fallback` when it is missing, of another type or no key
    // is set.
    int GetProfileInt(const std::string& section, const std::string& entry, int fallback);
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& fallback = std::string());
    // Creates the section when needed. False when the store refuses;
    // GetLastError then says why.
    bool WriteProfileInt(const std::string& section, const std::string& entry, int value);
    bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);
    // The store's words about the last write that failed; empty when none has.
    const std::string& GetLastError() const { return m_LastError; }

    platform::RegistryStore& Store();

private:
    bool WriteValue(const std::string& section, const std::string& entry, const platform::RegValue& value);

    std::shared_ptr<platform::RegistryStore> m_Store;
    std::string m_Base;
    std::string m_LastError;
};
