// ShortcutBarsModel: bars, entries and their texts.
#include "shell/ShortcutBarsModel.h"

#include <algorithm>

#include "config/ExplorerInfo.h"
#include "resources/StringTable.h"

namespace {

// Keeps the bars in one vector and owns the shortcuts in another, while the entries of the bars
// hold plain pointers to them. The list of shortcuts only grows, so taking away an entry or a bar
// leaves pointers already handed out valid. Operations that change something finish their update
// first and then run the one registered callback on the spot, so the listener can read the model
// back at once. Entry texts are stored rather than worked out on reading, so a change of an
// object's name or state must go through the methods that make them again.
constexpr unsigned kStringShortcuts = 114;
constexpr unsigned kStringWarning = 87;
constexpr unsigned kStringFault = 88;
constexpr unsigned kStringOk = 570;
constexpr unsigned kStringUnknown = 571;

} // namespace

ShortcutBarsModel::ShortcutBarsModel() = default;
ShortcutBarsModel::~ShortcutBarsModel() = default;

std::string ShortcutBarsModel::StateSuffix(int displayState)
{
    switch (displayState) {
    case ExplorerInfo::kStatusHasEvents:
        return LoadResourceString(kStringUnknown);
    case ExplorerInfo::kStatusOk:
        return LoadResourceString(kStringOk);
    case ExplorerInfo::kStatusWarning:
        return LoadResourceString(kStringWarning);
    case ExplorerInfo::kStatusFault:
        return LoadResourceString(kStringFault);
    default:
        return {};
    }
}

std::string ShortcutBarsModel::TextOf(const ShortcutInfo& shortcut)
{
    const ExplorerInfo* item = shortcut.GetItem();
    return shortcut.GetName() + (item != nullptr ? StateSuffix(item->GetDisplayState()) : std::string());
}

void ShortcutBarsModel::NotifyChanged()
{
    if (m_Changed)
        m_Changed();
}

// AddBar notifies for each bar before its entries are in, so a listener sees bars still being
// filled; the call at the end announces the entries. A stored layout without bars leaves the model
// with none and the active index at -1.
void ShortcutBarsModel::CreateBars(std::unique_ptr<ShortcutSetupMain> setup, const FindItem& find)
{
    if (setup == nullptr) {
        AddBar(LoadResourceString(kStringShortcuts));
        return;
    }
    for (ShortcutSetupBar& storedBar : setup->bars) {
        AddBar(std::move(storedBar.title));
        for (ShortcutSetupItem& storedItem : storedBar.items) {
            if (storedItem.kind < ExplorerInfo::KIND_DEVICE || storedItem.kind > ExplorerInfo::KIND_LOG_GROUP)
                continue;
            // The lookup needs the stored title, so it must come before the title is moved into
            // the shortcut below. An empty find drops the entry like an unknown name.
            ExplorerInfo* item = find ? find(storedItem.kind, storedItem.title) : nullptr;
            if (item == nullptr)
                continue;
            auto shortcut =
                std::make_unique<ShortcutInfo>(item, storedItem.kind, std::move(storedItem.title), item->GetImage());
            // The entry takes its pointer and text before ownership moves to m_Shortcuts; the move
            // leaves the object at the same address.
            m_Bars.back().entries.push_back({shortcut.get(), TextOf(*shortcut)});
            m_Shortcuts.push_back(std::move(shortcut));
        }
    }
    // The stored active bar is not applied: the last one stays active.
    NotifyChanged();
}

void ShortcutBarsModel::AddBar(std::string title)
{
    m_Bars.push_back({std::move(title), {}});
    m_ActiveBar = GetBarCount() - 1;
    NotifyChanged();
}

bool ShortcutBarsModel::AddShortcut(std::unique_ptr<ShortcutInfo> shortcut)
{
    if (shortcut == nullptr || m_ActiveBar < 0)
        return false;
    m_Bars[static_cast<std::size_t>(m_ActiveBar)].entries.push_back({shortcut.get(), TextOf(*shortcut)});
    m_Shortcuts.push_back(std::move(shortcut));
    NotifyChanged();
    return true;
}

bool ShortcutBarsModel::DeleteActiveBar()
{
    const int count = GetBarCount();
    if (count <= 1 || m_ActiveBar < 0)
        return false;
    const int deleted = m_ActiveBar;
    m_Bars.erase(m_Bars.begin() + deleted);
    // With three bars and the last active, min(2, 1) makes bar 1 active; with bar 0 active, min(0,
    // 1) keeps index 0, which is now the former bar 1.
    m_ActiveBar = std::min(deleted, count - 2);
    NotifyChanged();
    return true;
}

bool ShortcutBarsModel::RenameActiveBar(const std::string& title)
{
    if (title.empty() || m_ActiveBar < 0)
        return false;
    m_Bars[static_cast<std::size_t>(m_ActiveBar)].title = title;
    NotifyChanged();
    return true;
}

void ShortcutBarsModel::RemoveShortcutAt(int index)
{
    if (m_ActiveBar < 0)
        return;
    std::vector<Entry>& entries = m_Bars[static_cast<std::size_t>(m_ActiveBar)].entries;
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return;
    entries.erase(entries.begin() + index);
    NotifyChanged();
}

void ShortcutBarsModel::RemoveItemsOf(const ExplorerInfo& item)
{
    bool changed = false;
    for (Bar& bar : m_Bars)
        changed |= std::erase_if(bar.entries, [&item](const Entry& entry) {
                       return entry.shortcut->GetItem() == &item;
                   }) > 0;
    if (changed)
        NotifyChanged();
}

void ShortcutBarsModel::ReplaceItemInfo(const ExplorerInfo& previous, ExplorerInfo& item)
{
    bool changed = false;
    for (Bar& bar : m_Bars)
        for (Entry& entry : bar.entries) {
            ShortcutInfo& shortcut = *entry.shortcut;
            if (shortcut.GetItem() != &previous)
                continue;
            shortcut.SetItem(&item);
            shortcut.SetName(item.GetName());
            shortcut.SetImage(item.GetImage());
            // TextOf reads both the item and the name, so the text is made after they are set. The
            // shortcut's kind is left as it was.
            entry.text = TextOf(shortcut);
            changed = true;
        }
    if (changed)
        NotifyChanged();
}

void ShortcutBarsModel::UpdateItemState(const ExplorerInfo& item)
{
    bool changed = false;
    for (Bar& bar : m_Bars)
        for (Entry& entry : bar.entries)
            if (entry.shortcut->GetItem() == &item) {
                entry.text = TextOf(*entry.shortcut);
                changed = true;
            }
    if (changed)
        NotifyChanged();
}

ShortcutSetupMain ShortcutBarsModel::GetSetup() const
{
    ShortcutSetupMain setup;
    // Without a bar the index is -1, which is stored as 0.
    setup.activeBar = std::max(m_ActiveBar, 0);
    for (const Bar& bar : m_Bars) {
        ShortcutSetupBar& stored = setup.bars.emplace_back();
        stored.title = bar.title;
        for (const Entry& entry : bar.entries)
            stored.items.push_back({entry.shortcut->GetKind(), entry.shortcut->GetName()});
    }
    return setup;
}

void ShortcutBarsModel::SetActiveBar(int index)
{
    // Choosing the bar that is already active gives no notification, so callers may set it without
    // causing another refresh.
    if (index < 0 || index >= GetBarCount() || index == m_ActiveBar)
        return;
    m_ActiveBar = index;
    NotifyChanged();
}

// The pointer goes into the vector of bars, so it must not be kept across adding or deleting a
// bar.
const ShortcutBarsModel::Bar* ShortcutBarsModel::GetBar(int index) const
{
    if (index < 0 || index >= GetBarCount())
        return nullptr;
    return &m_Bars[static_cast<std::size_t>(index)];
}

ShortcutInfo* ShortcutBarsModel::GetShortcut(int bar, int index) const
{
    const Bar* found = GetBar(bar);
    if (found == nullptr || index < 0 || index >= static_cast<int>(found->entries.size()))
        return nullptr;
    return found->entries[static_cast<std::size_t>(index)].shortcut;
}
