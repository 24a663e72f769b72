// ShortcutInfo: one shortcut of the shortcut bars: the configured object it
// opens, that object's kind, the name it goes by (the object's name when
// the shortcut was made, or as the object was last renamed) and its picture.
// The item is the system document's; it outlives every shortcut (a deleted
// object's item stays, no longer live).
#pragma once

#include <string>

class ExplorerInfo;

class ShortcutInfo {
public:
    ShortcutInfo() = default;
    ShortcutInfo(ExplorerInfo* item, int kind, std::string name, int image)
        : m_Item(item), m_Kind(kind), m_Name(std::move(name)), m_Image(image)
    {
    }

    ExplorerInfo* GetItem() const { return m_Item; }
    void SetItem(ExplorerInfo* item) { m_Item = item; }
    int GetKind() const { return m_Kind; }
    void SetKind(int kind) { m_Kind = kind; }
    const std::string& GetName() const { return m_Name; }
    void SetName(std::string name) { m_Name = std::move(name); }
    int GetImage() const { return m_Image; }
    void SetImage(int image) { m_Image = image; }

private:
    ExplorerInfo* m_Item = nullptr;
    int m_Kind = 0;
    std::string m_Name;
    int m_Image = 0;
};
