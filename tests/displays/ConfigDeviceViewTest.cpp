// The device configuration window on a started application and its real
// SQLite configuration, opened through view administration on the device
// document's edit copy: the icons and link speeds it shows and stores, the
// dial-up address, the name checks, renamed event owners, a commit the
// store refuses, class events copied only on OK, events added or deleted
// and then cancelled, a class deleted while the window is open, a new
// device, and the active test of a saved device. Stored rows are read back
// with the sqlite3 tool; the event editor is a recording stand-in.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/CCfgClass.h"
#include "config/CCfgDevice.h"
#include "config/CCfgEvent.h"
#include "config/CConfig.h"
#include "config/CWardlineSystemDoc.h"
#include "config/DisplayDocument.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "displays/ConfigTemplates.h"
#include "editors/ConfigDeviceView.h"
#include "editors/ConfigEditorHost.h"
#include "editors/ConfigEventList.h"
#include "editors/ScheduleTimeEdit.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "tests/shell/ActiveTestAppSupport.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/support/ButtonPress.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/DialogScript.h"
#include "tests/support/RefusingTrigger.h"

namespace {

using namespace shelltest;

// The application's side of the window, with the event editor and data
// logging recorded instead of done. Each close of the event editor notes
// whether the window's edit copy was still there.
class RecordingEditorHost : public ConfigEditorHost {
public:
    // The real host is borrowed and must outlive this object. Lookups go through to it, so the
    // window works on the application's own state, while opening editors and starting logging end
    // here.
    explicit RecordingEditorHost(ConfigEditorHost& real) : m_Real(real) {}

    ApplicationState& GetApplicationState() override { return m_Real.GetApplicationState(); }
    CWardlineSystemDoc& GetSystemDoc() override { return m_Real.GetSystemDoc(); }
    ExplorerInfo* FindItemInfo(const std::string& name) override { return m_Real.FindItemInfo(name); }
    // Notes the kind and keeps a pointer to the event, which belongs to the window's edit copy.
    // Closing does not reset the pointer, so it must be used before OK or Cancel ends that copy.
    void OpenEventConfiguration(EventInfo& event, ui::View*) override
    {
        m_Calls.push_back("open " + std::to_string(event.GetKind()));
        m_Opened = &event;
    }
    // The text depends on the state at the moment of the call: "close (edit open)" needs an owner
    // whose document is a DisplayDocument that still has an edit item. A null owner or another
    // document gives "close (no edit)".
    void CloseEventConfiguration(const ui::View* owner) override
    {
        auto* document = owner != nullptr ? dynamic_cast<DisplayDocument*>(owner->GetDocument()) : nullptr;
        m_Calls.push_back(document != nullptr && document->GetEditItem() != nullptr ? "close (edit open)"
                                                                                    : "close (no edit)");
    }
    // Reports success without starting anything, so that saving a device with CSV logging goes on
    // as usual.
    bool StartDeviceLogging(ExplorerInfo& device) override
    {
        m_Calls.push_back("logging " + device.GetName());
        return true;
    }

    std::vector<std::string> m_Calls;
    // Not owned; null until an event is opened, then the last one opened.
    EventInfo* m_Opened = nullptr;

private:
    ConfigEditorHost& m_Real;
};

// Pressing the Retry button of a message box.
void PressRetry(QWidget* box)
{
    modal::PressStandardButton(box, QMessageBox::Retry);
}

// Each test starts the application on a database of its own and drives the window through its
// controls. OK and Cancel close the window through posted events, so a test has to settle before
// it looks at what is left.
class ConfigDeviceViewTest : public MonitorControlTest {
protected:
    // srv (IP 10.0.0.2, one event of kind 1) and gw (IP 10.0.0.1, in class
    // "web"), the classes "web" (one event of kind 2) and "bare" (none).
    void SetUp() override
    {
        const std::string file = MakeConfiguredDatabase({}, {}, {{"srv", "10.0.0.2"}, {"gw", "10.0.0.1", false, "web"}});
        {
            // The block ends the store before StartApp opens the same file, so the application
            // reads the finished rows at its start.
            CConfig store;
            ASSERT_TRUE(store.Open(std::filesystem::path(file)));
            CCfgClass bare;
            bare.SetName("bare");
            ASSERT_TRUE(store.SaveClass(bare)) << store.GetErrorText();
            CCfgClassEvent classEvent;
            classEvent.SetOwnerName("web");
            classEvent.SetKind(2);
            // The threshold 70 is what the class event copy test looks for in the device's event
            // list.
            classEvent.SetThreshold(70);
            ASSERT_TRUE(store.SaveClassEvent(classEvent)) << store.GetErrorText();
        }
        StartApp(file);
        // Wraps the running application's host, so it can be made only after StartApp. The
        // template is then installed with the wrapper, which is how the windows come to call it.
        m_Host = std::make_unique<RecordingEditorHost>(m_App->GetConfigEditorHost());
        InstallDeviceConfigTemplate(*m_App, *m_App, *m_Host);
    }

    // Runs after a failed SetUp too, when there may be no application yet, hence the check on
    // m_App.
    void TearDown() override
    {
        // Windows a test left open close while the configuration is there.
        if (m_App)
            for (ui::Document* document : m_App->GetTemplate(CWardlineApp::TEMPLATE_DEVICE_CONFIG)->GetDocuments())
                document->OnCloseDocument();
        Settle();
    }

    // Two steps are needed. processEvents handles the posted close, but Qt holds back deferred
    // deletions when it is called outside an event loop, so those are sent explicitly. Without the
    // second step a closed view would still exist and the QPointer checks would say that the
    // window stayed open.
    static void Settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Uses find, so asking for a name that is gone gives null and adds no entry to the map. Saving
    // replaces the item of a device, so look it up again after OK.
    ExplorerInfo* Item(const std::string& name)
    {
        auto& map = m_App->GetDeviceMap();
        const auto found = map.find(name);
        return found != map.end() ? found->second : nullptr;
    }
    std::string DatabaseFile()
    {
        return m_App->GetSystemDoc().GetDatabasePath() + "/" + m_App->GetSystemDoc().GetDatabaseName();
    }
    // A failing select is reported through the tool's exit status; otherwise it could pass for an
    // empty result.
    std::string Rows(const std::string& select)
    {
        const CommandResult result = Sqlite(DatabaseFile(), select);
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }
    // The device's stored row: the columns asked for, joined by "|"; empty
    // when there is no such device.
    std::string DeviceRow(const std::string& name, const std::string& columns)
    {
        // The name goes into the SQL text as it is, so it must hold no single quote. No row gives
        // an empty string, while a row whose column is empty gives a lone line end; the tests rely
        // on that difference.
        return Rows("SELECT " + columns + " FROM CFGDEVICE WHERE DEVName = '" + name + "';");
    }
    // "owner:kind" of every stored device event, by ID.
    std::string DeviceEventRows()
    {
        // For example "srv:1" and "gw:2" on two lines. The order by ID puts newly stored events
        // last.
        return Rows("SELECT DEVICENAME || ':' || Kind FROM CFGDEVICEEVENT ORDER BY ID;");
    }

    // The open device configuration window (the first one), or null.
    ConfigDeviceView* Window()
    {
        for (ui::Document* document : m_App->GetTemplate(CWardlineApp::TEMPLATE_DEVICE_CONFIG)->GetDocuments())
            if (auto* view = dynamic_cast<ConfigDeviceView*>(document->GetFirstView()))
                return view;
        return nullptr;
    }
    // The view comes from Window(), which takes the first open window and does not look at the
    // name. A test that opens another device therefore closes the first window before. The name
    // must exist, since the item is dereferenced.
    ConfigDeviceView& Open(const std::string& name)
    {
        ExplorerInfo* item = Item(name);
        EXPECT_NE(item, nullptr) << name;
        m_App->GetViewAdministration().OpenDeviceConfiguration(*item);
        ConfigDeviceView* view = Window();
        EXPECT_NE(view, nullptr);
        return *view;
    }
    template <class Control>
    static Control* ControlOf(ConfigDeviceView& view, int id)
    {
        // The window's controls carry their numeric id as object name, so the id written in
        // decimal finds them.
        auto* control = view.findChild<Control*>(QString::number(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    // click() acts as the user's click does: it toggles a check box and does nothing on a disabled
    // button.
    static void Press(ConfigDeviceView& view, int id) { ControlOf<QAbstractButton>(view, id)->click(); }
    static void Type(ConfigDeviceView& view, int id, const QString& text) { ControlOf<QLineEdit>(view, id)->setText(text); }
    // OK pressed and the window's posted close handled; true when it closed.
    bool PressOkAndSettle(ConfigDeviceView& view)
    {
        // The QPointer turns null when the view is destroyed. After a result of true the caller's
        // reference is dead and must not be used.
        QPointer<ConfigDeviceView> watched(&view);
        Press(view, ConfigDeviceView::ID_OK);
        Settle();
        return watched.isNull();
    }
    // Cancel's counterpart of PressOkAndSettle, with the same rule for the reference when it
    // returns true.
    bool PressCancelAndSettle(ConfigDeviceView& view)
    {
        QPointer<ConfigDeviceView> watched(&view);
        Press(view, ConfigDeviceView::ID_CANCEL);
        Settle();
        return watched.isNull();
    }
    static void SelectFirstEvent(ConfigDeviceView& view)
    {
        ConfigEventList* list = view.GetEventList();
        // Sets the current cell and then selects its whole row, replacing an earlier selection.
        // The list must have at least one row.
        list->setCurrentIndex(list->GetModel()->index(0, 0));
        list->selectionModel()->select(list->currentIndex(),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    static void TriggerEventCommand(ConfigDeviceView& view, int command)
    {
        // Menu actions carry their command number as object name, like the controls. A failed
        // ASSERT here leaves this helper only, not the test.
        auto* action = view.GetEventMenu()->findChild<QAction*>(QString::number(command));
        ASSERT_NE(action, nullptr) << command;
        action->trigger();
    }

    // Borrowed by the installed template and its windows. TearDown closes those windows before the
    // fixture's members are destroyed.
    std::unique_ptr<RecordingEditorHost> m_Host;
};

// ---- What the window shows and stores back ----------------------------------------------------

struct IconCase {
    const char* stored;
    const char* shown;
    // The number of the bitmap the window previews for the entry shown.
    int preview;
    // The shown and the stored name can differ: "Portable" is shown as "Laptop" and must go back
    // as "Portable".
    const char* storedBack;
};

TEST_F(ConfigDeviceViewTest, ShowsTheStoredIconAndStoresItBackUntouched)
{
    const IconCase cases[] = {
        {"Switch", "Switch", 409, "Switch"},
        {"WAN", "WAN", 419, "WAN"},
        {"Portable", "Laptop", 404, "Portable"},
        // A name of no entry shows (and so keeps) the default.
        {"Toaster", "Default", 146, "Default"},
    };
    for (const IconCase& c : cases) {
        SCOPED_TRACE(c.stored);
        // Put straight into the record in memory, which the window reads; the database gets the
        // name only through OK. The item is looked up anew in each round because the OK of the
        // round before replaced it.
        Item("srv")->GetDevice()->SetIconName(c.stored);
        ConfigDeviceView& view = Open("srv");
        EXPECT_EQ(ControlOf<QComboBox>(view, ConfigDeviceView::IDC_BITMAP)->currentText().toStdString(), c.shown);
        EXPECT_EQ(view.GetPreviewBitmap(), c.preview);
        ASSERT_TRUE(PressOkAndSettle(view));
        EXPECT_EQ(DeviceRow("srv", "IconName"), std::string(c.storedBack) + "\n");
        EXPECT_EQ(Item("srv")->GetDevice()->GetIconName(), c.storedBack);
    }
}

// A speed that is not in the table gets an entry appended for it. Storing the selected entry's
// text would lose digits, since "1.2 MB" reads back as 1,200,000 and not 1,234,567, so the exact
// number has to travel with the entry.
TEST_F(ConfigDeviceViewTest, AStoredSpeedOutsideTheTableIsAnEntryOfItsOwnAndIsStoredBackUnchanged)
{
    // 1,234,567 bit/s is shown rounded ("1.2 MB") yet kept exactly.
    for (const std::uint32_t speed : {40'000'000u, 1'234'567u}) {
        SCOPED_TRACE(speed);
        Item("srv")->GetDevice()->SetMaxBandwidth(speed);
        ConfigDeviceView& view = Open("srv");
        auto* combo = ControlOf<QComboBox>(view, ConfigDeviceView::IDC_BANDWIDTH);
        // The table fills the indexes 0 to 26, so the added entry is the 28th, at index 27, and is
        // the one selected.
        EXPECT_EQ(combo->count(), 28);
        EXPECT_EQ(combo->currentIndex(), 27);
        EXPECT_EQ(combo->currentText(), speed == 40'000'000u ? QStringLiteral("40.0 MB") : QStringLiteral("1.2 MB"));
        ASSERT_TRUE(PressOkAndSettle(view));
        EXPECT_EQ(DeviceRow("srv", "MaxBandwidth"), std::to_string(speed) + "\n");
    }
}

struct TypedSpeedCase {
    const char* name;
    // Put into the combo box's edit field as free text, not chosen from its entries.
    const char* typed;
    // Stored bit/s; empty when the text is refused.
    const char* stored;
};

class TypedSpeedTest : public ConfigDeviceViewTest, public ::testing::WithParamInterface<TypedSpeedCase> {};

// One body for both outcomes, told apart by whether the case names a stored speed. Accepted text
// closes the window and is stored in bit/s; refused text brings one box, keeps the window open and
// changes neither the database nor the record.
TEST_P(TypedSpeedTest, IsStoredAsItsSpeedOrRefusedWithNothingStored)
{
    const TypedSpeedCase& c = GetParam();
    ConfigDeviceView& view = Open("srv");
    ControlOf<QComboBox>(view, ConfigDeviceView::IDC_BANDWIDTH)->setEditText(QString::fromUtf8(c.typed));
    // Taken after typing and before OK, so the comparison covers just what pressing OK does.
    const std::string before = SqliteDump(DatabaseFile());
    DialogScript script;
    if (std::string(c.stored).empty())
        script.ExpectBox(PressOk);
    const bool closed = PressOkAndSettle(view);
    if (std::string(c.stored).empty()) {
        ASSERT_EQ(script.GetSeen().size(), 1u);
        EXPECT_NE(script.GetSeen()[0].text.indexOf(QStringLiteral("is not a link speed")), -1)
            << script.GetSeen()[0].text.toStdString();
        EXPECT_FALSE(closed) << "the window stays for another speed";
        EXPECT_EQ(SqliteDump(DatabaseFile()), before);
        // srv has no speed set at the start, so a refused text must leave 0.
        EXPECT_EQ(Item("srv")->GetDevice()->GetMaxBandwidth(), 0u);
    } else {
        EXPECT_TRUE(closed);
        EXPECT_EQ(DeviceRow("srv", "MaxBandwidth"), std::string(c.stored) + "\n");
    }
}

// Units are decimal: "40 MB" is 40 x 1,000,000. A number without a unit is taken as bits, and the
// "(SONET)" of the table's entry does not get in the way. The limit is an unsigned 32-bit number,
// at most 4,294,967,295: 2,500,000,000 fits, while "5 GB" would be 5,000,000,000 and is refused.
INSTANTIATE_TEST_SUITE_P(
    Speeds, TypedSpeedTest,
    ::testing::Values(TypedSpeedCase{"FortyMegabits", "40 MB", "40000000"},
                      TypedSpeedCase{"TheSonetEntryText", "2.5 GB (SONET)", "2500000000"},
                      TypedSpeedCase{"PlainBits", "64000", "64000"},
                      TypedSpeedCase{"AWord", "fast", ""},
                      TypedSpeedCase{"BeyondThirtyTwoBits", "5 GB", ""}),
    [](const ::testing::TestParamInfo<TypedSpeedCase>& info) { return std::string(info.param.name); });

TEST_F(ConfigDeviceViewTest, DialUpSetsTheDialUpAddressAndDisablesAddressTypeAndActiveTest)
{
    ConfigDeviceView& view = Open("srv");
    auto* activeTest = ControlOf<QCheckBox>(view, ConfigDeviceView::IDC_ACTIVE_TEST);
    EXPECT_TRUE(activeTest->isEnabled()) << "an IP device can be tested";
    // The one click changes several controls: it fills in the fixed dial-up address, turns the
    // type to MAC and locks both, and it takes away the active test that was available a moment
    // before.
    Press(view, ConfigDeviceView::IDC_DIAL_UP);
    auto* address = ControlOf<QLineEdit>(view, ConfigDeviceView::IDC_ADDRESS);
    auto* type = ControlOf<QComboBox>(view, ConfigDeviceView::IDC_ADDRESS_TYPE);
    EXPECT_EQ(address->text(), QStringLiteral("53:45:4e:44:00:00"));
    EXPECT_EQ(type->currentText(), QStringLiteral("MAC"));
    EXPECT_FALSE(address->isEnabled());
    EXPECT_FALSE(type->isEnabled());
    EXPECT_FALSE(activeTest->isEnabled());
    ASSERT_TRUE(PressOkAndSettle(view));
    // The stored row has the dial-up flag 1, the type 1 that stands for MAC, and the address,
    // though none of them was typed.
    EXPECT_EQ(DeviceRow("srv", "DialUpDestination || '|' || AddressType || '|' || Address"),
              "1|1|53:45:4e:44:00:00\n");
}

TEST_F(ConfigDeviceViewTest, TheFieldsAreStoredAsEdited)
{
    // The application-wide setting is on before the window opens; ticking the device's own box
    // then leads to the "logging srv" call checked below.
    m_App->GetSystemSettings()->SetCsvLoggingEnabled(true);
    ConfigDeviceView& view = Open("srv");
    Type(view, ConfigDeviceView::IDC_DESCRIPTION, QStringLiteral("file server"));
    // The constant serves as the combo's index, so the entries must keep the order of the address
    // type constants. The row below shows the domain type as 3.
    ControlOf<QComboBox>(view, ConfigDeviceView::IDC_ADDRESS_TYPE)->setCurrentIndex(CCfgDevice::kAddressDomain);
    Type(view, ConfigDeviceView::IDC_ADDRESS, QStringLiteral("files.example.net"));
    Press(view, ConfigDeviceView::IDC_ACTIVE_TEST);
    // Just the hour and minute count in the checks of this test: 2:15 is entered on an arbitrary
    // day and read back as "02:15".
    ControlOf<ScheduleTimeEdit>(view, ConfigDeviceView::IDC_INTERVAL)
        ->SetValue(platform::OleDateTime(1899, 1, 1, 2, 15, 0));
    Press(view, ConfigDeviceView::IDC_CSV_LOGGING);
    Press(view, ConfigDeviceView::IDC_IP_CONVERSATIONS);
    ControlOf<QComboBox>(view, ConfigDeviceView::IDC_CLASS)->setCurrentText(QStringLiteral("bare"));
    // Entry 17 of the speed table is the one stored as 10,000,000.
    ControlOf<QComboBox>(view, ConfigDeviceView::IDC_BANDWIDTH)->setCurrentIndex(17);
    ASSERT_TRUE(PressOkAndSettle(view));
    // The columns are joined into one line so that a single comparison covers them. The order of
    // the expected text follows the select: description, type, address, the three flags, class,
    // speed and Column4Flag.
    EXPECT_EQ(DeviceRow("srv", "Description || '|' || AddressType || '|' || Address || '|' || ActiveTestEnabled || "
                               "'|' || CsvLogging || '|' || IpConversationReporting || '|' || ClassName || '|' || "
                               "MaxBandwidth || '|' || Column4Flag"),
              "file server|3|files.example.net|1|1|1|bare|10000000|0\n");
    const CCfgDevice* record = Item("srv")->GetDevice();
    ASSERT_NE(record, nullptr);
    // Read from the item looked up after OK, because saving puts a new item in the place of the
    // old one.
    EXPECT_EQ(record->GetActiveTestInterval().Format("%H:%M"), "02:15");
    // CSV logging on: the saved device's data logging is started.
    EXPECT_EQ(m_Host->m_Calls.back(), "logging srv");
    // The explorer shows it under its class now.
    EXPECT_NE(Item("srv")->GetTreeItem(), kNoTreeItem);
}

// ---- Names ----------------------------------------------------------------------------------------

TEST_F(ConfigDeviceViewTest, ASlashInTheNameIsStoredAsADash)
{
    ConfigDeviceView& view = Open("srv");
    Type(view, ConfigDeviceView::IDC_NAME, QStringLiteral("a/b"));
    ASSERT_TRUE(PressOkAndSettle(view));
    // The address found under "a-b" shows that the device itself moved; the empty result for "srv"
    // means there is no such row any more.
    EXPECT_EQ(DeviceRow("a-b", "Address"), "10.0.0.2\n");
    EXPECT_EQ(DeviceRow("srv", "Address"), "");
    EXPECT_NE(Item("a-b"), nullptr);
    EXPECT_EQ(Item("srv"), nullptr);
    // Events refer to their device by name, so the rename has to rewrite their owner as well.
    EXPECT_EQ(DeviceEventRows(), "a-b:1\n");
}

struct RefusedNameCase {
    const char* name;
    // The text put in the name field; it may be empty.
    const char* typed;
    // The whole text of the box, compared exactly. For a name in use it quotes what was typed,
    // "a/b", and not the "a-b" it would be stored as.
    const char* message;
    // A device made before the window opens.
    const char* existing = "";
};

class RefusedNameTest : public ConfigDeviceViewTest, public ::testing::WithParamInterface<RefusedNameCase> {};

// A refused name undoes the name alone. The field goes back to "srv", even after an empty name,
// while the changed description stays in the window, so a second OK can store it.
TEST_P(RefusedNameTest, IsToldStoresNothingAndPutsTheNameBack)
{
    const RefusedNameCase& c = GetParam();
    // The quiet call makes the device without opening a window, so Window() still finds the one
    // opened for srv.
    if (*c.existing != '\0')
        ASSERT_NE(m_App->GetSystemDoc().CreateNewDeviceQuiet(c.existing, ""), nullptr);
    ConfigDeviceView& view = Open("srv");
    Type(view, ConfigDeviceView::IDC_DESCRIPTION, QStringLiteral("changed"));
    Type(view, ConfigDeviceView::IDC_NAME, QString::fromUtf8(c.typed));
    const std::string before = SqliteDump(DatabaseFile());
    DialogScript script;
    script.ExpectBox(PressOk);
    EXPECT_FALSE(PressOkAndSettle(view)) << "the window stays open";
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text.toStdString(), c.message);
    EXPECT_EQ(ControlOf<QLineEdit>(view, ConfigDeviceView::IDC_NAME)->text(), QStringLiteral("srv"));
    EXPECT_EQ(SqliteDump(DatabaseFile()), before);
    // The record in memory keeps its empty description: what is typed stays in the window and its
    // edit copy until OK succeeds.
    EXPECT_EQ(Item("srv")->GetDevice()->GetDescription(), "");

    // With the name back, OK goes through.
    ASSERT_TRUE(PressOkAndSettle(view));
    // Nothing was typed again after the refusal, so this value can come just from the text that
    // survived in the field.
    EXPECT_EQ(DeviceRow("srv", "Description"), "changed\n");
}

// The second case needs a device "a-b" beforehand: "a/b" clashes only after its slash has become a
// dash. The others use names and devices already there.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedNameTest,
    ::testing::Values(RefusedNameCase{"AnotherDevicesName", "gw", "Name gw is already in use."},
                      // Stored as "a-b", which another device has.
                      RefusedNameCase{"ANameThatIsStoredAsAnothers", "a/b", "Name a/b is already in use.", "a-b"},
                      RefusedNameCase{"NoName", "", "Please enter or select a name"}),
    [](const ::testing::TestParamInfo<RefusedNameCase>& info) { return std::string(info.param.name); });

TEST_F(ConfigDeviceViewTest, RenamingBackToItsOwnNameIsNoClash)
{
    ConfigDeviceView& view = Open("srv");
    Type(view, ConfigDeviceView::IDC_NAME, QStringLiteral("box"));
    // Checks and takes over "box" without storing it, so the next check starts from an edit copy
    // with another name.
    EXPECT_TRUE(view.ValidateName(true));
    Type(view, ConfigDeviceView::IDC_NAME, QStringLiteral("srv"));
    // The configuration still has a device "srv", but it is the one being edited, so its own name
    // must not count as taken.
    EXPECT_TRUE(view.ValidateName(true));
    ASSERT_TRUE(PressOkAndSettle(view));
    EXPECT_EQ(DeviceRow("srv", "Address"), "10.0.0.2\n");
}

// The owner name of an event is kept both in the database and in the event's record in memory, so
// each round checks both. After Cancel they must still say "srv", after OK "nas".
TEST_F(ConfigDeviceViewTest, RenameThenCancelKeepsTheEventOwnersAndRenameThenOkMovesThem)
{
    ConfigDeviceView& cancelled = Open("srv");
    Type(cancelled, ConfigDeviceView::IDC_NAME, QStringLiteral("nas"));
    ASSERT_TRUE(PressCancelAndSettle(cancelled));
    EXPECT_EQ(DeviceEventRows(), "srv:1\n");
    ASSERT_NE(Item("srv"), nullptr);
    EXPECT_EQ(dynamic_cast<CCfgDeviceEvent*>(Item("srv")->GetEvent(0)->GetEventRecord())->GetOwnerName(), "srv");

    // A new window on the same device; the reference of the cancelled one is dead by now.
    ConfigDeviceView& committed = Open("srv");
    Type(committed, ConfigDeviceView::IDC_NAME, QStringLiteral("nas"));
    ASSERT_TRUE(PressOkAndSettle(committed));
    EXPECT_EQ(DeviceEventRows(), "nas:1\n");
    ASSERT_NE(Item("nas"), nullptr);
    EXPECT_EQ(dynamic_cast<CCfgDeviceEvent*>(Item("nas")->GetEvent(0)->GetEventRecord())->GetOwnerName(), "nas");
}

// ---- Commit ------------------------------------------------------------------------------------

TEST_F(ConfigDeviceViewTest, ACommitTheStoreRefusesOffersRetryAndCancelLeavesEverythingAsItWas)
{
    // These pointers and the tree node are kept to compare identity afterwards. Cancel must leave
    // the same item and the same record in place, not an equal copy put back.
    ExplorerInfo* item = Item("srv");
    const CCfgDevice* record = item->GetDevice();
    // Placed before the dump, so that it is present on both sides of the comparison.
    ASSERT_EQ(Sqlite(DatabaseFile(), RefusingEveryChange("CFGDEVICE")).status, 0);
    const std::string before = SqliteDump(DatabaseFile());
    const ExplorerTreeItem node = item->GetTreeItem();
    ConfigDeviceView& view = Open("srv");
    Type(view, ConfigDeviceView::IDC_DESCRIPTION, QStringLiteral("changed"));
    DialogScript script;
    script.ExpectBox(PressOk); // the store's own error
    // Answers the second box, which offers Retry or Cancel.
    script.ExpectBox(PressCancel);
    // A closed window does not mean a stored device: here it closes because the user gave up.
    EXPECT_TRUE(PressOkAndSettle(view)) << "the window closes after Cancel";
    ASSERT_EQ(script.GetSeen().size(), 2u);
    EXPECT_EQ(script.GetSeen()[1].text, QStringLiteral("Error updating Korvane Configuration Database."));
    EXPECT_EQ(SqliteDump(DatabaseFile()), before);
    EXPECT_EQ(Item("srv"), item);
    EXPECT_EQ(item->GetDevice(), record);
    EXPECT_EQ(record->GetDescription(), "");
    EXPECT_EQ(item->GetTreeItem(), node);
    // A replaced item stops being live, so a commit that fails must not have marked this one.
    EXPECT_TRUE(item->IsLive());
}

TEST_F(ConfigDeviceViewTest, RetryStoresTheChangeOnceTheStoreTakesIt)
{
    // Refusing INSERT is enough to make the save of an existing device fail, so the commit writes
    // its row by an insert.
    ASSERT_EQ(Sqlite(DatabaseFile(), RefusingTrigger("INSERT", "CFGDEVICE")).status, 0);
    ConfigDeviceView& view = Open("srv");
    Type(view, ConfigDeviceView::IDC_DESCRIPTION, QStringLiteral("changed"));
    DialogScript script;
    script.ExpectBox(PressOk);
    script.ExpectBox([this](QWidget* box) {
        // Dropped while the box is still open and before Retry, because the next attempt runs as
        // soon as the box closes.
        ASSERT_EQ(Sqlite(DatabaseFile(), "DROP TRIGGER " + RefusingTriggerName("INSERT", "CFGDEVICE") + ";").status, 0);
        PressRetry(box);
    });
    EXPECT_TRUE(PressOkAndSettle(view));
    // Both scripted boxes were used up, so the first attempt failed as intended and the value
    // stored below comes from the retry.
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(DeviceRow("srv", "Description"), "changed\n");
    EXPECT_EQ(Item("srv")->GetDevice()->GetDescription(), "changed");
}

// An open event editor works on an event of the edit copy, so it has to be closed while that copy
// exists. The recording host notes this at the moment of the call; closing too late would give
// "close (no edit)".
TEST_F(ConfigDeviceViewTest, TheEventEditorIsClosedBeforeTheEditCopyGoes)
{
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // The list is shared by both rounds, so it is emptied to compare the calls of one window.
        m_Host->m_Calls.clear();
        ConfigDeviceView& view = Open("srv");
        ASSERT_TRUE(ok ? PressOkAndSettle(view) : PressCancelAndSettle(view));
        EXPECT_EQ(m_Host->m_Calls, std::vector<std::string>{"close (edit open)"});
    }
}

// OK puts a new item into the device map and marks the old one as no longer live, which is how a
// holder of an old pointer can tell. The old item is still read after the save, so the test counts
// on a replaced item not being freed at once.
TEST_F(ConfigDeviceViewTest, TheReplacedItemIsNoLongerLive)
{
    // srv is in the explorer; "found" was made for its window only (as an
    // address the discovery adds), never shown.
    ExplorerInfo* found = m_App->GetSystemDoc().CreateNewDeviceQuiet("found", "");
    ASSERT_NE(found, nullptr);
    // Makes sure of the starting point: "found" has no node yet, so the node seen after OK was
    // made by the save.
    ASSERT_EQ(found->GetTreeItem(), kNoTreeItem);
    for (const std::string name : {"srv", "found"}) {
        SCOPED_TRACE(name);
        ExplorerInfo* old = Item(name);
        ConfigDeviceView& view = Open(name);
        ASSERT_TRUE(PressOkAndSettle(view));
        ASSERT_NE(Item(name), nullptr);
        ASSERT_NE(Item(name), old);
        EXPECT_FALSE(old->IsLive());
        EXPECT_TRUE(Item(name)->IsLive());
        EXPECT_NE(Item(name)->GetTreeItem(), kNoTreeItem);
    }
}

TEST_F(ConfigDeviceViewTest, ADeviceWhoseClassIsDeletedMeanwhileIsSavedWithoutIt)
{
    ConfigDeviceView& view = Open("gw");
    EXPECT_EQ(ControlOf<QComboBox>(view, ConfigDeviceView::IDC_CLASS)->currentText(), QStringLiteral("web"));
    ExplorerInfo* web = m_App->GetClassMap().at("web");
    // Happens while the window still shows "web" in its class box, so OK meets a class name that
    // no longer exists.
    ASSERT_TRUE(m_App->GetSystemDoc().DeleteClass(*web->GetClass()));
    ASSERT_TRUE(PressOkAndSettle(view));
    // A lone line end: the device's row is there and its class is empty. A missing row would have
    // given an empty string.
    EXPECT_EQ(DeviceRow("gw", "ClassName"), "\n");
    EXPECT_EQ(Item("gw")->GetDevice()->GetDeviceClass(), "");
}

// ---- Events -------------------------------------------------------------------------------------

TEST_F(ConfigDeviceViewTest, ListsTheDevicesEvents)
{
    ConfigDeviceView& view = Open("srv");
    ConfigEventList* list = view.GetEventList();
    ASSERT_EQ(list->GetRowCount(), 1);
    ASSERT_NE(list->GetEventAt(0), nullptr);
    EXPECT_EQ(list->GetEventAt(0)->GetKind(), 1);
    // The edit copy's event, not the configuration's.
    EXPECT_NE(list->GetEventAt(0), Item("srv")->GetEvent(0));
    EXPECT_EQ(list->GetText(0, 0), QString::fromStdString(Item("srv")->GetEvent(0)->GetKindName()));
    // The second column is the threshold, which was not set for srv's event.
    EXPECT_EQ(list->GetText(0, 1), QStringLiteral("0"));
}

// gw starts without events, the condition for being asked at all. Answering Yes puts copies of the
// class's events into the window's list, and they reach the database only with OK. Cancel runs
// first, so that the OK round also starts from an unchanged gw.
TEST_F(ConfigDeviceViewTest, ClassEventsAreCopiedOnYesAndStoredOnlyWithOk)
{
    // The number of device event records in the system document, to show that a cancelled copy
    // leaves none behind.
    const std::size_t eventRecords = m_App->GetSystemDoc().GetDeviceEvents().size();
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        ConfigDeviceView& view = Open("gw");
        ASSERT_EQ(view.GetEventList()->GetRowCount(), 0);
        auto* classes = ControlOf<QComboBox>(view, ConfigDeviceView::IDC_CLASS);
        DialogScript script;
        // A single answer is scripted for two changes of class, because "bare" has no events to
        // copy.
        script.ExpectBox(PressYes);
        classes->setCurrentText(QStringLiteral("bare")); // no events: nothing asked
        classes->setCurrentText(QStringLiteral("web"));
        ASSERT_EQ(script.GetSeen().size(), 1u);
        EXPECT_EQ(script.GetSeen()[0].text, QStringLiteral("Copy events from class web to this device?"));
        ASSERT_EQ(view.GetEventList()->GetRowCount(), 1);
        EXPECT_EQ(view.GetEventList()->GetText(0, 1), QStringLiteral("70"));
        EXPECT_EQ(DeviceEventRows(), "srv:1\n") << "nothing stored before OK";
        if (!ok) {
            ASSERT_TRUE(PressCancelAndSettle(view));
            EXPECT_EQ(DeviceEventRows(), "srv:1\n");
            EXPECT_EQ(Item("gw")->GetEventCount(), 0);
            EXPECT_EQ(m_App->GetSystemDoc().GetDeviceEvents().size(), eventRecords);
        } else {
            ASSERT_TRUE(PressOkAndSettle(view));
            // The copy belongs to the device gw and keeps the class event's kind 2.
            EXPECT_EQ(DeviceEventRows(), "srv:1\ngw:2\n");
            EXPECT_EQ(Item("gw")->GetEventCount(), 1);
            EXPECT_EQ(m_App->GetSystemDoc().GetDeviceEvents().size(), eventRecords + 1);
        }
    }
}

// srv already has an event in its list, so choosing "web" raises no question and the list stays as
// it was, even though that class has an event to offer.
TEST_F(ConfigDeviceViewTest, ChoosingAClassWhileTheListHasRowsAsksNothing)
{
    ConfigDeviceView& view = Open("srv");
    DialogScript script;
    ControlOf<QComboBox>(view, ConfigDeviceView::IDC_CLASS)->setCurrentText(QStringLiteral("web"));
    EXPECT_TRUE(script.GetSeen().empty());
    EXPECT_EQ(view.GetEventList()->GetRowCount(), 1);
}

// A new event goes into the window's list and to the editor at once, but into the database only
// with OK. The Cancel round comes first and must leave srv with its one event, as the OK round
// counts from there.
TEST_F(ConfigDeviceViewTest, ANewEventIsListedOpenedInTheEditorAndStoredOnlyWithOk)
{
    const std::size_t eventRecords = m_App->GetSystemDoc().GetDeviceEvents().size();
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        m_Host->m_Calls.clear();
        ConfigDeviceView& view = Open("srv");
        TriggerEventCommand(view, 32885); // Traffic / "Utilization High"
        EXPECT_EQ(m_Host->m_Calls, std::vector<std::string>{"open 5"});
        ASSERT_EQ(view.GetEventList()->GetRowCount(), 2);
        // The editor's OK changed the threshold: the list shows it again.
        ASSERT_NE(m_Host->m_Opened, nullptr);
        // Plays the editor's part by changing the opened event's record. The list does not show it
        // until the window is told through OnEventEditorClosed.
        m_Host->m_Opened->GetEventRecord()->SetThreshold(42);
        view.OnEventEditorClosed();
        EXPECT_EQ(view.GetEventList()->GetText(0, 1), QStringLiteral("42"));
        EXPECT_EQ(DeviceEventRows(), "srv:1\n");
        if (!ok) {
            ASSERT_TRUE(PressCancelAndSettle(view));
            EXPECT_EQ(DeviceEventRows(), "srv:1\n");
            EXPECT_EQ(Item("srv")->GetEventCount(), 1);
            // Nothing of the new event is left in the configuration.
            EXPECT_EQ(m_App->GetSystemDoc().GetDeviceEvents().size(), eventRecords);
        } else {
            ASSERT_TRUE(PressOkAndSettle(view));
            EXPECT_EQ(DeviceEventRows(), "srv:1\nsrv:5\n");
            // The threshold set through the editor's pointer is stored, so the editor had been
            // given the event that OK commits.
            EXPECT_EQ(Rows("SELECT Threshold FROM CFGDEVICEEVENT WHERE Kind = 5;"), "42\n");
            EXPECT_EQ(Item("srv")->GetEventCount(), 2);
        }
    }
}

TEST_F(ConfigDeviceViewTest, EditOpensTheSelectedEventAndNothingWithoutASelection)
{
    ConfigDeviceView& view = Open("srv");
    Press(view, ConfigDeviceView::IDC_EDIT);
    // Pressing Edit with no row selected must not reach the host, so its list of calls is still
    // empty.
    EXPECT_TRUE(m_Host->m_Calls.empty());
    SelectFirstEvent(view);
    Press(view, ConfigDeviceView::IDC_EDIT);
    // The 1 is the kind of srv's only event.
    EXPECT_EQ(m_Host->m_Calls, std::vector<std::string>{"open 1"});
}

// Deleting takes the event out of the window's list; the stored event goes only with OK. After the
// Cancel round the event must be back in a new window, or the second round would have nothing to
// select.
TEST_F(ConfigDeviceViewTest, DeleteThenCancelKeepsTheEventAndDeleteThenOkRemovesIt)
{
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        ConfigDeviceView& view = Open("srv");
        Press(view, ConfigDeviceView::IDC_DELETE);
        EXPECT_EQ(view.GetEventList()->GetRowCount(), 1) << "nothing without a selection";
        SelectFirstEvent(view);
        Press(view, ConfigDeviceView::IDC_DELETE);
        EXPECT_EQ(view.GetEventList()->GetRowCount(), 0);
        if (!ok) {
            ASSERT_TRUE(PressCancelAndSettle(view));
            EXPECT_EQ(DeviceEventRows(), "srv:1\n");
            EXPECT_EQ(Item("srv")->GetEventCount(), 1);
        } else {
            ASSERT_TRUE(PressOkAndSettle(view));
            EXPECT_EQ(DeviceEventRows(), "");
            EXPECT_EQ(Item("srv")->GetEventCount(), 0);
        }
    }
}

// ---- Windows --------------------------------------------------------------------------------------

TEST_F(ConfigDeviceViewTest, OpeningTwiceKeepsOneWindowCaptionedWithTheName)
{
    ConfigDeviceView& view = Open("srv");
    // The returned view is not needed: the number of documents shows whether a second window was
    // made.
    Open("srv");
    EXPECT_EQ(m_App->GetTemplate(CWardlineApp::TEMPLATE_DEVICE_CONFIG)->GetDocuments().size(), 1u);
    ASSERT_NE(view.GetParentFrame(), nullptr);
    EXPECT_EQ(view.GetParentFrame()->windowTitle(), QStringLiteral("Configure: srv"));
    EXPECT_EQ(ControlOf<QLineEdit>(view, ConfigDeviceView::IDC_NAME)->text(), QStringLiteral("srv"));
}

TEST_F(ConfigDeviceViewTest, ANewDeviceIsInTheExplorerWithItsWindowOpenAndSavedWithOk)
{
    // Unlike the quiet call, this one opens the configuration window itself, so the test fetches
    // it with Window() and does not call Open.
    ASSERT_TRUE(m_App->GetSystemDoc().CreateNewDevice("probe", ""));
    ExplorerInfo* item = Item("probe");
    ASSERT_NE(item, nullptr);
    EXPECT_NE(item->GetTreeItem(), kNoTreeItem);
    ConfigDeviceView* view = Window();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(ControlOf<QLineEdit>(*view, ConfigDeviceView::IDC_NAME)->text(), QStringLiteral("probe"));
    Type(*view, ConfigDeviceView::IDC_ADDRESS, QStringLiteral("10.0.0.9"));
    ASSERT_TRUE(PressOkAndSettle(*view));
    // Only the address was typed; the type 2 stored with it is what a new device starts with.
    EXPECT_EQ(DeviceRow("probe", "Address || '|' || AddressType"), "10.0.0.9|2\n");
    ASSERT_NE(Item("probe"), nullptr);
    EXPECT_NE(Item("probe")->GetTreeItem(), kNoTreeItem);
}

// ---- Active test ------------------------------------------------------------------------------------

class ConfigDeviceActiveTestTest : public ActiveTestAppTest {
protected:
    // Closes windows still open while m_App exists: a derived destructor runs before those of its
    // base classes. Events are processed afterwards so that posted closes are handled in time.
    ~ConfigDeviceActiveTestTest() override
    {
        if (m_App)
            for (ui::Document* document : m_App->GetTemplate(CWardlineApp::TEMPLATE_DEVICE_CONFIG)->GetDocuments())
                document->OnCloseDocument();
        QCoreApplication::processEvents();
    }
};

TEST_F(ConfigDeviceActiveTestTest, OkWithPerformActiveTestOnAnIpDeviceListsItInTheActiveTestMonitor)
{
    // The device starts with its active test off, and the ping is replaced by a function that
    // answers each request with a timeout, so no network is needed. Being listed in the monitor
    // does not depend on a reply.
    StartTesting(MakeTestDatabase({{"probe", CCfgDevice::kAddressIp, "10.1.1.9", false}}, {}),
                 [](const std::string&, int, const CPing::Options&) {
                     ActiveTestPingResult result;
                     result.errorCode = CPing::IP_REQ_TIMED_OUT;
                     return result;
                 });
    // The application's real host is used here without the recorder, because the effect looked for
    // is in the running application.
    InstallDeviceConfigTemplate(*m_App, *m_App, m_App->GetConfigEditorHost());
    QPointer<CDlg_ActiveTestMonitor> monitor = OpenMonitorWindow();
    ASSERT_NE(monitor, nullptr);
    ASSERT_TRUE(SettleMonitorWindow());
    // Empty before the window is opened, so "probe" can get into the list only through the change
    // made below.
    EXPECT_TRUE(DeviceColumn(*monitor).empty());

    m_App->GetViewAdministration().OpenDeviceConfiguration(*Item("probe"));
    auto* view = dynamic_cast<ConfigDeviceView*>(
        m_App->GetTemplate(CWardlineApp::TEMPLATE_DEVICE_CONFIG)->GetDocuments().at(0)->GetFirstView());
    ASSERT_NE(view, nullptr);
    // The box is off in the stored device, so one click turns the active test on.
    view->findChild<QCheckBox*>(QString::number(ConfigDeviceView::IDC_ACTIVE_TEST))->click();
    EXPECT_TRUE(view->OnOK());
    QCoreApplication::processEvents();
    ASSERT_TRUE(SettleMonitorWindow());
    // The monitor window was open the whole time, so the saved device has to reach it without its
    // being opened again.
    EXPECT_EQ(DeviceColumn(*monitor), std::vector<std::string>{"probe"});
}

} // namespace
