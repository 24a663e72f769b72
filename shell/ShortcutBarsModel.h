// ShortcutBarsModel: the shortcut bars as data: named bars in order, one of
// them active, each a list of entries (a shortcut and the text it shows).
// The application holds it for the whole run, so the configuration can
// take cut objects out of it and point it at replaced ones whether or not
// a window shows it; the "Shortcuts" window draws it and changes it through
// the operations below, and is told after each change.
//
// An entry's text is the shortcut's name followed directly by the suffix of
// its object's display state: none, "????" (has events), "OK", "(Warning)"
// or "(Fault)". It is made with the entry and made again whenever the
// object's state changes, so a shortcut made of an object in trouble shows
// it at once.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/ShortcutBars.h"
#include "shell/ShortcutInfo.h"
#include "shell/ShortcutSetupMain.h"

class ExplorerInfo;

class ShortcutBarsModel : public ShortcutBars {
public:
    struct Entry {
        ShortcutInfo* shortcut = nullptr;
        std::string text;
    };
    struct Bar {
        std::string title;
        std::vector<Entry> entries;
    };
    // The configured object of a kind by name, or null.
    using FindItem = std::function<ExplorerInfo*(int kind, const std::string& name)>;

    ShortcutBarsModel();
    ~ShortcutBarsModel() override;
    ShortcutBarsModel(const ShortcutBarsModel&) = delete;
    ShortcutBarsModel& operator=(const ShortcutBarsModel&) = delete;

    // Called after every change.
    void SetChanged(std::function<void()> changed) { m_Changed = std::move(changed); }

    // Builds the bars from a stored layout, once at start: without one a
    // single bar "Shortcuts"; else each stored bar in order with those of
    // its shortcuts whose object `find` still knows (the others are dropped
    // quietly). The bar added last is the active one.
    void CreateBars(std::unique_ptr<ShortcutSetupMain> setup, const FindItem& find);
    // A bar after the last one, made active.
    void AddBar(std::string title);
    // The shortcut as the last entry of the active bar; false (and it is
    // dropped) when there is no bar.
    bool AddShortcut(std::unique_ptr<ShortcutInfo> shortcut);
    // False with one bar or none; else the active bar goes and the bar at
    // the smaller of its index and the old count minus 2 becomes active.
    bool DeleteActiveBar();
    // False for an empty title or when no bar is active.
    bool RenameActiveBar(const std::string& title);
    // The entry at `index` of the active bar leaves it (nothing for an index
    // out of range). The shortcut itself is kept until the model goes.
    void RemoveShortcutAt(int index);

    // ShortcutBars.
    void RemoveItemsOf(const ExplorerInfo& item) override;
    void ReplaceItemInfo(const ExplorerInfo& previous, ExplorerInfo& item) override;

    // The object's display state changed: every entry of it shows its name
    // and the suffix of the new state.
    void UpdateItemState(const ExplorerInfo& item);

    // The layout as a workspace stores it: titles, kinds and plain names.
    ShortcutSetupMain GetSetup() const;

    int GetBarCount() const { return static_cast<int>(m_Bars.size()); }
    // The active bar's index, -1 when there is no bar.
    int GetActiveBar() const { return m_ActiveBar; }
    // Makes the bar at `index` active (nothing when out of range).
    void SetActiveBar(int index);
    // The bar at `index`, or null when out of range.
    const Bar* GetBar(int index) const;
    // The shortcut at `index` of bar `bar`, or null.
    ShortcutInfo* GetShortcut(int bar, int index) const;

    // The text of a display state's suffix (none for 0 and unknown states).
    static std::string StateSuffix(int displayState);
    // The shortcut's name and its object's state suffix.
    static std::string TextOf(const ShortcutInfo& shortcut);

private:
    void NotifyChanged();

    std::vector<std::unique_ptr<ShortcutInfo>> m_Shortcuts;
    std::vector<Bar> m_Bars;
    int m_ActiveBar = -1;
    std::function<void()> m_Changed;
};
