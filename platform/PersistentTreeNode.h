// PersistentTreeNode: a tree of named nodes holding named string, integer
// and binary values, loaded from and saved to a registry key: a node is a
// key, its values the key's values, its children the subkeys. Names compare
// without regard to ASCII case, as the registry's do. Used for saved window
// arrangements (workspaces), which are written whole and read whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Registry.h"

namespace platform {

class PersistentTreeNode {
public:
    using Child = std::pair<std::string, std::unique_ptr<PersistentTreeNode>>;

    PersistentTreeNode() = default;
    PersistentTreeNode(const PersistentTreeNode&) = delete;
    PersistentTreeNode& operator=(const PersistentTreeNode&) = delete;

    // ---- Values (set replaces a value of the same name) --------------------------
    void SetString(std::string_view name, std::string_view text);
    void SetInt(std::string_view name, std::int32_t number);
    void SetBinary(std::string_view name, std::vector<std::uint8_t> const& bytes);
    // The value of that name and type; none when missing or of another type.
    std::optional<std::string> GetString(std::string_view name) const;
    std::optional<std::int32_t> GetInt(std::string_view name) const;
    std::optional<std::vector<std::uint8_t>> GetBinary(std::string_view name) const;
    const std::vector<RegNamedValue>& Values() const { return m_Values; }

    // ---- Children ------------------------------------------------------------------------
    // The child of that name, made when missing. An empty name or one with a
    // backslash is not a node name: null then.
    PersistentTreeNode* CreateChild(std::string_view name);
    PersistentTreeNode* FindChild(std::string_view name);
    const PersistentTreeNode* FindChild(std::string_view name) const;
    // In the order made (loaded nodes: the registry's order).
    const std::vector<Child>& Children() const { return m_Children; }

    // Numbered children: the name of child n is n in at least four digits
    // ("0000", "0001", ..., "12345"), as IndexName makes it.
    static std::string IndexName(int index);
    // The numbered children with a number below `count`, in number order.
    // Only nodes that are there are visited, whatever the count.
    std::vector<std::pair<int, const PersistentTreeNode*>> IndexedChildren(std::int32_t count) const;

    // ---- Registry ------------------------------------------------------------------------
    // The key's values and subkeys down to `maxDepth` levels below it
    // (deeper subkeys are not read). FileNotFound when the key is missing;
    // the node is emptied first either way.
    RegResult Load(RegistryStore& store, RegKey const& key, int maxDepth);
    // Replaces the key (and everything below it) by this node.
    RegResult Save(RegistryStore& store, RegKey const& key) const;

private:
    RegNamedValue* FindValue(std::string_view name);
    const RegNamedValue* FindValue(std::string_view name) const;
    void SetValue(std::string_view name, RegValue value);
    RegResult SaveInto(RegistryStore& store, RegKey const& key) const;

    std::vector<RegNamedValue> m_Values;
    std::vector<Child> m_Children;
};

} // namespace platform
