// The network configuration window on a started application and a real
// database: what it shows, what OK stores (read back with sqlite3, and after
// a restart), the names it refuses, a commit the store refuses, events added
// and dropped, and what a rename does to the network's other windows and
// its data logs.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "displays/NetworkDoc.h"
#include "editors/ConfigNetworkView.h"
#include "foundation/Schedule.h"
#include "shell/ViewAdmin.h"
#include "tests/displays/ConfigViewFixture.h"
#include "tests/support/TextFiles.h"

namespace {

using namespace config_view_test;

class ConfigNetworkViewTest : public ConfigViewTest {
protected:
    ConfigNetworkView& Open(const std::string& name)
    {
        ExplorerInfo* item = Network(name);
        EXPECT_NE(item, nullptr) << name;
        m_App->GetViewAdministration().OpenNetworkConfiguration(*item);
        auto* view = OpenedView<ConfigNetworkView>(CWardlineApp::TEMPLATE_NETWORK_CONFIG);
        EXPECT_NE(view, nullptr);
        return *view;
    }
    static QLineEdit& NameEdit(QWidget& view) { return *Control<QLineEdit>(view, ConfigNetworkView::IDC_NAME); }
    bool WindowOpen() { return IsOpen(CWardlineApp::TEMPLATE_NETWORK_CONFIG); }
    std::string NetworkEventRows() { return Rows("SELECT NETWORKNAME, Kind FROM CFGNETWORKEVENT ORDER BY Kind;"); }
    // The kinds of the list's rows, from the top.
    static std::vector<std::string> ListedKinds(ConfigNetworkView& view)
    {
        std::vector<std::string> kinds;
        for (int row = 0; row < view.GetEventList()->GetRowCount(); ++row)
            kinds.push_back(view.GetEventList()->GetText(row, 0).toStdString());
        return kinds;
    }
};

TEST_F(ConfigNetworkViewTest, ABoundNetworkShowsItsAdapterAndThatItIsInUse)
{
    ConfigNetworkView& view = Open("LAN");
    EXPECT_EQ(NameEdit(view).text(), "LAN");
    auto* mac = Control<QLineEdit>(view, ConfigNetworkView::IDC_MAC);
    EXPECT_EQ(mac->text().toStdString(), Network("LAN")->GetNetwork()->GetAdapterAddress());
    EXPECT_TRUE(mac->isReadOnly());
    EXPECT_EQ(Control<QLabel>(view, ConfigNetworkView::IDC_STATUS)->text(), config_view_texts::kRecordInUse);
    EXPECT_EQ(ListedKinds(view), (std::vector<std::string>{GetEventKindName(1001)}));
}

TEST_F(ConfigNetworkViewTest, ANetworkWithoutAdapterShowsThatItIsNotInUse)
{
    ASSERT_EQ(Network("WAN")->GetNetwork()->GetAdapterIndex(), -1);
    ConfigNetworkView& view = Open("WAN");
    EXPECT_EQ(Control<QLabel>(view, ConfigNetworkView::IDC_STATUS)->text(), config_view_texts::kRecordNotInUse);
}

TEST_F(ConfigNetworkViewTest, ControlsWithoutARecordFieldAreShownDisabled)
{
    ConfigNetworkView& view = Open("LAN");
    EXPECT_FALSE(Control<QCheckBox>(view, ConfigNetworkView::IDC_CSV_LOGGING)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(view, ConfigNetworkView::IDC_ASSIGN_CLASS)->isEnabled());
    auto* classes = Control<QComboBox>(view, ConfigNetworkView::IDC_CLASS);
    EXPECT_FALSE(classes->isEnabled());
    EXPECT_EQ(classes->count(), 3) << "an empty entry, then web and db";
    for (const int command : {32895, 32896}) {
        QAction* action = view.GetEventMenu()->findChild<QAction*>(QString::number(command));
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(action->isEnabled()) << command;
    }
}

TEST_F(ConfigNetworkViewTest, ANetworkEventAddedAndSavedIsListedAgainAfterARestart)
{
    ConfigNetworkView& view = Open("LAN");
    ChooseMenuCommand(*view.GetEventMenu(), 32885);
    ASSERT_EQ(m_Editors->m_Opened.size(), 1u);
    EXPECT_EQ(m_Editors->m_Opened[0]->GetKind(), 1005);
    EXPECT_EQ(view.GetEventList()->GetRowCount(), 2);
    EXPECT_TRUE(view.OnOK());
    EXPECT_FALSE(WindowOpen());
    EXPECT_EQ(NetworkEventRows(), "LAN|1001\nLAN|1005\n");

    Restart();
    ConfigNetworkView& reopened = Open("LAN");
    std::vector<std::string> kinds = ListedKinds(reopened);
    std::sort(kinds.begin(), kinds.end());
    std::vector<std::string> expected{GetEventKindName(1001), GetEventKindName(1005)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kinds, expected);
}

TEST_F(ConfigNetworkViewTest, EventsAddedDuringACancelledEditLeaveNoRecordBehind)
{
    const std::size_t listed = m_App->GetSystemDoc().GetNetworkEvents().size();
    ConfigNetworkView& view = Open("LAN");
    ChooseMenuCommand(*view.GetEventMenu(), 32888);
    ChooseMenuCommand(*view.GetEventMenu(), 32884);
    ASSERT_EQ(m_App->GetSystemDoc().GetNetworkEvents().size(), listed + 2);
    Press(view, ConfigNetworkView::ID_CANCEL);
    EXPECT_FALSE(WindowOpen());
    EXPECT_EQ(m_App->GetSystemDoc().GetNetworkEvents().size(), listed);
    EXPECT_EQ(Network("LAN")->GetEventCount(), 1);
    EXPECT_EQ(NetworkEventRows(), "LAN|1001\n");
}

TEST_F(ConfigNetworkViewTest, ANewEventDeletedBeforeOkLeavesNoRecordBehind)
{
    const std::size_t listed = m_App->GetSystemDoc().GetNetworkEvents().size();
    ConfigNetworkView& view = Open("LAN");
    ChooseMenuCommand(*view.GetEventMenu(), 32888);
    // The new event is the last of the item, so the top row.
    SelectEventRow(*view.GetEventList(), 0);
    ASSERT_EQ(view.GetEventList()->GetEventAt(0), m_Editors->m_Opened.at(0));
    Press(view, ConfigNetworkView::IDC_DELETE);
    EXPECT_EQ(m_App->GetSystemDoc().GetNetworkEvents().size(), listed);
    EXPECT_TRUE(view.OnOK());
    EXPECT_EQ(NetworkEventRows(), "LAN|1001\n");
    EXPECT_EQ(Network("LAN")->GetEventCount(), 1);
}

TEST_F(ConfigNetworkViewTest, DeleteThenCancelKeepsTheEvent)
{
    ConfigNetworkView& view = Open("LAN");
    SelectEventRow(*view.GetEventList(), 0);
    Press(view, ConfigNetworkView::IDC_DELETE);
    EXPECT_EQ(view.GetEventList()->GetRowCount(), 0);
    Press(view, ConfigNetworkView::ID_CANCEL);
    EXPECT_FALSE(WindowOpen());
    EXPECT_EQ(Network("LAN")->GetEventCount(), 1);
    EXPECT_EQ(NetworkEventRows(), "LAN|1001\n");
}

// ---- Names refused -------------------------------------------------------------------------

struct RefusedNetworkNameCase {
    const char* name;
    const char* typed;
    const char* message;
};

void PrintTo(const RefusedNetworkNameCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConfigNetworkViewNameTest : public ConfigNetworkViewTest,
                                  public ::testing::WithParamInterface<RefusedNetworkNameCase> {};

TEST_P(ConfigNetworkViewNameTest, IsRefusedWithItsMessageAndNothingIsStored)
{
    const RefusedNetworkNameCase& c = GetParam();
    const std::string before = Dump();
    ConfigNetworkView& view = Open("LAN");
    NameEdit(view).setText(QString::fromLatin1(c.typed));
    {
        DialogScript script;
        script.ExpectBox(modal::PressOk);
        EXPECT_FALSE(view.OnOK());
        ASSERT_EQ(script.GetSeen().size(), 1u);
        EXPECT_EQ(script.GetSeen()[0].text.toStdString(), c.message);
    }
    EXPECT_TRUE(WindowOpen());
    EXPECT_EQ(Dump(), before);
    EXPECT_NE(Network("LAN"), nullptr);
}

const RefusedNetworkNameCase kRefusedNetworkNames[] = {
    {"Empty", "", config_view_texts::kEnterName},
    {"AnotherNetworksName", "WAN", "Name WAN is already in use."},
};

INSTANTIATE_TEST_SUITE_P(Names, ConfigNetworkViewNameTest, ::testing::ValuesIn(kRefusedNetworkNames),
                         [](const ::testing::TestParamInfo<RefusedNetworkNameCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- A commit the store refuses ------------------------------------------------------------

TEST_F(ConfigNetworkViewTest, ARefusedCommitCancelledLeavesStoreAndMemoryAsTheyWere)
{
    Sql(RefusingEveryChange("CFGNETWORK", "refused"));
    const std::string before = Dump();
    ConfigNetworkView& view = Open("LAN");
    NameEdit(view).setText("LAN2");
    ChooseMenuCommand(*view.GetEventMenu(), 32889);
    {
        DialogScript script;
        script.ExpectBox(modal::PressOk).ExpectBox(PressButtonOf("Cancel"));
        EXPECT_TRUE(view.OnOK());
        ASSERT_EQ(script.GetSeen().size(), 2u);
        EXPECT_EQ(script.GetSeen()[1].text.toStdString(), config_view_texts::kUpdateFailed);
    }
    EXPECT_FALSE(WindowOpen());
    EXPECT_EQ(Dump(), before);
    ASSERT_NE(Network("LAN"), nullptr);
    EXPECT_EQ(Network("LAN2"), nullptr);
    EXPECT_EQ(Network("LAN")->GetNetwork()->GetName(), "LAN");
    EXPECT_EQ(Network("LAN")->GetEventCount(), 1);
}

TEST_F(ConfigNetworkViewTest, RetryAfterTheStoreTakesChangesAgainStoresTheNetwork)
{
    Sql(RefusingEveryChange("CFGNETWORK", "refused"));
    ConfigNetworkView& view = Open("LAN");
    NameEdit(view).setText("LAN2");
    {
        DialogScript script;
        script.ExpectBox(modal::PressOk).ExpectBox([this](QWidget* box) {
            for (const char* change : {"INSERT", "UPDATE", "DELETE"})
                Sql("DROP TRIGGER " + RefusingTriggerName(change, "CFGNETWORK") + ";");
            modal::PressButton(box, QStringLiteral("Retry"));
        });
        EXPECT_TRUE(view.OnOK());
    }
    EXPECT_EQ(Rows("SELECT NETWORKNAME FROM CFGNETWORK ORDER BY NETWORKNAME;"), "LAN2\nWAN\n");
    EXPECT_EQ(NetworkEventRows(), "LAN2|1001\n");
    EXPECT_NE(Network("LAN2"), nullptr);
}

// ---- What a rename does elsewhere ----------------------------------------------------------------

TEST_F(ConfigNetworkViewTest, EveryWindowOfARenamedNetworkShowsItUnderTheNewName)
{
    // Opening the configuration closes the network's windows; these are
    // opened while it is open.
    ConfigNetworkView& view = Open("LAN");
    ViewAdmin& views = m_App->GetViewAdministration();
    ASSERT_TRUE(views.OpenNetworkView(*Network("LAN")));
    ASSERT_TRUE(views.OpenNetworkView(*Network("LAN")));
    NameEdit(view).setText("Backbone");
    EXPECT_TRUE(view.OnOK());
    Settle();

    ExplorerInfo* renamed = Network("Backbone");
    ASSERT_NE(renamed, nullptr);
    int shown = 0;
    for (ui::Document* document : m_App->GetTemplate(CWardlineApp::TEMPLATE_NETWORK_DISPLAY)->GetDocuments()) {
        auto* network = dynamic_cast<NetworkDoc*>(document);
        ASSERT_NE(network, nullptr);
        EXPECT_EQ(network->GetExplorerItem(), renamed);
        EXPECT_EQ(network->GetNetworkRecord(), renamed->GetNetwork());
        ++shown;
    }
    EXPECT_EQ(shown, 2);
}

TEST_F(ConfigNetworkViewTest, ARenamedNetworksDataLogsGoOnUnderTheNewName)
{
    m_App->m_CsvInterval = 10;
    m_App->GetSystemSettings()->SetCsvLoggingEnabled(true);
    ASSERT_TRUE(m_App->GetViewAdministration().StartNetworkLogging(*Network("LAN")));
    const std::filesystem::path folder = std::filesystem::path(Home()) / "Control_log";
    const auto logsNamed = [&folder](const std::string& name) {
        int count = 0;
        for (const std::string& file : FolderEntries(folder))
            for (const char* prefix : {"NetSum_", "NetConv_", "NetProt_"})
                if (file.rfind(prefix + name + "_", 0) == 0)
                    ++count;
        return count;
    };
    ASSERT_EQ(logsNamed("LAN"), 3);
    ASSERT_EQ(logsNamed("Backbone"), 0);

    ConfigNetworkView& view = Open("LAN");
    NameEdit(view).setText("Backbone");
    EXPECT_TRUE(view.OnOK());
    EXPECT_EQ(logsNamed("Backbone"), 3);

    // The logging document writes into the new files from now on.
    NetworkDoc* logging = nullptr;
    for (ui::Document* document : m_App->GetTemplate(CWardlineApp::TEMPLATE_NETWORK_LOGGING)->GetDocuments())
        logging = dynamic_cast<NetworkDoc*>(document);
    ASSERT_NE(logging, nullptr);
    ASSERT_NE(logging->GetSummaryLog(), nullptr);
    EXPECT_EQ(std::filesystem::path(logging->GetSummaryLog()->GetPath()).filename().string().rfind("NetSum_Backbone_", 0),
              0u)
        << logging->GetSummaryLog()->GetPath();
    EXPECT_EQ(logging->GetExplorerItem(), Network("Backbone"));
    EXPECT_EQ(logging->GetLoggingInterval(), 10);
}

} // namespace
