// Command routing (view, document, frame, main window, application), the
// update pass before a menu shows, and menus built from the table by number.
#include "platform/ui/CommandMenu.h"
#include "platform/ui/CommandTarget.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "platform/ui/MainWindowBase.h"
#include "platform/ui/View.h"
#include "resources/MenuTable.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records who was asked, and takes the commands it is given.
struct Journal {
    // Entries read "name:id" for a command and "name?id" for an update. All recorders of a test
    // write to the same journal, so it shows the route in order.
    std::vector<std::string> asked;
};

// An id missing from enable or check means no answer, which differs from false or 0: those are
// answers and end the search.
struct Answers {
    std::map<unsigned, bool> enable; // command → enabled state this target sets
    std::map<unsigned, int> check;
    std::vector<unsigned> takes;     // commands this target runs
};

// Adds recording to any command target class, so one implementation serves views, documents,
// frames, the main window and plain targets. Setup has to run before the first command or update,
// because both overrides write through the journal pointer.
template <typename Base>
class Recording : public Base {
public:
    void Setup(std::string name, Journal* journal)
    {
        m_Name = std::move(name);
        m_Journal = journal;
    }

    // Notes the question before deciding, so targets that decline appear in the journal too.
    // Returning true ends the route at this target.
    bool OnCommand(unsigned id) override
    {
        m_Journal->asked.push_back(m_Name + ":" + std::to_string(id));
        for (unsigned taken : m_Answers.takes) {
            if (taken == id)
                return true;
        }
        return false;
    }

    // Sets whatever this target has an entry for and returns true if there was at least one.
    // Disabling counts as an answer just as enabling does.
    bool OnUpdateCommand(ui::CmdUI& ui) override
    {
        m_Journal->asked.push_back(m_Name + "?" + std::to_string(ui.GetId()));
        bool answered = false;
        if (auto e = m_Answers.enable.find(ui.GetId()); e != m_Answers.enable.end()) {
            ui.Enable(e->second);
            answered = true;
        }
        if (auto c = m_Answers.check.find(ui.GetId()); c != m_Answers.check.end()) {
            ui.SetCheck(c->second);
            answered = true;
        }
        return answered;
    }

    Answers m_Answers;

private:
    std::string m_Name;
    // Not owned; null until Setup is called.
    Journal* m_Journal = nullptr;
};

using RecordingView = Recording<ui::View>;
using RecordingDocument = Recording<ui::Document>;
using RecordingFrame = Recording<ui::Frame>;
using RecordingMain = Recording<ui::MainWindowBase>;
using RecordingTarget = Recording<ui::CommandTarget>;

// Builds one open document with its view and frame, below a main window and an application target,
// all writing to one journal. The owner stands outside this chain and takes part only where a test
// passes it in.
class CommandTest : public ::testing::Test {
protected:
    CommandTest()
    {
        m_Main = std::make_unique<RecordingMain>();
        m_Main->Setup("main", &m_Journal);
        m_Application.Setup("app", &m_Journal);
        m_Owner.Setup("owner", &m_Journal);
        m_Main->SetApplicationTarget(&m_Application);
        // A plain pointer copy for the factories to capture by value; they run again whenever a
        // test opens another document.
        Journal* journal = &m_Journal;
        m_Template = std::make_unique<ui::DocTemplate>(
            128,
            [journal] {
                auto document = std::make_unique<RecordingDocument>();
                document->Setup("doc", journal);
                return document;
            },
            [journal] {
                auto* frame = new RecordingFrame;
                frame->Setup("frame", journal);
                return frame;
            },
            [journal] {
                auto* view = new RecordingView;
                view->Setup("view", journal);
                return view;
            });
        // The casts hold because the factories above create exactly these types.
        m_Document = static_cast<RecordingDocument*>(m_Template->OpenNewDocument());
        m_View = static_cast<RecordingView*>(m_Document->GetFirstView());
        m_Frame = static_cast<RecordingFrame*>(m_View->GetParentFrame());
    }

    ~CommandTest() override
    {
        m_Template.reset();
        m_Main.reset();
        // Runs pending deferred deletions now, while the journal and the targets still exist; the
        // members go only after this body has ended.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Declared first and so destroyed last: the recorders below hold pointers to it.
    Journal m_Journal;
    std::unique_ptr<RecordingMain> m_Main;
    RecordingTarget m_Application;
    RecordingTarget m_Owner;
    std::unique_ptr<ui::DocTemplate> m_Template;
    // These three pointers only observe. They must not be used once the documents have been
    // closed.
    RecordingDocument* m_Document = nullptr;
    RecordingView* m_View = nullptr;
    RecordingFrame* m_Frame = nullptr;
};

TEST_F(CommandTest, CommandTravelsViewDocumentFrameMainApplicationUntilTaken)
{
    // Nobody takes 100, so all five targets are asked and the result is false.
    EXPECT_FALSE(ui::RouteCommand(100));
    EXPECT_EQ(m_Journal.asked, (std::vector<std::string>{"view:100", "doc:100", "frame:100", "main:100", "app:100"}));

    struct Case {
        const char* taker;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"view", {"view:7"}},
        {"doc", {"view:7", "doc:7"}},
        {"frame", {"view:7", "doc:7", "frame:7"}},
        {"main", {"view:7", "doc:7", "frame:7", "main:7"}},
        {"app", {"view:7", "doc:7", "frame:7", "main:7", "app:7"}},
    };
    for (const Case& c : cases) {
        // Clears all five lists, since the taker of the previous case would otherwise end the
        // route too early.
        for (Answers* answers : {&m_View->m_Answers, &m_Document->m_Answers, &m_Frame->m_Answers,
                 &m_Main->m_Answers, &m_Application.m_Answers})
            answers->takes.clear();
        const std::string taker = c.taker;
        Answers* answers = taker == "view" ? &m_View->m_Answers
            : taker == "doc"               ? &m_Document->m_Answers
            : taker == "frame"             ? &m_Frame->m_Answers
            : taker == "main"              ? &m_Main->m_Answers
                                           : &m_Application.m_Answers;
        answers->takes = {7};
        m_Journal.asked.clear();
        EXPECT_TRUE(ui::RouteCommand(7)) << c.taker;
        EXPECT_EQ(m_Journal.asked, c.asked) << c.taker;
    }

    // An owner (the window that opened a context menu) is asked first.
    m_Journal.asked.clear();
    m_Owner.m_Answers.takes = {7};
    // The application still takes 7 from the last case, but the owner comes first and ends the
    // route, so the journal holds one entry.
    EXPECT_TRUE(ui::RouteCommand(7, &m_Owner));
    EXPECT_EQ(m_Journal.asked, std::vector<std::string>{"owner:7"});
}

TEST_F(CommandTest, RouteFollowsTheActiveFrame)
{
    ui::Document* other = m_Template->OpenNewDocument();
    ASSERT_NE(other, nullptr);
    // Opening a document makes its frame the active one, so the route now starts at the new view.
    EXPECT_EQ(m_Main->CommandRoute().front(), other->GetFirstView());
    m_Main->ActivateFrame(m_Frame);
    EXPECT_EQ(m_Main->CommandRoute(),
        (std::vector<ui::CommandTarget*>{m_View, m_Document, m_Frame, m_Main.get(), &m_Application}));

    // With no frame left only the main window and the application remain.
    m_Template->CloseAllDocuments();
    // Lets deferred deletions of the closed windows happen before the route is read again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_Main->CommandRoute(), (std::vector<ui::CommandTarget*>{m_Main.get(), &m_Application}));
}

TEST_F(CommandTest, UpdatePassAppliesTheFirstAnswerBeforeTheMenuShows)
{
    std::unique_ptr<QMenu> popup = ui::BuildPopup(210, 0, &m_Owner); // "Explorer-Device1"
    ASSERT_NE(popup, nullptr);
    QAction* view = ui::FindCommandAction(*popup, 32871);
    QAction* trends = ui::FindCommandAction(*popup, 33074);
    QAction* trace = ui::FindCommandAction(*popup, 159);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(trends, nullptr);
    ASSERT_NE(trace, nullptr);

    // The owner says disabled and the document says enabled; the first answer in route order wins,
    // so the entry ends up disabled.
    m_Owner.m_Answers.enable[32871] = false;
    m_Document->m_Answers.enable[32871] = true; // not asked: the owner answered
    m_Frame->m_Answers.enable[159] = false;
    // The main window comes late in the route, so this answer counts only because the targets
    // before it stay silent on 33074.
    m_Main->m_Answers.check[33074] = 1;

    m_Journal.asked.clear();
    ui::UpdateMenu(*popup, &m_Owner);
    EXPECT_FALSE(view->isEnabled());
    EXPECT_FALSE(trace->isEnabled());
    // "Trends" sits in the "Disable" popup: its state is set when that opens.
    EXPECT_FALSE(trends->isChecked());
    // The action's parent is the nested popup it sits in, which gives access to that popup without
    // searching for it by name.
    auto* disable = qobject_cast<QMenu*>(trends->parent());
    ASSERT_NE(disable, nullptr);
    EXPECT_EQ(disable->title(), "Disable");
    // Emitting the signal runs the nested popup's own update pass without putting a window on the
    // screen.
    emit disable->aboutToShow();
    EXPECT_TRUE(trends->isChecked());
    EXPECT_TRUE(trends->isEnabled()); // nobody answered for its enabling

    // Showing the menu runs the pass too.
    m_Owner.m_Answers.enable[32871] = true;
    m_Frame->m_Answers.enable[159] = true;
    emit popup->aboutToShow();
    EXPECT_TRUE(view->isEnabled());
    EXPECT_TRUE(trace->isEnabled());

    // Choosing an entry hands its command to the same route.
    m_Main->m_Answers.takes = {159};
    m_Journal.asked.clear();
    // The owner, view, document and frame are asked and decline, the main window takes 159, and
    // the application is not reached.
    trace->trigger();
    EXPECT_EQ(m_Journal.asked, (std::vector<std::string>{"owner:159", "view:159", "doc:159", "frame:159", "main:159"}));
}

TEST_F(CommandTest, MenuMadeInCodeRoutesLikeTableMenus)
{
    QMenu menu;
    QAction* about = ui::AddCommand(menu, "&About Korvane...", ui::ID_APP_ABOUT);
    // A menu made in code has to ask for the update pass itself; the table popup in the test above
    // got it from BuildPopup.
    ui::UpdateBeforeShowing(menu);
    EXPECT_EQ(ui::CommandIdOf(*about), ui::ID_APP_ABOUT);

    m_Application.m_Answers.enable[ui::ID_APP_ABOUT] = false;
    emit menu.aboutToShow();
    EXPECT_FALSE(about->isEnabled());
    m_Application.m_Answers.enable[ui::ID_APP_ABOUT] = true;
    // The pass runs at each showing, so a changed answer replaces the disabled state left by the
    // first one.
    emit menu.aboutToShow();
    EXPECT_TRUE(about->isEnabled());

    m_Application.m_Answers.takes = {ui::ID_APP_ABOUT};
    m_Journal.asked.clear();
    about->trigger();
    ASSERT_FALSE(m_Journal.asked.empty());
    // The application is asked last, so its entry closes the journal. The number is the value of
    // ID_APP_ABOUT in decimal.
    EXPECT_EQ(m_Journal.asked.back(), "app:57664");
}

struct PopupCase {
    unsigned menu;
    std::size_t position;
    const char* name;
    std::vector<std::string> entries; // texts in order, "-" a separator, "name>" a popup
};

// Turns a menu into the notation of PopupCase. The test for a nested menu comes before the plain
// case because such an action has a text as well; "&" marks are kept.
std::vector<std::string> EntriesOf(const QMenu& menu)
{
    std::vector<std::string> entries;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator())
            entries.push_back("-");
        else if (action->menu() != nullptr)
            entries.push_back(action->text().toStdString() + ">");
        else
            entries.push_back(action->text().toStdString());
    }
    return entries;
}

TEST(MenuTable, PopupsByPositionCarryTheirNamesAndEntries)
{
    // Positions count from 0. Menu 210 at position 1 expects a popup without title or entries,
    // which differs from the null result for a position past the end.
    const PopupCase cases[] = {
        {210, 0, "Explorer-Device1",
            {"&View", "&History", "-", "&Active Test", "&Trace", "-", "&Configure>", "Disable>", "-", "Add &Shortcut"}},
        {210, 5, "Explorer-Network1", {"&Summary", "-", "&Configure>", "D&isable>", "-", "Add &Shortcut"}},
        {210, 6, "Explorer-Log1", {"&Acknowledge", "&Delete", "&Modify", "Add &Shortcut"}},
        {210, 8, "Explorer-Class1", {"&View", "-", "&Configure>", "-", "Add &Shortcut"}},
        {210, 9, "Explorer-DeviceRoot1", {"&View", "&Configure>"}},
        {210, 10, "Explorer-NetworkRoot1", {"&View", "&Configure>"}},
        {210, 11, "Explorer-LogRoot1", {"All Acti&ve", "&Configure>"}},
        {210, 15, "Log-Parameters", {"Object Type", "Object Name", "Event Time", "Event Type", "Log Group", "Log Level"}},
        {210, 1, "", {}},
        {222, 0, "Shortcut-Device1", {"&View", "&Active Test", "&Trace", "-", "&Modify", "Delete &Shortcut"}},
        {222, 1, "Shortcut-Network1", {"&View", "&Modify", "Delete &Shortcut"}},
        {222, 3, "Shortcut-Class1", {"&View", "&Modify", "Delete &Shortcut"}},
        {222, 4, "Shortcut-Default1", {"&Add Bar", "&Delete Bar", "&Rename Bar"}},
        {222, 6, "Shortcut-Log1", {"View", "Modify", "Delete Shortcut"}},
        {222, 7, "",
            {"ActiveTest", "Trace", "Address Details", "Quick Device View", "Add Device", "-", "MAC",
                "Network Address", "Domain Detail", "Domain Summary", "Configured Name", "-", "Percent",
                "Isolate this item", "Stop Isolate", "Pause", "-", "Settings", "&Print..."}},
        {222, 8, "Adapter1", {"Create I/F", "Assign I/F", "Clear I/F", "-", "Details"}},
        {222, 12, "Output-Log1", {"&Acknowledge"}},
        {222, 13, "Output-LogReset", {"&Reset"}},
        {222, 14, "CfgEvent1", {"&Clear"}},
        {222, 15, "NetLayout1",
            {"Enable Editing", "Draw Line", "Draw Box", "Annotate", "Bitmap", "Delete", "Devices..."}},
    };
    for (const PopupCase& c : cases) {
        std::unique_ptr<QMenu> popup = ui::BuildPopup(c.menu, c.position);
        ASSERT_NE(popup, nullptr) << c.menu << "/" << c.position;
        EXPECT_EQ(popup->title().toStdString(), c.name) << c.menu << "/" << c.position;
        EXPECT_EQ(EntriesOf(*popup), c.entries) << c.menu << "/" << c.position;
    }
}

// Takes every command it is handed and notes its id.
class TakingTarget : public ui::CommandTarget {
public:
    // Returning true for each id ends the route here, so a triggered entry goes no further than
    // this owner.
    bool OnCommand(unsigned id) override
    {
        m_Taken.push_back(id);
        return true;
    }
    std::vector<unsigned> m_Taken;
};

// The command entries of a popup of the table (nested popups included), in
// order; `greyed` gets the texts of the entries that carry no command.
void CommandsOf(const MenuItem& popup, std::vector<unsigned>& commands, std::vector<std::string>& greyed)
{
    // Nested popups are entered where they stand, so the commands come out in menu order.
    // Separators add nothing to either list.
    for (const MenuItem& item : popup.Items()) {
        if (item.kind == MenuItemKind::Popup)
            CommandsOf(item, commands, greyed);
        else if (item.kind == MenuItemKind::Command && item.command != 0)
            commands.push_back(item.command);
        else if (item.kind == MenuItemKind::Command)
            greyed.push_back(item.text);
    }
}

// The parameter is the number of the menu whose popups are all checked.
class MenuRoutingTest : public ::testing::TestWithParam<unsigned> {};

// Choosing any entry of a built popup hands its own command to the popup's
// owner, once; an entry without a command cannot be chosen.
TEST_P(MenuRoutingTest, EveryEntryHandsItsCommandToTheOwner)
{
    const MenuResource* resource = FindMenu(GetParam());
    ASSERT_NE(resource, nullptr);
    for (std::size_t position = 0; position < resource->count; ++position) {
        SCOPED_TRACE("position " + std::to_string(position));
        std::vector<unsigned> commands;
        std::vector<std::string> greyed;
        // The expected commands come straight from the table and are then compared with what the
        // built popup sends.
        CommandsOf(resource->popups[position], commands, greyed);
        TakingTarget owner;
        std::unique_ptr<QMenu> popup = ui::BuildPopup(GetParam(), position, &owner);
        ASSERT_NE(popup, nullptr);
        for (unsigned id : commands) {
            QAction* action = ui::FindCommandAction(*popup, id);
            ASSERT_NE(action, nullptr) << id;
            // Emptied before each trigger, so the comparison below fails if an entry sends its
            // command twice or sends another one.
            owner.m_Taken.clear();
            action->trigger();
            EXPECT_EQ(owner.m_Taken, std::vector<unsigned>{id});
        }
        for (const std::string& text : greyed) {
            // Looked up by text, because an entry without a command has no id to search for.
            QAction* entry = ui::FindMenuEntry(*popup, QString::fromStdString(text));
            ASSERT_NE(entry, nullptr) << text;
            EXPECT_FALSE(entry->isEnabled()) << text;
            EXPECT_EQ(ui::CommandIdOf(*entry), 0u) << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ContextMenus, MenuRoutingTest, ::testing::Values(210u, 222u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             // Makes the test names readable: 210 becomes "Menu210".
                             return "Menu" + std::to_string(info.param);
                         });

TEST(MenuTable, WholeMenuHasOnePopupPerPosition)
{
    std::unique_ptr<QMenu> menu = ui::BuildMenu(210);
    ASSERT_NE(menu, nullptr);
    const MenuResource* resource = FindMenu(210);
    ASSERT_NE(resource, nullptr);
    ASSERT_EQ(menu->actions().size(), static_cast<qsizetype>(resource->count));
    EXPECT_EQ(resource->count, 16u);
    // Index 15 is the last of the 16 popups, so this also shows that the order of the table is
    // kept.
    EXPECT_EQ(menu->actions()[15]->menu()->title(), "Log-Parameters");
    EXPECT_NE(ui::BuildMenu(222), nullptr);
}

TEST(MenuTable, UnknownMenuOrPositionGivesNone)
{
    EXPECT_EQ(FindMenu(211), nullptr);
    EXPECT_EQ(ui::BuildMenu(0), nullptr);
    EXPECT_EQ(ui::BuildMenu(128), nullptr);
    EXPECT_EQ(ui::BuildPopup(999, 0), nullptr);
    // With 16 popups the valid positions are 0 to 15, so 16 is the first one past the end.
    EXPECT_EQ(ui::BuildPopup(210, 16), nullptr);
    EXPECT_EQ(ui::BuildPopup(222, 16), nullptr);
    EXPECT_EQ(FindMenuPopup(222, 100), nullptr);
}

TEST(CmdUI, AppliesOnlyWhatWasSet)
{
    QAction action("Entry");
    // Disabled beforehand, so that an update object which enables by default would be noticed.
    action.setEnabled(false);
    ui::CmdUI untouched(1);
    untouched.ApplyTo(action);
    EXPECT_FALSE(action.isEnabled());
    EXPECT_FALSE(action.isCheckable());

    ui::CmdUI set(1);
    set.Enable();
    set.SetCheck(1);
    set.SetText("Other");
    set.ApplyTo(action);
    EXPECT_TRUE(action.isEnabled());
    EXPECT_TRUE(action.isChecked());
    EXPECT_EQ(action.text(), "Other");

    ui::CmdUI cleared(1);
    // A check state of 0 is a value that was set: it clears the mark, whereas not calling SetCheck
    // would leave it in place.
    cleared.SetCheck(0);
    cleared.ApplyTo(action);
    EXPECT_FALSE(action.isChecked());
}

} // namespace
