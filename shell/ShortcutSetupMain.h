// ShortcutSetupMain: the layout of the shortcut bars as a workspace keeps
// it: the bars in order, each with its title and its shortcuts (kind and
// name), and the bar that was active. The workspace manager makes one when
// it reads a workspace; the shortcut bars are built from it once.
#pragma once

#include <string>
#include <vector>

struct ShortcutSetupItem {
    // The object's kind (ExplorerInfo::Kind); another value is dropped when
    // the bars are built.
    int kind = 0;
    std::string title;
};

struct ShortcutSetupBar {
    std::string title;
    std::vector<ShortcutSetupItem> items;
};

struct ShortcutSetupMain {
    std::vector<ShortcutSetupBar> bars;
    int activeBar = 0;
};
