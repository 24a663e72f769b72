// View administration: which window each open reuses, the titles and
// captions of new windows, the refusals, data logging, the closing of an
// object's windows and the two combo-box helpers. The templates get
// stand-in documents, frames and views (WindowFactories.h).
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "config/CCfgClass.h"
#include "config/CCfgLogGroupLevel.h"
#include "config/CWardlineSystemDoc.h"
#include "config/EventInfo.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/MainWindowBase.h"
#include "shell/CDlgNames.h"
#include "shell/ViewAdmin.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/shell/WindowFactories.h"
#include "tests/support/SystemEvents.h"

namespace shelltest {
namespace {

using App = CWardlineApp;

// The configured objects the tests open, with their records.
struct TestObjects {
    // The items are given pointers to the records that sit beside them, so a TestObjects has to
    // stay where it was built: the items of a copy would still name the records of the first one.
    TestObjects()
    {
        serverRecord.SetName("Server");
        serverRecord.SetAddressType(CCfgDevice::kAddressIp);
        serverRecord.SetAddress("10.1.1.1");
        Bind(server, ExplorerInfo::KIND_DEVICE, "Server", &serverRecord);
        unaddressedRecord.SetName("Printer");
        // An address type of 0 counts as having no address. It is what makes OpenDeviceView turn
        // this device down, with a system event instead of a window.
        unaddressedRecord.SetAddressType(0);
        Bind(unaddressed, ExplorerInfo::KIND_DEVICE, "Printer", &unaddressedRecord);
        lanRecord.SetName("LAN");
        // Index 0 is a usable adapter, so the network view of "LAN" opens. "Office" below gets -1,
        // for which OpenNetworkView shows its "not in use" box.
        lanRecord.SetAdapterIndex(0);
        Bind(lan, ExplorerInfo::KIND_NETWORK, "LAN", &lanRecord);
        officeRecord.SetName("Office");
        officeRecord.SetAdapterIndex(-1);
        Bind(office, ExplorerInfo::KIND_NETWORK, "Office", &officeRecord);
        routersRecord.SetName("Routers");
        Bind(routers, ExplorerInfo::KIND_CLASS, "Routers", &routersRecord);
        // The log group has no record to bind, so only its kind and name are set. The log windows
        // are opened and closed by that name.
        alarms.SetKind(ExplorerInfo::KIND_LOG_GROUP);
        alarms.SetName("Alarms");
    }

    // Static, so that a test can also bind an item of its own, as the temporary device and the
    // "Servers" class do. The record is passed by pointer and must live as long as the item.
    static void Bind(ExplorerInfo& item, int kind, const std::string& name, ExplorerInfo::Record record)
    {
        item.SetKind(kind);
        item.SetName(name);
        item.SetRecord(record);
    }

    // The records are declared before the items. Members are destroyed in reverse order, so no
    // item outlives the record it was bound to.
    CCfgDevice serverRecord;
    CCfgDevice unaddressedRecord;
    CCfgNet lanRecord;
    CCfgNet officeRecord;
    CCfgClass routersRecord;
    ExplorerInfo server;
    ExplorerInfo unaddressed;
    ExplorerInfo lan;
    ExplorerInfo office;
    ExplorerInfo routers;
    ExplorerInfo alarms;
};

class ViewAdminTest : public MonitorControlTest {
protected:
    void SetUp() override
    {
        StartApp();
        for (int index = 0; index < App::TEMPLATE_COUNT; ++index)
            if (index != App::TEMPLATE_DEVICE_LOGGING && index != App::TEMPLATE_NETWORK_LOGGING)
                InstallTestWindows(*m_App, index);
    }

    ViewAdmin& Admin() { return m_App->GetViewAdministration(); }
    // Tests rely on the order of this list: the last entry is taken to be the newest document.
    std::vector<TestWindowDocument*> Documents(int index) { return TestDocumentsOf(*m_App, index); }
    // Goes by way of the first view, so a document without views, such as a logging document,
    // gives null. The document itself must not be null.
    static ui::Frame* FrameOf(ui::Document* document)
    {
        return document->GetFirstView() != nullptr ? document->GetFirstView()->GetParentFrame() : nullptr;
    }
    // Runs the queued closes and deletes.
    static void Settle()
    {
        // The order matters. Running the queued closes can post deferred deletes, and
        // processEvents alone does not carry those out when called outside an event loop; the
        // second call sends them for all objects.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Copies the texts as they are now. The log may already hold events from the start of the
    // program, so tests take the size before and after an action and compare the difference.
    std::vector<std::string> SystemEventTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& event : SystemEventsOf(*m_App->GetLogDoc()))
            texts.push_back(event.text);
        return texts;
    }
    // Data logging depends on this setting: with it off, StartDeviceLogging returns false and
    // makes no document.
    void EnableCsvLogging(bool on) { m_App->GetSystemSettings()->SetCsvLoggingEnabled(on); }

    TestObjects m_Objects;
};

// ---- Find or open ---------------------------------------------------------------------

struct OpenCase {
    // Becomes the end of the test's name, so it has to be unique in its table and made of letters,
    // digits or underscores. The other case tables use their names in the same way.
    std::string name;
    int templateIndex;
    // Receives the administration and the objects as arguments because the table belongs to no
    // fixture; they exist only once a test runs. Where the open returns a result, the lambda
    // checks it too.
    std::function<void(ViewAdmin&, TestObjects&)> open;
    // After two opens.
    std::size_t documents;
    // kDisplayTitle: the item's display title.
    std::string title;
    // The expected window title of the frame, which can differ from the document's title:
    // "Routers" against "Configure: Routers". kDisplayTitle is accepted here as well.
    std::string caption;
};

// A marker, not a real title. The display title comes from the item at run time, so the test
// replaces the marker with GetDisplayTitle() of the document's own item before it compares.
const std::string kDisplayTitle = "<display title>";

class ViewAdminOpenTest : public ViewAdminTest, public ::testing::WithParamInterface<OpenCase> {};

// The number of documents shows whether a window was reused: 1 means that the second open found
// the first document, 2 means that it made another. Title and caption are checked on each of them,
// so a second window must be labelled like the first.
TEST_P(ViewAdminOpenTest, OpeningTwiceGivesTheExpectedWindows)
{
    const OpenCase& c = GetParam();
    c.open(Admin(), m_Objects);
    // Another window comes to the front meanwhile.
    ASSERT_NE(m_App->GetTemplate(App::TEMPLATE_WEB)->OpenDocumentFile("page"), nullptr);
    c.open(Admin(), m_Objects);
    const auto documents = Documents(c.templateIndex);
    // Has to stop the test on a mismatch, since back() below needs a list that is not empty.
    ASSERT_EQ(documents.size(), c.documents);
    for (TestWindowDocument* document : documents) {
        // A log view is opened by a group's name and may have no item, in which case the display
        // title is taken as empty.
        const std::string displayTitle = document->m_Item != nullptr ? document->m_Item->GetDisplayTitle() : "";
        EXPECT_EQ(document->GetTitle(), c.title == kDisplayTitle ? displayTitle : c.title);
        ui::Frame* frame = FrameOf(document);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(frame->windowTitle().toStdString(), c.caption == kDisplayTitle ? displayTitle : c.caption);
    }
    // The window opened last, or found again, is the active one.
    EXPECT_EQ(ui::MainWindowBase::Instance()->ActiveFrame(), FrameOf(documents.back()));
}

// Device and network views get a new window at each open. Class views, log views and the
// configurations are found again. The log view with the empty name has an empty title, so its
// caption ends right after "Log View: ".
INSTANTIATE_TEST_SUITE_P(
    Opens, ViewAdminOpenTest,
    ::testing::Values(
        OpenCase{"DeviceViewTwiceOpensTwoWindows", App::TEMPLATE_DEVICE_DISPLAY,
                 [](ViewAdmin& a, TestObjects& o) { EXPECT_TRUE(a.OpenDeviceView(o.server)); }, 2, kDisplayTitle,
                 kDisplayTitle},
        OpenCase{"NetworkViewTwiceOpensTwoWindows", App::TEMPLATE_NETWORK_DISPLAY,
                 [](ViewAdmin& a, TestObjects& o) { EXPECT_TRUE(a.OpenNetworkView(o.lan)); }, 2, kDisplayTitle,
                 kDisplayTitle},
        OpenCase{"ClassViewTwiceActivatesTheFirstWindow", App::TEMPLATE_CLASS_DISPLAY,
                 [](ViewAdmin& a, TestObjects& o) { EXPECT_TRUE(a.OpenClassView(o.routers)); }, 1, kDisplayTitle,
                 "Class View: Routers"},
        OpenCase{"AllEventsLogViewTwiceOpensOneWindow", App::TEMPLATE_LOG_VIEW,
                 [](ViewAdmin& a, TestObjects&) { a.OpenLogView(""); }, 1, "", "Log View: "},
        OpenCase{"LogViewByGroupNameTwiceOpensOneWindow", App::TEMPLATE_LOG_VIEW,
                 [](ViewAdmin& a, TestObjects&) { a.OpenLogView("Alarms"); }, 1, "Alarms", "Log View: Alarms"},
        OpenCase{"DeviceConfigurationTwiceActivatesTheFirstWindow", App::TEMPLATE_DEVICE_CONFIG,
                 [](ViewAdmin& a, TestObjects& o) { a.OpenDeviceConfiguration(o.server); }, 1, "Server",
                 "Configure: Server"},
        OpenCase{"ClassConfigurationTwiceActivatesTheFirstWindow", App::TEMPLATE_CLASS_CONFIG,
                 [](ViewAdmin& a, TestObjects& o) { a.OpenClassConfiguration(o.routers); }, 1, "Routers",
                 "Configure: Routers"},
        OpenCase{"NetworkConfigurationTwiceActivatesTheFirstWindow", App::TEMPLATE_NETWORK_CONFIG,
                 [](ViewAdmin& a, TestObjects& o) { a.OpenNetworkConfiguration(o.lan); }, 1, "LAN",
                 "Configure: LAN"}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

TEST_F(ViewAdminTest, ADocumentIsBoundToItsObjectAndOpenedByNameWithoutTouchingAFile)
{
    ASSERT_TRUE(Admin().OpenDeviceView(m_Objects.server));
    Admin().OpenDeviceConfiguration(m_Objects.server);
    TestWindowDocument* configuration = Documents(App::TEMPLATE_DEVICE_CONFIG).at(0);
    // Compares addresses, not names: the document must be tied to this very object, since the
    // windows of an object are later looked up to be closed.
    EXPECT_EQ(configuration->m_Item, &m_Objects.server);
    // The template was asked to open "Server", a plain name that would be a relative path if it
    // were used as a file. The last check makes sure that no such file appeared in the working
    // directory.
    EXPECT_EQ(configuration->m_OpenedWith, "Server");
    // Editing must have begun, and just once, by the time the configuration window is open.
    EXPECT_EQ(configuration->m_BeginEdits, 1);
    EXPECT_FALSE(std::filesystem::exists("Server"));
}

TEST_F(ViewAdminTest, OpeningAConfigurationClosesTheObjectsDisplayWindowsFirst)
{
    // Two views of the same device, so that closing only the first one found would leave a window
    // behind and fail the test.
    ASSERT_TRUE(Admin().OpenDeviceView(m_Objects.server));
    ASSERT_TRUE(Admin().OpenDeviceView(m_Objects.server));
    ASSERT_TRUE(Admin().OpenClassView(m_Objects.routers));
    Admin().OpenDeviceConfiguration(m_Objects.server);
    Admin().OpenClassConfiguration(m_Objects.routers);
    // The display windows are counted only after the event loop has run, because their closes may
    // still be queued when the configuration opens.
    Settle();
    EXPECT_TRUE(Documents(App::TEMPLATE_DEVICE_DISPLAY).empty());
    EXPECT_TRUE(Documents(App::TEMPLATE_CLASS_DISPLAY).empty());
    EXPECT_EQ(Documents(App::TEMPLATE_DEVICE_CONFIG).size(), 1u);
    EXPECT_EQ(Documents(App::TEMPLATE_CLASS_CONFIG).size(), 1u);
}

TEST_F(ViewAdminTest, ALogDocumentMadeElsewhereIsNeverReused)
{
    // A log window of the same group opened by another part of the program.
    ui::Document* other = m_App->GetTemplate(App::TEMPLATE_LOG_VIEW)->OpenDocumentFile("Alarms");
    ASSERT_NE(other, nullptr);
    Admin().OpenLogView("Alarms");
    Admin().OpenLogView("Alarms");
    const auto documents = Documents(App::TEMPLATE_LOG_VIEW);
    // Two is the only right number here. One would mean that the foreign document was reused, and
    // three that the second open did not find the administration's own log view again.
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0], other);
    EXPECT_FALSE(documents[1]->IsAdministered());
}

TEST_F(ViewAdminTest, AnAllEventsLogViewIsNotTakenForAGroupsLogView)
{
    // The empty name is a filter of its own and not a wildcard. Were it to match any log view, the
    // open for "Alarms" would bring up this window and show all events.
    Admin().OpenLogView("");
    Admin().OpenLogView("Alarms");
    EXPECT_EQ(Documents(App::TEMPLATE_LOG_VIEW).size(), 2u);
}

TEST_F(ViewAdminTest, AClassDocumentWhoseFirstViewIsNoSummaryIsPassedOver)
{
    // The class windows' first view is another kind of view.
    InstallTestWindows(*m_App, App::TEMPLATE_CLASS_DISPLAY, true, App::TEMPLATE_CLASS_CONFIG);
    ASSERT_TRUE(Admin().OpenClassView(m_Objects.routers));
    ASSERT_TRUE(Admin().OpenClassView(m_Objects.routers));
    // The same two opens give one window in the table above. Here the first document belongs to
    // the right class, but its first view is not the expected kind, so the second open does not
    // accept it and makes a new one.
    EXPECT_EQ(Documents(App::TEMPLATE_CLASS_DISPLAY).size(), 2u);
}

TEST_F(ViewAdminTest, AClassDocumentWithoutAViewIsNotOpenedAgain)
{
    // CreateNewDocument gives a document without frame or view. Setting the item by hand makes the
    // search for the class find it.
    ui::Document* document = m_App->GetTemplate(App::TEMPLATE_CLASS_DISPLAY)->CreateNewDocument();
    dynamic_cast<TestWindowDocument*>(document)->SetExplorerItem(&m_Objects.routers);
    // The search ends at the document it found: with no view to activate, the open fails and does
    // not fall through to making a second document.
    EXPECT_FALSE(Admin().OpenClassView(m_Objects.routers));
    EXPECT_EQ(Documents(App::TEMPLATE_CLASS_DISPLAY).size(), 1u);
}

TEST_F(ViewAdminTest, ATemplateThatMakesNoDocumentOpensNothing)
{
    // Replaces the factories installed in SetUp with empty ones, so the template has nothing to
    // make a document from.
    m_App->SetTemplateFactories(App::TEMPLATE_DEVICE_DISPLAY, {}, {}, {});
    EXPECT_FALSE(Admin().OpenDeviceView(m_Objects.server));
    EXPECT_EQ(m_App->GetTemplate(App::TEMPLATE_DEVICE_DISPLAY)->GetDocumentCount(), 0u);
}

// ---- Refusals --------------------------------------------------------------------------

struct RefusalCase {
    std::string name;
    // Also checks the return value of those opens that have one: false for a network view, null
    // for the monitor dialog.
    std::function<void(ViewAdmin&, TestObjects&)> open;
    // The whole text of the message box, compared exactly, with the object's name already filled
    // in.
    std::string box;
};

class ViewAdminRefusalTest : public ViewAdminTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ViewAdminRefusalTest, IsRefusedWithAMessageAndOpensNothing)
{
    // The script has to be ready before the open is called. The message box is modal, so without
    // an answer waiting the call would not return.
    DialogScript script;
    script.ExpectBox(PressOk);
    GetParam().open(Admin(), m_Objects);
    // Exactly one box: a refusal that was silent or reported twice fails here, before the text of
    // the first entry is read.
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text.toStdString(), GetParam().box);
    // Goes through every template and not just the one concerned, so a window opened by mistake in
    // any of them is noticed.
    for (int index = 0; index < App::TEMPLATE_COUNT; ++index)
        EXPECT_EQ(m_App->GetTemplate(index)->GetDocumentCount(), 0u) << "template " << index;
}

// Only the network's message names its object. The other three share one fixed text, although they
// are refused for different reasons: the monitor is not running, or active testing is not
// available.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ViewAdminRefusalTest,
    ::testing::Values(
        RefusalCase{"NetworkNotInUse",
                    [](ViewAdmin& a, TestObjects& o) { EXPECT_FALSE(a.OpenNetworkView(o.office)); },
                    "Network I/F Office not in use."},
        RefusalCase{"TraceRouteBeforeTheMonitorRuns",
                    [](ViewAdmin& a, TestObjects&) { a.OpenTraceRouteDialog("host", "10.1.1.1", "Server"); },
                    "This feature is not available."},
        RefusalCase{"ActiveTestWithoutActiveTesting",
                    [](ViewAdmin& a, TestObjects& o) { a.OpenActiveTestDialog(o.server); },
                    "This feature is not available."},
        RefusalCase{"ActiveTestMonitorWithoutActiveTesting",
                    [](ViewAdmin& a, TestObjects&) { EXPECT_EQ(a.OpenActiveTestMonitorDialog(), nullptr); },
                    "This feature is not available."}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(ViewAdminTest, ADeviceWithoutAnAddressTypeOpensNothingAndLogsASystemEventNamingIt)
{
    // The count before the call separates the event of this refusal from those logged earlier.
    const std::size_t before = SystemEventTexts().size();
    EXPECT_FALSE(Admin().OpenDeviceView(m_Objects.unaddressed));
    EXPECT_TRUE(Documents(App::TEMPLATE_DEVICE_DISPLAY).empty());
    const auto texts = SystemEventTexts();
    ASSERT_EQ(texts.size(), before + 1);
    EXPECT_NE(texts.back().find("Printer"), std::string::npos) << texts.back();
    // A percent sign left in the text would mean that a placeholder of the message was never
    // filled in.
    EXPECT_EQ(texts.back().find('%'), std::string::npos) << texts.back();
}

TEST_F(ViewAdminTest, AnActiveTestAskedForFromAnotherThreadIsHandledOnTheUserInterfaceThread)
{
    DialogScript script;
    script.ExpectBox(PressOk);
    // The call is made from a thread that owns no windows, so the box must not be shown there.
    std::thread other([this] { Admin().OpenActiveTestDialog(m_Objects.server); });
    // The join shows that the call returns without waiting for the user interface: this thread is
    // blocked here and could not serve it. It also means that the script is read only after the
    // other thread has ended.
    other.join();
    EXPECT_TRUE(script.GetSeen().empty());
    // The request waits in the user-interface thread's event queue.
    QCoreApplication::processEvents();
    // Once the event loop has run, the request ends in the same refusal as a direct call.
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text.toStdString(), "This feature is not available.");
}

// Pairs the opening of an editor with the application's flag that says whether such an editor is
// open.
struct SingleEditorCase {
    std::string name;
    int templateIndex;
    // Sets the flag by hand, so that the test controls it independently of the documents that
    // exist.
    std::function<void(CWardlineApp&, bool)> setOpen;
    std::function<void(ViewAdmin&, TestObjects&, EventInfo&)> open;
};

class ViewAdminSingleEditorTest : public ViewAdminTest, public ::testing::WithParamInterface<SingleEditorCase> {};

// The count goes 1, 1, 2: the first open makes a document, the second is refused while the flag is
// set, and the third makes another once it is cleared. No dialog script is set up, since the
// refusal shows no box.
TEST_P(ViewAdminSingleEditorTest, ASecondEditorIsRefusedSilentlyWhileOneIsOpen)
{
    const SingleEditorCase& c = GetParam();
    EventInfo event;
    c.open(Admin(), m_Objects, event);
    ASSERT_EQ(Documents(c.templateIndex).size(), 1u);
    c.setOpen(*m_App, true);
    c.open(Admin(), m_Objects, event);
    EXPECT_EQ(Documents(c.templateIndex).size(), 1u);
    c.setOpen(*m_App, false);
    c.open(Admin(), m_Objects, event);
    // The first document is still there, so the flag decides and not the presence of an editor's
    // document.
    EXPECT_EQ(Documents(c.templateIndex).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Editors, ViewAdminSingleEditorTest,
    ::testing::Values(SingleEditorCase{"LogGroupConfiguration", App::TEMPLATE_LOG_GROUP_CONFIG,
                                       [](CWardlineApp& app, bool open) { app.SetLogGroupEditorOpen(open); },
                                       [](ViewAdmin& a, TestObjects& o, EventInfo&) {
                                           a.OpenLogGroupConfiguration(o.alarms);
                                       }},
                      SingleEditorCase{"EventConfiguration", App::TEMPLATE_EVENT_CONFIG,
                                       [](CWardlineApp& app, bool open) { app.SetEventEditorOpen(open); },
                                       [](ViewAdmin& a, TestObjects&, EventInfo& e) {
                                           a.OpenEventConfiguration(e, nullptr);
                                       }}),
    [](const ::testing::TestParamInfo<SingleEditorCase>& info) { return info.param.name; });

TEST_F(ViewAdminTest, ALogGroupEditorIsTitledWithTheGroupItLoaded)
{
    Admin().OpenLogGroupConfiguration(m_Objects.alarms);
    TestWindowDocument* document = Documents(App::TEMPLATE_LOG_GROUP_CONFIG).at(0);
    // The title is taken from the group name that the document loaded. The caption is that plain
    // name too, without the "Configure: " of the device, class and network windows.
    EXPECT_EQ(document->m_LogGroupName, "Alarms");
    EXPECT_EQ(document->GetTitle(), "Alarms");
    EXPECT_EQ(FrameOf(document)->windowTitle(), QStringLiteral("Alarms"));
}

// ---- Data logging ----------------------------------------------------------------------

struct LoggingCase {
    std::string name;
    bool csvLogging;
    // With false nothing is installed, and the logging template stays as SetUp left it.
    bool templateMakesDocuments;
    // Used only when the template makes documents; otherwise there is no document that could
    // start.
    bool startSucceeds;
    // The result expected of the first start. That of the second is derived from the number of
    // documents.
    bool result;
    // Counted after both starts. It cannot exceed 1, as a running logging document is reused and a
    // failed one is dropped.
    std::size_t documents;
    // Stands for one event per start, so the log must grow by 2 when it is set and by 0 when it is
    // not.
    bool failureEvent;
};

class ViewAdminLoggingTest : public ViewAdminTest, public ::testing::WithParamInterface<LoggingCase> {};

TEST_P(ViewAdminLoggingTest, StartingDeviceLoggingTwice)
{
    const LoggingCase& c = GetParam();
    EnableCsvLogging(c.csvLogging);
    if (c.templateMakesDocuments) {
        InstallTestWindows(*m_App, App::TEMPLATE_DEVICE_LOGGING, false);
        // Replaces the document factory just installed with one whose documents start or fail as
        // the case demands. The frame and view factories stay empty, since logging runs without a
        // window.
        m_App->SetTemplateFactories(
            App::TEMPLATE_DEVICE_LOGGING,
            [starts = c.startSucceeds] {
                auto document = std::make_unique<TestWindowDocument>();
                document->m_LoggingStarts = starts;
                return std::unique_ptr<ui::Document>(std::move(document));
            },
            {}, {});
    }
    const std::size_t before = SystemEventTexts().size();
    // For the failing case this returns false, logs one event and keeps no document; the second
    // start then does the same, giving 0 documents and 2 events.
    EXPECT_EQ(Admin().StartDeviceLogging(m_Objects.server), c.result);
    const bool second = Admin().StartDeviceLogging(m_Objects.server);
    // A started logging document is found again; one that failed to start
    // was not kept, so the second start tries (and reports) again.
    EXPECT_EQ(second, c.documents == 1u);
    const auto documents = Documents(App::TEMPLATE_DEVICE_LOGGING);
    ASSERT_EQ(documents.size(), c.documents);
    if (!documents.empty()) {
        EXPECT_EQ(documents[0]->m_Item, &m_Objects.server);
        EXPECT_EQ(documents[0]->m_OpenedWith, "Server");
        // The document works unseen: it is bound to its device and opened by name like the others,
        // but has no view.
        EXPECT_EQ(documents[0]->GetFirstView(), nullptr);
    }
    const auto texts = SystemEventTexts();
    // Logging that is switched off, or a template without documents, adds nothing to the log. Only
    // a document that was made and then failed to start is reported.
    ASSERT_EQ(texts.size(), before + (c.failureEvent ? 2u : 0u));
    if (c.failureEvent) {
        EXPECT_EQ(texts.back(), "Cannot start data logging for Server");
    }
}

INSTANTIATE_TEST_SUITE_P(Logging, ViewAdminLoggingTest,
                         ::testing::Values(LoggingCase{"WithCsvLoggingOffMakesNoDocument", false, true, true, false,
                                                       0u, false},
                                           LoggingCase{"MakesOneViewlessDocument", true, true, true, true, 1u, false},
                                           LoggingCase{"ThatFailsToStartKeepsNoDocumentAndLogsEachFailure", true,
                                                       true, false, false, 0u, true},
                                           LoggingCase{"WithATemplateThatMakesNoDocumentLogsNothing", true, false,
                                                       true, false, 0u, false}),
                         [](const ::testing::TestParamInfo<LoggingCase>& info) { return info.param.name; });

// The address details of a host: a modeless window of its own listing the
// configured device of its IP address; OK closes it and it deletes itself.
TEST_F(ViewAdminTest, AddressDetailsOpenAModelessWindowThatDeletesItselfOnOk)
{
    // A QPointer turns null when its object is destroyed, which is how the end of the test can
    // tell that the dialog is gone. A plain pointer would be left dangling.
    QPointer<CDlgNames> dialog =
        Admin().OpenAddressDetailsDialog("server.lan", "02:4b:56:00:00:09", "10.1.1.1", "", 0);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    // Without a parent no other widget will delete the dialog, so it has to do that itself when it
    // closes.
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Name Detail"));
    EXPECT_EQ(dialog->DnsEdit()->text(), QStringLiteral("server.lan"));
    EXPECT_EQ(dialog->IpEdit()->text(), QStringLiteral("10.1.1.1"));
    EXPECT_EQ(dialog->IpxEdit()->text(), QString());
    EXPECT_EQ(dialog->MacEdit()->text(), QStringLiteral("02:4b:56:00:00:09"));
    // Must hold before the first entry is read, because item(0) is null in an empty list.
    ASSERT_EQ(dialog->DeviceList()->count(), 1);
    EXPECT_EQ(dialog->DeviceList()->item(0)->text(), QStringLiteral("Server"));

    modal::PressOk(dialog);
    // Pressing OK leaves the deletion to the event loop, so the pointer is checked only after the
    // deferred deletes have run.
    Settle();
    EXPECT_TRUE(dialog.isNull());
}

// ---- Closing --------------------------------------------------------------------------------

TEST_F(ViewAdminTest, ClosingADevicesWindowsNowLeavesNothingOfThemBehind)
{
    InstallTestWindows(*m_App, App::TEMPLATE_DEVICE_LOGGING, false);
    EnableCsvLogging(true);
    ASSERT_TRUE(Admin().StartDeviceLogging(m_Objects.server));
    ASSERT_TRUE(Admin().OpenDeviceView(m_Objects.server));
    ASSERT_TRUE(Admin().OpenDeviceView(m_Objects.server));
    // Opening the configuration closes the two views opened above. The view is therefore opened
    // once more after Settle, so that logging, configuration and display all exist when the
    // closing is tested.
    Admin().OpenDeviceConfiguration(m_Objects.server);
    Settle();
    ASSERT_TRUE(Admin().OpenDeviceView(m_Objects.server));
    // A window of another object, which has to survive.
    ASSERT_TRUE(Admin().OpenNetworkView(m_Objects.lan));

    // What deleting the device does before its record goes.
    Admin().StopDeviceLogging(m_Objects.server);
    // With true the windows are closed during the call, so the check follows without Settle. A
    // caller about to delete the record needs this, as a queued close would run after the record
    // was gone.
    Admin().CloseDeviceWindows(m_Objects.server, true);
    ASSERT_EQ(TestWindowDocument::Live().size(), 1u);
    EXPECT_EQ(TestWindowDocument::Live()[0]->m_Item, &m_Objects.lan);
}

TEST_F(ViewAdminTest, QueuedClosesWaitForTheEventLoop)
{
    ASSERT_TRUE(Admin().OpenNetworkView(m_Objects.lan));
    Admin().OpenNetworkConfiguration(m_Objects.lan);
    Settle();
    // The configuration closed the first view, so the view is opened again to have one window of
    // each kind.
    ASSERT_TRUE(Admin().OpenNetworkView(m_Objects.lan));
    // Without the second argument the closes are only queued. Both documents are still counted
    // right after the call and disappear in Settle.
    Admin().CloseNetworkWindows(m_Objects.lan);
    EXPECT_EQ(Documents(App::TEMPLATE_NETWORK_DISPLAY).size(), 1u);
    EXPECT_EQ(Documents(App::TEMPLATE_NETWORK_CONFIG).size(), 1u);
    Settle();
    EXPECT_TRUE(Documents(App::TEMPLATE_NETWORK_DISPLAY).empty());
    EXPECT_TRUE(Documents(App::TEMPLATE_NETWORK_CONFIG).empty());
    EXPECT_TRUE(TestWindowDocument::Live().empty());
}

TEST_F(ViewAdminTest, ClosingAClassNowClosesItsDisplayAndConfigurationWindows)
{
    Admin().OpenClassConfiguration(m_Objects.routers);
    // Opened through the template and not the administration, so the document has no item until
    // the next line sets it. Closing finds the windows of a class by that item.
    ui::Document* display = m_App->GetTemplate(App::TEMPLATE_CLASS_DISPLAY)->OpenDocumentFile("Routers");
    dynamic_cast<TestWindowDocument*>(display)->SetExplorerItem(&m_Objects.routers);
    Admin().CloseClassWindows(m_Objects.routers, true);
    EXPECT_TRUE(TestWindowDocument::Live().empty());
}

TEST_F(ViewAdminTest, ClosingTemporaryDevicesLeavesTheConfiguredOnes)
{
    ExplorerInfo temporary;
    // The temporary device uses the server's record, so the two can be told apart only by the item
    // itself and its temporary mark.
    TestObjects::Bind(temporary, ExplorerInfo::KIND_DEVICE, "Visitor", &m_Objects.serverRecord);
    temporary.SetTemporary();
    ASSERT_TRUE(Admin().OpenDeviceView(temporary));
    ASSERT_TRUE(Admin().OpenDeviceView(m_Objects.server));
    // Takes no object: it picks the windows whose device is marked temporary and leaves the
    // server's view open.
    Admin().CloseTemporaryDeviceDisplays();
    Settle();
    const auto documents = Documents(App::TEMPLATE_DEVICE_DISPLAY);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0]->m_Item, &m_Objects.server);

    // Closing a temporary device's windows discards its temporary device.
    ASSERT_TRUE(Admin().OpenDeviceView(temporary));
    // The close above may have recorded a discard already. Clearing the list makes sure that what
    // is compared next comes from this close alone.
    TestWindowDocument::Discarded().clear();
    Admin().CloseDeviceWindows(temporary, true);
    // Comparing the whole list checks both that the right device was discarded and that it
    // happened only once.
    EXPECT_EQ(TestWindowDocument::Discarded(), std::vector<ExplorerInfo*>{&temporary});
    EXPECT_EQ(Documents(App::TEMPLATE_DEVICE_DISPLAY).size(), 1u);
}

TEST_F(ViewAdminTest, ClosingALogGroupsWindowsClosesOnlyItsLogViews)
{
    Admin().OpenLogView("Alarms");
    // This name begins with "Alarms", so comparing only the start of the names would wrongly close
    // its window too.
    Admin().OpenLogView("Alarmsx");
    // The view of all events also shows those of the group, but it is not the group's window and
    // has to stay.
    Admin().OpenLogView("");
    Admin().CloseLogWindows(m_Objects.alarms);
    Settle();
    const auto documents = Documents(App::TEMPLATE_LOG_VIEW);
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0]->GetFilterName(), "Alarmsx");
    EXPECT_EQ(documents[1]->GetFilterName(), "");
}

TEST_F(ViewAdminTest, ClosingAllConfigurationWindowsIsImmediateAndSparesTheDisplays)
{
    Admin().OpenDeviceConfiguration(m_Objects.server);
    Admin().OpenClassConfiguration(m_Objects.routers);
    Admin().OpenNetworkConfiguration(m_Objects.lan);
    Admin().OpenLogGroupConfiguration(m_Objects.alarms);
    EventInfo event;
    Admin().OpenEventConfiguration(event, nullptr);
    // Opened after the configurations on purpose: opening the server's configuration later would
    // have closed this view.
    ASSERT_TRUE(Admin().OpenDeviceView(m_Objects.server));
    Admin().CloseAllConfigurationWindows();
    // There is no Settle before this check, so all five configuration windows must be gone when
    // the call returns.
    ASSERT_EQ(TestWindowDocument::Live().size(), 1u);
    EXPECT_EQ(TestWindowDocument::Live()[0], Documents(App::TEMPLATE_DEVICE_DISPLAY).at(0));
}

// ---- Combo boxes --------------------------------------------------------------------------------

struct LevelComboCase {
    std::string name;
    // The text asked for, in the form "group:level" in which the entries are shown.
    std::string select;
    // The selected entry's text.
    std::string selected;
};

class LogGroupLevelComboTest : public ViewAdminTest, public ::testing::WithParamInterface<LevelComboCase> {};

TEST_P(LogGroupLevelComboTest, SelectsTheExactEntryOrTheEmptyOne)
{
    CWardlineSystemDoc& systemDoc = m_App->GetSystemDoc();
    // The pointer is kept because each entry carries the address of its level as data, which is
    // checked below.
    CCfgLogGroupLevel* high = systemDoc.CreateLogGroupLevel("Alarms", "High");
    // This level and the next are near misses: one shares the beginning of "High", the other has
    // the same level name in another group. Only a comparison of the whole text tells them apart.
    systemDoc.CreateLogGroupLevel("Alarms", "Highest");
    systemDoc.CreateLogGroupLevel("Notes", "High");
    ASSERT_NE(high, nullptr);
    QComboBox combo;
    // An entry from an earlier filling, which has to be gone afterwards; otherwise each filling
    // would add to the last.
    combo.addItem(QStringLiteral("left over"));
    FillLogGroupLevelCombo(combo, GetParam().select, systemDoc);
    // The empty entry plus the three levels made here. More are allowed, since the configuration
    // may have levels of its own.
    ASSERT_GE(combo.count(), 4);
    EXPECT_EQ(combo.itemText(0), QString());
    // The empty entry stands for no level, so its data reads as a null pointer.
    EXPECT_EQ(combo.itemData(0).value<quintptr>(), 0u);
    EXPECT_EQ(combo.currentText().toStdString(), GetParam().selected);
    const int highIndex = combo.findText(QStringLiteral("Alarms:High"));
    // Rules out both -1, not found, and 0, the place of the empty entry.
    ASSERT_GT(highIndex, 0);
    EXPECT_EQ(combo.itemData(highIndex).value<quintptr>(), reinterpret_cast<quintptr>(high));
    EXPECT_EQ(combo.findText(QStringLiteral("left over")), -1);
}

// A text that matches no entry selects the empty one and not a similar level: "alarms:high"
// differs from "Alarms:High" only in case and still gives an empty selection.
INSTANTIATE_TEST_SUITE_P(Levels, LogGroupLevelComboTest,
                         ::testing::Values(LevelComboCase{"ExistingLevel", "Alarms:High", "Alarms:High"},
                                           LevelComboCase{"UnknownLevel", "Alarms:Low", ""},
                                           LevelComboCase{"CaseDiffers", "alarms:high", ""},
                                           LevelComboCase{"NothingAsked", "", ""}),
                         [](const ::testing::TestParamInfo<LevelComboCase>& info) { return info.param.name; });

TEST_F(ViewAdminTest, TheClassComboStartsWithNoneThenTheClassesInMapOrder)
{
    ExplorerInfo servers;
    TestObjects::Bind(servers, ExplorerInfo::KIND_CLASS, "Servers", &m_Objects.routersRecord);
    // The map holds plain pointers, here to an item local to the test. Both entries are taken out
    // again at the end, so that the map does not point to items that are gone.
    m_App->GetClassMap()["Servers"] = &servers;
    m_App->GetClassMap()["Routers"] = &m_Objects.routers;
    QComboBox combo;
    FillClassCombo(combo, *m_App);
    // Counted from the map and not as a fixed 3, as there may be classes from the start of the
    // program.
    ASSERT_EQ(combo.count(), static_cast<int>(m_App->GetClassMap().size()) + 1);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("- none -"));
    EXPECT_EQ(combo.itemData(0).value<quintptr>(), 0u);
    EXPECT_EQ(combo.currentIndex(), 0);
    int index = 1;
    // Walks the map itself, so the expected order is the map's and not that of the two insertions
    // above. Entry 0 is "- none -", so the classes start at index 1.
    for (const auto& [name, item] : m_App->GetClassMap()) {
        EXPECT_EQ(combo.itemText(index).toStdString(), name);
        EXPECT_EQ(combo.itemData(index).value<quintptr>(), reinterpret_cast<quintptr>(item));
        ++index;
    }
    m_App->GetClassMap().erase("Servers");
    m_App->GetClassMap().erase("Routers");
}

} // namespace
} // namespace shelltest
