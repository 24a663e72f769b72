// Registry: typed reads of one key of the registry store, with error reports.
#include "foundation/Registry.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/Diagnostics.h"
#include "foundation/PlatformUtilities.h"

namespace {

using platform::RegCode;
using platform::RegResult;

// The last registry call of each thread: a report then always describes the
// reporter's own call, whatever other threads do meanwhile.
struct LastRegistryCall {
    // Only the pointer is kept, so the name must outlive the record; the callers here pass string
    // literals.
    const char* m_Name = "";
    long m_Result = 0;
};
thread_local LastRegistryCall t_LastCall;

// Must follow each store call before anything is reported, since ReportError takes the call name
// and code from this record alone.
void RecordCall(const char* name, const RegResult& result)
{
    t_LastCall.m_Name = name;
    t_LastCall.m_Result = static_cast<long>(result.code);
}

bool IsAccepted(std::uint32_t wanted, std::uint32_t stored)
{
    // GetValue passes REG_NONE when its caller gave no type pointer, so such a read accepts
    // whatever is stored.
    if (wanted == stored || wanted == REG_NONE)
        return true;
    // The relation is not symmetric: wanting REG_SZ accepts a stored REG_EXPAND_SZ, but wanting
    // REG_EXPAND_SZ accepts only itself, as does REG_BINARY.
    switch (wanted) {
    case REG_SZ: return stored == REG_EXPAND_SZ || stored == REG_MULTI_SZ;
    case REG_DWORD: return stored == REG_DWORD_BIG_ENDIAN;
    case REG_DWORD_BIG_ENDIAN: return stored == REG_DWORD;
    case REG_MULTI_SZ: return stored == REG_SZ || stored == REG_EXPAND_SZ;
    default: return false;
    }
}

// Bytes after a value: two zeros, so that a text, and the last text of a
// multi-text value, always ends.
constexpr std::size_t kValueTerminator = 2;

} // namespace

std::string GetRegistryErrorText(long code)
{
    switch (static_cast<RegCode>(code)) {
    case RegCode::Success: return "the operation completed successfully";
    case RegCode::FileNotFound: return "the key or value does not exist";
    case RegCode::AccessDenied: return "access is denied";
    case RegCode::InvalidData: return "the data is invalid";
    case RegCode::InvalidParameter: return "the key path is not valid";
    case RegCode::RegistryCorrupt: return "the registry file is damaged";
    case RegCode::RegistryIoFailed: return "the registry file cannot be read or written";
    case RegCode::FileTooLarge: return "the registry file would grow too large";
    case RegCode::UnsupportedType: return "the value has another type";
    }
    // Reached only by a code that matches no case above; the number goes into the text so that it
    // is not lost.
    return "unknown registry error " + std::to_string(code);
}

Registry::Registry(std::string path, platform::RegistryHive root, std::shared_ptr<platform::RegistryStore> store)
    : m_Store(std::move(store))
    , m_Root(root)
    , m_Path(std::move(path))
    , m_Buffer(kInitialBufferSize)
{
}

Registry::~Registry()
{
    // The qualified name states what happens anyway: a derived part is already destroyed here, so
    // an overriding Close is not run.
    Registry::Close();
}

bool Registry::Open()
{
    // The result replaces m_Key even on failure, so a failed second Open also forgets the key
    // found by the first.
    m_Key = OpenSubKey(Key{m_Root, std::string()}, m_Path);
    if (!m_Key) {
        ReportError("in Registry::Open");
        return false;
    }
    return true;
}

void Registry::Close()
{
    m_Key.reset();
}

// Storage may move when it grows, which ends the life of pointers GetValue returned earlier. The
// buffer never shrinks.
void Registry::GrowBuffer(std::size_t needed)
{
    while (needed > m_Buffer.size()) {
        const std::size_t size = m_Buffer.size();
        // The step is exactly the shortfall, so one pass is enough: with 1024 bytes and 3002
        // needed, it is 1978.
        const std::size_t step = needed > size ? needed - size : size;
        m_Buffer.resize(size + std::max<std::size_t>(step, 1)); // keeps the contents
    }
}

const std::uint8_t* Registry::GetValue(const Key& key, std::string_view name, std::uint32_t* type, bool quiet,
                                       std::size_t* size)
{
    platform::RegValue value;
    // Without a store the read becomes an ordinary I/O failure, recorded and reported like one
    // from the store.
    const RegResult result = m_Store ? m_Store->QueryValue(key, name, &value)
                                     : RegResult{RegCode::RegistryIoFailed, "no registry store"};
    RecordCall("RegQueryValueEx", result);
    if (!result) {
        if (!quiet)
            ReportError("(in Registry::GetValue)");
        return nullptr;
    }

    // The two extra bytes are counted before copying: a 5-byte value needs 7. They must be written
    // each time, because the buffer may still hold the tail of a longer earlier value.
    GrowBuffer(value.data.size() + kValueTerminator);
    std::copy(value.data.begin(), value.data.end(), m_Buffer.begin());
    std::fill_n(m_Buffer.begin() + static_cast<std::ptrdiff_t>(value.data.size()), kValueTerminator, 0);

    // The wanted type has to be saved first, as the same variable receives the stored type just
    // below.
    const std::uint32_t wanted = type != nullptr ? *type : REG_NONE;
    const auto stored = static_cast<std::uint32_t>(value.type);
    if (type != nullptr)
        *type = stored;
    // By now *type and the buffer already hold the refused value, so even a failed read of this
    // sort overwrites the previous one; *size is left untouched. The recorded call still shows the
    // successful query, hence a message of its own instead of ReportError.
    if (!IsAccepted(wanted, stored)) {
        ReportNotification(3, 0, "wrong type returned (in Registry::GetValue)", "Registry", "GetValue",
                           std::string(name));
        return nullptr;
    }
    if (size != nullptr)
        *size = value.data.size();
    return m_Buffer.data();
}

const char* Registry::GetStringValue(const Key& key, std::string_view name, bool quiet)
{
    // Wanting REG_MULTI_SZ lets all three text types through. Read as a C text, a multi-text value
    // ends after its first text.
    std::uint32_t type = REG_MULTI_SZ;
    return reinterpret_cast<const char*>(GetValue(key, name, &type, quiet));
}

std::uint32_t Registry::GetDwordValue(const Key& key, std::string_view name, bool quiet)
{
    std::uint32_t type = REG_DWORD;
    std::size_t size = 0;
    const std::uint8_t* data = GetValue(key, name, &type, quiet, &size);
    // A short value counts as 0 rather than being filled up with the terminator bytes; of a longer
    // one only the first four bytes are used. The caller cannot tell these from a stored 0.
    if (data == nullptr || size < 4)
        return 0;
    // The four bytes as the machine's little-endian number; a big-endian value
    // is turned round.
    const std::uint32_t raw = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
                              static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    // GetValue has put the stored type into `type`. Big-endian bytes 00 00 00 05 give raw
    // 0x05000000, which is swapped to 5.
    return type == REG_DWORD_BIG_ENDIAN ? SwapBytes32(raw) : raw;
}

bool Registry::GetBoolValue(const Key& key, std::string_view name, bool quiet)
{
    // A missing or refused value reads as false, through the 0 of GetDwordValue.
    return GetDwordValue(key, name, quiet) != 0;
}

// Leaves m_Key alone and reports nothing; a failure is only recorded, so the caller decides
// whether to call ReportError, as Open does.
std::optional<Registry::Key> Registry::OpenSubKey(const Key& key, std::string_view subKey)
{
    Key sub = key.Sub(subKey);
    const RegResult result = m_Store ? m_Store->OpenKey(sub) : RegResult{RegCode::RegistryIoFailed, "no registry store"};
    RecordCall("RegOpenKeyEx", result);
    if (!result)
        return std::nullopt;
    return sub;
}

int Registry::GetSubKeyCount(const Key& key)
{
    std::vector<std::string> names;
    const RegResult result =
        m_Store ? m_Store->ListSubKeys(key, &names) : RegResult{RegCode::RegistryIoFailed, "no registry store"};
    RecordCall("RegQueryInfoKey", result);
    if (!result)
        return -1;
    // Capped at the largest int, so a huge count cannot turn negative and pass for the error
    // value.
    return static_cast<int>(std::min<std::size_t>(names.size(), 0x7FFFFFFF));
}

bool Registry::EnumSubKey(const Key& key, std::uint32_t* index, std::string* name)
{
    // With three sub-keys and *index starting at 0, calls yield 0, 1 and 2; the fourth returns
    // false and leaves *index at 4.
    const std::uint32_t at = *index;
    ++*index;
    // The whole list is fetched again on each call, so a sub-key added or removed during a walk
    // can shift the positions still to come.
    std::vector<std::string> names;
    const RegResult result =
        m_Store ? m_Store->ListSubKeys(key, &names) : RegResult{RegCode::RegistryIoFailed, "no registry store"};
    RecordCall("RegEnumKeyEx", result);
    if (!result || at >= names.size())
        return false;
    if (name != nullptr)
        *name = names[at];
    return true;
}

bool Registry::EnumValue(const Key& key, std::uint32_t* index, std::string* name, std::string* data,
                         std::uint32_t* type)
{
    const std::uint32_t at = *index;
    ++*index;
    std::vector<platform::RegNamedValue> values;
    const RegResult result =
        m_Store ? m_Store->ListValues(key, &values) : RegResult{RegCode::RegistryIoFailed, "no registry store"};
    RecordCall("RegEnumValue", result);
    if (!result || at >= values.size())
        return false;
    // Refers into the local list, so whatever the caller wants is copied out before returning.
    const platform::RegNamedValue& entry = values[at];
    if (name != nullptr)
        *name = entry.name;
    if (data != nullptr)
        *data = entry.value.data;
    if (type != nullptr)
        *type = static_cast<std::uint32_t>(entry.value.type);
    return true;
}

void Registry::ReportError(std::string_view context)
{
    // Must run on the thread that made the call, before it makes another through any Registry
    // object. A missing key in Open gives the prefix "RegOpenKeyEx:".
    const std::string prefix = std::string(t_LastCall.m_Name) + ":";
    const std::string text =
        JoinMessageText(GetRegistryErrorText(t_LastCall.m_Result), prefix, context, true, true);
    ReportNotification(3, static_cast<std::int32_t>(t_LastCall.m_Result), text, "Registry", "ReportError");
}

const char* Registry::GetLastCallName()
{
    return t_LastCall.m_Name;
}

long Registry::GetLastCallResult()
{
    return t_LastCall.m_Result;
}
