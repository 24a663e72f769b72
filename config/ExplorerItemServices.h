// ExplorerItemServices: what an explorer item asks of the user interface:
// to have its state redrawn in the explorer and shortcut windows once the
// operation under way has ended, and how many active events the event log
// holds for it. The user interface implements it; the system document hands
// it to every item it makes.
#pragma once

#include <cstdint>

class ExplorerInfo;

// The window message that tells the explorer and shortcut windows that an
// item's state changed (first parameter the item, second 0).
inline constexpr std::uint32_t WM_Explorer_ItemChanged = 0x405;

class ExplorerItemServices {
public:
    virtual ~ExplorerItemServices() = default;

    // The item's shown state changed: WM_Explorer_ItemChanged for the
    // explorer window and the shortcut window, posted (never handled before
    // the call returns).
    virtual void PostItemChanged(const ExplorerInfo& item) = 0;
    // The number of active events of the item, as the event log counts them.
    virtual int GetActiveEventCount(const ExplorerInfo& item) const = 0;
};
