// AppProfile: profile settings in the registry store.
#include "shell/AppProfile.h"

#include <utility>

// Keeps settings as registry values below one base path, one key per section. SetRegistryKey must
// run first: until then reads return the fallback and writes fail. Without a store passed in, the
// shared one is fetched on first use.
AppProfile::AppProfile(std::shared_ptr<platform::RegistryStore> store) : m_Store(std::move(store)) {}

platform::RegistryStore& AppProfile::Store()
{
    if (!m_Store)
        m_Store = platform::RegistryStore::Shared();
    return *m_Store;
}

void AppProfile::SetRegistryKey(const std::string& registryKey, const std::string& profileName)
{
    std::string key = registryKey;
    // Trailing backslashes would leave an empty part in the path: "Tools\" with profile "Main"
    // becomes "Software\Tools\Main".
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    m_Base = "Software\\" + key + "\\" + profileName;
}

platform::RegKey AppProfile::SectionKey(const std::string& section) const
{
    return platform::RegKey{platform::RegistryHive::HKEY_CURRENT_USER, m_Base + "\\" + section};
}

int AppProfile::GetProfileInt(const std::string& section, const std::string& entry, int fallback)
{
    if (!HasRegistryKey())
        return fallback;
    std::uint32_t number = 0;
    if (!Store().QueryDword(SectionKey(section), entry, &number))
        return fallback;
    // Undoes the cast in WriteProfileInt: -1 is stored as 0xFFFFFFFF and comes back as -1.
    return static_cast<int>(number);
}

std::string AppProfile::GetProfileString(const std::string& section, const std::string& entry,
                                         const std::string& fallback)
{
    if (!HasRegistryKey())
        return fallback;
    std::string text;
    if (!Store().QueryString(SectionKey(section), entry, &text))
        return fallback;
    return text;
}

bool AppProfile::WriteProfileInt(const std::string& section, const std::string& entry, int value)
{
    return WriteValue(section, entry, platform::RegValue::FromDword(static_cast<std::uint32_t>(value)));
}

bool AppProfile::WriteProfileString(const std::string& section, const std::string& entry, const std::string& value)
{
    return WriteValue(section, entry, platform::RegValue::FromString(value));
}

bool AppProfile::WriteValue(const std::string& section, const std::string& entry, const platform::RegValue& value)
{
    if (!HasRegistryKey()) {
        m_LastError = "no registry key is set for the program's settings";
        return false;
    }
    const platform::RegKey key = SectionKey(section);
    // The section key is created before the value is set; if that fails, the value is not
    // attempted and the message of the first failure is kept.
    platform::RegResult result = Store().CreateKey(key);
    if (result)
        result = Store().SetValue(key, entry, value);
    // A later success does not clear the message, so judge a write by its return value.
    if (!result)
        m_LastError = result.message;
    return result.ok();
}
