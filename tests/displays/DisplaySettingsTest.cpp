// The view settings a display document reads at open and writes at close,
// the column widths of its tables, and the layout elements of its object,
// in the application's profile (the registry file of a settings folder of
// the test's own).
#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/CCfgDevice.h"
#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "tests/displays/HiveFile.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/PipeOpenGuard.h"

namespace {

using namespace shelltest;
using namespace hivefile;

// Picks the kind of display under test. Through SettingsDoc it decides both the profile section a
// document uses and which of the trend keys it reads at open.
enum class DocKind { Device, Network, Class };

// The trailing backslash belongs to the prefix, so an object's section is made by plain appending:
// "Device\\" and "Server" give "Device\\Server". The switch has no default label, which lets a
// compiler warn when an enumerator is added without a prefix; the empty string after it is for
// values outside the enumeration.
const char* PrefixOf(DocKind kind)
{
    switch (kind) {
    case DocKind::Device: return "Device\\";
    case DocKind::Network: return "Network\\";
    case DocKind::Class: return "Class\\";
    }
    return "";
}

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// DocKind. Failed parameterized tests then show the prefix instead of a bare number.
void PrintTo(DocKind kind, std::ostream* out)
{
    *out << PrefixOf(kind);
}

// A display document of one kind: its section prefix, its trend keys and,
// for a class, the class its layout shows.
class SettingsDoc : public CDisplayDoc {
public:
    // The filter class stays empty for device and network documents; the class layout tests pass
    // the class name, which here equals the name of the item opened.
    SettingsDoc(DocKind kind, DisplayHost& host, std::string filterClass = {})
        : CDisplayDoc(&host), m_Kind(kind), m_FilterClass(std::move(filterClass))
    {
    }

    void GetSettingsSectionPrefix(std::string& out) const override { out = PrefixOf(m_Kind); }
    void GetFilterClassName(std::string& out) const override { out = m_FilterClass; }
    // The mask handed to LoadTrendKeys limits what is read, and a key outside it is ignored even
    // when it is stored. A class document with a stored sample size of 500, for instance, still
    // opens with 0 in that field.
    void LoadObjectSettings(const std::string& section) override
    {
        switch (m_Kind) {
        case DocKind::Device: LoadTrendKeys(section, TREND_KEYS_DEVICE); break;
        case DocKind::Network: LoadTrendKeys(section, TREND_KEYS_NETWORK); break;
        case DocKind::Class: LoadTrendKeys(section, TREND_KEYS_CLASS); break;
        }
    }

private:
    DocKind m_Kind;
    std::string m_FilterClass;
};

// ---- Fixture ----------------------------------------------------------------------------

class DisplaySettingsTest : public ShellTest {
protected:
    // The database file has to exist before LoadSettings runs. The check is an EXPECT because
    // GoogleTest's fatal assertions return from the function, which a constructor does not allow.
    DisplaySettingsTest()
    {
        // Settings are read once a database is there to be opened.
        MakeDatabase(m_Home / "KorvaneConfig.kvt");
        std::string folder, name;
        EXPECT_TRUE(m_App.LoadSettings("", folder, name));
    }
    // The application's map holds plain pointers to items that m_Items owns. Members are destroyed
    // in reverse order of declaration, so the items go before m_App; emptying the map here keeps
    // it from holding pointers to deleted items.
    ~DisplaySettingsTest() override { m_App.GetDeviceMap().clear(); }

    // An item of that name (not in any map).
    ExplorerInfo* Item(const std::string& name)
    {
        // Each call makes a new item, even for a name used before. The vector holds pointers, so
        // its growth does not move the items, and the returned address stays good until the
        // fixture ends.
        m_Items.push_back(std::make_unique<ExplorerInfo>());
        m_Items.back()->SetName(name);
        return m_Items.back().get();
    }
    // A configured device of the class, entered in the application's map.
    ExplorerInfo* Device(const std::string& name, const std::string& deviceClass)
    {
        // The record is owned by m_Devices and the item only points to it. The item is owned by
        // m_Items like the others, so nothing here is to be deleted by the caller.
        m_Devices.push_back(std::make_unique<CCfgDevice>());
        m_Devices.back()->SetName(name);
        m_Devices.back()->SetDeviceClass(deviceClass);
        ExplorerInfo* item = Item(name);
        item->SetRecord(m_Devices.back().get());
        // The map is keyed by name, so a second device of the same name would take the place of
        // the first. Class layouts pick their devices from what is entered here.
        m_App.GetDeviceMap()[name] = item;
        return item;
    }

    // A document of the kind opened on the item; closing it deletes it.
    SettingsDoc* Open(DocKind kind, ExplorerInfo* item, const std::string& filterClass = {})
    {
        // The caller must end with OnCloseDocument exactly once and may not touch the document,
        // its tables or its layout elements afterwards. That is why tests read every field they
        // check before closing.
        auto* doc = new SettingsDoc(kind, m_App, filterClass);
        // The item has to be set before opening, since opening reads the settings and view
        // switches that belong to it and ties the request keys to it.
        doc->SetExplorerItem(item);
        EXPECT_TRUE(doc->OnOpenDocument(item != nullptr ? item->GetName() : std::string()));
        return doc;
    }

    std::filesystem::path HiveFile() const { return m_Home / "HKCU.reg"; }
    // The key of the profile section as the file holds it; nullopt when
    // the file has no such key.
    std::optional<HiveKey> Section(const std::string& section) const
    {
        // The file is read anew on each call, so the result shows what had been written by then,
        // and tests call this after the close. The path must match in full. The key is returned as
        // a copy because the list read from the file ends with the loop.
        const std::string path = Profile().SectionKey(section).path;
        for (HiveKey& key : ReadHive(HiveFile()))
            if (key.path == path)
                return key;
        return std::nullopt;
    }
    // The paths of every key the file holds below the section.
    std::vector<std::string> KeysUnder(const std::string& section) const
    {
        // Searching backwards from position 0 can only match at the start, which makes this a test
        // for a prefix. The section's own key therefore counts as well as the keys below it.
        const std::string path = Profile().SectionKey(section).path;
        std::vector<std::string> found;
        for (const HiveKey& key : ReadHive(HiveFile()))
            if (key.path.rfind(path, 0) == 0)
                found.push_back(key.path);
        return found;
    }

    // The order of these three members matters. Destruction runs from the last to the first, so
    // items go before the device records they point to, and the application goes last of all.
    TestApp m_App;
    std::vector<std::unique_ptr<CCfgDevice>> m_Devices;
    std::vector<std::unique_ptr<ExplorerInfo>> m_Items;
};

// ---- Settings --------------------------------------------------------------------------

TEST_F(DisplaySettingsTest, FirstCloseWritesExactlyTheSettingsKeysAtTheirDefaults)
{
    // Nothing is stored for this object beforehand, so what the close writes are the defaults the
    // document opened with.
    Open(DocKind::Device, Item("Server"))->OnCloseDocument();

    // The list is compared as a sequence: a missing key, an extra key or a changed order in the
    // file fails the test as much as a wrong number does. No column count or width appears,
    // because opening and closing alone does not write them.
    const std::vector<std::pair<std::string, int>> expected = {
        {"Trend Update Rate", 10},
        {"Trend Sample Size", 360},
        {"Trend Data Type", 1},
        {"Trend Axis Style", 1},
        {"Trend Byte Scale", 1000},
        {"Trend Packet Scale", 30},
        {"Trend Thick Lines", 1},
        {"Trend View Type", 0},
        {"Trend Name Type", 4},
        {"Trend Graph Content", 1},
        {"Trend Chart Style", 0},
        {"Trend Show Percent", 1},
        {"Trend Bar Height", 50},
        {"Trend Chart Print", 1},
        {"Trend Max Plots", 0},
        {"Conversation Chart Style", 2},
        {"Conversation Traffic Measure", 0},
        {"Conversation Traffic Type", 0},
        {"Conversation Traffic View", 0},
        {"Conversation Sample Rate", 10},
        {"Conversation Name Type", 4},
        {"Conversation Data Timeout", 60},
        {"Conversation Data Items", 10},
        {"Conversation Bar Height", 10},
        {"Conversation Show Percent", 1},
        {"Protocol Chart Style", 2},
        {"Protocol Traffic Measure", 0},
        {"Protocol Traffic Type", 0},
        {"Protocol Traffic View", 0},
        {"Protocol Sample Rate", 10},
        {"Protocol Data Timeout", 60},
        {"Protocol Data Items", 10},
        {"Protocol Bar Height", 10},
        {"Protocol Show Percent", 1},
        {"Active PS Tab", 0},
        {"Trend View Enabled", 1},
        {"Host View Enabled", 1},
        {"Protocol View Enabled", 1},
    };
    const std::optional<HiveKey> key = Section("Device\\Server");
    ASSERT_TRUE(key.has_value());
    std::vector<std::pair<std::string, int>> written;
    for (const HiveValue& value : key->values) {
        // The type is checked before the number is taken, so a setting written as text is reported
        // under its own name.
        EXPECT_EQ(value.type, "dword") << value.name;
        written.emplace_back(value.name, value.Number());
    }
    EXPECT_EQ(written, expected);
}

// Opening fills in which object and which kind of data each of the five request keys stands for,
// but registers none of them.
TEST_F(DisplaySettingsTest, OpeningBindsTheRequestKeysAndSizesTheProtocolTable)
{
    ExplorerInfo* item = Item("Server");
    SettingsDoc* doc = Open(DocKind::Device, item);
    // The keys are held by address because they are members of the open document, so this array
    // may be used only until the document is closed.
    const std::pair<const DisplayRequestKey*, int> keys[] = {
        {&doc->m_HostKey, KIND_HOST_CONVERSATIONS},
        {&doc->m_ProtocolKey, KIND_PROTOCOL_DISTRIBUTION},
        {&doc->m_ProtocolSentKey, KIND_PROTOCOLS_SENT},
        {&doc->m_ProtocolReceivedKey, KIND_PROTOCOLS_RECEIVED},
        {&doc->m_SummaryKey, KIND_DEVICE_SUMMARIES},
    };
    for (const auto& [key, kind] : keys) {
        EXPECT_EQ(key->m_Object, item) << kind;
        EXPECT_EQ(key->m_Kind, kind);
        EXPECT_FALSE(key->IsRegistered()) << kind;
    }
    // The row store of the protocol table already has its opening size before any data has
    // arrived.
    EXPECT_EQ(doc->GetProtocolTable()->m_ProtocolRows.GetSize(), CDisplayDoc::kOpenProtocolRows);
    EXPECT_EQ(doc->GetProtocolTable()->m_Layer, 1);
    doc->OnCloseDocument();
}

// What one field of a freshly opened document holds, with or without a
// value stored before.
struct OpenCase {
    // Also becomes the test's name through the generator below, so it must be unique and made of
    // letters, digits or underscores only.
    const char* name;
    DocKind kind;
    // The value stored under the object's section first (nullptr: none).
    const char* key;
    // Has no effect when key is null, as nothing is stored then.
    int stored;
    // Stored as a string value instead of a number.
    bool storedAsText;
    // Takes the one field to be checked out of the open document, which lets a single test body
    // serve settings from different tables.
    std::function<int(CDisplayDoc&)> field;
    int expected;
};

// Without this overload GoogleTest would print the raw bytes of the structure.
void PrintTo(const OpenCase& c, std::ostream* out)
{
    *out << c.name;
}

int UpdateRate(CDisplayDoc& doc)
{
    return doc.GetTrendSettings()->m_UpdateRate;
}
int SampleSize(CDisplayDoc& doc)
{
    return doc.GetTrendSettings()->m_SampleSize;
}
int DataType(CDisplayDoc& doc)
{
    return doc.GetTrendSettings()->m_DataType;
}
int TrendBarHeight(CDisplayDoc& doc)
{
    return doc.GetTrendSettings()->m_BarHeight;
}
int ViewType(CDisplayDoc& doc)
{
    return doc.GetTrendSettings()->m_ViewType;
}
int ByteScale(CDisplayDoc& doc)
{
    return doc.GetTrendSettings()->m_ByteScale;
}
int PacketScale(CDisplayDoc& doc)
{
    return doc.GetTrendSettings()->m_PacketScale;
}
// The keys that begin with "Conversation" are held in the host table, so their rate is read from
// there.
int ConversationRate(CDisplayDoc& doc)
{
    return doc.GetHostTable()->m_SampleRate;
}
int ProtocolRate(CDisplayDoc& doc)
{
    return doc.GetProtocolTable()->m_SampleRate;
}

// Rates and scales of zero or less open as the default: an update rate of -5 gives 10, a byte
// scale of 0 gives 1000. The sample size also has an upper limit of 100 hours of 3600 seconds:
// 360000 is kept, 360001 gives 360. With only the graph content stored, as 0, the data type opens
// as 0 although its own default is 1. A class document with nothing stored has an update rate of
// 0, not 10.
const OpenCase kOpenCases[] = {
    {"NetworkTrendBarHeightIs50", DocKind::Network, nullptr, 0, false, TrendBarHeight, 50},
    {"NetworkTrendBarHeightStoredIsKept", DocKind::Network, "Trend Bar Height", 70, false, TrendBarHeight, 70},
    {"NetworkTrendViewTypeIs1", DocKind::Network, nullptr, 0, false, ViewType, 1},
    {"DeviceTrendViewTypeIs0", DocKind::Device, nullptr, 0, false, ViewType, 0},
    {"ClassUpdateRateIs0", DocKind::Class, nullptr, 0, false, UpdateRate, 0},
    {"ClassByteScaleIs1000", DocKind::Class, nullptr, 0, false, ByteScale, 1000},
    {"ClassDoesNotReadTheSampleSize", DocKind::Class, "Trend Sample Size", 500, false, SampleSize, 0},
    {"GraphContentWinsOverDataType", DocKind::Device, "Trend Graph Content", 0, false, DataType, 0},
    {"StoredUpdateRate30IsKept", DocKind::Device, "Trend Update Rate", 30, false, UpdateRate, 30},
    {"StoredUpdateRate0OpensAs10", DocKind::Device, "Trend Update Rate", 0, false, UpdateRate, 10},
    {"NegativeNetworkUpdateRateOpensAs10", DocKind::Network, "Trend Update Rate", -5, false, UpdateRate, 10},
    {"StoredSampleSize0OpensAs360", DocKind::Device, "Trend Sample Size", 0, false, SampleSize, 360},
    {"SampleSizeOfAHundredHoursInSecondsIsKept", DocKind::Device, "Trend Sample Size", 360000, false, SampleSize,
     360000},
    {"SampleSizeAboveAHundredHoursInSecondsOpensAs360", DocKind::Device, "Trend Sample Size", 360001, false,
     SampleSize, 360},
    {"LargestStoredSampleSizeOpensAs360", DocKind::Network, "Trend Sample Size", 2147483647, false, SampleSize, 360},
    {"StoredByteScale2000IsKept", DocKind::Device, "Trend Byte Scale", 2000, false, ByteScale, 2000},
    {"StoredByteScale0OpensAs1000", DocKind::Device, "Trend Byte Scale", 0, false, ByteScale, 1000},
    {"NegativeClassByteScaleOpensAs1000", DocKind::Class, "Trend Byte Scale", -5, false, ByteScale, 1000},
    {"StoredPacketScale0OpensAs30", DocKind::Network, "Trend Packet Scale", 0, false, PacketScale, 30},
    {"NegativePacketScaleOpensAs30", DocKind::Device, "Trend Packet Scale", -5, false, PacketScale, 30},
    {"NegativeConversationRateOpensAs10", DocKind::Device, "Conversation Sample Rate", -1, false, ConversationRate,
     10},
    {"StoredProtocolRate0OpensAs10", DocKind::Network, "Protocol Sample Rate", 0, false, ProtocolRate, 10},
    {"UpdateRateStoredAsTextOpensAs10", DocKind::Device, "Trend Update Rate", 30, true, UpdateRate, 10},
};

class DisplaySettingsOpenTest : public DisplaySettingsTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(DisplaySettingsOpenTest, FieldOpensAsExpected)
{
    const OpenCase& c = GetParam();
    // The section must be built from the same name as the item opened below, or the stored value
    // would lie where the document does not look.
    const std::string section = std::string(PrefixOf(c.kind)) + "Office";
    // The value has to be stored before the document is opened, since the settings are read at
    // that moment. The text form writes the same digits as a string: "30" is then not taken as a
    // number, and the rate falls back to 10.
    if (c.key != nullptr) {
        AppProfile profile = Profile();
        if (c.storedAsText)
            ASSERT_TRUE(profile.WriteProfileString(section, c.key, std::to_string(c.stored)));
        else
            ASSERT_TRUE(profile.WriteProfileInt(section, c.key, c.stored));
    }
    SettingsDoc* doc = Open(c.kind, Item("Office"));
    EXPECT_EQ(c.field(*doc), c.expected);
    doc->OnCloseDocument();
}

// The generator turns the case's name into the last part of the test name, so a single case can be
// run by filter.
INSTANTIATE_TEST_SUITE_P(DisplayKinds, DisplaySettingsOpenTest, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One field feeds two keys. As the graph content wins at open, writing only the data type would
// let an older graph content bring back the former choice.
TEST_F(DisplaySettingsTest, DataTypeIsWrittenUnderBothNames)
{
    SettingsDoc* doc = Open(DocKind::Device, Item("Server"));
    doc->GetTrendSettings()->m_DataType = 0;
    doc->OnCloseDocument();
    const std::optional<HiveKey> key = Section("Device\\Server");
    ASSERT_TRUE(key.has_value());
    // Find gives null for a value that is not there, so both are asserted before they are
    // dereferenced.
    ASSERT_NE(key->Find("Trend Data Type"), nullptr);
    ASSERT_NE(key->Find("Trend Graph Content"), nullptr);
    EXPECT_EQ(key->Find("Trend Data Type")->Number(), 0);
    EXPECT_EQ(key->Find("Trend Graph Content")->Number(), 0);
}

// Widths are saved one table at a time by explicit calls. The three tables get different counts
// and widths, so a table read from another's keys would show.
TEST_F(DisplaySettingsTest, ColumnWidthsSavedByTableAreReadAtTheNextOpen)
{
    ExplorerInfo* item = Item("Server");
    SettingsDoc* doc = Open(DocKind::Device, item);
    // Count and widths are separate fields that are set together and must agree: a count of 2 goes
    // with the two widths 60 and 40.
    doc->GetTrendSettings()->m_ColumnCount = 2;
    doc->GetTrendSettings()->m_ColumnWidths = {60, 40};
    doc->GetHostTable()->m_ColumnCount = 3;
    doc->GetHostTable()->m_ColumnWidths = {50, 30, 20};
    doc->GetProtocolTable()->m_ColumnCount = 1;
    doc->GetProtocolTable()->m_ColumnWidths = {100};
    doc->SaveColumnWidths(CDisplayDoc::TABLE_TREND);
    doc->SaveColumnWidths(CDisplayDoc::TABLE_CONVERSATION);
    doc->SaveColumnWidths(CDisplayDoc::TABLE_PROTOCOL);
    doc->OnCloseDocument();

    const std::optional<HiveKey> key = Section("Device\\Server");
    ASSERT_TRUE(key.has_value());
    // Columns are numbered from 0, so "Conversation Column 2" is the third of 50, 30 and 20.
    ASSERT_NE(key->Find("Conversation Column 2"), nullptr);
    EXPECT_EQ(key->Find("Conversation Column 2")->Number(), 20);

    // The first document was deleted by its close. This one starts from the file, so the widths
    // checked below can only have come from the profile.
    doc = Open(DocKind::Device, item);
    EXPECT_EQ(doc->GetTrendSettings()->m_ColumnCount, 2);
    EXPECT_EQ(doc->GetTrendSettings()->m_ColumnWidths, (std::vector<int>{60, 40}));
    EXPECT_EQ(doc->GetHostTable()->m_ColumnCount, 3);
    EXPECT_EQ(doc->GetHostTable()->m_ColumnWidths, (std::vector<int>{50, 30, 20}));
    EXPECT_EQ(doc->GetProtocolTable()->m_ColumnCount, 1);
    EXPECT_EQ(doc->GetProtocolTable()->m_ColumnWidths, (std::vector<int>{100}));
    doc->OnCloseDocument();
}

// A stored count is not trusted as a number of widths to read: two thousand million as well as -3
// open as a table with no columns.
TEST_F(DisplaySettingsTest, ColumnCountOutOfRangeOpensWithoutColumns)
{
    AppProfile profile = Profile();
    ASSERT_TRUE(profile.WriteProfileInt("Device\\Server", "Conversation Column Count", 2'000'000'000));
    ASSERT_TRUE(profile.WriteProfileInt("Device\\Server", "Protocol Column Count", -3));
    SettingsDoc* doc = Open(DocKind::Device, Item("Server"));
    EXPECT_EQ(doc->GetHostTable()->m_ColumnCount, 0);
    EXPECT_TRUE(doc->GetHostTable()->m_ColumnWidths.empty());
    EXPECT_EQ(doc->GetProtocolTable()->m_ColumnCount, 0);
    doc->OnCloseDocument();
}

// An object without a name would have only the bare prefix as its section. All three ways of
// writing are tried: saving a table's columns, saving the settings and closing.
TEST_F(DisplaySettingsTest, ObjectWithoutNameWritesNothing)
{
    SettingsDoc* doc = Open(DocKind::Device, Item(""));
    doc->GetHostTable()->m_ColumnCount = 1;
    doc->GetHostTable()->m_ColumnWidths = {100};
    doc->SaveColumnWidths(CDisplayDoc::TABLE_CONVERSATION);
    doc->SaveSettings();
    doc->OnCloseDocument();
    EXPECT_TRUE(KeysUnder("Device").empty());
    // The whole file is searched by value name too, which catches settings that were written under
    // some key outside the device section.
    for (const HiveKey& key : ReadHive(HiveFile()))
        for (const HiveValue& value : key.values)
            EXPECT_EQ(value.name.find("Conversation"), std::string::npos) << key.path;
}

// A stored switch counts as on only when it is above zero: 0 and -1 open as off, 5 opens as on.
TEST_F(DisplaySettingsTest, ViewSwitchesAreReadOncePerItem)
{
    AppProfile profile = Profile();
    ASSERT_TRUE(profile.WriteProfileInt("Device\\Server", "Trend View Enabled", 0));
    ASSERT_TRUE(profile.WriteProfileInt("Device\\Server", "Host View Enabled", -1));
    ASSERT_TRUE(profile.WriteProfileInt("Device\\Server", "Protocol View Enabled", 5));
    ExplorerInfo* item = Item("Server");

    SettingsDoc* first = Open(DocKind::Device, item);
    EXPECT_TRUE(item->AreViewSettingsLoaded());
    EXPECT_FALSE(item->IsTrendViewEnabled());
    EXPECT_FALSE(item->IsHostViewEnabled());
    EXPECT_TRUE(item->IsProtocolViewEnabled());

    // Switched on meanwhile: a second document of the item keeps that.
    item->SetTrendViewEnabled(true);
    // The profile still holds 0 for the trend view here. If opening read the switches again, this
    // second document would turn the view off and undo the change made through the item.
    SettingsDoc* second = Open(DocKind::Device, item);
    EXPECT_TRUE(item->IsTrendViewEnabled());
    second->OnCloseDocument();
    first->OnCloseDocument();

    // Both documents write the switches from the one item they share, so the order of the two
    // closes does not matter. They are written back as 0 or 1: the stored -1 has become 0 and the
    // 5 has become 1.
    const std::optional<HiveKey> key = Section("Device\\Server");
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->Find("Trend View Enabled")->Number(), 1);
    EXPECT_EQ(key->Find("Host View Enabled")->Number(), 0);
    EXPECT_EQ(key->Find("Protocol View Enabled")->Number(), 1);
}

// Every stored field of a display document, set to a value of its own and
// saved, opens the same in a fresh document of the same object; so do the
// item's view switches. A class display reads only the trend's rate and
// scales of the trend fields.
struct StoredField {
    const char* name;
    // Returns a reference, so the same function sets the field before saving and reads it after
    // reopening.
    std::function<int&(CDisplayDoc&)> field;
    // False for the trend fields that a class document leaves unread. The trend's bar height and
    // chart print are marked true, so they are checked for a class along with the rate and the two
    // scales.
    bool readByClass;
};

// Each lambda spells out its int& return type; otherwise it would deduce int and return a copy
// instead of the field. The graph content has no row because it shares the field of the data type.
const StoredField kStoredFields[] = {
    {"TrendUpdateRate", [](CDisplayDoc& d) -> int& { return d.GetTrendSettings()->m_UpdateRate; }, true},
    {"TrendSampleSize", [](CDisplayDoc& d) -> int& { return d.GetTrendSettings()->m_SampleSize; }, false},
    {"TrendDataType", [](CDisplayDoc& d) -> int& { return d.GetTrendSettings()->m_DataType; }, false},
    {"TrendAxisStyle", [](CDisplayDoc& d) -> int& { return d.GetTrendSettings()->m_AxisStyle; }, false},
    {"TrendByteScale", [](CDisplayDoc& d) -> int& { return d.GetTrendSettings()->m_ByteScale; }, true},
    {"TrendPacketScale", [](CDisplayDoc& d) -> int& { return d.GetTrendSettings()->m_PacketScale; }, true},
    {"TrendThickLines", [](CDisplayDoc& d) -> int& { return d.GetTrendSettings()->m_ThickLines; }, false},
    {"TrendViewType", [](CDisplayDoc& d) -> int& { return d.GetTrendSettings()->m_ViewType; }, false},
    {"TrendNameType", [](CDisplayDoc& d) -> int& { return d.GetTrendSettings()->m_NameType; }, false},
    {"TrendChartStyle", [](CDisplayDoc& d) -> int& { return d.GetTrendSettings()->m_ChartStyle; }, false},
    {"TrendShowPercent", [](CDisplayDoc& d) -> int& { return d.GetTrendSettings()->m_ShowPercent; }, false},
    {"TrendBarHeight", [](CDisplayDoc& d) -> int& { return d.GetTrendSettings()->m_BarHeight; }, true},
    {"TrendChartPrint", [](CDisplayDoc& d) -> int& { return d.GetTrendSettings()->m_ChartPrint; }, true},
    {"TrendMaxPlots", [](CDisplayDoc& d) -> int& { return d.GetTrendSettings()->m_MaxPlots; }, false},
    {"HostChartStyle", [](CDisplayDoc& d) -> int& { return d.GetHostTable()->m_ChartStyle; }, true},
    {"HostTrafficMeasure", [](CDisplayDoc& d) -> int& { return d.GetHostTable()->m_TrafficMeasure; }, true},
    {"HostTrafficType", [](CDisplayDoc& d) -> int& { return d.GetHostTable()->m_TrafficType; }, true},
    {"HostTrafficView", [](CDisplayDoc& d) -> int& { return d.GetHostTable()->m_TrafficView; }, true},
    {"HostSampleRate", [](CDisplayDoc& d) -> int& { return d.GetHostTable()->m_SampleRate; }, true},
    {"HostNameType", [](CDisplayDoc& d) -> int& { return d.GetHostTable()->m_NameType; }, true},
    {"HostDataTimeout", [](CDisplayDoc& d) -> int& { return d.GetHostTable()->m_DataTimeout; }, true},
    {"HostDataItems", [](CDisplayDoc& d) -> int& { return d.GetHostTable()->m_DataItems; }, true},
    {"HostBarHeight", [](CDisplayDoc& d) -> int& { return d.GetHostTable()->m_BarHeight; }, true},
    {"HostShowPercent", [](CDisplayDoc& d) -> int& { return d.GetHostTable()->m_ShowPercent; }, true},
    {"ProtocolChartStyle", [](CDisplayDoc& d) -> int& { return d.GetProtocolTable()->m_ChartStyle; }, true},
    {"ProtocolTrafficMeasure", [](CDisplayDoc& d) -> int& { return d.GetProtocolTable()->m_TrafficMeasure; }, true},
    {"ProtocolTrafficType", [](CDisplayDoc& d) -> int& { return d.GetProtocolTable()->m_TrafficType; }, true},
    {"ProtocolTrafficView", [](CDisplayDoc& d) -> int& { return d.GetProtocolTable()->m_TrafficView; }, true},
    {"ProtocolSampleRate", [](CDisplayDoc& d) -> int& { return d.GetProtocolTable()->m_SampleRate; }, true},
    {"ProtocolDataTimeout", [](CDisplayDoc& d) -> int& { return d.GetProtocolTable()->m_DataTimeout; }, true},
    {"ProtocolDataItems", [](CDisplayDoc& d) -> int& { return d.GetProtocolTable()->m_DataItems; }, true},
    {"ProtocolBarHeight", [](CDisplayDoc& d) -> int& { return d.GetProtocolTable()->m_BarHeight; }, true},
    {"ProtocolShowPercent", [](CDisplayDoc& d) -> int& { return d.GetProtocolTable()->m_ShowPercent; }, true},
    {"ActivePsTab", [](CDisplayDoc& d) -> int& { return d.m_ActivePsTab; }, true},
};

// Runs the same test once for each kind of document, with the kind as the parameter.
class DisplaySettingsRoundTripTest : public DisplaySettingsTest, public ::testing::WithParamInterface<DocKind> {};

TEST_P(DisplaySettingsRoundTripTest, SavedSettingsOpenTheSameInAFreshDocument)
{
    const DocKind kind = GetParam();
    ExplorerInfo* item = Item("Office");
    SettingsDoc* doc = Open(kind, item);
    // A value of its own for each field, none of them a default.
    std::vector<int> values;
    // With 34 fields the values run from 100 in steps of 7 up to 331. They are all different, so
    // two fields stored under each other's keys would fail, and they stay clear of the defaults
    // 360 and 1000 and within the limit on the sample size.
    for (std::size_t i = 0; i < std::size(kStoredFields); ++i) {
        values.push_back(100 + 7 * static_cast<int>(i));
        kStoredFields[i].field(*doc) = values.back();
    }
    // All three switches are on by default. Mixing off and on shows that each one is stored by
    // itself.
    item->SetTrendViewEnabled(false);
    item->SetHostViewEnabled(true);
    item->SetProtocolViewEnabled(false);
    doc->OnCloseDocument();

    // A new item of the same name is needed, because the first one already has its view switches
    // loaded and would keep them without reading the profile.
    ExplorerInfo* fresh = Item("Office");
    SettingsDoc* reopened = Open(kind, fresh);
    for (std::size_t i = 0; i < std::size(kStoredFields); ++i) {
        const StoredField& stored = kStoredFields[i];
        // A class document does not read these fields, so the values saved for them do not come
        // back and are not compared.
        if (kind == DocKind::Class && !stored.readByClass)
            continue;
        EXPECT_EQ(stored.field(*reopened), values[i]) << stored.name;
    }
    EXPECT_FALSE(fresh->IsTrendViewEnabled());
    EXPECT_TRUE(fresh->IsHostViewEnabled());
    EXPECT_FALSE(fresh->IsProtocolViewEnabled());
    reopened->OnCloseDocument();
}

INSTANTIATE_TEST_SUITE_P(DisplayKinds, DisplaySettingsRoundTripTest,
                         ::testing::Values(DocKind::Device, DocKind::Network, DocKind::Class),
                         [](const auto& info) -> std::string {
                             // The prefix cannot serve as a name here, since GoogleTest does not
                             // accept a backslash in test names.
                             switch (info.param) {
                             case DocKind::Device: return "Device";
                             case DocKind::Network: return "Network";
                             case DocKind::Class: return "Class";
                             }
                             return "";
                         });

// ---- Layout ------------------------------------------------------------------------------

struct Frame {
    // Two corners in layout coordinates, gathered so that a whole position is compared and printed
    // at once.
    int startX, startY, endX, endY;
    bool operator==(const Frame&) const = default;
};

// GoogleTest uses this operator to show both frames when a comparison fails, for instance as
// (32,32)-(64,64).
std::ostream& operator<<(std::ostream& out, const Frame& f)
{
    return out << "(" << f.startX << "," << f.startY << ")-(" << f.endX << "," << f.endY << ")";
}

Frame FrameOf(const LayoutElement& element)
{
    return {element.m_StartX, element.m_StartY, element.m_EndX, element.m_EndY};
}

TEST_F(DisplaySettingsTest, UnplacedDevicesOfTheClassFillAGridSixThenFiveToARow)
{
    std::vector<ExplorerInfo*> routers;
    // Numbers below 10 get a leading zero, so the order of the names is also the order of the
    // numbers; without it "R10" would sort before "R2" and the comparison with routers would fail.
    for (int i = 1; i <= 11; ++i)
        routers.push_back(Device("R" + std::string(i < 10 ? "0" : "") + std::to_string(i), "Routers"));
    // This name sorts between R05 and R06. A device of another class must neither appear in the
    // layout nor use up a cell of the grid.
    Device("R05-server", "Servers");
    Device("A-server", "Servers");

    SettingsDoc* doc = Open(DocKind::Class, Item("Routers"), "Routers");
    EXPECT_EQ(doc->GetLayoutSection(), "Class\\Routers\\");
    EXPECT_EQ(doc->GetLayoutCount(), 11);
    std::vector<Frame> frames;
    std::vector<ExplorerInfo*> items;
    for (const auto& element : doc->GetLayoutElements()) {
        EXPECT_EQ(element->m_Type, LayoutElement::TYPE_DEVICE);
        frames.push_back(FrameOf(*element));
        items.push_back(element->m_Item);
    }
    std::vector<Frame> expected;
    // The first row starts at 32 and steps by 64, so six frames of 32 by 32 end with the one at
    // 352.
    for (int x : {32, 96, 160, 224, 288, 352})
        expected.push_back({x, 32, x + 32, 64});
    // The seventh device wraps to x 32 one step of 64 further down, at y 96. The five left of the
    // eleven end at x 288.
    for (int x : {32, 96, 160, 224, 288})
        expected.push_back({x, 96, x + 32, 128});
    EXPECT_EQ(frames, expected);
    // Comparing the item pointers shows that each frame belongs to the right device and that the
    // elements use the items of the application's map.
    EXPECT_EQ(items, routers);
    doc->OnCloseDocument();
}

// R1 has a stored place and keeps its own size of 40 by 30. R2 has none and is put one grid step
// from where R1 starts, not from where it ends: x is 500 + 64 = 564, y stays 400, and the frame is
// again 32 by 32.
TEST_F(DisplaySettingsTest, PlacedDeviceMovesTheGridOn)
{
    Device("R1", "Routers");
    Device("R2", "Routers");
    AppProfile profile = Profile();
    ASSERT_TRUE(profile.WriteProfileInt("Class\\Routers\\R1", "Start X", 500));
    ASSERT_TRUE(profile.WriteProfileInt("Class\\Routers\\R1", "Start Y", 400));
    ASSERT_TRUE(profile.WriteProfileInt("Class\\Routers\\R1", "End X", 540));
    ASSERT_TRUE(profile.WriteProfileInt("Class\\Routers\\R1", "End Y", 430));
    // A stored 0 must come back as 0; a disabled device still takes part in the layout.
    ASSERT_TRUE(profile.WriteProfileInt("Class\\Routers\\R1", "Enabled", 0));

    SettingsDoc* doc = Open(DocKind::Class, Item("Routers"), "Routers");
    ASSERT_EQ(doc->GetLayoutElements().size(), 2u);
    const LayoutElement& first = *doc->GetLayoutElements().front();
    EXPECT_EQ(FrameOf(first), (Frame{500, 400, 540, 430}));
    EXPECT_EQ(first.m_Enabled, 0);
    EXPECT_EQ(FrameOf(*doc->GetLayoutElements().back()), (Frame{564, 400, 596, 432}));
    doc->OnCloseDocument();
}

TEST_F(DisplaySettingsTest, FreeElementsAndPlacedDevicesRoundTrip)
{
    // The picture must be a real file that can be read, as an element whose picture cannot be
    // loaded is dropped at open. The uneven size of 4 by 3 is recognized again after reopening.
    const std::filesystem::path picture = m_Root / "router.png";
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
    Device("R1", "Routers");

    SettingsDoc* doc = Open(DocKind::Class, Item("Routers"), "Routers");
    ASSERT_EQ(doc->GetLayoutElements().size(), 1u);
    // The device element already exists from opening, with a place on the grid. It is moved by
    // changing its corners rather than by adding an element.
    LayoutElement& device = *doc->GetLayoutElements().front();
    device.m_StartX = 100;
    device.m_StartY = 200;
    device.m_EndX = 132;
    device.m_EndY = 232;
    auto text = std::make_unique<LayoutElement>();
    text->m_Type = 1;
    // The comma and the quotation marks check that text survives being written to the registry
    // file and read back, where quotes delimit strings.
    text->m_Text = "Core, \"east\"";
    text->m_StartX = 10;
    text->m_StartY = 20;
    text->m_EndX = 110;
    text->m_EndY = 40;
    text->m_Enabled = 0;
    text->m_FontName = "Sans";
    text->m_FontSize = 12;
    text->m_FontWeight = 700;
    text->m_FontItalic = 1;
    auto bitmap = std::make_unique<LayoutElement>();
    bitmap->m_Type = LayoutElement::TYPE_BITMAP;
    // For a bitmap the text field holds the path of the picture; the image itself is loaded from
    // there at the next open.
    bitmap->m_Text = picture.string();
    bitmap->m_StartX = 300;
    bitmap->m_StartY = 300;
    // The document takes over both elements, and the local pointers are null from here on.
    doc->GetLayoutElements().push_back(std::move(text));
    doc->GetLayoutElements().push_back(std::move(bitmap));
    doc->SaveLayoutElements();
    doc->OnCloseDocument();

    doc = Open(DocKind::Class, Item("Routers"), "Routers");
    auto& elements = doc->GetLayoutElements();
    ASSERT_EQ(elements.size(), 3u);
    // The count covers only elements that stand for devices, so it is 1 while the list holds
    // three.
    EXPECT_EQ(doc->GetLayoutCount(), 1);
    // Devices come first in the list, then the free elements in the order in which they were
    // saved. The steps of the iterator below rely on that.
    auto it = elements.begin();
    EXPECT_EQ(FrameOf(**it), (Frame{100, 200, 132, 232}));
    const LayoutElement& readText = **++it;
    EXPECT_EQ(readText.m_Type, 1);
    EXPECT_EQ(readText.m_Text, "Core, \"east\"");
    EXPECT_EQ(FrameOf(readText), (Frame{10, 20, 110, 40}));
    EXPECT_EQ(readText.m_Enabled, 0);
    EXPECT_EQ(readText.m_FontName, "Sans");
    EXPECT_EQ(readText.m_FontSize, 12);
    EXPECT_EQ(readText.m_FontWeight, 700);
    EXPECT_EQ(readText.m_FontItalic, 1);
    // A free element stands for no device, so it has no item.
    EXPECT_EQ(readText.m_Item, nullptr);
    const LayoutElement& readBitmap = **++it;
    EXPECT_EQ(readBitmap.m_Type, LayoutElement::TYPE_BITMAP);
    EXPECT_EQ(readBitmap.m_Bitmap.size(), QSize(4, 3));
    EXPECT_EQ(readBitmap.m_StartX, 300);
    doc->OnCloseDocument();
}

// The layout section of a network document does not contain the item's name: "Lan" is opened, yet
// the layout lies directly under "Network\\". Its settings go to the section with the name
// instead.
TEST_F(DisplaySettingsTest, NetworkLayoutLiesInTheNetworkSection)
{
    SettingsDoc* doc = Open(DocKind::Network, Item("Lan"));
    EXPECT_EQ(doc->GetLayoutSection(), "Network\\");
    auto shape = std::make_unique<LayoutElement>();
    shape->m_Type = 2;
    doc->GetLayoutElements().push_back(std::move(shape));
    doc->SaveLayoutElements();
    doc->OnCloseDocument();
    const std::optional<HiveKey> layout = Section("Network");
    ASSERT_TRUE(layout.has_value());
    ASSERT_NE(layout->Find("Element Count"), nullptr);
    EXPECT_EQ(layout->Find("Element Count")->Number(), 1);
    // Free elements get keys of three digits that start at 001.
    EXPECT_TRUE(Section("Network\\001").has_value());
}

TEST_F(DisplaySettingsTest, UnusableFreeElementsAreDroppedAndTheRestRenumbered)
{
    AppProfile profile = Profile();
    const std::string layout = "Class\\Routers\\";
    // The count tells how many numbered keys are looked at, so it has to include the two that will
    // be dropped.
    ASSERT_TRUE(profile.WriteProfileInt(layout, "Element Count", 4));
    ASSERT_TRUE(profile.WriteProfileInt(layout + "001", "Element Type", 1));
    ASSERT_TRUE(profile.WriteProfileString(layout + "001", "Text", "first"));
    // The path names a file that is not created, so this element has no picture to load.
    ASSERT_TRUE(profile.WriteProfileInt(layout + "002", "Element Type", 4));
    ASSERT_TRUE(profile.WriteProfileString(layout + "002", "Text", (m_Root / "missing.png").string()));
    // A type no free element has.
    ASSERT_TRUE(profile.WriteProfileInt(layout + "003", "Element Type", 9));
    ASSERT_TRUE(profile.WriteProfileInt(layout + "004", "Element Type", 3));
    ASSERT_TRUE(profile.WriteProfileString(layout + "004", "Text", "last"));

    SettingsDoc* doc = Open(DocKind::Class, Item("Routers"), "Routers");
    std::vector<std::string> texts;
    for (const auto& element : doc->GetLayoutElements())
        texts.push_back(element->m_Text);
    // Dropping an element does not end the reading: the one at 004 is still found after two
    // unusable ones.
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "last"}));
    doc->SaveLayoutElements();
    doc->OnCloseDocument();

    const std::optional<HiveKey> section = Section("Class\\Routers");
    ASSERT_TRUE(section.has_value());
    // Saving numbers the remaining elements without gaps. What was 004 is now 002, with type 3 and
    // the text "last" in place of the former type 4 and its path.
    EXPECT_EQ(section->Find("Element Count")->Number(), 2);
    const std::optional<HiveKey> second = Section(layout + "002");
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->Find("Element Type")->Number(), 3);
    EXPECT_EQ(second->Find("Text")->data, "last");
}

// A picture path that names no regular file: the element is left out as
// one whose file has gone is, and nothing is opened (opening a named pipe
// would wait for a writer, and the window with it).
struct NoPictureCase {
    const char* name;
    // Puts something other than a regular file at the path it is given, before the layout is
    // opened.
    std::function<void(const std::filesystem::path&)> make;
};

void PrintTo(const NoPictureCase& c, std::ostream* out)
{
    *out << c.name;
}

class LayoutNoPictureTest : public DisplaySettingsTest, public ::testing::WithParamInterface<NoPictureCase> {};

TEST_P(LayoutNoPictureTest, IsLeftOutWithoutWaitingAndTheRestIsKept)
{
    const std::filesystem::path picture = m_Root / "picture.bmp";
    GetParam().make(picture);
    AppProfile profile = Profile();
    const std::string layout = "Network\\";
    // The bitmap stands first and the text second, so the text can only appear if reading went on
    // past the bitmap.
    ASSERT_TRUE(profile.WriteProfileInt(layout, "Element Count", 2));
    ASSERT_TRUE(profile.WriteProfileInt(layout + "001", "Element Type", LayoutElement::TYPE_BITMAP));
    ASSERT_TRUE(profile.WriteProfileString(layout + "001", "Text", picture.string()));
    ASSERT_TRUE(profile.WriteProfileInt(layout + "002", "Element Type", LayoutElement::TYPE_TEXT));
    ASSERT_TRUE(profile.WriteProfileString(layout + "002", "Text", "after"));

    SettingsDoc* doc = nullptr;
    {
        // The guard has to be in place before the document is opened, since the layout is read
        // during that call, and it is asked before its scope ends. The document pointer is
        // declared outside because it is used further on.
        PipeOpenGuard guard(picture.string());
        doc = Open(DocKind::Network, Item("Lan"));
        EXPECT_FALSE(guard.WasNeeded()) << "reading the layout waited on the picture's path";
    }
    std::vector<std::string> texts;
    for (const auto& element : doc->GetLayoutElements())
        texts.push_back(element->m_Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"after"}));
    doc->SaveLayoutElements();
    doc->OnCloseDocument();
    const std::optional<HiveKey> section = Section("Network");
    ASSERT_TRUE(section.has_value());
    // The element left out at open is not written back, so the count falls from 2 to 1.
    EXPECT_EQ(section->Find("Element Count")->Number(), 1);
}

// In each of these cases something does exist at the path, so a check for existence alone would
// not be enough to leave the picture out.
INSTANTIATE_TEST_SUITE_P(
    Paths, LayoutNoPictureTest,
    ::testing::Values(
        NoPictureCase{"ANamedPipe", [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        NoPictureCase{"ALinkToANamedPipe",
                      [](const std::filesystem::path& path) {
                          // The pipe lies beside the picture path and the link takes that path
                          // itself. Looking only at the link would not reveal the pipe; its target
                          // has to be examined.
                          const std::filesystem::path pipe = path.parent_path() / "pipe";
                          ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
                          std::filesystem::create_symlink(pipe, path);
                      }},
        NoPictureCase{"ADirectory", [](const std::filesystem::path& path) { std::filesystem::create_directory(path); }}),
    [](const ::testing::TestParamInfo<NoPictureCase>& info) { return std::string(info.param.name); });

TEST_F(DisplaySettingsTest, DeviceLayoutIsNotWrittenAndCausesNoError)
{
    Device("R1", "Routers");
    Device("S1", "Servers");
    // Capturing starts before the open so that messages from opening, saving and closing are all
    // collected. GoogleTest allows one capture at a time, and GetCapturedStderr below ends it.
    testing::internal::CaptureStderr();
    SettingsDoc* doc = Open(DocKind::Device, Item("R1"));
    // Every configured device, placed on the grid.
    EXPECT_EQ(doc->GetLayoutCount(), 2);
    // The document has no filter class, so routers and servers are both laid out. The second
    // device is one step of 64 to the right of the first, at x 96.
    EXPECT_EQ(FrameOf(*doc->GetLayoutElements().back()), (Frame{96, 32, 128, 64}));
    auto text = std::make_unique<LayoutElement>();
    text->m_Type = 1;
    text->m_Text = "note";
    doc->GetLayoutElements().push_back(std::move(text));
    // A device document has no place of its own for a layout, so this call must write nothing and
    // also leave no error behind.
    doc->SaveLayoutElements();
    doc->OnCloseDocument();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(m_App.GetProfile().GetLastError(), "");
    // Only the device's own settings section was written.
    EXPECT_EQ(KeysUnder("Device"), (std::vector<std::string>{Profile().SectionKey("Device\\R1").path}));
}

} // namespace
