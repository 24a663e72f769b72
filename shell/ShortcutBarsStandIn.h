// ShortcutBarsStandIn: stands in for the shortcut bars until they exist:
// there are no shortcuts, so there is nothing to remove.
#pragma once

#include "config/ShortcutBars.h"

class ShortcutBarsStandIn : public ShortcutBars {
public:
    void RemoveItemsOf(const ExplorerInfo&) override {}
};
