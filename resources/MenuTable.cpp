// Menu table contents: the context menus 210 (explorer, log-group
// parameters) and 222 (shortcut bars, display, log and editor views).
#include "resources/MenuTable.h"

#include <iterator>

namespace {

// Holds the contents of two menus as constants, built from the inside out: entry arrays first,
// then the popups that point at them, then one row of popups per menu, and last kMenus, which ties
// each row to its number. FindMenu scans kMenus, and FindMenuPopup indexes the row it finds.
// Nothing is copied: the tables refer to each other by pointer and live as long as the program, so
// returned pointers stay valid. Order within a row matters, because a popup is reached by position
// and not by name.
constexpr MenuItem Cmd(const char* text, unsigned command)
{
    return {MenuItemKind::Command, text, command, nullptr, 0};
}

constexpr MenuItem Sep()
{
    // The text is an empty string and not null, so code that walks a popup can read the text of a
    // separator like that of other entries.
    return {MenuItemKind::Separator, "", 0, nullptr, 0};
}

// Takes the array by reference so that N is deduced and the count follows the array when entries
// are added; kDeviceConfigure gives 5, its separator included. Only the address is kept, so the
// array must have static storage.
template <std::size_t N>
constexpr MenuItem Popup(const char* name, const MenuItem (&items)[N])
{
    return {MenuItemKind::Popup, name, 0, items, N};
}

// Fills a position that has no entries, so that the popups after it keep their numbers. Popup
// cannot do this, as C++ has no arrays of length zero. Items() on the result is an empty span.
constexpr MenuItem EmptyPopup(const char* name = "")
{
    return {MenuItemKind::Popup, name, 0, nullptr, 0};
}

// Command ids shared by several popups.
constexpr unsigned kCopy = 57634;
constexpr unsigned kCut = 57635;
constexpr unsigned kPaste = 57637;
constexpr unsigned kAddShortcut = 32842;
// The same id serves devices, networks, classes and log groups, so a handler must learn from the
// selection what to delete. The Modify entries differ: each kind has its own id.
constexpr unsigned kDelete = 32849;
// Shared by the three root popups, although the log root shows it as "All Active" and the other
// two as "View".
constexpr unsigned kRootView = 32923;
constexpr unsigned kActiveTest = 157;
constexpr unsigned kTrace = 159;
// Kept apart from kDelete: the shortcut popups send 32928, the explorer popups 32849.
constexpr unsigned kDeleteShortcut = 32928;
constexpr unsigned kPrint = 57607;

// ---- Menu 210: explorer tree ----

constexpr MenuItem kDeviceConfigure[] = {
    Cmd("&Modify", 32953), Cmd("&Delete", kDelete), Sep(), Cmd("Cu&t", kCut), Cmd("&Copy", kCopy)};
// These ids differ from the network set below (33071 to 33073), so the id alone tells whether a
// device or a network is meant.
constexpr MenuItem kDeviceDisable[] = {Cmd("Trends", 33074), Cmd("Conversations", 33075), Cmd("Protocols", 33076)};
constexpr MenuItem kExplorerDevice[] = {
    Cmd("&View", 32871),
    Cmd("&History", 32792),
    Sep(),
    Cmd("&Active Test", kActiveTest),
    Cmd("&Trace", kTrace),
    Sep(),
    Popup("&Configure", kDeviceConfigure),
    Popup("Disable", kDeviceDisable),
    Sep(),
    Cmd("Add &Shortcut", kAddShortcut),
};

constexpr MenuItem kNetworkConfigure[] = {
    Cmd("&Modify", 32954), Cmd("&Delete", kDelete), Sep(), Cmd("Cu&t", kCut), Cmd("&Copy", kCopy)};
constexpr MenuItem kNetworkDisable[] = {
    Cmd("&Trends", 33071), Cmd("&Conversations", 33072), Cmd("&Protocols", 33073)};
constexpr MenuItem kExplorerNetwork[] = {
    Cmd("&Summary", 165),
    Sep(),
    Popup("&Configure", kNetworkConfigure),
    Popup("D&isable", kNetworkDisable),
    Sep(),
    Cmd("Add &Shortcut", kAddShortcut),
};

// The log group's acknowledge entry has no command of its own: it does nothing.
constexpr MenuItem kExplorerLog[] = {
    Cmd("&Acknowledge", 0), Cmd("&Delete", kDelete), Cmd("&Modify", 32942), Cmd("Add &Shortcut", kAddShortcut)};

constexpr MenuItem kClassConfigure[] = {
    Cmd("&Modify", 32955), Cmd("&Delete", kDelete), Sep(), Cmd("Cu&t", kCut), Cmd("&Copy", kCopy)};
constexpr MenuItem kExplorerClass[] = {
    Cmd("&View", 32962),
    Sep(),
    Popup("&Configure", kClassConfigure),
    Sep(),
    Cmd("Add &Shortcut", kAddShortcut),
};

// Paste is offered on the device and network roots, while Cut and Copy are on the single items.
// Device and class each have their own Modify id because this root covers both.
constexpr MenuItem kDeviceRootConfigure[] = {
    Cmd("Modify &Device", 32952), Cmd("Modify &Class", 32951), Sep(), Cmd("&Paste", kPaste)};
constexpr MenuItem kExplorerDeviceRoot[] = {Cmd("&View", kRootView), Popup("&Configure", kDeviceRootConfigure)};

constexpr MenuItem kNetworkRootConfigure[] = {Cmd("&Modify", 32950), Sep(), Cmd("&Paste", kPaste)};
constexpr MenuItem kExplorerNetworkRoot[] = {Cmd("&View", kRootView), Popup("&Configure", kNetworkRootConfigure)};

constexpr MenuItem kLogRootConfigure[] = {Cmd("&Modify", 32949)};
constexpr MenuItem kExplorerLogRoot[] = {Cmd("All Acti&ve", kRootView), Popup("&Configure", kLogRootConfigure)};

// The ids do not follow the order of the entries: the first is 32993, the second 32988. Deriving
// an id from the position would pick the wrong parameter, so read it from the entry.
constexpr MenuItem kLogParameters[] = {
    Cmd("Object Type", 32993),
    Cmd("Object Name", 32988),
    Cmd("Event Time", 32989),
    Cmd("Event Type", 32990),
    Cmd("Log Group", 32991),
    Cmd("Log Level", 32992),
};

// The index is the lookup key: FindMenuPopup(210, 8) yields the class popup. Inserting or removing
// an element shifts all later ones, so put a new popup in an empty place or at the end, and keep
// the position notes in step.
constexpr MenuItem kMenu210[] = {
    Popup("Explorer-Device1", kExplorerDevice),       // 0
    EmptyPopup(),                                     // 1
    EmptyPopup(),                                     // 2
    EmptyPopup(),                                     // 3
    EmptyPopup(),                                     // 4
    Popup("Explorer-Network1", kExplorerNetwork),     // 5
    Popup("Explorer-Log1", kExplorerLog),             // 6
    EmptyPopup(),                                     // 7
    Popup("Explorer-Class1", kExplorerClass),         // 8
    Popup("Explorer-DeviceRoot1", kExplorerDeviceRoot), // 9
    Popup("Explorer-NetworkRoot1", kExplorerNetworkRoot), // 10
    Popup("Explorer-LogRoot1", kExplorerLogRoot),     // 11
    EmptyPopup(),                                     // 12
    EmptyPopup(),                                     // 13
    EmptyPopup(),                                     // 14
    Popup("Log-Parameters", kLogParameters),          // 15
};

// ---- Menu 222: shortcut bars, views and editors ----

constexpr MenuItem kShortcutDevice[] = {
    Cmd("&View", 32871),
    Cmd("&Active Test", kActiveTest),
    Cmd("&Trace", kTrace),
    Sep(),
    Cmd("&Modify", 32953),
    Cmd("Delete &Shortcut", kDeleteShortcut),
};
constexpr MenuItem kShortcutNetwork[] = {
    Cmd("&View", 32800), Cmd("&Modify", 32954), Cmd("Delete &Shortcut", kDeleteShortcut)};
// View and Modify carry the same ids as in kExplorerClass, so a change to either id has to be made
// in both tables.
constexpr MenuItem kShortcutClass[] = {
    Cmd("&View", 32962), Cmd("&Modify", 32955), Cmd("Delete &Shortcut", kDeleteShortcut)};
constexpr MenuItem kShortcutDefault[] = {
    Cmd("&Add Bar", 32930), Cmd("&Delete Bar", 32931), Cmd("&Rename Bar", 32960)};
constexpr MenuItem kShortcutLog[] = {Cmd("View", 32801), Cmd("Modify", 32942), Cmd("Delete Shortcut", kDeleteShortcut)};

// Trend view.
constexpr MenuItem kTrendView[] = {
    Cmd("ActiveTest", kActiveTest),
    Cmd("Trace", kTrace),
    Cmd("Address Details", 32970),
    Cmd("Quick Device View", 33015),
    Cmd("Add Device", 32969),
    Sep(),
    Cmd("MAC", 33009),
    Cmd("Network Address", 33010),
    Cmd("Domain Detail", 33011),
    Cmd("Domain Summary", 33026),
    Cmd("Configured Name", 33013),
    Sep(),
    Cmd("Percent", 33031),
    Cmd("Isolate this item", 33061),
    Cmd("Stop Isolate", 33062),
    Cmd("Pause", 33066),
    Sep(),
    Cmd("Settings", 33039),
    Cmd("&Print...", kPrint),
};

// Conversation tabs.
constexpr MenuItem kConversationTest[] = {Cmd("ActiveTest", kActiveTest), Cmd("Trace", kTrace)};
// The three ids also appear in kTrendView, and 33031 in kProtocolView as "Show Percent". The view
// that receives the command decides what it acts on.
constexpr MenuItem kConversationView[] = {
    Cmd("Percent", 33031), Cmd("Isolate this item", 33061), Cmd("Stop Isolate", 33062)};
constexpr MenuItem kConversationNames[] = {
    Cmd("MAC", 33009),
    Cmd("Network Address", 33010),
    Cmd("Domain Summary", 33026),
    Cmd("Domain Detail", 33011),
    Sep(),
    Cmd("Address Details", 32970),
};
// Popups nest here, so code that builds a menu from the table has to descend into entries of kind
// Popup. The text "View " ends in a blank, which an exact comparison must include.
constexpr MenuItem kConversationView1[] = {
    Popup("Test", kConversationTest),
    Popup("View ", kConversationView),
    Popup("Names", kConversationNames),
    Sep(),
    Cmd("Settings", 33039),
};

// Protocol tabs: the protocol layer, percentages, the flat session layer.
constexpr MenuItem kProtocolView[] = {
    Cmd("Presentation", 33041),
    Cmd("Session", 33042),
    Cmd("Transport", 33043),
    Cmd("Network", 33044),
    Cmd("Data Link", 33045),
    Sep(),
    Cmd("Show Percent", 33031),
    Cmd("Expand", 33046),
    Sep(),
    Cmd("Settings", 33039),
};

// Adapter assignment list.
constexpr MenuItem kAdapter[] = {
    Cmd("Create I/F", 32982), Cmd("Assign I/F", 32983), Cmd("Clear I/F", 32984), Sep(), Cmd("Details", 32985)};

// Log views: the row's next action.
constexpr MenuItem kOutputLog[] = {Cmd("&Acknowledge", 32910)};
// A popup of its own at position 13, next to Acknowledge at 12, so the caller chooses the action
// by choosing the position.
constexpr MenuItem kOutputLogReset[] = {Cmd("&Reset", 32912)};

// Event filter tree.
constexpr MenuItem kCfgEvent[] = {Cmd("&Clear", 33024)};

// Layout diagram: editing and what it adds.
constexpr MenuItem kNetLayout[] = {
    Cmd("Enable Editing", 33081),
    Cmd("Draw Line", 33082),
    Cmd("Draw Box", 33083),
    Cmd("Annotate", 33084),
    Cmd("Bitmap", 33085),
    Cmd("Delete", 33086),
    Cmd("Devices...", 33087),
};

// Follows the same position rule as kMenu210. Position 7 has an empty name but does have entries,
// so test the count, not the name, to find out whether a popup is empty.
constexpr MenuItem kMenu222[] = {
    Popup("Shortcut-Device1", kShortcutDevice),   // 0
    Popup("Shortcut-Network1", kShortcutNetwork), // 1
    EmptyPopup(),                                 // 2
    Popup("Shortcut-Class1", kShortcutClass),     // 3
    Popup("Shortcut-Default1", kShortcutDefault), // 4
    EmptyPopup(),                                 // 5
    Popup("Shortcut-Log1", kShortcutLog),         // 6
    Popup("", kTrendView),                        // 7
    Popup("Adapter1", kAdapter),                  // 8
    Popup("View-Conversation1", kConversationView1), // 9
    EmptyPopup(),                                 // 10
    Popup("ViewProtocol1", kProtocolView),        // 11
    Popup("Output-Log1", kOutputLog),             // 12
    Popup("Output-LogReset", kOutputLogReset),    // 13
    Popup("CfgEvent1", kCfgEvent),                // 14
    Popup("NetLayout1", kNetLayout),              // 15
};

// std::size takes each count from its row, 16 for both menus, so the bound checked in
// FindMenuPopup follows the arrays.
constexpr MenuResource kMenus[] = {
    {210, kMenu210, std::size(kMenu210)},
    {222, kMenu222, std::size(kMenu222)},
};

} // namespace

const MenuResource* FindMenu(unsigned id)
{
    // The loop variable must be a reference: with a copy, the returned address would point at an
    // object that is gone after the loop.
    for (const MenuResource& menu : kMenus) {
        if (menu.id == id)
            return &menu;
    }
    return nullptr;
}

const MenuItem* FindMenuPopup(unsigned id, std::size_t position)
{
    const MenuResource* menu = FindMenu(id);
    // The null test has to come first, since the second test reads through menu. Positions count
    // from 0, so with 16 popups 15 is the last valid one and 16 gives null. A negative argument
    // turns into a huge unsigned value and is refused as well.
    if (menu == nullptr || position >= menu->count)
        return nullptr;
    // The result may be an empty popup such as position 1 of menu 210, so a non-null pointer does
    // not promise entries.
    return &menu->popups[position];
}
