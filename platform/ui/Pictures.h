// Pictures: every picture the windows show, in one table. Each picture is
// known by the number it has among the program's resources (a bitmap, an
// icon, a toolbar command) and is shown with an icon of the desktop's icon
// theme; where the theme has none the picture is drawn here instead.
//
// User-interface thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace ui {

enum class Picture : int {
    // The item pictures, in the order of their image numbers (the image an
    // explorer item, a shortcut, a layout device and a log row show).
    ItemDevice,          //  0 a device of no particular type; the "Device" root
    ItemNetwork,         //  1 a network interface in use; the "Network" root
    ItemLog,             //  2 the "Log" root and a log group
    ItemSpare3,          //  3
    ItemSpare4,          //  4
    ItemSpare5,          //  5
    ItemClass,           //  6 a device class not yet in the tree
    ItemServer,          //  7
    ItemRouter,          //  8
    ItemWorkstation,     //  9
    ItemNetworkUnused,   // 10 a network interface not in use
    ItemSystemEvent,     // 11 a system event's log row
    ItemPortable,        // 12
    ItemGateway,         // 13
    ItemSwitch,          // 14
    ItemPrinter,         // 15
    ItemLanDisk,         // 16
    ItemPda,             // 17
    ItemWireless,        // 18
    ItemWan,             // 19
    ItemSpare20,         // 20 (small only)
    // The item states, as the tree's state images 1 to 4.
    StateOk,
    StateWarning,
    StateFault,
    StateHasEvents,
    // The monitor state in the status bar.
    MonitorRunning,
    MonitorStopped,
    // The "User Interface" toolbar's buttons.
    CommandStatusBar,
    CommandToolbars,
    CommandLogBar,
    CommandPrint,
    CommandPrintPreview,
    CommandNetworkView,
    CommandArrangeIcons,
    CommandTileVertically,
    CommandTileHorizontally,
    CommandCascade,
    CommandLogActivity,
    // The tabs of the display windows.
    TabSummary,
    TabTrends,
    TabConversations,
    TabProtocols,
    TabLayout,
    TabLog,
    // The small icons of the display windows.
    FrameDeviceOrClass,
    FrameNetwork,
    Count
};

inline constexpr std::size_t kPictureCount = static_cast<std::size_t>(Picture::Count);

// What the program shows a picture for.
enum class PictureGroup { Item, State, Monitor, Command, Tab, Frame };

struct PictureEntry {
    Picture picture;
    PictureGroup group;
    // The resource the picture stands for: the bitmap or icon number, for a
    // toolbar button its command; for a state its state image (1 to 4).
    unsigned number;
    // The icon theme's name for it, and a second name tried when the theme
    // lacks the first.
    const char* themeName;
    const char* otherThemeName;
    // What is drawn when the theme has neither: a rounded square (a round
    // spot for the states) in this colour with this short text.
    unsigned colour;
    const char* mark;
};

// The table, in the order of Picture.
std::span<const PictureEntry> PictureTable();
const PictureEntry& PictureEntryOf(Picture picture);

// The picture's icon: the theme's when it has one, else the drawn one.
// Never null. The same icon object is handed out until the theme changes.
QIcon PictureIcon(Picture picture);
// The picture at `edge` × `edge` pixels; never null.
QPixmap PicturePixmap(Picture picture, int edge);
// The picture as drawn here, whatever the theme has.
QPixmap DrawnPicture(Picture picture, int edge);
// The theme name the icon comes from; empty when it is drawn.
QString PictureThemeName(Picture picture);

// Finding the picture of a number.
// An item's image number (0 to 20); out of range: the plain device.
Picture ItemPicture(int imageNumber);
// A tree state image (1 OK, 2 Warning, 3 Fault, 4 has events); none for
// any other value (0 is "no state image").
std::optional<Picture> StatePicture(int stateImage);
// A toolbar command's picture; none for a command that has no button.
std::optional<Picture> CommandPicture(unsigned commandId);

// The icon theme at start-up: the theme folders of the system are searched
// (XDG_DATA_DIRS and the usual places), and the theme named by
// KORVANE_ICON_THEME, else "breeze", else "Adwaita", is used, with "Adwaita"
// then "hicolor" behind it. Does not depend on a desktop session, so it works
// offscreen and under a bare X server. Returns the theme in use (empty when
// none was found: every picture is then drawn).
QString InstallPictureTheme();
// Uses `themeName` with `searchPaths` (and `fallbackThemeName` behind it)
// from now on and forgets the icons handed out so far.
void UsePictureTheme(const QString& themeName, const QStringList& searchPaths,
                     const QString& fallbackThemeName = QString());

} // namespace ui
