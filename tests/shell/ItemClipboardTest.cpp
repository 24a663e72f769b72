// Items on the clipboard: a copied device, class or network resolves to its
// item while the configuration still holds it (also after a cut), and
// anything else (a deleted item, another run's token, forged or malformed
// bytes in the format) resolves to nothing, so that a paste pastes nothing.
// Also: item state changes reach the user-interface thread's queue.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "config/CWardlineSystemDoc.h"
#include "shell/ExplorerItemNotifier.h"
#include "shell/ItemClipboard.h"

namespace shelltest {
namespace {

constexpr const char* kClipboardSql =
    "INSERT INTO CFGNETWORK (NETWORKNAME, AdapterAddress) VALUES ('lan', '00:a0:24:5b:1c:0f');"
    "INSERT INTO CFGCLASS (CLASSNAME, IconName) VALUES ('Servers', 'Server');"
    "INSERT INTO CFGDEVICE (DEVName, ClassName, IconName, AddressType, Address) VALUES "
    "  ('web', 'Servers', 'Server', 2, '10.0.0.5'), ('mail', 'Servers', 'Server', 2, '10.0.0.6');"
    "INSERT INTO CFGLOGGROUP (LOGGROUP_NAME) VALUES ('Operations');"
    "INSERT INTO CFGCLASSEVENT (CLASSNAME, Kind) VALUES ('Servers', 3);"
    "INSERT INTO CFGDEVICEEVENT (DEVICENAME, Kind, Threshold) VALUES ('web', 1, 10), ('web', 2, 20);"
    "INSERT INTO CFGNETWORKEVENT (NETWORKNAME, Kind) VALUES ('lan', 1001);";

std::string Query(const std::string& file, const std::string& sql)
{
    return config_test::Sqlite(file, sql).output;
}

// The application with a loaded configuration and its clipboard formats.
class ItemClipboardTest : public ShellTest {
protected:
    void SetUp() override
    {
        m_File = MakeDatabase(m_Root / "db" / "site.kvt");
        ASSERT_EQ(Query(m_File, kClipboardSql), "");
        m_App = std::make_unique<TestApp>();
        Doc().SetDatabasePath((m_Root / "db").string());
        Doc().SetDatabaseName("site.kvt");
        ASSERT_TRUE(m_App->LoadConfigurationIfNeeded());
        ASSERT_TRUE(m_App->RegisterClipboardFormats());
        m_Clipboard = std::make_unique<ItemClipboard>(m_App->GetClipboardFormats());
    }
    void TearDown() override
    {
        QGuiApplication::clipboard()->clear();
        m_Clipboard.reset();
        m_App.reset();
    }

    CWardlineSystemDoc& Doc() { return m_App->GetSystemDoc(); }
    const ItemClipboard::Items& Items() { return Doc().GetItems(); }
    ExplorerInfo* Device(const std::string& name) { return Doc().FindDeviceInfo(name); }
    std::string DeviceRows()
    {
        return Query(m_File, "SELECT DEVName FROM CFGDEVICE ORDER BY DEVName;");
    }
    std::string DeviceEventRows()
    {
        return Query(m_File, "SELECT DEVICENAME || '|' || Kind || '|' || Threshold FROM CFGDEVICEEVENT ORDER BY "
                             "DEVICENAME, Kind;");
    }
    // What the explorer's paste does with the device format on the Device
    // root: the resolved source pasted under `name`, or nothing.
    ExplorerInfo* PasteDevice(const std::string& name)
    {
        ExplorerInfo* source = m_Clipboard->ResolveClipboard(ItemClipboard::FORMAT_DEVICE, Items());
        return source != nullptr ? Doc().PasteDevice(*source, name, std::string()) : nullptr;
    }
    // Data in the device format with exactly these bytes.
    std::unique_ptr<QMimeData> DeviceData(const QByteArray& bytes)
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(m_Clipboard->GetFormatName(ItemClipboard::FORMAT_DEVICE), bytes);
        return data;
    }

    std::string m_File;
    std::unique_ptr<TestApp> m_App;
    std::unique_ptr<ItemClipboard> m_Clipboard;
};

TEST_F(ItemClipboardTest, CopiedItemsResolveInTheFormatOfTheirKind)
{
    struct Case {
        ExplorerInfo* item;
        int format;
    };
    const Case cases[] = {
        {Device("web"), ItemClipboard::FORMAT_DEVICE},
        {Doc().FindClassInfo("Servers"), ItemClipboard::FORMAT_CLASS},
        {Doc().FindNetworkInfo("lan"), ItemClipboard::FORMAT_NETWORK},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.item, nullptr);
        ASSERT_TRUE(m_Clipboard->Copy(*c.item)) << c.item->GetName();
        const QMimeData* held = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(held, nullptr);
        // One format, the kind's, carrying a token and nothing readable.
        EXPECT_EQ(held->formats(), QStringList{m_Clipboard->GetFormatName(c.format)});
        EXPECT_EQ(held->data(m_Clipboard->GetFormatName(c.format)).size(), ItemClipboard::kTokenSize);
        for (int format = 0; format < ItemClipboard::FORMAT_COUNT; ++format)
            EXPECT_EQ(m_Clipboard->ResolveClipboard(format, Items()), format == c.format ? c.item : nullptr)
                << c.item->GetName() << " in format " << format;
    }
    EXPECT_EQ(m_Clipboard->GetFormatName(ItemClipboard::FORMAT_DEVICE), "application/x-korvane-device");
}

TEST_F(ItemClipboardTest, LogGroupsAndRootsAreNotCopied)
{
    ASSERT_TRUE(m_Clipboard->Copy(*Device("mail")));
    for (ExplorerInfo* item : {Doc().FindLogGroupInfo("Operations"), Doc().GetDeviceRoot(), Doc().GetNetworkRoot(),
                               Doc().GetLogRoot()}) {
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(m_Clipboard->Copy(*item)) << item->GetName();
        EXPECT_EQ(m_Clipboard->MakeMimeData(*item), nullptr);
    }
    // The clipboard still holds the device.
    EXPECT_EQ(m_Clipboard->ResolveClipboard(ItemClipboard::FORMAT_DEVICE, Items()), Device("mail"));
}

TEST_F(ItemClipboardTest, CopyThenPasteMakesADeviceWithTheEvents)
{
    ASSERT_TRUE(m_Clipboard->Copy(*Device("web")));
    ExplorerInfo* pasted = PasteDevice("web2");
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(Device("web2"), pasted);
    EXPECT_EQ(pasted->GetEventCount(), 2);
    EXPECT_EQ(DeviceRows(), "mail\nweb\nweb2\n");
    EXPECT_EQ(DeviceEventRows(), "web|1|10\nweb|2|20\nweb2|1|10\nweb2|2|20\n");
}

TEST_F(ItemClipboardTest, CopyDeletePastePastesNothing)
{
    ASSERT_TRUE(m_Clipboard->Copy(*Device("web")));
    ASSERT_TRUE(Doc().DeleteDevice(*Device("web")->GetDevice()));
    EXPECT_EQ(m_Clipboard->ResolveClipboard(ItemClipboard::FORMAT_DEVICE, Items()), nullptr);
    // New devices may be made where the deleted one was: the token still
    // stands for the deleted item only.
    for (const char* name : {"n1", "n2", "n3"})
        ASSERT_NE(Doc().CreateNewDeviceQuiet(name, ""), nullptr);
    EXPECT_EQ(PasteDevice("copy"), nullptr);
    EXPECT_EQ(DeviceRows(), "mail\nn1\nn2\nn3\n");
    EXPECT_EQ(DeviceEventRows(), "");
}

TEST_F(ItemClipboardTest, CutThenPasteMovesTheDevice)
{
    ExplorerInfo* web = Device("web");
    ASSERT_TRUE(m_Clipboard->Copy(*web));
    ASSERT_TRUE(Doc().DeleteDeviceDBOnly(*web->GetDevice()));
    EXPECT_FALSE(web->IsLive());
    EXPECT_EQ(DeviceRows(), "mail\n");
    // The cut device stays the source of the paste, with its events.
    EXPECT_EQ(m_Clipboard->ResolveClipboard(ItemClipboard::FORMAT_DEVICE, Items()), web);
    ASSERT_NE(PasteDevice("web"), nullptr);
    EXPECT_EQ(DeviceRows(), "mail\nweb\n");
    EXPECT_EQ(DeviceEventRows(), "web|1|10\nweb|2|20\n");
}

TEST_F(ItemClipboardTest, ADeletedClassOrNetworkResolvesToNothing)
{
    ExplorerInfo* lan = Doc().FindNetworkInfo("lan");
    ExplorerInfo* servers = Doc().FindClassInfo("Servers");
    const std::unique_ptr<QMimeData> network = m_Clipboard->MakeMimeData(*lan);
    const std::unique_ptr<QMimeData> deviceClass = m_Clipboard->MakeMimeData(*servers);
    ASSERT_NE(network, nullptr);
    ASSERT_NE(deviceClass, nullptr);
    ASSERT_TRUE(Doc().DeleteNetwork(*lan->GetNetwork()));
    ASSERT_TRUE(Doc().DeleteClass(*servers->GetClass()));
    EXPECT_EQ(m_Clipboard->Resolve(network.get(), ItemClipboard::FORMAT_NETWORK, Items()), nullptr);
    EXPECT_EQ(m_Clipboard->Resolve(deviceClass.get(), ItemClipboard::FORMAT_CLASS, Items()), nullptr);
}

TEST_F(ItemClipboardTest, AReloadedConfigurationForgetsEarlierTokens)
{
    const std::unique_ptr<QMimeData> data = m_Clipboard->MakeMimeData(*Device("web"));
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(Doc().LoadConfiguration());
    ASSERT_NE(Device("web"), nullptr);
    EXPECT_EQ(m_Clipboard->Resolve(data.get(), ItemClipboard::FORMAT_DEVICE, Items()), nullptr);
}

TEST_F(ItemClipboardTest, ForgedPayloadsAreIgnored)
{
    ExplorerInfo* web = Device("web");
    const QByteArray good = ItemClipboard::MakeToken(web->GetSerial());
    ASSERT_EQ(m_Clipboard->Resolve(DeviceData(good).get(), ItemClipboard::FORMAT_DEVICE, Items()), web);

    // A serial that was given to an item since deleted.
    ExplorerInfo* mail = Device("mail");
    const std::uint64_t deletedSerial = mail->GetSerial();
    ASSERT_TRUE(Doc().DeleteDevice(*mail->GetDevice()));

    std::mt19937 random(20260315);
    auto randomBytes = [&random](int size) {
        QByteArray bytes;
        for (int i = 0; i < size; ++i)
            bytes.append(static_cast<char>(random() & 0xFF));
        return bytes;
    };
    auto withByte = [&good](int index, char value) {
        QByteArray bytes = good;
        bytes[index] = value;
        return bytes;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"random bytes of the token's size", randomBytes(ItemClipboard::kTokenSize)},
        {"random bytes, longer", randomBytes(128)},
        {"a text", QByteArray("web")},
        {"another run's id", withByte(4, static_cast<char>(good[4] ^ 0x5A))},
        {"another run's id, last byte", withByte(19, static_cast<char>(good[19] ^ 0x01))},
        {"wrong mark", withByte(0, 'X')},
        {"truncated", good.left(ItemClipboard::kTokenSize - 1)},
        {"one byte more", good + QByteArray(1, '\0')},
        {"serial 0", ItemClipboard::MakeToken(0)},
        {"serial never given", ItemClipboard::MakeToken(~std::uint64_t{0})},
        {"serial of a deleted item", ItemClipboard::MakeToken(deletedSerial)},
        {"a class in the device format", ItemClipboard::MakeToken(Doc().FindClassInfo("Servers")->GetSerial())},
        {"a root in the device format", ItemClipboard::MakeToken(Doc().GetDeviceRoot()->GetSerial())},
        {"a log group in the device format",
         ItemClipboard::MakeToken(Doc().FindLogGroupInfo("Operations")->GetSerial())},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_Clipboard->Resolve(DeviceData(c.bytes).get(), ItemClipboard::FORMAT_DEVICE, Items()), nullptr)
            << c.name;

    // Another program's bytes on the real clipboard: the paste pastes
    // nothing.
    QGuiApplication::clipboard()->setMimeData(DeviceData(randomBytes(ItemClipboard::kTokenSize)).release());
    EXPECT_EQ(PasteDevice("forged"), nullptr);
    // No data, or data without the format.
    EXPECT_EQ(m_Clipboard->Resolve(nullptr, ItemClipboard::FORMAT_DEVICE, Items()), nullptr);
    QMimeData text;
    text.setText("web");
    EXPECT_EQ(m_Clipboard->Resolve(&text, ItemClipboard::FORMAT_DEVICE, Items()), nullptr);
    // A format that carries no item.
    EXPECT_EQ(m_Clipboard->Resolve(DeviceData(good).get(), ItemClipboard::FORMAT_LOG_GROUP, Items()), nullptr);
    EXPECT_EQ(DeviceRows(), "web\n");
}

// ---- Item changes on the queue ----------------------------------------------------------

TEST(ExplorerItemNotifier, PostsTheSerialAndCountsThroughTheHook)
{
    platform::ThreadQueue queue;
    ExplorerItemNotifier notifier(queue);
    ExplorerInfo item;
    item.SetServices(&notifier);
    item.IncrementStatusCount(ExplorerInfo::kStatusFault);
    const auto entry = queue.Get();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->number, WM_Explorer_ItemChanged);
    EXPECT_EQ(entry->wParam, item.GetSerial());
    EXPECT_EQ(entry->lParam, nullptr);
    // No change, nothing posted.
    item.IncrementStatusCount(ExplorerInfo::kStatusWarning);
    EXPECT_FALSE(queue.Get().has_value());

    EXPECT_EQ(item.GetActiveEventCount(), 0);
    notifier.SetActiveEventCounter([&item](const ExplorerInfo& asked) { return &asked == &item ? 2 : 0; });
    EXPECT_EQ(item.GetActiveEventCount(), 2);

    // A closed queue refuses the post; the item is not harmed.
    queue.Close();
    item.DecrementStatusCount(ExplorerInfo::kStatusFault);
    EXPECT_EQ(item.GetDisplayState(), ExplorerInfo::kStatusWarning);
}

TEST_F(ItemClipboardTest, LoadedItemsPostTheirChangesToTheApplicationQueue)
{
    // web's events gave it the has-events state at load, lan's too.
    std::vector<std::uintptr_t> serials;
    while (const auto entry = m_App->GetQueue().Get())
        if (entry->number == WM_Explorer_ItemChanged)
            serials.push_back(entry->wParam);
    std::sort(serials.begin(), serials.end());
    std::vector<std::uintptr_t> expected{Device("web")->GetSerial(), Doc().FindNetworkInfo("lan")->GetSerial()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(serials, expected);
}

} // namespace
} // namespace shelltest
