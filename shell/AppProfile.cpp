// AppProfile: profile settings in the registry store.
#include "shell/AppProfile.h"

#include <utility>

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
    if (!HasRegistryKey())
        return false;
    const platform::RegKey key = SectionKey(section);
    return Store().CreateKey(key).ok() && Store().SetDword(key, entry, static_cast<std::uint32_t>(value)).ok();
}

bool AppProfile::WriteProfileString(const std::string& section, const std::string& entry, const std::string& value)
{
    if (!HasRegistryKey())
        return false;
    const platform::RegKey key = SectionKey(section);
    return Store().CreateKey(key).ok() && Store().SetString(key, entry, value).ok();
}
