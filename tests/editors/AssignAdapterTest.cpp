// The network interface assignment dialog: the adapters beside their
// interfaces, the commands Assign, Clear and Create with their questions,
// the interfaces made at once for a machine with one adapter or for a
// configuration without any, and what the database holds after each (read
// back with sqlite3); a change the store refuses changes nothing.
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <map>

#include "EditorsTestSupport.h"
#include "editors/CDlg_AssignAdapter.h"
#include "resources/MenuTable.h"
#include "editors/CDlg_AssignAdapterChoose.h"
#include "platform/ui/CommandMenu.h"

namespace editors_test {
namespace {

const QString kTitle = QStringLiteral("Network Interface Assignment");
const QString kNameTitle = QStringLiteral("Network I/F Name");

// The dialog with the context menu recorded instead of shown: the entries'
// states and, when asked, one entry chosen.
class RecordingDialog : public CDlg_AssignAdapter {
public:
    using CDlg_AssignAdapter::CDlg_AssignAdapter;

    bool m_MenuShown = false;
    std::map<unsigned, bool> m_Enabled;
    unsigned m_Choose = 0;

protected:
    void TrackAdapterMenu(QMenu& menu, const QPoint&) override
    {
        m_MenuShown = true;
        for (unsigned id : {ID_ADAPTER_CREATE, ID_ADAPTER_ASSIGN, ID_ADAPTER_CLEAR, ID_ADAPTER_DETAILS}) {
            QAction* action = ui::FindCommandAction(menu, id);
            m_Enabled[id] = action != nullptr && action->isEnabled();
        }
        if (m_Choose != 0)
            if (QAction* action = ui::FindCommandAction(menu, m_Choose))
                action->trigger();
    }
};

class AssignAdapterTest : public EditorTest {
protected:
    // The dialog on the three adapters, opened as exec would open it (the
    // configuration must hold interfaces, so that none are offered).
    std::unique_ptr<RecordingDialog> OpenDialog(const AdapterInfoSet& snapshot = ThreeAdapters())
    {
        auto dialog = std::make_unique<RecordingDialog>(Doc(), App());
        EXPECT_FALSE(dialog->SetAdapterList(snapshot));
        EXPECT_TRUE(dialog->OnInitDialog());
        return dialog;
    }
    static void SelectRow(CDlg_AssignAdapter& dialog, int row) { editors_test::SelectAdapterRow(dialog, row); }
};

// A machine with one adapter and no interface: the interface is made,
// named after the adapter (its first 32 characters), bound to it and
// saved, without a question; SetAdapterList settles it.
TEST_F(AssignAdapterTest, OneAdapterGetsItsInterfaceWithoutQuestions)
{
    struct Case {
        std::string adapterName;
        std::string vendor;
        std::string networkName;
        std::string description;
    };
    const Case cases[] = {
        {"eth0", "Intel Gigabit", "eth0", "Intel Gigabit"},
        {"Intel(R) Ethernet Connection I219-LM #2 (wired)", "Realtek PCIe GbE Family Controller of the board",
         "Intel(R) Ethernet Connection I21", "Realtek PCIe GbE Family Controll"},
    };
    LoadNetworks("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adapterName);
        Sql("DELETE FROM CFGNETWORK;");
        MakeDocument();
        ASSERT_TRUE(Load());

        DialogScript script; // no window at all
        CDlg_AssignAdapter dialog(Doc(), App());
        EXPECT_TRUE(dialog.SetAdapterList(
            AdapterInfoSet({MakeAdapter(0, c.adapterName, {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x5E}, c.vendor)})));

        CCfgNet* network = Network(c.networkName);
        ASSERT_NE(network, nullptr);
        EXPECT_EQ(network->GetAdapterIndex(), 0);
        EXPECT_EQ(network->GetAdapterAddress(), "00:1b:21:3c:4d:5e");
        EXPECT_EQ(network->GetDescription(), c.description);
        EXPECT_NE(Item(c.networkName), nullptr);
        EXPECT_EQ(NetworkRows(), c.networkName + "|00:1b:21:3c:4d:5e|0\n");
        EXPECT_EQ(Query("SELECT Description FROM CFGNETWORK"), c.description + "\n");
    }
}

// Several adapters are never settled silently; one adapter whose interface
// could not be made (its name is taken) is not reported as settled.
TEST_F(AssignAdapterTest, SetAdapterListSettlesOnlyWhatItMade)
{
    LoadNetworks("('eth0', '', 0)");
    DialogScript script;
    CDlg_AssignAdapter one(Doc(), App());
    EXPECT_FALSE(one.SetAdapterList(AdapterInfoSet({MakeAdapter(0, "eth0", {1, 2, 3, 4, 5, 6})})));
    EXPECT_EQ(Network("eth0")->GetAdapterIndex(), -1);

    CDlg_AssignAdapter three(Doc(), App());
    EXPECT_FALSE(three.SetAdapterList(ThreeAdapters()));
    EXPECT_EQ(three.GetAdapterCount(), 3);
    EXPECT_EQ(NetworkRows(), "eth0||0\n");
    EXPECT_TRUE(Messages().m_Texts.empty());
}

// One row per adapter with its number, its interface and its name; the
// details and the buttons follow the selection.
TEST_F(AssignAdapterTest, ListShowsAdaptersWithTheirInterfacesAndSelectionDrivesTheButtons)
{
    LoadNetworks("('Office', '00:1b:21:3c:4d:5e', 1), ('Lab', '', 0)");
    Network("Office")->SetAdapterIndex(0);
    auto dialog = OpenDialog();

    EXPECT_EQ(dialog->windowTitle(), kTitle);
    const QTreeWidgetItem* header = dialog->AdapterList()->headerItem();
    EXPECT_EQ(header->text(0), "Number");
    EXPECT_EQ(header->text(1), "Korvane Name");
    EXPECT_EQ(header->text(2), "Name");
    EXPECT_EQ(ListText(*dialog->AdapterList()), "   0|Office|eth0\n   1||eth1\n   2||wlan0\n");
    EXPECT_EQ(dialog->GetSelectedRow(), -1);
    EXPECT_FALSE(dialog->AssignButton()->isEnabled());
    EXPECT_FALSE(dialog->ClearButton()->isEnabled());
    EXPECT_FALSE(dialog->CreateButton()->isEnabled());
    EXPECT_TRUE(dialog->MacAddressEdit()->isReadOnly());
    EXPECT_TRUE(dialog->NameEdit()->isReadOnly());

    struct Case {
        int row;
        const char* mac;
        const char* vendor;
        bool bound;
    };
    const Case cases[] = {
        {0, "00:1b:21:3c:4d:5e", "Intel Gigabit", true},
        {2, "ac:de:48:00:11:22", "Wireless", false},
    };
    for (const Case& c : cases) {
        SelectRow(*dialog, c.row);
        EXPECT_EQ(dialog->GetSelectedRow(), c.row);
        EXPECT_EQ(dialog->MacAddressEdit()->text(), c.mac);
        EXPECT_EQ(dialog->NameEdit()->text(), c.vendor);
        EXPECT_EQ(dialog->ClearButton()->isEnabled(), c.bound) << c.row;
        EXPECT_EQ(dialog->AssignButton()->isEnabled(), !c.bound) << c.row;
        EXPECT_EQ(dialog->CreateButton()->isEnabled(), !c.bound) << c.row;
    }
    dialog->AdapterList()->clearSelection();
    EXPECT_EQ(dialog->GetSelectedRow(), -1);
    EXPECT_FALSE(dialog->ClearButton()->isEnabled());
    EXPECT_FALSE(dialog->AssignButton()->isEnabled());

    // Shown: the columns share the list's width 15:40:45.
    dialog->show();
    QApplication::processEvents();
    const int width = dialog->AdapterList()->viewport()->width();
    EXPECT_EQ(dialog->AdapterList()->columnWidth(0), width * 15 / 100);
    EXPECT_EQ(dialog->AdapterList()->columnWidth(1), width * 40 / 100);
    EXPECT_EQ(dialog->AdapterList()->columnWidth(2), width * 45 / 100);
}

// The context menu is the "Adapter1" popup for the row under the pointer:
// Create and Assign for a row without interface, Clear for one with; no
// row, no menu. A chosen entry runs its command.
TEST_F(AssignAdapterTest, ContextMenuFollowsTheRowUnderThePointer)
{
    LoadNetworks("('Office', '00:1b:21:3c:4d:5e', 0)");
    Network("Office")->SetAdapterIndex(0);
    auto dialog = OpenDialog();
    dialog->resize(500, 300);
    // Shown without modality, so that only the box it asks is modal.
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
    QApplication::processEvents();
    QTreeWidget* list = dialog->AdapterList();

    struct Case {
        int row;
        bool create, assign, clear;
    };
    const Case cases[] = {{0, false, false, true}, {1, true, true, false}};
    for (const Case& c : cases) {
        dialog->m_MenuShown = false;
        Q_EMIT list->customContextMenuRequested(list->visualItemRect(list->topLevelItem(c.row)).center());
        ASSERT_TRUE(dialog->m_MenuShown) << c.row;
        EXPECT_EQ(dialog->GetSelectedRow(), c.row);
        EXPECT_EQ(dialog->m_Enabled[CDlg_AssignAdapter::ID_ADAPTER_CREATE], c.create) << c.row;
        EXPECT_EQ(dialog->m_Enabled[CDlg_AssignAdapter::ID_ADAPTER_ASSIGN], c.assign) << c.row;
        EXPECT_EQ(dialog->m_Enabled[CDlg_AssignAdapter::ID_ADAPTER_CLEAR], c.clear) << c.row;
    }

    dialog->m_MenuShown = false;
    Q_EMIT list->customContextMenuRequested(QPoint(5, list->viewport()->height() - 2));
    EXPECT_FALSE(dialog->m_MenuShown);

    // "Clear I/F" on the bound row asks 520; No keeps the interface unbound.
    DialogScript script;
    script.ExpectBox(PressNo);
    dialog->m_Choose = CDlg_AssignAdapter::ID_ADAPTER_CLEAR;
    Q_EMIT list->customContextMenuRequested(list->visualItemRect(list->topLevelItem(0)).center());
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(Network("Office")->GetAdapterIndex(), -1);
    EXPECT_EQ(ListText(*list), "   0||eth0\n   1||eth1\n   2||wlan0\n");
}

// A command without a selected row says what to do first.
TEST_F(AssignAdapterTest, CommandsWithoutSelectionAskForOne)
{
    LoadNetworks("('Office', '', 0)");
    auto dialog = OpenDialog();
    struct Case {
        unsigned command;
        const char* text;
    };
    const Case cases[] = {
        {CDlg_AssignAdapter::ID_ADAPTER_ASSIGN,
         "Choose a Korvane record from the pull down menu, then highlight an Adapter before clicking the button."},
        {CDlg_AssignAdapter::ID_ADAPTER_CLEAR, "Select the adapter, then click the button."},
        {CDlg_AssignAdapter::ID_ADAPTER_CREATE, "Select the adapter, then click the button."},
    };
    for (const Case& c : cases) {
        DialogScript script;
        script.ExpectBox(PressOk);
        EXPECT_TRUE(dialog->OnCommand(c.command));
        ASSERT_EQ(script.GetSeen().size(), 1u) << c.command;
        EXPECT_EQ(script.GetSeen()[0].text, c.text);
    }
    EXPECT_EQ(NetworkRows(), "Office||0\n");
}

// Every entry of the dialog's menu in the menu table is one the dialog
// answers for: its state in the update pass, whatever row is selected.
TEST_F(AssignAdapterTest, TheDialogAnswersForEveryEntryOfItsMenu)
{
    LoadNetworks("('Office', '00:1b:21:3c:4d:5e', 0)");
    Network("Office")->SetAdapterIndex(0);
    auto dialog = OpenDialog();
    const MenuItem* popup = FindMenuPopup(CDlg_AssignAdapter::kMenuId, CDlg_AssignAdapter::kMenuPosition);
    ASSERT_NE(popup, nullptr);
    int commands = 0;
    for (const MenuItem& entry : popup->Items()) {
        if (entry.kind != MenuItemKind::Command)
            continue;
        ++commands;
        for (int row : {-1, 0, 1}) {
            dialog->AdapterList()->setCurrentItem(row < 0 ? nullptr : dialog->AdapterList()->topLevelItem(row));
            ui::CmdUI state(entry.command);
            EXPECT_TRUE(dialog->OnUpdateCommand(state)) << entry.text << " row " << row;
            EXPECT_TRUE(state.Enabled().has_value()) << entry.text << " row " << row;
        }
    }
    EXPECT_GT(commands, 0);
}

// Assign offers the unbound interfaces, sorted; the chosen one takes the
// adapter and the interface that held it is released with question 520:
// Yes deletes it, No keeps it unbound.
TEST_F(AssignAdapterTest, AssignReleasesThePreviousHolderAndAsks520)
{
    struct Case {
        bool deleteOld;
        const char* rows;
    };
    const Case cases[] = {
        {true, "Zeta|00:1b:21:3c:4d:5e|0\nAlpha||0\n"},
        {false, "Office||0\nZeta|00:1b:21:3c:4d:5e|0\nAlpha||0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleteOld ? "Yes" : "No");
        Sql("DELETE FROM CFGNETWORK;");
        MakeDocument();
        LoadNetworks("('Office', '00:1b:21:3c:4d:5e', 0), ('Zeta', '', 0), ('Alpha', '', 0)");
        Network("Office")->SetAdapterIndex(0);
        auto dialog = OpenDialog();
        SelectRow(*dialog, 0);

        QStringList offered;
        DialogScript script;
        script
            .Expect(kNameTitle,
                    [&](QWidget* widget) {
                        auto* names = widget->findChild<QComboBox*>();
                        for (int i = 0; i < names->count(); ++i)
                            offered << names->itemText(i);
                        EXPECT_EQ(names->currentIndex(), 0);
                        names->setCurrentText("Zeta");
                        modal::PressStandardButton(widget, QMessageBox::Ok);
                    })
            .ExpectBox(c.deleteOld ? PressYes : PressNo);
        EXPECT_TRUE(dialog->OnCommand(CDlg_AssignAdapter::ID_ADAPTER_ASSIGN));
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(offered, QStringList({"Alpha", "Zeta"}));
        ASSERT_EQ(script.GetSeen().size(), 2u);
        EXPECT_EQ(script.GetSeen()[1].text, "Delete the network interface record?");

        EXPECT_EQ(NetworkRows(), c.rows);
        EXPECT_EQ(Network("Zeta")->GetAdapterIndex(), 0);
        EXPECT_EQ(Network("Zeta")->GetAdapterAddress(), "00:1b:21:3c:4d:5e");
        EXPECT_EQ(Network("Office") != nullptr, !c.deleteOld);
        EXPECT_EQ(Item("Office") != nullptr, !c.deleteOld);
        if (!c.deleteOld) {
            EXPECT_EQ(Network("Office")->GetAdapterIndex(), -1);
        }
        EXPECT_EQ(ListText(*dialog->AdapterList()), "   0|Zeta|eth0\n   1||eth1\n   2||wlan0\n");
        EXPECT_EQ(dialog->GetSelectedRow(), -1);
    }
}

// The name dialog cancelled: nothing changes, no question is asked.
TEST_F(AssignAdapterTest, AssignCancelledChangesNothing)
{
    LoadNetworks("('Office', '', 0)");
    auto dialog = OpenDialog();
    SelectRow(*dialog, 1);
    DialogScript script;
    script.Expect(kNameTitle, PressCancel);
    dialog->OnAssign();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(Network("Office")->GetAdapterIndex(), -1);
    EXPECT_EQ(NetworkRows(), "Office||0\n");
}

// Clear releases the row's interface: No to 520 keeps the record with
// adapter index -1 and no address, Yes deletes it.
TEST_F(AssignAdapterTest, ClearKeepsOrDeletesTheInterface)
{
    struct Case {
        bool deleteIt;
        const char* rows;
    };
    const Case cases[] = {{false, "Office||0\n"}, {true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleteIt ? "Yes" : "No");
        Sql("DELETE FROM CFGNETWORK;");
        MakeDocument();
        LoadNetworks("('Office', 'AC:DE:48:00:11:22', 0)");
        Network("Office")->SetAdapterIndex(2);
        auto dialog = OpenDialog();
        SelectRow(*dialog, 2);
        DialogScript script;
        script.ExpectBox(c.deleteIt ? PressYes : PressNo);
        dialog->OnClear();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(NetworkRows(), c.rows);
        EXPECT_EQ(ListText(*dialog->AdapterList()), "   0||eth0\n   1||eth1\n   2||wlan0\n");
        if (c.deleteIt) {
            EXPECT_EQ(Network("Office"), nullptr);
        } else {
            ASSERT_NE(Network("Office"), nullptr);
            EXPECT_EQ(Network("Office")->GetAdapterIndex(), -1);
            EXPECT_EQ(Network("Office")->GetAdapterAddress(), "");
        }
    }
}

// Create asks for a name (the adapter's name offered), makes the interface
// and binds it; a name in use makes nothing and says nothing; Cancel makes
// nothing.
TEST_F(AssignAdapterTest, CreateMakesANamedInterfaceForTheRow)
{
    LoadNetworks("('Office', '', 0)");
    auto dialog = OpenDialog();
    struct Case {
        const char* typed; // null: Cancel
        const char* rows;
    };
    const Case cases[] = {
        {nullptr, "Office||0\n"},
        {"Office", "Office||0\n"},
        {"Lab", "Office||0\nLab|00:1b:21:3c:4d:5f|0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "Cancel");
        SelectRow(*dialog, 1);
        QString offered;
        DialogScript script;
        script.Expect(kNameTitle, [&](QWidget* widget) {
            offered = widget->findChild<QLineEdit*>()->text();
            if (c.typed == nullptr) {
                PressCancel(widget);
                return;
            }
            modal::FillLineEdit(widget, "", c.typed);
            modal::PressStandardButton(widget, QMessageBox::Ok);
        });
        dialog->OnCreate();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(offered, "eth1");
        EXPECT_EQ(NetworkRows(), c.rows);
    }
    ASSERT_NE(Network("Lab"), nullptr);
    EXPECT_EQ(Network("Lab")->GetAdapterIndex(), 1);
    EXPECT_EQ(Network("Lab")->GetDescription(), "Realtek Fast");
    EXPECT_NE(Item("Lab"), nullptr);
    // Shown as running, under the Network root.
    EXPECT_NE(Tree().Dump().find("\n  Lab [1]\n"), std::string::npos) << Tree().Dump();
    EXPECT_EQ(ListText(*dialog->AdapterList()), "   0||eth0\n   1|Lab|eth1\n   2||wlan0\n");
    EXPECT_TRUE(Messages().m_Texts.empty());
}

// An empty name keeps the name dialog open.
TEST_F(AssignAdapterTest, EmptyNameKeepsTheNameDialogOpen)
{
    LoadNetworks("('Office', '', 0)");
    auto dialog = OpenDialog();
    SelectRow(*dialog, 0);
    DialogScript script;
    script
        .Expect(kNameTitle,
                [](QWidget* widget) {
                    modal::FillLineEdit(widget, "", "");
                    modal::PressStandardButton(widget, QMessageBox::Ok);
                    EXPECT_TRUE(widget->isVisible());
                    modal::FillLineEdit(widget, "", "Uplink");
                    modal::PressStandardButton(widget, QMessageBox::Ok);
                });
    dialog->OnCreate();
    EXPECT_TRUE(script.Done());
    ASSERT_NE(Network("Uplink"), nullptr);
    EXPECT_EQ(Network("Uplink")->GetAdapterIndex(), 0);
}

// A configuration without interfaces is offered one per adapter (419) as
// the dialog opens: all made ends the dialog as by OK; No shows it; one
// that could not be made offers the review (608), Yes shows the dialog.
TEST_F(AssignAdapterTest, OpeningWithoutInterfacesOffersOnePerAdapter)
{
    struct Case {
        const char* name;
        AdapterInfoSet snapshot;
        bool yes;
        bool review; // 608 comes and is answered Yes
        int result;
        const char* rows;
    };
    const AdapterInfoSet twins({MakeAdapter(0, "eth", {0, 1, 2, 3, 4, 5}), MakeAdapter(1, "eth", {0, 1, 2, 3, 4, 6})});
    const Case cases[] = {
        {"all made", ThreeAdapters(), true, false, QDialog::Accepted,
         "eth0|00:1b:21:3c:4d:5e|0\neth1|00:1b:21:3c:4d:5f|0\nwlan0|ac:de:48:00:11:22|0\n"},
        {"declined", ThreeAdapters(), false, false, QDialog::Rejected, ""},
        {"review", twins, true, true, QDialog::Rejected, "eth|00:01:02:03:04:05|0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sql("DELETE FROM CFGNETWORK;");
        MakeDocument();
        ASSERT_TRUE(Load());
        CDlg_AssignAdapter dialog(Doc(), App());
        EXPECT_FALSE(dialog.SetAdapterList(c.snapshot));

        DialogScript script;
        script.ExpectBox(c.yes ? PressYes : PressNo);
        if (c.review)
            script.ExpectBox(PressYes);
        if (c.result == QDialog::Rejected)
            script.Expect(kTitle, PressCancel);
        EXPECT_EQ(dialog.exec(), c.result);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.GetSeen()[0].text, "Create Korvane network objects for all Network adapters?");
        if (c.review) {
            EXPECT_EQ(script.GetSeen()[1].text, "Not all adapter objects could be created. Do you want to review?");
        }
        EXPECT_EQ(NetworkRows(), c.rows);
    }
}

// The store refuses the binding: the database-error box, the record as it
// was, and the interface that held the adapter keeps it (nothing asked).
TEST_F(AssignAdapterTest, RefusedSaveChangesNothingAndIsNotSuccess)
{
    LoadNetworks("('Office', '00:1b:21:3c:4d:5e', 0), ('Lab', '', 0)");
    Network("Office")->SetAdapterIndex(0);
    auto dialog = OpenDialog();
    RefuseNetworkUpdates();

    SelectRow(*dialog, 0);
    {
        DialogScript script;
        script.Expect(kNameTitle, [](QWidget* widget) { modal::PressStandardButton(widget, QMessageBox::Ok); });
        dialog->OnAssign();
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(Messages().m_DatabaseErrorTags, std::vector<std::string>({"AssignAdapter"}));
    EXPECT_EQ(Network("Lab")->GetAdapterIndex(), -1);
    EXPECT_EQ(Network("Lab")->GetAdapterAddress(), "");
    EXPECT_EQ(Network("Office")->GetAdapterIndex(), 0);
    EXPECT_EQ(NetworkRows(), "Office|00:1b:21:3c:4d:5e|0\nLab||0\n");
    EXPECT_EQ(ListText(*dialog->AdapterList()), "   0|Office|eth0\n   1||eth1\n   2||wlan0\n");

    // Keeping a released interface is a change too.
    Messages().Clear();
    SelectRow(*dialog, 0);
    DialogScript clear;
    clear.ExpectBox(PressNo);
    dialog->OnClear();
    EXPECT_EQ(Messages().m_DatabaseErrorTags, std::vector<std::string>({"ReleaseAdapter"}));
    EXPECT_EQ(Network("Office")->GetAdapterIndex(), 0);
    EXPECT_EQ(ListText(*dialog->AdapterList()), "   0|Office|eth0\n   1||eth1\n   2||wlan0\n");
}

// One adapter whose new interface the store refuses (the row that would
// hold it and its binding): nothing is made, box 322 follows the
// database-error box, and it is not settled, so the caller shows the dialog.
TEST_F(AssignAdapterTest, OneAdapterWhoseInterfaceIsRefusedIsNotSettled)
{
    LoadNetworks("");
    Sql("CREATE TRIGGER refuse_insert BEFORE INSERT ON CFGNETWORK BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    DialogScript script;
    script.ExpectBox(PressOk);
    CDlg_AssignAdapter dialog(Doc(), App());
    EXPECT_FALSE(dialog.SetAdapterList(AdapterInfoSet({MakeAdapter(0, "eth0", {0, 0x1B, 0x21, 0x3C, 0x4D, 0x5E})})));
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.GetSeen()[0].text, "Error creating Korvane Network I/F record.");
    EXPECT_EQ(Messages().m_DatabaseErrorTags, std::vector<std::string>({"CreateNetworkForAdapter"}));
    EXPECT_EQ(Network("eth0"), nullptr);
    EXPECT_EQ(Item("eth0"), nullptr);
    EXPECT_EQ(Tree().Dump().find("eth0"), std::string::npos);
    EXPECT_EQ(NetworkRows(), "");
}

TEST(AssignAdapterTexts, MacTextAndCutNames)
{
    EXPECT_EQ(AdapterMacText(MakeAdapter(0, "x", {0xAC, 0xDE, 0x48, 0x00, 0x11, 0x22})),
              "ac:de:48:00:11:22");
    EXPECT_EQ(CDlg_AssignAdapter::CutName("short"), "short");
    EXPECT_EQ(CDlg_AssignAdapter::CutName(std::string(40, 'a')), std::string(32, 'a'));
    // Characters, not bytes: a UTF-8 name is never cut inside a character.
    std::string umlauts;
    for (int i = 0; i < 40; ++i)
        umlauts += "\xC3\xBC";
    EXPECT_EQ(CDlg_AssignAdapter::CutName(umlauts), umlauts.substr(0, 64));
}

} // namespace
} // namespace editors_test
