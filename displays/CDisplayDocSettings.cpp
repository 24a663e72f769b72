// The display document's view settings and layout elements in the
// application's profile: one section per object ("Device\NAME",
// "Network\NAME", "Class\NAME"), integer values read with defaults, and the
// layout diagram of a class or network below its own section.
#include "displays/CDisplayDoc.h"

#include <array>
#include <cstdio>
#include <limits>
#include <filesystem>
#include <system_error>

#include <QString>

#include "config/ApplicationState.h"
#include "config/CCfgDevice.h"
#include "config/ExplorerInfo.h"
#include "displays/DisplayHost.h"

namespace {

// More columns than any display view has: a larger stored count is not a
// column layout of ours and is ignored.
constexpr int kMaxColumns = 64;
// Free elements are numbered with three digits.
constexpr int kMaxFreeElements = 999;
// Where unplaced device elements start and how far apart they lie.
constexpr int kGridOrigin = 32;
constexpr int kGridStep = 64;
constexpr int kElementSize = 32;
constexpr std::size_t kElementsPerRow = 5;

// The store refuses a key path holding an empty key name (a device
// document's layout section has one); such a section is left unwritten.
// One trailing backslash is no key name and is allowed.
bool IsWritableSection(const std::string& section)
{
    return !section.empty() && section.front() != '\\' && section.find("\\\\") == std::string::npos;
}

std::string ThreeDigits(int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%03d", number);
    return text;
}

} // namespace

// ---- The profile, through the host ----------------------------------------------------

int CDisplayDoc::ReadInt(const std::string& section, const std::string& key, int fallback) const
{
    return m_Host != nullptr ? m_Host->GetProfileValue(section, key, fallback) : fallback;
}

// A period or a sample count: zero or less would be divided by or make an
// empty chart, so such a stored value gives the default.
int CDisplayDoc::ReadPositive(const std::string& section, const std::string& key, int fallback) const
{
    const int value = ReadInt(section, key, fallback);
    return value > 0 ? value : fallback;
}

// A value that must lie in [1, maximum]; anything else gives the default.
int CDisplayDoc::ReadBounded(const std::string& section, const std::string& key, int fallback, int maximum) const
{
    const int value = ReadPositive(section, key, fallback);
    return value <= maximum ? value : fallback;
}

std::string CDisplayDoc::ReadString(const std::string& section, const std::string& key) const
{
    return m_Host != nullptr ? m_Host->GetProfileText(section, key) : std::string();
}

void CDisplayDoc::WriteInt(const std::string& section, const std::string& key, int value) const
{
    if (m_Host != nullptr)
        m_Host->WriteProfileValue(section, key, value);
}

void CDisplayDoc::WriteString(const std::string& section, const std::string& key, const std::string& value) const
{
    if (m_Host != nullptr)
        m_Host->WriteProfileText(section, key, value);
}

// The count key and the column widths after it ("... Column 0", ...). The
// array grows to hold the stored columns; new slots are 0.
void CDisplayDoc::ReadColumns(const std::string& section, const std::string& table, int& count,
                              std::vector<int>& widths) const
{
    count = ReadInt(section, table + " Column Count", 0);
    if (count < 0 || count > kMaxColumns)
        count = 0;
    if (widths.size() < static_cast<std::size_t>(count))
        widths.resize(static_cast<std::size_t>(count), 0);
    for (int n = 0; n < count; ++n)
        widths[static_cast<std::size_t>(n)] = ReadInt(section, table + " Column " + std::to_string(n), 0);
}

void CDisplayDoc::WriteColumns(const std::string& section, const std::string& table, int count,
                               const std::vector<int>& widths) const
{
    if (count < 0)
        count = 0;
    WriteInt(section, table + " Column Count", count);
    for (int n = 0; n < count; ++n) {
        const std::size_t index = static_cast<std::size_t>(n);
        WriteInt(section, table + " Column " + std::to_string(n), index < widths.size() ? widths[index] : 0);
    }
}

void CDisplayDoc::ReadElementFrame(const std::string& section, LayoutElement& element) const
{
    element.m_StartX = ReadInt(section, "Start X", 0);
    element.m_StartY = ReadInt(section, "Start Y", 0);
    element.m_EndX = ReadInt(section, "End X", 0);
    element.m_EndY = ReadInt(section, "End Y", 0);
    element.m_Enabled = ReadInt(section, "Enabled", 1);
    element.m_Selected = 0;
}

// ---- The settings keys ------------------------------------------------------------------

namespace {

template <int TrendSettings::*Field>
int& TrendField(CDisplayDoc& document)
{
    return document.GetTrendSettings()->*Field;
}

template <int DisplayTable::*Field>
int& HostField(CDisplayDoc& document)
{
    return document.GetHostTable()->*Field;
}

template <int DisplayTable::*Field>
int& ProtocolField(CDisplayDoc& document)
{
    return document.GetProtocolTable()->*Field;
}

int& ActiveTabField(CDisplayDoc& document)
{
    return document.m_ActivePsTab;
}

// When a key is read at open: by the base, the same for every display, or
// with the trend keys of a device, network or class display, each with its
// own default.
enum class ReadWith : int { Base = 0, TrendKeys = 1 };
// Which stored values a key accepts; another gives the default.
enum class Accepts {
    Any,
    // Above zero (ReadPositive).
    Positive,
    // In [1, TrendSettings::kMaxSampleSize]: every period of the review is
    // kept per element and on the response-time line, and a count past the
    // longest review the settings dialog accepts is no trend of ours.
    SampleSize,
};
// A display that does not read a key: the field keeps its value.
constexpr int kUnread = std::numeric_limits<int>::min();

struct SettingKey {
    const char* key;
    int& (*field)(CDisplayDoc&);
    ReadWith readWith;
    // The default by TrendKeySet (device, network, class); a base key has
    // the same default for all three.
    std::array<int, 3> defaults;
    Accepts accepts = Accepts::Any;
    // Written by SaveSettings; a key that is not is only read.
    bool written = true;
};

constexpr ReadWith kBase = ReadWith::Base;
constexpr ReadWith kTrend = ReadWith::TrendKeys;
constexpr Accepts kPositive = Accepts::Positive;

// The view settings of a display document in its object's section, in the
// order SaveSettings writes them. Two keys of one field are both read in
// this order (the later read wins) and both written. A class display reads
// only the trend's rate and scales; the network display's trend bar height
// is the base's, like every display's.
constexpr SettingKey kSettingKeys[] = {
    {"Trend Update Rate", TrendField<&TrendSettings::m_UpdateRate>, kTrend, {10, 10, 0}, kPositive},
    {"Trend Sample Size", TrendField<&TrendSettings::m_SampleSize>, kTrend, {360, 360, kUnread}, Accepts::SampleSize},
    {"Trend Data Type", TrendField<&TrendSettings::m_DataType>, kTrend, {1, 1, kUnread}},
    {"Trend Axis Style", TrendField<&TrendSettings::m_AxisStyle>, kTrend, {1, 1, kUnread}},
    // The top of a fixed axis that starts at 0: the settings dialog takes
    // nothing below 1, and neither is it taken from the store.
    {"Trend Byte Scale", TrendField<&TrendSettings::m_ByteScale>, kTrend, {1000, 1000, 1000}, kPositive},
    {"Trend Packet Scale", TrendField<&TrendSettings::m_PacketScale>, kTrend, {30, 30, 30}, kPositive},
    {"Trend Thick Lines", TrendField<&TrendSettings::m_ThickLines>, kTrend, {1, 1, kUnread}},
    {"Trend View Type", TrendField<&TrendSettings::m_ViewType>, kTrend, {0, 1, kUnread}},
    {"Trend Name Type", TrendField<&TrendSettings::m_NameType>, kTrend, {4, 4, kUnread}},
    // The data type under its second name.
    {"Trend Graph Content", TrendField<&TrendSettings::m_DataType>, kTrend, {1, 1, kUnread}},
    {"Trend Chart Style", TrendField<&TrendSettings::m_ChartStyle>, kTrend, {0, 0, kUnread}},
    {"Trend Show Percent", TrendField<&TrendSettings::m_ShowPercent>, kTrend, {1, 1, kUnread}},
    {"Trend Bar Height", TrendField<&TrendSettings::m_BarHeight>, kBase, {50, 50, 50}},
    {"Trend Chart Print", TrendField<&TrendSettings::m_ChartPrint>, kBase, {1, 1, 1}},
    {"Trend Max Plots", TrendField<&TrendSettings::m_MaxPlots>, kTrend, {0, 0, kUnread}},

    {"Conversation Chart Style", HostField<&DisplayTable::m_ChartStyle>, kBase, {2, 2, 2}},
    {"Conversation Traffic Measure", HostField<&DisplayTable::m_TrafficMeasure>, kBase, {0, 0, 0}},
    {"Conversation Traffic Type", HostField<&DisplayTable::m_TrafficType>, kBase, {0, 0, 0}},
    {"Conversation Traffic View", HostField<&DisplayTable::m_TrafficView>, kBase, {0, 0, 0}},
    {"Conversation Sample Rate", HostField<&DisplayTable::m_SampleRate>, kBase, {10, 10, 10}, kPositive},
    {"Conversation Name Type", HostField<&DisplayTable::m_NameType>, kBase, {4, 4, 4}},
    {"Conversation Data Timeout", HostField<&DisplayTable::m_DataTimeout>, kBase, {60, 60, 60}},
    {"Conversation Data Items", HostField<&DisplayTable::m_DataItems>, kBase, {10, 10, 10}},
    {"Conversation Bar Height", HostField<&DisplayTable::m_BarHeight>, kBase, {10, 10, 10}},
    {"Conversation Show Percent", HostField<&DisplayTable::m_ShowPercent>, kBase, {1, 1, 1}},
    {"Conversation View Graph", HostField<&DisplayTable::m_ViewGraph>, kBase, {1, 1, 1}, Accepts::Any, false},
    {"Conversation View List", HostField<&DisplayTable::m_ViewList>, kBase, {1, 1, 1}, Accepts::Any, false},

    {"Protocol Chart Style", ProtocolField<&DisplayTable::m_ChartStyle>, kBase, {2, 2, 2}},
    {"Protocol Traffic Measure", ProtocolField<&DisplayTable::m_TrafficMeasure>, kBase, {0, 0, 0}},
    {"Protocol Traffic Type", ProtocolField<&DisplayTable::m_TrafficType>, kBase, {0, 0, 0}},
    {"Protocol Traffic View", ProtocolField<&DisplayTable::m_TrafficView>, kBase, {0, 0, 0}},
    {"Protocol Sample Rate", ProtocolField<&DisplayTable::m_SampleRate>, kBase, {10, 10, 10}, kPositive},
    {"Protocol Data Timeout", ProtocolField<&DisplayTable::m_DataTimeout>, kBase, {60, 60, 60}},
    {"Protocol Data Items", ProtocolField<&DisplayTable::m_DataItems>, kBase, {10, 10, 10}},
    {"Protocol Bar Height", ProtocolField<&DisplayTable::m_BarHeight>, kBase, {10, 10, 10}},
    {"Protocol Show Percent", ProtocolField<&DisplayTable::m_ShowPercent>, kBase, {1, 1, 1}},
    {"Protocol View Graph", ProtocolField<&DisplayTable::m_ViewGraph>, kBase, {1, 1, 1}, Accepts::Any, false},
    {"Protocol View List", ProtocolField<&DisplayTable::m_ViewList>, kBase, {1, 1, 1}, Accepts::Any, false},

    {"Active PS Tab", ActiveTabField, kBase, {0, 0, 0}},
};

// The item's view switches (stored as 1 or 0, any value above 0 is on):
// read by the first document of the item, written after the settings keys.
struct SwitchKey {
    const char* key;
    bool (ExplorerInfo::*isEnabled)() const;
    void (ExplorerInfo::*setEnabled)(bool);
};

constexpr SwitchKey kSwitchKeys[] = {
    {"Trend View Enabled", &ExplorerInfo::IsTrendViewEnabled, &ExplorerInfo::SetTrendViewEnabled},
    {"Host View Enabled", &ExplorerInfo::IsHostViewEnabled, &ExplorerInfo::SetHostViewEnabled},
    {"Protocol View Enabled", &ExplorerInfo::IsProtocolViewEnabled, &ExplorerInfo::SetProtocolViewEnabled},
};

} // namespace

// Reads the keys read with `readWith` by a display of the kind (index into
// the defaults) into the document's fields, in table order.
void CDisplayDoc::ReadSettingKeys(const std::string& section, int readWith, std::size_t kind)
{
    for (const SettingKey& setting : kSettingKeys) {
        const int fallback = setting.defaults[kind];
        if (static_cast<int>(setting.readWith) != readWith || fallback == kUnread)
            continue;
        int& field = setting.field(*this);
        switch (setting.accepts) {
        case Accepts::Any: field = ReadInt(section, setting.key, fallback); break;
        case Accepts::Positive: field = ReadPositive(section, setting.key, fallback); break;
        case Accepts::SampleSize:
            field = ReadBounded(section, setting.key, fallback, TrendSettings::kMaxSampleSize);
            break;
        }
    }
}

// ---- Reading ----------------------------------------------------------------------------

void CDisplayDoc::LoadTrendKeys(const std::string& section, TrendKeySet keys)
{
    ReadSettingKeys(section, static_cast<int>(ReadWith::TrendKeys), static_cast<std::size_t>(keys));
}

void CDisplayDoc::LoadBaseSettings(const std::string& section)
{
    ReadSettingKeys(section, static_cast<int>(ReadWith::Base), TREND_KEYS_DEVICE);

    m_Trend.m_SettingsDialogOpen = false;
    m_Trend.m_DetailsDialogOpen = false;
    ReadColumns(section, "Trend", m_Trend.m_ColumnCount, m_Trend.m_ColumnWidths);

    ReadColumns(section, "Conversation", m_Hosts.m_ColumnCount, m_Hosts.m_ColumnWidths);
    m_Hosts.m_ViewByte = false;
    m_HostKey.m_Object = m_Item;
    m_HostKey.m_Kind = KIND_HOST_CONVERSATIONS;

    m_Protocols.m_Layer = 1;
    m_Protocols.m_ProtocolRows.SetSize(kOpenProtocolRows);
    ReadColumns(section, "Protocol", m_Protocols.m_ColumnCount, m_Protocols.m_ColumnWidths);
    m_Protocols.m_ViewByte = false;

    const std::pair<DisplayRequestKey*, DisplayRequestKind> keys[] = {
        {&m_ProtocolKey, KIND_PROTOCOL_DISTRIBUTION},
        {&m_ProtocolSentKey, KIND_PROTOCOLS_SENT},
        {&m_ProtocolReceivedKey, KIND_PROTOCOLS_RECEIVED},
        {&m_SummaryKey, KIND_DEVICE_SUMMARIES},
    };
    for (const auto& [key, kind] : keys) {
        key->m_Object = m_Item;
        key->m_Kind = kind;
    }

    // The switches belong to the item: the first document of the item reads
    // them, later ones keep what the item has.
    if (m_Item != nullptr && !m_Item->AreViewSettingsLoaded()) {
        for (const SwitchKey& setting : kSwitchKeys)
            (m_Item->*setting.setEnabled)(ReadInt(section, setting.key, 1) > 0);
        m_Item->SetViewSettingsLoaded(true);
    }
}

std::string CDisplayDoc::GetObjectSection() const
{
    std::string prefix;
    std::string name;
    GetSettingsSectionPrefix(prefix);
    GetObjectName(name);
    return name.empty() ? std::string() : prefix + name;
}

// ---- Writing ------------------------------------------------------------------------------

void CDisplayDoc::SaveSettings()
{
    // Without a name the section would be the prefix itself, the parent of
    // every object's section.
    const std::string section = GetObjectSection();
    if (section.empty())
        return;

    for (const SettingKey& setting : kSettingKeys)
        if (setting.written)
            WriteInt(section, setting.key, setting.field(*this));

    if (m_Item != nullptr)
        for (const SwitchKey& setting : kSwitchKeys)
            WriteInt(section, setting.key, (m_Item->*setting.isEnabled)() ? 1 : 0);
}

void CDisplayDoc::SaveColumnWidths(int table)
{
    const std::string section = GetObjectSection();
    if (section.empty())
        return;
    switch (table) {
    case TABLE_TREND:
        WriteColumns(section, "Trend", m_Trend.m_ColumnCount, m_Trend.m_ColumnWidths);
        break;
    case TABLE_CONVERSATION:
        WriteColumns(section, "Conversation", m_Hosts.m_ColumnCount, m_Hosts.m_ColumnWidths);
        break;
    case TABLE_PROTOCOL:
        WriteColumns(section, "Protocol", m_Protocols.m_ColumnCount, m_Protocols.m_ColumnWidths);
        break;
    default:
        break;
    }
}

// ---- Layout -------------------------------------------------------------------------------

void CDisplayDoc::LoadLayoutElements()
{
    ClearLayoutElements();
    GetSettingsSectionPrefix(m_LayoutSection);
    if (m_LayoutSection.empty())
        return;
    std::string filterClass;
    GetFilterClassName(filterClass);
    // A network's layout lies in "Network\" itself; a class's below
    // "Class\NAME\"; a device document has no class, so its section holds
    // an empty key name and is never stored.
    if (m_LayoutSection != "Network\\")
        m_LayoutSection += filterClass + "\\";

    // Device elements: the configured devices (of the class, when there is
    // one). One without a stored position goes to the next free place of a
    // grid, six on the first row and five on every further one.
    if (m_Host != nullptr) {
        int x = kGridOrigin;
        int y = kGridOrigin;
        for (const auto& [mapName, item] : m_Host->GetConfiguration().GetDeviceMap()) {
            const CCfgDevice* device = item != nullptr ? item->GetDevice() : nullptr;
            if (device == nullptr)
                continue;
            if (!filterClass.empty() && device->GetDeviceClass() != filterClass)
                continue;
            auto element = std::make_unique<LayoutElement>();
            element->m_Type = LayoutElement::TYPE_DEVICE;
            element->m_Item = item;
            ReadElementFrame(m_LayoutSection + item->GetName(), *element);
            if (element->m_StartX == 0 && element->m_StartY == 0) {
                element->m_StartX = x;
                element->m_StartY = y;
                element->m_EndX = x + kElementSize;
                element->m_EndY = y + kElementSize;
            } else {
                x = element->m_StartX;
                y = element->m_StartY;
            }
            const std::size_t before = m_LayoutElements.size();
            if (before != 0 && before % kElementsPerRow == 0) {
                x = kGridOrigin;
                y += kGridStep;
            } else {
                x += kGridStep;
            }
            m_LayoutElements.push_back(std::move(element));
            ++m_LayoutCount;
        }
    }

    // Free elements "001", "002", ...: text, shapes and bitmaps. One of
    // another type, or a bitmap whose path names no regular file that
    // loads, is left out.
    int count = ReadInt(m_LayoutSection, "Element Count", 0);
    if (count < 0)
        count = 0;
    if (count > kMaxFreeElements)
        count = kMaxFreeElements;
    for (int i = 1; i <= count; ++i) {
        const std::string section = m_LayoutSection + ThreeDigits(i);
        auto element = std::make_unique<LayoutElement>();
        element->m_Type = ReadInt(section, "Element Type", 0);
        ReadElementFrame(section, *element);
        element->m_Text = ReadString(section, "Text");
        element->m_FontName = ReadString(section, "Font Name");
        element->m_FontSize = ReadInt(section, "Font Size", 0);
        element->m_FontWeight = ReadInt(section, "Font Weight", 0);
        element->m_FontItalic = ReadInt(section, "Font Italic", 0);
        if (element->m_Type < 1 || element->m_Type > LayoutElement::TYPE_BITMAP)
            continue;
        if (element->m_Type == LayoutElement::TYPE_BITMAP && !LoadLayoutPicture(element->m_Text, element->m_Bitmap))
            continue;
        m_LayoutElements.push_back(std::move(element));
    }
}

bool CDisplayDoc::LoadLayoutPicture(const std::string& path, QImage& image, const char* format)
{
    // Only a regular file is opened: opening a FIFO waits for a writer that
    // may never come, and a directory or a device holds no picture.
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(std::filesystem::path(path), error))
        return false;
    return image.load(QString::fromStdString(path), format);
}

void CDisplayDoc::SaveLayoutElements()
{
    if (m_LayoutSection.empty())
        return;
    int written = 0;
    for (const auto& element : m_LayoutElements) {
        const bool free = element->m_Type != LayoutElement::TYPE_DEVICE;
        std::string section = m_LayoutSection;
        if (free)
            section += ThreeDigits(written + 1);
        else if (element->m_Item != nullptr && !element->m_Item->GetName().empty())
            section += element->m_Item->GetName();
        else
            continue;
        if (!IsWritableSection(section))
            continue;
        if (free) {
            ++written;
            WriteInt(section, "Element Type", element->m_Type);
            WriteString(section, "Text", element->m_Text);
        }
        WriteInt(section, "Start X", element->m_StartX);
        WriteInt(section, "Start Y", element->m_StartY);
        WriteInt(section, "End X", element->m_EndX);
        WriteInt(section, "End Y", element->m_EndY);
        WriteInt(section, "Enabled", element->m_Enabled);
        WriteString(section, "Font Name", element->m_FontName);
        WriteInt(section, "Font Size", element->m_FontSize);
        WriteInt(section, "Font Weight", element->m_FontWeight);
        WriteInt(section, "Font Italic", element->m_FontItalic);
    }
    if (IsWritableSection(m_LayoutSection))
        WriteInt(m_LayoutSection, "Element Count", written);
}

void CDisplayDoc::ClearLayoutElements()
{
    m_LayoutElements.clear();
    m_LayoutCount = 0;
}
