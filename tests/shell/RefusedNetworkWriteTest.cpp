// Every change the adapter dialogs and the application's start-up make to
// the configured networks, refused by the store: the database file, the
// records in memory, the network map and the explorer tree stay as they
// were, and the user sees the database-error box (with whatever else the
// operation asks or says).
#include <QComboBox>
#include <QTreeWidget>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/CWardlineSystemDoc.h"
#include "editors/CDlg_AssignAdapter.h"
#include "editors/CDlg_AssignCapture.h"
#include "tests/editors/EditorsTestSupport.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/support/RefusingTrigger.h"

namespace {

using namespace shelltest;

constexpr const char* kLanMac = "02:00:00:00:0a:bc";
constexpr const char* kOtherMac = "02:00:00:00:00:01";
const QString kNameTitle = QStringLiteral("Network I/F Name");
const QString kCaptureTitle = QStringLiteral("Capture Interface ");
const std::string kDelete520 = "Delete the network interface record?";
const std::string kCreateFailed322 = "Error creating Korvane Network I/F record.";

std::string Refused(const std::string& tag)
{
    return "Database access error. " + tag + "  : refused by the test";
}

// The triggers that make the store refuse a write to the network table.
const std::string kRefuseUpdate = RefusingTrigger("UPDATE", "CFGNETWORK");
const std::string kRefuseDelete = RefusingTrigger("DELETE", "CFGNETWORK");
// Every write of a row that carries an adapter address.
const std::string kRefuseBoundRows =
    RefusingTrigger("INSERT", "CFGNETWORK", "refused by the test", "NEW.AdapterAddress <> ''") +
    RefusingTrigger("UPDATE", "CFGNETWORK", "refused by the test", "NEW.AdapterAddress <> ''");

class NetworkWriteScene;

struct WriteCase {
    const char* name;
    // The triggers that make the store refuse the write.
    std::string triggers;
    // Drives the operation; the script gets the windows it opens.
    std::function<void(NetworkWriteScene&, DialogScript&)> run;
    // The texts of the message boxes, in order.
    std::vector<std::string> boxes;
};

void PrintTo(const WriteCase& c, std::ostream* out)
{
    *out << c.name;
}

class NetworkWriteScene : public MonitorControlTest {
public:
    using MonitorControlTest::Deliver;
    using MonitorControlTest::m_App;

    // The application started on "LAN" (bound to the first adapter) and
    // "Spare" (unbound) and told of both adapters, as at a start whose
    // assignment was put off: LAN runs on adapter 0, Spare on none.
    void SetUp() override
    {
        m_File = MakeConfiguredDatabase({{"LAN", kLanMac}, {"Spare", ""}});
        StartApp(m_File);
        Deliver(AdaptersMessage({kLanMac, kOtherMac}));
        ASSERT_EQ(Doc().FindNetworkInfo("LAN")->GetNetwork()->GetAdapterIndex(), 0);
    }

    CWardlineSystemDoc& Doc() { return m_App->GetSystemDoc(); }

    // The assignment dialog on the two adapters, opened as exec opens it.
    std::unique_ptr<CDlg_AssignAdapter> OpenAssignment()
    {
        std::vector<AdapterInfo> adapters{AdapterWithMac(kLanMac), AdapterWithMac(kOtherMac)};
        for (std::size_t i = 0; i < adapters.size(); ++i)
            adapters[i].m_InterfaceNumber = static_cast<int>(i);
        auto dialog = std::make_unique<CDlg_AssignAdapter>(Doc(), *m_App);
        EXPECT_FALSE(dialog->SetAdapterList(AdapterInfoSet(std::move(adapters))));
        EXPECT_TRUE(dialog->OnInitDialog());
        return dialog;
    }
    static void SelectRow(CDlg_AssignAdapter& dialog, int row) { editors_test::SelectAdapterRow(dialog, row); }

    // What the application holds of its networks: the fields of each
    // record these writes change, the network map and the explorer tree.
    std::string NetworkMemory()
    {
        std::ostringstream out;
        for (const auto& network : Doc().GetNetworks())
            out << network->GetName() << " adapter=" << network->GetAdapterAddress() << '@'
                << network->GetAdapterIndex() << " capture=" << network->IsCaptureEnabled()
                << " description=" << network->GetDescription() << '\n';
        for (const auto& [name, item] : m_App->GetNetworkMap())
            out << "map " << name << " -> " << (item != nullptr ? item->GetName() : "null") << '\n';
        out << m_App->GetExplorerTree().Text(true);
        return out.str();
    }

    std::string m_File;
};

class RefusedNetworkWriteTest : public NetworkWriteScene, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(RefusedNetworkWriteTest, LeavesStoreMemoryAndTreeAsTheyWereAndShowsTheDatabaseError)
{
    const WriteCase& c = GetParam();
    ASSERT_EQ(Sqlite(m_File, c.triggers).output, "");
    const std::string store = SqliteDump(m_File);
    ASSERT_NE(store.find("CREATE TRIGGER refuse_"), std::string::npos) << store;
    const std::string memory = NetworkMemory();

    DialogScript script;
    c.run(*this, script);
    EXPECT_TRUE(script.Done());

    EXPECT_EQ(SqliteDump(m_File), store);
    EXPECT_EQ(NetworkMemory(), memory);
    std::vector<std::string> boxes;
    for (const DialogScript::Seen& seen : script.GetSeen())
        if (seen.title == QStringLiteral("Korvane"))
            boxes.push_back(seen.text.toStdString());
    EXPECT_EQ(boxes, c.boxes);
}

std::vector<WriteCase> WriteCases()
{
    return {
        {"AssigningAnAdapter", kRefuseUpdate,
         [](NetworkWriteScene& t, DialogScript& script) {
             auto dialog = t.OpenAssignment();
             NetworkWriteScene::SelectRow(*dialog, 1);
             // Spare, the one unbound interface, is offered first.
             script.Expect(kNameTitle, [](QWidget* widget) { modal::PressStandardButton(widget, QMessageBox::Ok); })
                 .ExpectBox(PressOk);
             dialog->OnCommand(CDlg_AssignAdapter::ID_ADAPTER_ASSIGN);
         },
         {Refused("AssignAdapter")}},
        {"ClearingAndKeepingTheInterface", kRefuseUpdate,
         [](NetworkWriteScene& t, DialogScript& script) {
             auto dialog = t.OpenAssignment();
             NetworkWriteScene::SelectRow(*dialog, 0);
             script.ExpectBox(PressNo).ExpectBox(PressOk);
             dialog->OnCommand(CDlg_AssignAdapter::ID_ADAPTER_CLEAR);
         },
         {kDelete520, Refused("ReleaseAdapter")}},
        {"ClearingAndDeletingTheInterface", kRefuseDelete,
         [](NetworkWriteScene& t, DialogScript& script) {
             auto dialog = t.OpenAssignment();
             NetworkWriteScene::SelectRow(*dialog, 0);
             script.ExpectBox(PressYes).ExpectBox(PressOk);
             dialog->OnCommand(CDlg_AssignAdapter::ID_ADAPTER_CLEAR);
         },
         {kDelete520, Refused("DeleteNetwork")}},
        // The row of a new interface is refused once it carries the
        // adapter's address: made and bound, or not made at all.
        {"CreatingAnInterfaceForAnAdapter",
         kRefuseBoundRows,
         [](NetworkWriteScene& t, DialogScript& script) {
             auto dialog = t.OpenAssignment();
             NetworkWriteScene::SelectRow(*dialog, 1);
             script
                 .Expect(kNameTitle,
                         [](QWidget* widget) {
                             modal::FillLineEdit(widget, "", "Uplink");
                             modal::PressStandardButton(widget, QMessageBox::Ok);
                         })
                 .ExpectBox(PressOk)
                 .ExpectBox(PressOk);
             dialog->OnCommand(CDlg_AssignAdapter::ID_ADAPTER_CREATE);
         },
         {Refused("CreateNetworkForAdapter"), kCreateFailed322}},
        {"SwitchingCapture", kRefuseUpdate,
         [](NetworkWriteScene& t, DialogScript& script) {
             CDlg_AssignCapture dialog(t.Doc(), *t.m_App);
             script
                 .Expect(kCaptureTitle,
                         [&dialog](QWidget* widget) {
                             dialog.NetworkList()->selectAll();
                             dialog.OnToggle();
                             modal::PressStandardButton(widget, QMessageBox::Ok);
                             EXPECT_TRUE(widget->isVisible());
                             modal::PressStandardButton(widget, QMessageBox::Cancel);
                         })
                 .ExpectBox(PressOk);
             EXPECT_EQ(dialog.exec(), QDialog::Rejected);
         },
         {Refused("SetCaptureEnabled")}},
    };
}

INSTANTIATE_TEST_SUITE_P(EveryNetworkWrite, RefusedNetworkWriteTest, ::testing::ValuesIn(WriteCases()),
                         [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// The start-up's matching stores an interface without an adapter with its
// adapter cleared. A configuration that cannot be written at start ends the
// program with code 800, and the store keeps the row as it was.
class RefusedNetworkWriteDeathTest : public NetworkWriteScene {};

TEST_F(RefusedNetworkWriteDeathTest, ARefusedClearWhileMatchingAdaptersAtStartEndsTheProgramWithCode800)
{
    // Forked, so that the store the child was refused is this test's file.
    GTEST_FLAG_SET(death_test_style, "fast");
    ASSERT_EQ(Sqlite(m_File, kRefuseUpdate).output, "");
    const std::string store = SqliteDump(m_File);
    ASSERT_NE(store.find("CREATE TRIGGER refuse_"), std::string::npos) << store;

    EXPECT_EXIT(
        {
            DialogScript script;
            script.EchoToStderr();
            script.ExpectBox(PressOk);
            Deliver(AdaptersMessage({kLanMac, kOtherMac}));
        },
        ::testing::ExitedWithCode(ExitStatus(800)), "Fatal Error 800 - .*refused by the test");
    EXPECT_EQ(SqliteDump(m_File), store);
}

} // namespace
