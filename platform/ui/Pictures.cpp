// Pictures: the table, the icon theme and the drawn stand-ins.
#include "platform/ui/Pictures.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPainter>

namespace ui {

namespace {

using G = PictureGroup;
using P = Picture;

// clang-format off
constexpr PictureEntry kPictures[] = {
    // picture                 group     number  theme name                      other name              colour    mark
    {P::ItemDevice,            G::Item,     146, "computer",                     "computer-symbolic",    0x5a7fa8, "D"},
    {P::ItemNetwork,           G::Item,     493, "network-wired-activated",      "network-wired",        0x2e8b57, "N"},
    {P::ItemLog,               G::Item,     137, "text-x-log",                   "text-x-generic",       0x8a6d3b, "L"},
    {P::ItemSpare3,            G::Item,     148, "drive-multidisk",              "drive-multidisk-symbolic",        0x6f6f6f, "3"},
    {P::ItemSpare4,            G::Item,     150, "folder-network",               "folder-remote",        0x6f6f6f, "4"},
    {P::ItemSpare5,            G::Item,     151, "network-server-database",      "network-server",       0x6f6f6f, "5"},
    {P::ItemClass,             G::Item,     158, "object-group",                 "network-workgroup",               0x7b5ea7, "C"},
    {P::ItemServer,            G::Item,     211, "network-server",               "network-server-symbolic", 0x35608f, "Sv"},
    {P::ItemRouter,            G::Item,     212, "network-connect",              "network-transmit-receive-symbolic", 0x2f7d7d, "R"},
    {P::ItemWorkstation,       G::Item,     213, "video-display",                "computer",             0x4a6fa0, "W"},
    {P::ItemNetworkUnused,     G::Item,     623, "network-wired-unavailable",    "network-offline-symbolic", 0x8c8c8c, "N"},
    {P::ItemSystemEvent,       G::Item,     153, "dialog-information",           "dialog-information-symbolic", 0x3465a4, "i"},
    {P::ItemPortable,          G::Item,     404, "computer-laptop",              "computer",             0x5c6f87, "P"},
    {P::ItemGateway,           G::Item,     406, "preferences-security-firewall", "security-high-symbolic",    0xa0522d, "G"},
    {P::ItemSwitch,            G::Item,     409, "preferences-system-network-ethernet", "network-wired-symbolic", 0x1f7a6b, "Sw"},
    {P::ItemPrinter,           G::Item,     411, "printer",                      "printer-symbolic",     0x555753, "Pr"},
    {P::ItemLanDisk,           G::Item,     413, "drive-harddisk",               "drive-harddisk-symbolic", 0x6b6b47, "Dk"},
    {P::ItemPda,               G::Item,     415, "smartphone",                   "phone-symbolic",       0x75507b, "Pd"},
    {P::ItemWireless,          G::Item,     417, "network-wireless",             "network-wireless-symbolic", 0x3f7fbf, "Wl"},
    {P::ItemWan,               G::Item,     419, "globe",                        "network-workgroup",    0x2a6f97, "Wn"},
    {P::ItemSpare20,           G::Item,     509, "network-card",                 "network-wired-symbolic", 0x6f6f6f, "20"},
    {P::StateOk,               G::State,      1, "state-ok",                     "emblem-ok-symbolic",   0x2e9e3e, "+"},
    {P::StateWarning,          G::State,      2, "state-warning",                "dialog-warning",       0xe0a000, "!"},
    {P::StateFault,            G::State,      3, "state-error",                  "dialog-error",         0xcc0000, "x"},
    {P::StateHasEvents,        G::State,      4, "state-information",            "dialog-information",   0x3465a4, "i"},
    {P::MonitorRunning,        G::Monitor,  250, "media-playback-start",         "media-playback-start-symbolic", 0x2e9e3e, ">"},
    {P::MonitorStopped,        G::Monitor,  316, "media-playback-stop",          "media-playback-stop-symbolic",  0xcc0000, "#"},
    {P::CommandStatusBar,      G::Command, 59393, "kt-show-statusbar",           "view-dual-symbolic",   0x4a4a4a, "SB"},
    {P::CommandToolbars,       G::Command, 32858, "configure-toolbars",          "preferences-system",   0x4a4a4a, "TB"},
    {P::CommandLogBar,         G::Command, 32775, "view-list-details",           "view-list-symbolic",   0x8a6d3b, "Lg"},
    {P::CommandPrint,          G::Command, 57607, "document-print",              "printer",              0x555753, "Pr"},
    {P::CommandPrintPreview,   G::Command, 57609, "document-print-preview",      "document-print",       0x555753, "Pv"},
    {P::CommandNetworkView,    G::Command, 32800, "network-wired",               "network-wired-symbolic",        0x2e8b57, "Nw"},
    {P::CommandArrangeIcons,   G::Command, 57649, "view-list-icons",             "view-grid-symbolic",   0x4a4a4a, "Ar"},
    {P::CommandTileVertically, G::Command, 57652, "view-split-left-right",       "view-dual-symbolic",   0x4a4a4a, "||"},
    {P::CommandTileHorizontally, G::Command, 57651, "view-split-top-bottom",     "view-paged-symbolic",  0x4a4a4a, "="},
    {P::CommandCascade,        G::Command, 57650, "window-duplicate",            "focus-windows-symbolic", 0x4a4a4a, "Cs"},
    {P::CommandLogActivity,    G::Command, 32972, "view-history",                "document-open-recent", 0x8a6d3b, "LA"},
    {P::TabSummary,            G::Tab,      272, "view-statistics",              "x-office-spreadsheet", 0x35608f, "S"},
    {P::TabTrends,             G::Tab,      273, "office-chart-line",            "utilities-system-monitor", 0x2e8b57, "T"},
    {P::TabConversations,      G::Tab,      275, "dialog-messages",              "user-available-symbolic", 0xa0522d, "C"},
    {P::TabProtocols,          G::Tab,      254, "view-list-tree",               "view-list-symbolic",   0x75507b, "P"},
    {P::TabLayout,             G::Tab,      610, "distribute-graph-directed",    "view-grid-symbolic",   0x2f7d7d, "Ly"},
    {P::TabLog,                G::Tab,      277, "text-x-log",                   "text-x-generic",       0x8a6d3b, "L"},
    {P::FrameDeviceOrClass,    G::Frame,    331, "computer",                     "computer-symbolic",    0x5a7fa8, "D"},
    {P::FrameNetwork,          G::Frame,    485, "network-wired",                "network-wired-symbolic", 0x2e8b57, "N"},
};
// clang-format on

static_assert(std::size(kPictures) == kPictureCount, "one entry per picture");

// Checked at compile time because PictureEntryOf and PictureIcon use a Picture's value directly as
// its index into the table. An entry moved or inserted without the same change in the enumeration
// stops the build instead of showing the wrong picture.
constexpr bool TableIsInOrder()
{
    for (std::size_t i = 0; i < std::size(kPictures); ++i)
        if (static_cast<std::size_t>(kPictures[i].picture) != i)
            return false;
    return true;
}
static_assert(TableIsInOrder(), "the table is in the order of Picture");

// Relies on the item pictures standing first in the enumeration, with ItemSpare20 the last of
// them: its value is 20, so the count is 21.
constexpr int kItemPictureCount = static_cast<int>(Picture::ItemSpare20) + 1;

// The icons handed out, made on first use and forgotten when the theme
// changes or the application ends (icons must not outlive it).
struct PictureCache {
    // The three arrays run in parallel, indexed by the picture's value.
    std::array<QIcon, kPictureCount> icons;
    // Empty for a picture that was drawn because no theme icon could be used.
    std::array<QString, kPictureCount> themeNames;
    // Tells whether a slot is filled; an empty theme name cannot, since it is also the result for
    // a drawn picture.
    std::array<bool, kPictureCount> made{};
    bool cleanupRegistered = false;
};

// The cache is built on the first call and, being a function static, destroyed only at program
// exit. That is later than the end of an application object living in main, which is why
// ForgetIconsAtExit empties it earlier.
PictureCache& Cache()
{
    static PictureCache cache;
    return cache;
}

// Leaves cleanupRegistered alone: a theme change empties the cache, but the exit routine is still
// registered and must not be added a second time.
void ForgetIcons()
{
    PictureCache& cache = Cache();
    cache.icons.fill(QIcon());
    cache.themeNames.fill(QString());
    cache.made.fill(false);
}

// Qt runs this while the application object is being destroyed. Clearing the flag lets a later
// application object in the same process get its own registration.
void ForgetIconsAtExit()
{
    ForgetIcons();
    Cache().cleanupRegistered = false;
}

// Set by UsePictureTheme and not cleared again, so the automatic choice in EnsureTheme runs at
// most once and does not override a theme set earlier by a caller.
bool g_ThemeChosen = false;

// A theme is there when one of the search paths holds its index.
bool ThemeIsInstalled(const QString& name, const QStringList& searchPaths)
{
    for (const QString& path : searchPaths)
        if (QFileInfo::exists(path + QLatin1Char('/') + name + QStringLiteral("/index.theme")))
            return true;
    return false;
}

// Lists the user's own folders before the system ones, leaving out duplicates and folders that do
// not exist. The result serves both for finding installed themes and as Qt's search path.
QStringList SystemIconFolders()
{
    QStringList folders;
    auto add = [&folders](const QString& folder) {
        if (!folder.isEmpty() && !folders.contains(folder) && QFileInfo(folder).isDir())
            folders.append(folder);
    };
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        add(QString::fromLocal8Bit(home) + QStringLiteral("/.local/share/icons"));
        add(QString::fromLocal8Bit(home) + QStringLiteral("/.icons"));
    }
    // An empty variable is treated like an unset one and gives the standard default of two
    // folders.
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    const QString dirs = dataDirs != nullptr && *dataDirs != '\0' ? QString::fromLocal8Bit(dataDirs)
                                                                   : QStringLiteral("/usr/local/share:/usr/share");
    // cleanPath drops a trailing slash, so "/usr/share/" and "/usr/share" give the same icon
    // folder and the duplicate test in add catches the second.
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        add(QDir::cleanPath(dir) + QStringLiteral("/icons"));
    add(QStringLiteral("/usr/share/icons"));
    add(QStringLiteral("/usr/share/pixmaps"));
    return folders;
}

// Setting the theme also empties the cache, so this has to run before an icon is looked up or
// stored.
void EnsureTheme()
{
    if (!g_ThemeChosen)
        InstallPictureTheme();
}

} // namespace

// The span points into the constant table, so it stays valid for the whole run and the caller has
// nothing to free.
std::span<const PictureEntry> PictureTable()
{
    return kPictures;
}

const PictureEntry& PictureEntryOf(Picture picture)
{
    // A value outside the enumeration falls back to entry 0, ItemDevice; a negative one becomes a
    // huge unsigned index and ends there too.
    const auto index = static_cast<std::size_t>(picture);
    return kPictures[index < kPictureCount ? index : 0];
}

QPixmap DrawnPicture(Picture picture, int edge)
{
    if (edge <= 0)
        edge = 16;
    const PictureEntry& entry = PictureEntryOf(picture);
    QPixmap pixmap(edge, edge);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The table's colours have no alpha byte; QColor ignores alpha when built from a QRgb, so the
    // shape still comes out opaque.
    const QColor colour(QRgb(entry.colour));
    painter.setPen(QPen(colour.darker(150), edge >= 32 ? 2 : 1));
    painter.setBrush(colour);
    // The half-pixel inset centres a one-pixel outline on whole pixels and keeps it inside the
    // pixmap: at edge 16 the area runs from 0.5 to 15.5.
    const QRectF area(0.5, 0.5, edge - 1.0, edge - 1.0);
    // States are circles, drawn smaller than the rounded squares of the other groups: at edge 16
    // the circle is inset by 2 more pixels on each side.
    if (entry.group == PictureGroup::State)
        painter.drawEllipse(area.adjusted(edge / 8.0, edge / 8.0, -edge / 8.0, -edge / 8.0));
    else
        painter.drawRoundedRect(area, edge / 5.0, edge / 5.0);
    QFont font = painter.font();
    const QString mark = QString::fromLatin1(entry.mark);
    // Longer marks get a smaller font, in whole-number arithmetic: at edge 16 one character gives
    // 16 * 12 / 20 = 9 pixels and two give 16 * 9 / 20 = 7. Below 6 the size is held at 6.
    font.setPixelSize(std::max(6, edge * (mark.size() > 1 ? 9 : 12) / 20));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, edge, edge), Qt::AlignCenter, mark);
    return pixmap;
}

// Tries the entry's two theme names in order, then draws the picture if neither gives a usable
// icon. The result is cached either way, so a failed theme search is not repeated until
// ForgetIcons runs.
QIcon PictureIcon(Picture picture)
{
    EnsureTheme();
    const auto index = static_cast<std::size_t>(picture) < kPictureCount ? static_cast<std::size_t>(picture) : 0;
    PictureCache& cache = Cache();
    if (cache.made[index])
        return cache.icons[index];
    // The exit routine belongs to an application object, so it is registered only once one exists;
    // until then the next picture not yet cached tries again.
    if (!cache.cleanupRegistered && QCoreApplication::instance() != nullptr) {
        qAddPostRoutine(ForgetIconsAtExit);
        cache.cleanupRegistered = true;
    }
    const PictureEntry& entry = kPictures[index];
    QIcon icon;
    QString themeName;
    for (const char* name : {entry.themeName, entry.otherThemeName}) {
        if (name == nullptr || *name == '\0')
            continue;
        const QString candidate = QString::fromLatin1(name);
        // Asked first so that a name the theme lacks moves on to the other name, or to the
        // drawing, without loading anything.
        if (!QIcon::hasThemeIcon(candidate))
            continue;
        QIcon found = QIcon::fromTheme(candidate);
        // A theme entry whose file cannot be read (an image format the
        // program cannot load) is as good as none.
        if (found.isNull() || found.pixmap(16, 16).isNull())
            continue;
        icon = found;
        themeName = candidate;
        break;
    }
    if (icon.isNull()) {
        // Several sizes are drawn so that common sizes get a sharp picture instead of a scaled
        // one. An out-of-range picture is drawn as entry 0, matching the index used for the cache.
        for (int edge : {16, 22, 32, 48})
            icon.addPixmap(DrawnPicture(picture, edge));
    }
    cache.icons[index] = icon;
    cache.themeNames[index] = themeName;
    cache.made[index] = true;
    return icon;
}

// Goes through the cached icon and evens out its size, because QIcon may return a pixmap smaller
// than the one asked for.
QPixmap PicturePixmap(Picture picture, int edge)
{
    if (edge <= 0)
        edge = 16;
    QPixmap pixmap = PictureIcon(picture).pixmap(edge, edge);
    if (pixmap.isNull())
        return DrawnPicture(picture, edge);
    if (pixmap.width() != edge || pixmap.height() != edge) {
        // Icons smaller than asked for sit in the middle of the square.
        QPixmap square(edge, edge);
        square.fill(Qt::transparent);
        QPainter painter(&square);
        // With a device pixel ratio of 1, a drawn icon asked for at 64 comes back as 48 by 48, its
        // largest size, and is placed at offset (64 - 48) / 2 = 8.
        painter.drawPixmap((edge - pixmap.width()) / 2, (edge - pixmap.height()) / 2, pixmap);
        return square;
    }
    return pixmap;
}

QString PictureThemeName(Picture picture)
{
    // Called for its side effect: it fills the cache slot read below. The icon itself is dropped.
    PictureIcon(picture);
    const auto index = static_cast<std::size_t>(picture) < kPictureCount ? static_cast<std::size_t>(picture) : 0;
    return Cache().themeNames[index];
}

// The image number is the Picture value itself, not the number column of the table: 7 gives
// ItemServer, while -1 and 21 give ItemDevice.
Picture ItemPicture(int imageNumber)
{
    if (imageNumber < 0 || imageNumber >= kItemPictureCount)
        return Picture::ItemDevice;
    return static_cast<Picture>(imageNumber);
}

std::optional<Picture> StatePicture(int stateImage)
{
    // Here the number column is searched, within the State group only: 2 gives StateWarning, while
    // 146, an Item number, gives no picture.
    for (const PictureEntry& entry : kPictures)
        if (entry.group == PictureGroup::State && static_cast<int>(entry.number) == stateImage)
            return entry.picture;
    return std::nullopt;
}

std::optional<Picture> CommandPicture(unsigned commandId)
{
    // The same search within the Command group: 57607 gives CommandPrint, and an id without an
    // entry gives nullopt, so the caller must check before using the result.
    for (const PictureEntry& entry : kPictures)
        if (entry.group == PictureGroup::Command && entry.number == commandId)
            return entry.picture;
    return std::nullopt;
}

// Picks the first installed theme of the wanted list and hands it to UsePictureTheme. Returns its
// name, or an empty string when none is installed; "hicolor" is then set as the theme all the
// same.
QString InstallPictureTheme()
{
    const QStringList folders = SystemIconFolders();
    QStringList wanted;
    // A theme named in the environment goes ahead of the built-in choices, but is passed over like
    // them if its index is not found.
    if (const char* named = std::getenv("KORVANE_ICON_THEME"); named != nullptr && *named != '\0')
        wanted.append(QString::fromLocal8Bit(named));
    wanted << QStringLiteral("breeze") << QStringLiteral("Adwaita");
    QString theme;
    for (const QString& name : wanted)
        if (ThemeIsInstalled(name, folders)) {
            theme = name;
            break;
        }
    QString fallback;
    // The fallback must differ from the theme: with breeze chosen it is Adwaita if installed, with
    // Adwaita chosen it can only be hicolor. It stays empty when neither fits.
    for (const QString& name : {QStringLiteral("Adwaita"), QStringLiteral("hicolor")})
        if (name != theme && ThemeIsInstalled(name, folders)) {
            fallback = name;
            break;
        }
    UsePictureTheme(theme.isEmpty() ? QStringLiteral("hicolor") : theme, folders, fallback);
    return theme;
}

void UsePictureTheme(const QString& themeName, const QStringList& searchPaths, const QString& fallbackThemeName)
{
    // Marks the choice as made, so that the next PictureIcon call does not replace it with the
    // automatic one.
    g_ThemeChosen = true;
    // Replaces Qt's search paths instead of adding to them, so a caller must pass every folder it
    // wants searched.
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setFallbackThemeName(fallbackThemeName);
    QIcon::setThemeName(themeName);
    // Cached icons and names came from the previous theme; without this they would go on being
    // handed out. Icons that callers already hold are not replaced, so they have to ask again.
    ForgetIcons();
}

} // namespace ui
