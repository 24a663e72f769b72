// The network document's edit copy on a started application with its
// events registered: a commit the store refuses at any step changes nothing
// (store, memory, explorer, event log) and leaves the edit open; a commit
// that succeeds replaces the stored network in one go and every document of
// the network follows; Cancel frees the copy; a record whose name is gone
// closes the network's windows.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "config/CCfgEvent.h"
#include "config/CCfgNet.h"
#include "config/CWardlineSystemDoc.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "displays/NetworkDoc.h"
#include "events/LogDoc.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Frame.h"
#include "shell/CEventHandler.h"
#include "shell/ViewAdmin.h"
#include "tests/shell/EventHandlerSupport.h"
#include "tests/shell/WindowFactories.h"
#include "tests/support/ButtonPress.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/DialogScript.h"
#include "tests/support/RefusingTrigger.h"

namespace {

using namespace shelltest;

// The network record and its events as text: what a refused commit must
// leave as it was.
std::string Describe(const ExplorerInfo& item)
{
    std::string out = item.GetName();
    if (const CCfgNet* network = item.GetNetwork())
        out += " record " + network->GetName() + " '" + network->GetDescription() + "' " +
               network->GetAdapterAddress() + " " + std::to_string(network->GetAdapterIndex());
    for (int i = 0; i < item.GetEventCount(); ++i)
        out += " event " + std::to_string(item.GetEvent(i)->GetKind());
    return out;
}

class NetworkDocEditTest : public EventHandlerTest {
protected:
    void SetUp() override
    {
        StartMonitoring();
        for (const int which : {CWardlineApp::TEMPLATE_NETWORK_DISPLAY, CWardlineApp::TEMPLATE_NETWORK_CONFIG})
            m_App->SetTemplateFactories(
                which, [this] { return std::make_unique<NetworkDoc>(m_App.get()); }, [] { return new ui::Frame; },
                [] { return new TestWindowView; });
        ASSERT_NE(Lan(), nullptr);
        ASSERT_EQ(Lan()->GetNetwork()->GetAdapterIndex(), 0);
        ASSERT_EQ(Lan()->GetEventCount(), 1);
        ASSERT_TRUE(Handler().IsRegistered(NetworkEvent()));
    }

    // The documents a test left open close while the configuration is
    // still there.
    void TearDown() override
    {
        if (m_App)
            for (const int which : {CWardlineApp::TEMPLATE_NETWORK_DISPLAY, CWardlineApp::TEMPLATE_NETWORK_CONFIG})
                for (ui::Document* document : m_App->GetTemplate(which)->GetDocuments())
                    document->OnCloseDocument();
        Settle();
        EventHandlerTest::TearDown();
    }

    ExplorerInfo* Network(const std::string& name)
    {
        auto& map = m_App->GetNetworkMap();
        const auto found = map.find(name);
        return found != map.end() ? found->second : nullptr;
    }
    ExplorerInfo* Lan() { return Network("LAN"); }
    std::string DatabaseFile()
    {
        return m_App->GetSystemDoc().GetDatabasePath() + "/" + m_App->GetSystemDoc().GetDatabaseName();
    }
    std::string Rows(const std::string& select)
    {
        const CommandResult result = Sqlite(DatabaseFile(), select);
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }
    // A network document of the template, showing the item.
    NetworkDoc& Document(int which, ExplorerInfo& item)
    {
        auto* document = dynamic_cast<NetworkDoc*>(m_App->GetTemplate(which)->CreateNewDocument());
        EXPECT_NE(document, nullptr);
        document->SetExplorerItem(&item);
        return *document;
    }
    // The editor's document with an edit of LAN open: renamed, described
    // anew and with one event more.
    NetworkDoc& OpenEdit(const std::string& newName)
    {
        NetworkDoc& editor = Document(CWardlineApp::TEMPLATE_NETWORK_CONFIG, *Lan());
        EXPECT_TRUE(editor.BeginNetworkEdit());
        editor.GetNetworkRecord()->SetName(newName);
        editor.GetNetworkRecord()->SetDescription("edited");
        editor.GetEditItem()->SetName(newName);
        EXPECT_NE(m_App->GetSystemDoc().CreateNetworkEvent(editor, 1005), nullptr);
        return editor;
    }
    // Raises LAN's event in the event log.
    void RaiseLanEvent()
    {
        EventInfo& event = NetworkEvent();
        event.GetEventRecord()->SetThreshold(5);
        Handler().EvaluateEvent(event, 10, true);
        ASSERT_EQ(m_App->GetLogDoc()->CountActiveEvents(*Lan()), 1);
    }
    static void Settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// ---- A commit the store refuses ------------------------------------------------------------

struct RefusedCommitCase {
    const char* name;
    const char* change;
    const char* table;
};

void PrintTo(const RefusedCommitCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedNetworkCommitTest : public NetworkDocEditTest,
                                 public ::testing::WithParamInterface<RefusedCommitCase> {};

TEST_P(RefusedNetworkCommitTest, ReturnsFalseChangesNothingAndKeepsTheEditOpen)
{
    const RefusedCommitCase& c = GetParam();
    ExplorerInfo* lan = Lan();
    const CCfgNet* record = lan->GetNetwork();
    EventInfo* event = &NetworkEvent();
    RaiseLanEvent();
    NetworkDoc& display = Document(CWardlineApp::TEMPLATE_NETWORK_DISPLAY, *lan);
    NetworkDoc& editor = OpenEdit("Backbone");
    ASSERT_EQ(Sqlite(DatabaseFile(), RefusingTrigger(c.change, c.table)).status, 0);
    const std::string dump = SqliteDump(DatabaseFile());
    const std::string tree = m_App->GetExplorerTree().Text(true);
    const std::string described = Describe(*lan);
    const std::size_t networks = m_App->GetSystemDoc().GetNetworks().size();

    DialogScript script;
    script.ExpectBox(modal::PressOk);
    EXPECT_FALSE(editor.CommitEdit());
    EXPECT_EQ(SqliteDump(DatabaseFile()), dump);
    EXPECT_EQ(m_App->GetExplorerTree().Text(true), tree);
    EXPECT_EQ(Network("LAN"), lan);
    EXPECT_EQ(Network("Backbone"), nullptr);
    EXPECT_EQ(m_App->GetSystemDoc().GetNetworks().size(), networks);
    EXPECT_EQ(lan->GetNetwork(), record);
    EXPECT_EQ(Describe(*lan), described);
    EXPECT_TRUE(lan->IsLive());
    // The raised event stays in the log and its registration stands.
    EXPECT_EQ(lan->GetEvent(0), event);
    EXPECT_TRUE(Handler().IsRegistered(*event));
    EXPECT_EQ(m_App->GetLogDoc()->CountActiveEvents(*lan), 1);
    // The edit stays open for a retry; the other window is untouched.
    ASSERT_NE(editor.GetEditItem(), nullptr);
    EXPECT_EQ(editor.GetNetworkRecord(), editor.GetEditItem()->GetNetwork());
    EXPECT_EQ(editor.GetNetworkRecord()->GetName(), "Backbone");
    EXPECT_EQ(editor.GetEditItem()->GetEventCount(), 2);
    EXPECT_EQ(editor.GetExplorerItem(), lan);
    EXPECT_EQ(display.GetExplorerItem(), lan);
    EXPECT_EQ(display.GetNetworkRecord(), record);

    // Once the store takes writes again, the retry goes through.
    ASSERT_EQ(Sqlite(DatabaseFile(), "DROP TRIGGER " + RefusingTriggerName(c.change, c.table) + ";").status, 0);
    ASSERT_TRUE(editor.CommitEdit());
    EXPECT_EQ(Rows("SELECT NETWORKNAME FROM CFGNETWORK;"), "Backbone\n");
    EXPECT_EQ(display.GetExplorerItem(), Network("Backbone"));
}

const RefusedCommitCase kRefusedCommitCases[] = {
    {"OldRowNotDeleted", "DELETE", "CFGNETWORK"},
    {"OldEventRowsNotDeleted", "DELETE", "CFGNETWORKEVENT"},
    {"NewRowNotWrittenAfterTheOldOneWentAway", "INSERT", "CFGNETWORK"},
    {"NewEventRowsNotWritten", "INSERT", "CFGNETWORKEVENT"},
};

INSTANTIATE_TEST_SUITE_P(Steps, RefusedNetworkCommitTest, ::testing::ValuesIn(kRefusedCommitCases),
                         [](const ::testing::TestParamInfo<RefusedCommitCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- A commit that succeeds -------------------------------------------------------------------

TEST_F(NetworkDocEditTest, ACommitStoresTheRenamedNetworkAndEveryDocumentFollows)
{
    ExplorerInfo* lan = Lan();
    RaiseLanEvent();
    NetworkDoc& display = Document(CWardlineApp::TEMPLATE_NETWORK_DISPLAY, *lan);
    NetworkDoc& editor = OpenEdit("Backbone");

    ASSERT_TRUE(editor.CommitEdit());
    ExplorerInfo* backbone = Network("Backbone");
    ASSERT_NE(backbone, nullptr);
    EXPECT_NE(backbone, lan);
    EXPECT_EQ(Network("LAN"), nullptr);
    ASSERT_NE(backbone->GetNetwork(), nullptr);
    EXPECT_EQ(backbone->GetNetwork()->GetDescription(), "edited");
    EXPECT_EQ(backbone->GetNetwork()->GetAdapterIndex(), 0);
    EXPECT_EQ(backbone->GetNetwork()->GetAdapterAddress(), kHandlerLanMac);

    // In the store: the new row with its event rows, nothing of the old name.
    EXPECT_EQ(Rows("SELECT NETWORKNAME || '|' || Description FROM CFGNETWORK;"), "Backbone|edited\n");
    EXPECT_EQ(Rows("SELECT NETWORKNAME || '|' || Kind FROM CFGNETWORKEVENT ORDER BY ID;"),
              "Backbone|1001\nBackbone|1005\n");
    EXPECT_EQ(SqliteDump(DatabaseFile()).find("'LAN'"), std::string::npos);

    // The explorer shows the new name only.
    const std::string tree = m_App->GetExplorerTree().Text(false);
    EXPECT_NE(tree.find("Backbone"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("LAN"), std::string::npos) << tree;

    // The events are registered again under the new item; the old item's
    // raised event has left the log.
    ASSERT_EQ(backbone->GetEventCount(), 2);
    for (int i = 0; i < backbone->GetEventCount(); ++i) {
        EXPECT_EQ(backbone->GetEvent(i)->GetOwner(), backbone) << i;
        EXPECT_TRUE(Handler().IsRegistered(*backbone->GetEvent(i))) << i;
    }
    EXPECT_EQ(m_App->GetLogDoc()->CountActiveEvents(*lan), 0);
    for (const auto& [id, row] : m_App->GetLogDoc()->GetActiveEvents())
        EXPECT_EQ(row->GetEventInfo(), nullptr) << "only system rows are left, row " << id;

    // Both documents show the new item, record and title; the edit is over.
    EXPECT_EQ(editor.GetEditItem(), nullptr);
    for (NetworkDoc* document : {&editor, &display}) {
        EXPECT_EQ(document->GetExplorerItem(), backbone);
        EXPECT_EQ(document->GetNetworkRecord(), backbone->GetNetwork());
        EXPECT_EQ(document->GetTitle(), backbone->GetDisplayTitle());
        EXPECT_EQ(document->GetTitle().rfind("Backbone", 0), 0u) << document->GetTitle();
    }
}

// ---- Cancel and a record whose name is gone ---------------------------------------------------

TEST_F(NetworkDocEditTest, CancelFreesTheCopyAndTheDocumentShowsTheItemsRecordAgain)
{
    ExplorerInfo* lan = Lan();
    NetworkDoc& editor = OpenEdit("Backbone");
    ExplorerInfo* copy = editor.GetEditItem();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(editor.GetNetworkRecord(), lan->GetNetwork());
    // A second begin keeps the open edit as it is.
    EXPECT_TRUE(editor.BeginNetworkEdit());
    EXPECT_EQ(editor.GetEditItem(), copy);
    EXPECT_EQ(editor.GetNetworkRecord()->GetName(), "Backbone");

    EXPECT_TRUE(editor.CancelEdit());
    EXPECT_EQ(editor.GetEditItem(), nullptr);
    EXPECT_EQ(editor.GetNetworkRecord(), lan->GetNetwork());
    EXPECT_EQ(lan->GetNetwork()->GetName(), "LAN");
    EXPECT_EQ(lan->GetEventCount(), 1);
    EXPECT_EQ(Network("LAN"), lan);

    // A document with no record has nothing to edit.
    NetworkDoc empty;
    EXPECT_FALSE(empty.BeginNetworkEdit());
    EXPECT_EQ(empty.GetEditItem(), nullptr);
}

TEST_F(NetworkDocEditTest, ARecordWhoseNameIsGoneClosesTheNetworksWindows)
{
    ASSERT_TRUE(m_App->GetViewAdministration().OpenNetworkView(*Lan()));
    ui::DocTemplate* displays = m_App->GetTemplate(CWardlineApp::TEMPLATE_NETWORK_DISPLAY);
    ASSERT_EQ(displays->GetDocuments().size(), 1u);
    auto* document = dynamic_cast<NetworkDoc*>(displays->GetDocuments()[0]);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetExplorerItem(), Lan());

    // A configured name: the document takes its item and title.
    CCfgNet renamed;
    renamed.SetName("LAN");
    document->UpdateNetworkRecord(&renamed);
    Settle();
    EXPECT_EQ(document->GetNetworkRecord(), &renamed);
    EXPECT_EQ(document->GetExplorerItem(), Lan());
    EXPECT_EQ(displays->GetDocuments().size(), 1u);

    CCfgNet gone;
    gone.SetName("Gone");
    document->UpdateNetworkRecord(&gone);
    Settle();
    EXPECT_TRUE(displays->GetDocuments().empty());
}

} // namespace
