// libFuzzer target over the registry hive parser: the input is the content
// of a hive file. The store reads it on first use; a damaged file must be
// reported as such (with a text) and leave the hive empty. A file read
// without complaint is walked key by key and value by value; then a change
// is saved, which rewrites the file, and a second store reading that file
// must find every key and value as they were, and the change.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/Registry.h"

namespace {

using fuzz_support::Fail;
using platform::RegCode;
using platform::RegistryHive;
using platform::RegistryStore;
using platform::RegKey;
using platform::RegType;
using platform::RegValue;

constexpr RegistryHive kHive = RegistryHive::HKEY_CURRENT_USER;

// Every key below `key` (itself included) with its values, in the order the
// store lists them, as one text: what a store holds, to compare two stores.
void Walk(RegistryStore& store, const RegKey& key, std::string& out)
{
    out += "key ";
    out += key.path;
    out += '\n';
    std::vector<platform::RegNamedValue> values;
    if (!store.ListValues(key, &values))
        Fail("the values of a listed key cannot be listed: " + key.path);
    for (const auto& entry : values) {
        RegValue queried;
        if (!store.QueryValue(key, entry.name, &queried) || !(queried == entry.value))
            Fail("a listed value does not read back by its name in " + key.path);
        if (entry.value.type == RegType::Dword || entry.value.type == RegType::DwordBigEndian) {
            if (entry.value.data.size() != 4)
                Fail("a 32-bit value does not hold 4 bytes in " + key.path);
            std::uint32_t number = 0;
            if (entry.value.type == RegType::Dword && !store.QueryDword(key, entry.name, &number))
                Fail("a 32-bit value does not read as one in " + key.path);
        } else if (entry.value.type == RegType::String) {
            std::string text;
            if (!store.QueryString(key, entry.name, &text) || text != entry.value.data)
                Fail("a text value does not read as one in " + key.path);
        } else if (entry.value.type == RegType::Binary) {
            std::vector<std::uint8_t> bytes;
            if (!store.QueryBinary(key, entry.name, &bytes) || bytes.size() != entry.value.data.size())
                Fail("a binary value does not read as one in " + key.path);
        }
        out += "  " + std::to_string(static_cast<std::uint32_t>(entry.value.type)) + " " +
               std::to_string(entry.name.size()) + ":" + entry.name + " " + std::to_string(entry.value.data.size()) +
               ":" + entry.value.data + '\n';
    }
    std::vector<std::string> names;
    if (!store.ListSubKeys(key, &names))
        Fail("the subkeys of a listed key cannot be listed: " + key.path);
    for (const std::string& name : names) {
        const RegKey sub = key.Sub(name);
        if (!store.OpenKey(sub))
            Fail("a listed subkey does not open: " + sub.path);
        Walk(store, sub, out);
    }
}

// Removes what a run leaves in the scratch folder: the hive files, a
// damaged file set aside, a temporary file.
void Clear(const std::filesystem::path& folder)
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

bool MakeSeeds(const std::filesystem::path& dir)
{
    const std::filesystem::path folder = fuzz_support::ScratchFolder() / "seeds";
    std::filesystem::create_directories(folder);
    {
        RegistryStore store(folder);
        const RegKey settings{kHive, "SOFTWARE\\Korvane\\Settings"};
        const RegKey adapters{kHive, "SOFTWARE\\Korvane\\Adapters\\eth0"};
        bool ok = store.CreateKey(settings).ok() && store.CreateKey(adapters).ok() &&
                  store.CreateKey({kHive, "SOFTWARE\\Korvane\\Empty"}).ok() &&
                  store.SetString(settings, "Database", "/home/user/site.kvt").ok() &&
                  store.SetString(settings, "", "default value").ok() &&
                  store.SetString(settings, "Quoted", "say \"hi\"\\ \n\t\x01\x7f\xff").ok() &&
                  store.SetDword(settings, "Interval", 42).ok() &&
                  store.SetBinary(settings, "Window", {0x00, 0x10, 0xff, 0x7f}).ok() &&
                  store.SetBinary(settings, "Nothing", {}).ok() &&
                  store.SetValue(adapters, "Path", RegValue::FromString("%HOME%\\x", RegType::ExpandString)).ok() &&
                  store.SetValue(adapters, "Names", RegValue::FromString(std::string("a\0b\0", 4), RegType::MultiString))
                      .ok() &&
                  store.SetValue(adapters, "Order", RegValue{RegType::DwordBigEndian, std::string("\x01\x02\x03\x04")})
                      .ok();
        if (!ok)
            return false;
    }
    const fuzz_support::Bytes hive = fuzz_support::ReadBytes(folder / "HKCU.reg");
    if (hive.empty())
        return false;
    const std::string empty = "korvane-registry 1\nend 0 0\n";
    return fuzz_support::WriteBytes(dir / "hive.reg", hive) &&
           fuzz_support::WriteBytes(dir / "empty.reg", empty.data(), empty.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_support::HandleMakeSeeds(argc, argv, MakeSeeds);
    fuzz_support::ScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path folder = fuzz_support::ScratchFolder();
    Clear(folder);
    const std::filesystem::path file = folder / "HKCU.reg";
    if (!fuzz_support::WriteBytes(file, data, size))
        Fail("cannot write the scratch hive file");

    std::string before;
    {
        RegistryStore store(folder);
        const platform::RegResult loaded = store.LoadStatus(kHive);
        if (!loaded.ok()) {
            if (loaded.code != RegCode::RegistryCorrupt)
                Fail("a hive file that was read is reported as " + std::string(platform::RegCodeName(loaded.code)));
            if (loaded.message.empty())
                Fail("a damaged hive file gives no reason");
            std::vector<std::string> names;
            std::vector<platform::RegNamedValue> values;
            if (!store.ListSubKeys({kHive, ""}, &names) || !names.empty() || !store.ListValues({kHive, ""}, &values) ||
                !values.empty())
                Fail("a damaged hive file does not leave the hive empty");
            Clear(folder);
            return 0;
        }
        Walk(store, {kHive, ""}, before);
        // A change rewrites the whole file.
        const platform::RegResult saved = store.SetDword({kHive, ""}, "fuzz-change", 7);
        if (!saved.ok()) {
            // Only a hive too large to write again may refuse it.
            if (saved.code != RegCode::FileTooLarge)
                Fail("a change to a hive read without complaint is refused: " + saved.message);
            Clear(folder);
            return 0;
        }
        before.clear();
        Walk(store, {kHive, ""}, before);
    }
    RegistryStore again(folder);
    const platform::RegResult reloaded = again.LoadStatus(kHive);
    if (!reloaded.ok())
        Fail("the file the store wrote does not read back: " + reloaded.message);
    std::string after;
    Walk(again, {kHive, ""}, after);
    if (after != before)
        Fail("the hive changes when written and read again");
    Clear(folder);
    return 0;
}
