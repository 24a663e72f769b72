// PersistentTreeNode: values, children, and the registry underneath.
#include "platform/PersistentTreeNode.h"

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {

// Folds only A to Z by hand, so the result does not depend on the locale; bytes above 127 must
// match exactly.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

// The pointer leads into m_Values, so it holds only until a value is added or Load clears the
// list.
RegNamedValue* PersistentTreeNode::FindValue(std::string_view name)
{
    for (RegNamedValue& value : m_Values)
        if (SameName(value.name, name))
            return &value;
    return nullptr;
}

const RegNamedValue* PersistentTreeNode::FindValue(std::string_view name) const
{
    for (const RegNamedValue& value : m_Values)
        if (SameName(value.name, name))
            return &value;
    return nullptr;
}

void PersistentTreeNode::SetValue(std::string_view name, RegValue value)
{
    if (RegNamedValue* held = FindValue(name)) {
        // Only the contents change: setting "width" over "Width" keeps the place in the list and
        // the old spelling.
        held->value = std::move(value);
        return;
    }
    m_Values.push_back({std::string(name), std::move(value)});
}

void PersistentTreeNode::SetString(std::string_view name, std::string_view text)
{
    SetValue(name, RegValue::FromString(text));
}

void PersistentTreeNode::SetInt(std::string_view name, std::int32_t number)
{
    // Negative numbers go through as their two's complement bits, -1 as 0xFFFFFFFF; GetInt casts
    // them back.
    SetValue(name, RegValue::FromDword(static_cast<std::uint32_t>(number)));
}

void PersistentTreeNode::SetBinary(std::string_view name, std::vector<std::uint8_t> const& bytes)
{
    SetValue(name, RegValue::FromBinary(bytes));
}

std::optional<std::string> PersistentTreeNode::GetString(std::string_view name) const
{
    const RegNamedValue* value = FindValue(name);
    if (value == nullptr || value->value.type != RegType::String)
        return std::nullopt;
    return value->value.data;
}

std::optional<std::int32_t> PersistentTreeNode::GetInt(std::string_view name) const
{
    const RegNamedValue* value = FindValue(name);
    if (value == nullptr || value->value.type != RegType::Dword || value->value.data.size() != 4)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(value->value.data.data());
    // Lowest byte first: 2C 01 00 00 gives 0x12C, 300. Unsigned bytes keep one from 0x80 up from
    // spreading its sign over the higher bits.
    const std::uint32_t number = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                 static_cast<std::uint32_t>(bytes[2]) << 16 |
                                 static_cast<std::uint32_t>(bytes[3]) << 24;
    return static_cast<std::int32_t>(number);
}

std::optional<std::vector<std::uint8_t>> PersistentTreeNode::GetBinary(std::string_view name) const
{
    const RegNamedValue* value = FindValue(name);
    if (value == nullptr || value->value.type != RegType::Binary)
        return std::nullopt;
    return std::vector<std::uint8_t>(value->value.data.begin(), value->value.data.end());
}

PersistentTreeNode* PersistentTreeNode::CreateChild(std::string_view name)
{
    if (name.empty() || name.find('\\') != std::string_view::npos)
        return nullptr;
    if (PersistentTreeNode* held = FindChild(name))
        return held;
    // Each node has its own heap allocation, so pointers given out earlier stay valid when
    // m_Children grows; Load on this node ends them.
    m_Children.emplace_back(std::string(name), std::make_unique<PersistentTreeNode>());
    return m_Children.back().second.get();
}

PersistentTreeNode* PersistentTreeNode::FindChild(std::string_view name)
{
    for (Child& child : m_Children)
        if (SameName(child.first, name))
            return child.second.get();
    return nullptr;
}

const PersistentTreeNode* PersistentTreeNode::FindChild(std::string_view name) const
{
    for (const Child& child : m_Children)
        if (SameName(child.first, name))
            return child.second.get();
    return nullptr;
}

std::string PersistentTreeNode::IndexName(int index)
{
    char name[16];
    // The precision pads digits only: 7 gives "0007", 12345 stays "12345". The longest int, with
    // its sign, takes 11 characters and fits.
    std::snprintf(name, sizeof name, "%.4d", index);
    return name;
}

std::vector<std::pair<int, const PersistentTreeNode*>> PersistentTreeNode::IndexedChildren(std::int32_t count) const
{
    std::vector<std::pair<int, const PersistentTreeNode*>> found;
    for (const Child& child : m_Children) {
        const std::string& name = child.first;
        // Ten digits hold every number an int has.
        if (name.size() < 4 || name.size() > 10 ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // Cannot throw: the name is 4 to 10 digits, and even 9999999999 fits a long long.
        const long long index = std::stoll(name);
        // The bound is tested before the cast, so the number fits an int by then. Making the name
        // again drops other spellings: "00012" reads as 12, whose name is "0012". A count of 0 or
        // less finds nothing.
        if (index >= count || IndexName(static_cast<int>(index)) != name)
            continue;
        found.emplace_back(static_cast<int>(index), child.second.get());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return found;
}

RegResult PersistentTreeNode::Load(RegistryStore& store, RegKey const& key, int maxDepth)
{
    m_Values.clear();
    m_Children.clear();
    RegResult result = store.ListValues(key, &m_Values);
    if (!result)
        return result;
    // At 0 the values are read but subkeys are not even listed; a maxDepth of 1 takes in the
    // direct subkeys with their values.
    if (maxDepth <= 0)
        return {};
    std::vector<std::string> names;
    result = store.ListSubKeys(key, &names);
    if (!result)
        return result;
    for (const std::string& name : names) {
        auto child = std::make_unique<PersistentTreeNode>();
        // A child joins the tree only after its whole subtree has loaded. The first failure ends
        // the load, leaving this node with its values and the children finished before it.
        result = child->Load(store, key.Sub(name), maxDepth - 1);
        if (!result)
            return result;
        m_Children.emplace_back(name, std::move(child));
    }
    return {};
}

RegResult PersistentTreeNode::Save(RegistryStore& store, RegKey const& key) const
{
    // Deleting first keeps values and subkeys that the tree no longer has from surviving; a
    // missing key is fine. A tree loaded with a small maxDepth loses the deeper subkeys here.
    RegResult result = store.DeleteKey(key);
    if (!result && result.code != RegCode::FileNotFound)
        return result;
    return SaveInto(store, key);
}

// Goes depth first, making each key before its values and subkeys. The deletion stays in Save,
// since it is needed once, at the top; a node without values or children still gets its key.
RegResult PersistentTreeNode::SaveInto(RegistryStore& store, RegKey const& key) const
{
    RegResult result = store.CreateKey(key);
    if (!result)
        return result;
    for (const RegNamedValue& value : m_Values) {
        result = store.SetValue(key, value.name, value.value);
        if (!result)
            return result;
    }
    for (const Child& child : m_Children) {
        result = child.second->SaveInto(store, key.Sub(child.first));
        if (!result)
            return result;
    }
    return {};
}

} // namespace platform
