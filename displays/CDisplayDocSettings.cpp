// The display document's view settings and layout elements in the
// application's profile: one section per object ("Device\NAME",
// "Network\NAME", "Class\NAME"), integer values read with defaults, and the
// layout diagram of a class or network below its own section.
#include "displays/CDisplayDoc.h"

#include <cstdio>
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

// ---- Reading ----------------------------------------------------------------------------

void CDisplayDoc::LoadTrendKeys(const std::string& section, TrendKeySet keys)
{
    const bool classKeys = keys == TREND_KEYS_CLASS;
    if (!classKeys)
        m_Trend.m_ChartStyle = ReadInt(section, "Trend Chart Style", 0);
    m_Trend.m_UpdateRate = ReadPositive(section, "Trend Update Rate", classKeys ? 0 : 10);
    if (!classKeys) {
        // Every period of the review is kept per element and on the
        // response-time line: a count past the longest review the settings
        // dialog accepts is no trend of ours.
        m_Trend.m_SampleSize = ReadBounded(section, "Trend Sample Size", 360, TrendSettings::kMaxSampleSize);
        m_Trend.m_DataType = ReadInt(section, "Trend Data Type", 1);
        m_Trend.m_AxisStyle = ReadInt(section, "Trend Axis Style", 1);
    }
    // The top of a fixed axis that starts at 0: the settings dialog takes
    // nothing below 1, and neither is it taken from the store.
    m_Trend.m_ByteScale = ReadPositive(section, "Trend Byte Scale", 1000);
    m_Trend.m_PacketScale = ReadPositive(section, "Trend Packet Scale", 30);
    if (classKeys)
        return;
    m_Trend.m_ThickLines = ReadInt(section, "Trend Thick Lines", 1);
    m_Trend.m_ViewType = ReadInt(section, "Trend View Type", keys == TREND_KEYS_NETWORK ? 1 : 0);
    m_Trend.m_NameType = ReadInt(section, "Trend Name Type", 4);
    // The same field under its second name; this read wins.
    m_Trend.m_DataType = ReadInt(section, "Trend Graph Content", 1);
    m_Trend.m_ShowPercent = ReadInt(section, "Trend Show Percent", 1);
    if (keys == TREND_KEYS_NETWORK)
        m_Trend.m_BarHeight = ReadInt(section, "Trend Bar Height", 0);
    m_Trend.m_MaxPlots = ReadInt(section, "Trend Max Plots", 0);
}

void CDisplayDoc::LoadBaseSettings(const std::string& section)
{
    m_Trend.m_BarHeight = ReadInt(section, "Trend Bar Height", 50);
    m_Trend.m_SettingsDialogOpen = false;
    m_Trend.m_DetailsDialogOpen = false;
    ReadColumns(section, "Trend", m_Trend.m_ColumnCount, m_Trend.m_ColumnWidths);
    m_Trend.m_ChartPrint = ReadInt(section, "Trend Chart Print", 1);

    m_Hosts.m_ChartStyle = ReadInt(section, "Conversation Chart Style", 2);
    m_Hosts.m_TrafficMeasure = ReadInt(section, "Conversation Traffic Measure", 0);
    m_Hosts.m_TrafficType = ReadInt(section, "Conversation Traffic Type", 0);
    m_Hosts.m_TrafficView = ReadInt(section, "Conversation Traffic View", 0);
    m_Hosts.m_SampleRate = ReadPositive(section, "Conversation Sample Rate", 10);
    m_Hosts.m_NameType = ReadInt(section, "Conversation Name Type", 4);
    m_Hosts.m_DataTimeout = ReadInt(section, "Conversation Data Timeout", 60);
    m_Hosts.m_DataItems = ReadInt(section, "Conversation Data Items", 10);
    m_Hosts.m_ViewGraph = ReadInt(section, "Conversation View Graph", 1);
    m_Hosts.m_ViewList = ReadInt(section, "Conversation View List", 1);
    m_Hosts.m_ShowPercent = ReadInt(section, "Conversation Show Percent", 1);
    m_Hosts.m_BarHeight = ReadInt(section, "Conversation Bar Height", 10);
    ReadColumns(section, "Conversation", m_Hosts.m_ColumnCount, m_Hosts.m_ColumnWidths);
    m_Hosts.m_ViewByte = false;
    m_HostKey.m_Object = m_Item;
    m_HostKey.m_Kind = KIND_HOST_CONVERSATIONS;

    m_Protocols.m_ChartStyle = ReadInt(section, "Protocol Chart Style", 2);
    m_Protocols.m_TrafficMeasure = ReadInt(section, "Protocol Traffic Measure", 0);
    m_Protocols.m_TrafficType = ReadInt(section, "Protocol Traffic Type", 0);
    m_Protocols.m_TrafficView = ReadInt(section, "Protocol Traffic View", 0);
    m_Protocols.m_SampleRate = ReadPositive(section, "Protocol Sample Rate", 10);
    m_Protocols.m_Layer = 1;
    m_Protocols.m_ProtocolRows.SetSize(kOpenProtocolRows);
    m_Protocols.m_DataTimeout = ReadInt(section, "Protocol Data Timeout", 60);
    m_Protocols.m_DataItems = ReadInt(section, "Protocol Data Items", 10);
    m_Protocols.m_ViewGraph = ReadInt(section, "Protocol View Graph", 1);
    m_Protocols.m_ViewList = ReadInt(section, "Protocol View List", 1);
    m_Protocols.m_ShowPercent = ReadInt(section, "Protocol Show Percent", 1);
    m_Protocols.m_BarHeight = ReadInt(section, "Protocol Bar Height", 10);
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

    m_ActivePsTab = ReadInt(section, "Active PS Tab", 0);

    // The switches belong to the item: the first document of the item reads
    // them, later ones keep what the item has.
    if (m_Item != nullptr && !m_Item->AreViewSettingsLoaded()) {
        m_Item->SetTrendViewEnabled(ReadInt(section, "Trend View Enabled", 1) > 0);
        m_Item->SetHostViewEnabled(ReadInt(section, "Host View Enabled", 1) > 0);
        m_Item->SetProtocolViewEnabled(ReadInt(section, "Protocol View Enabled", 1) > 0);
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

    WriteInt(section, "Trend Update Rate", m_Trend.m_UpdateRate);
    WriteInt(section, "Trend Sample Size", m_Trend.m_SampleSize);
    WriteInt(section, "Trend Data Type", m_Trend.m_DataType);
    WriteInt(section, "Trend Axis Style", m_Trend.m_AxisStyle);
    WriteInt(section, "Trend Byte Scale", m_Trend.m_ByteScale);
    WriteInt(section, "Trend Packet Scale", m_Trend.m_PacketScale);
    WriteInt(section, "Trend Thick Lines", m_Trend.m_ThickLines);
    WriteInt(section, "Trend View Type", m_Trend.m_ViewType);
    WriteInt(section, "Trend Name Type", m_Trend.m_NameType);
    WriteInt(section, "Trend Graph Content", m_Trend.m_DataType);
    WriteInt(section, "Trend Chart Style", m_Trend.m_ChartStyle);
    WriteInt(section, "Trend Show Percent", m_Trend.m_ShowPercent);
    WriteInt(section, "Trend Bar Height", m_Trend.m_BarHeight);
    WriteInt(section, "Trend Chart Print", m_Trend.m_ChartPrint);
    WriteInt(section, "Trend Max Plots", m_Trend.m_MaxPlots);

    WriteInt(section, "Conversation Chart Style", m_Hosts.m_ChartStyle);
    WriteInt(section, "Conversation Traffic Measure", m_Hosts.m_TrafficMeasure);
    WriteInt(section, "Conversation Traffic Type", m_Hosts.m_TrafficType);
    WriteInt(section, "Conversation Traffic View", m_Hosts.m_TrafficView);
    WriteInt(section, "Conversation Sample Rate", m_Hosts.m_SampleRate);
    WriteInt(section, "Conversation Name Type", m_Hosts.m_NameType);
    WriteInt(section, "Conversation Data Timeout", m_Hosts.m_DataTimeout);
    WriteInt(section, "Conversation Data Items", m_Hosts.m_DataItems);
    WriteInt(section, "Conversation Bar Height", m_Hosts.m_BarHeight);
    WriteInt(section, "Conversation Show Percent", m_Hosts.m_ShowPercent);

    WriteInt(section, "Protocol Chart Style", m_Protocols.m_ChartStyle);
    WriteInt(section, "Protocol Traffic Measure", m_Protocols.m_TrafficMeasure);
    WriteInt(section, "Protocol Traffic Type", m_Protocols.m_TrafficType);
    WriteInt(section, "Protocol Traffic View", m_Protocols.m_TrafficView);
    WriteInt(section, "Protocol Sample Rate", m_Protocols.m_SampleRate);
    WriteInt(section, "Protocol Data Timeout", m_Protocols.m_DataTimeout);
    WriteInt(section, "Protocol Data Items", m_Protocols.m_DataItems);
    WriteInt(section, "Protocol Bar Height", m_Protocols.m_BarHeight);
    WriteInt(section, "Protocol Show Percent", m_Protocols.m_ShowPercent);

    WriteInt(section, "Active PS Tab", m_ActivePsTab);

    if (m_Item != nullptr) {
        WriteInt(section, "Trend View Enabled", m_Item->IsTrendViewEnabled() ? 1 : 0);
        WriteInt(section, "Host View Enabled", m_Item->IsHostViewEnabled() ? 1 : 0);
        WriteInt(section, "Protocol View Enabled", m_Item->IsProtocolViewEnabled() ? 1 : 0);
    }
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
