// The device and class windows: opened through view administration on an
// application whose display templates are the program's, a device window
// shows its tabs in order (less those its item switches off) under the
// item's display title, a class window shows its two tabs under the class's
// name and opens on the tab it was left on; a window whose document shows
// no configured object is captioned with the bare window kind and keeps
// every tab; the refresh-display message refreshes every view of the
// document; a renamed device or class takes the item's new display title
// as its caption when the document tells its views of the new title or of
// a refresh. Pictures of the windows are saved for a person.
#include <QCoreApplication>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "config/CCfgClass.h"
#include "config/CCfgDevice.h"
#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/ClassDoc.h"
#include "displays/DeviceDoc.h"
#include "displays/DeviceFrm.h"
#include "displays/DeviceTrend.h"
#include "displays/DisplayTemplates.h"
#include "displays/NetworkDoc.h"
#include "displays/NetworkFrm.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/MainWindowBase.h"
#include "shell/CMainFrame.h"
#include "shell/ViewAdmin.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/displays/TabPictures.h"
#include "tests/support/Screenshot.h"

namespace {

using App = CWardlineApp;

// The labels of the tab window's tabs, in order.
std::vector<std::string> TabLabels(const QTabWidget* tabs)
{
    std::vector<std::string> labels;
    for (int i = 0; tabs != nullptr && i < tabs->count(); ++i)
        labels.push_back(tabs->tabText(i).toStdString());
    return labels;
}

class DisplayFrameTest : public shelltest::MonitorControlTest {
protected:
    void SetUp() override
    {
        StartApp(MakeConfiguredDatabase({}, {}, {{"srv", "10.0.0.2", false, "web"}}));
        ASSERT_FALSE(HasFatalFailure());
        InstallDisplayTemplates(*m_App, *m_App);
    }

    ViewAdmin& Admin() { return m_App->GetViewAdministration(); }
    ExplorerInfo& Device() { return *m_App->GetDeviceMap().at("srv"); }
    ExplorerInfo& Class() { return *m_App->GetClassMap().at("web"); }

    // The frames of the documents of template `index`, in the order made.
    template <typename FrameType>
    std::vector<FrameType*> FramesOf(int index)
    {
        std::vector<FrameType*> frames;
        for (ui::Document* document : m_App->GetTemplate(index)->GetDocuments())
            for (ui::Frame* frame : document->GetFrames())
                if (auto* typed = dynamic_cast<FrameType*>(frame))
                    frames.push_back(typed);
        return frames;
    }

    // The one window the template has open (null, with a failure, otherwise).
    template <typename FrameType>
    FrameType* OnlyFrame(int index)
    {
        const std::vector<FrameType*> frames = FramesOf<FrameType>(index);
        EXPECT_EQ(frames.size(), 1u);
        return frames.size() == 1 ? frames.front() : nullptr;
    }

    // Runs the queued closes and deletes.
    static void Settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// ---- The templates ----------------------------------------------------------------------

struct TemplateCase {
    std::string name;
    int templateIndex;
    // Of the document and the frame the template makes ("-": none).
    std::string document;
    std::string frame;
};

class InstalledTemplateTest : public shelltest::MonitorControlTest,
                              public ::testing::WithParamInterface<TemplateCase> {};

// The kind of an object, "-" for none.
template <typename Object>
std::string KindOf(Object* object)
{
    if (object == nullptr)
        return "-";
    if (dynamic_cast<DeviceDoc*>(object) != nullptr)
        return "DeviceDoc";
    if (dynamic_cast<ClassDoc*>(object) != nullptr)
        return "ClassDoc";
    if (dynamic_cast<NetworkDoc*>(object) != nullptr)
        return "NetworkDoc";
    if (dynamic_cast<DeviceFrm*>(object) != nullptr)
        return "DeviceFrm";
    if (dynamic_cast<ClassFrm*>(object) != nullptr)
        return "ClassFrm";
    if (dynamic_cast<NetworkFrm*>(object) != nullptr)
        return "NetworkFrm";
    return "other";
}

TEST_P(InstalledTemplateTest, MakesItsDocumentsAndFrames)
{
    const TemplateCase& c = GetParam();
    StartApp();
    ASSERT_FALSE(HasFatalFailure());
    InstallDisplayTemplates(*m_App, *m_App);
    ui::DocTemplate& docTemplate = *m_App->GetTemplate(c.templateIndex);
    ui::Document* document = docTemplate.CreateNewDocument();
    EXPECT_EQ(KindOf(document), c.document);
    ui::Frame* frame = docTemplate.CreateNewFrame(document);
    EXPECT_EQ(KindOf(frame), c.frame);
    if (frame != nullptr)
        frame->close();
    else if (document != nullptr)
        document->OnCloseDocument();
}

INSTANTIATE_TEST_SUITE_P(
    Displays, InstalledTemplateTest,
    ::testing::Values(TemplateCase{"DeviceDisplay", App::TEMPLATE_DEVICE_DISPLAY, "DeviceDoc", "DeviceFrm"},
                      TemplateCase{"ClassDisplay", App::TEMPLATE_CLASS_DISPLAY, "ClassDoc", "ClassFrm"},
                      TemplateCase{"NetworkDisplay", App::TEMPLATE_NETWORK_DISPLAY, "NetworkDoc", "NetworkFrm"},
                      TemplateCase{"DeviceLoggingHasNoWindow", App::TEMPLATE_DEVICE_LOGGING, "DeviceDoc", "-"}),
    [](const ::testing::TestParamInfo<TemplateCase>& info) { return info.param.name; });

// ---- Device windows ---------------------------------------------------------------------

struct DeviceTabCase {
    std::string name;
    bool trends;
    bool conversations;
    bool protocols;
    std::vector<std::string> labels;
};

class DeviceWindowTabsTest : public DisplayFrameTest, public ::testing::WithParamInterface<DeviceTabCase> {};

TEST_P(DeviceWindowTabsTest, ShowsTheTabsTheItemKeepsInOrderUnderItsDisplayTitle)
{
    const DeviceTabCase& c = GetParam();
    ExplorerInfo& device = Device();
    device.SetTrendViewEnabled(c.trends);
    device.SetHostViewEnabled(c.conversations);
    device.SetProtocolViewEnabled(c.protocols);
    // The stored switches are not read over those set here.
    device.SetViewSettingsLoaded(true);

    ASSERT_TRUE(Admin().OpenDeviceView(device));
    DeviceFrm* frame = OnlyFrame<DeviceFrm>(App::TEMPLATE_DEVICE_DISPLAY);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(TabLabels(frame->GetTabWindow()), c.labels);
    EXPECT_EQ(frame->GetTabWindow()->currentIndex(), 0);
    EXPECT_EQ(frame->windowTitle().toStdString(), device.GetDisplayTitle());
    EXPECT_EQ(frame->GetDocument(), dynamic_cast<CDisplayDoc*>(frame->GetActiveDocument()));
    EXPECT_EQ(ui::MainWindowBase::Instance()->ActiveFrame(), frame);

    // Every tab but the log's shows the window's document; the log's none.
    for (int i = 0; i < frame->GetTabWindow()->count(); ++i) {
        auto* view = dynamic_cast<ui::View*>(frame->GetTabWindow()->widget(i));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetDocument(), view == frame->GetLogView() ? nullptr : frame->GetDocument()) << c.labels[i];
        // The trends tab is the device's trend view, its items set up.
        if (c.labels[static_cast<std::size_t>(i)] == " : Trends") {
            auto* trend = dynamic_cast<DeviceTrend*>(view);
            ASSERT_NE(trend, nullptr);
            EXPECT_TRUE(trend->IsInitialised());
            EXPECT_EQ(trend->GetTrendSettings(), frame->GetDocument()->GetTrendSettings());
        }
    }
    // A removed tab's view has left the document.
    EXPECT_EQ(frame->GetDocument()->GetViews().size(), c.labels.size() - 1);

    frame->resize(900, 600);
    SaveScreenshot(*ui::MainWindowBase::Instance(), QString::fromStdString("DeviceWindow-" + c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Switches, DeviceWindowTabsTest,
    ::testing::Values(
        DeviceTabCase{"AllViewsOn", true, true, true,
                      {" : Summary", " : Trends", " : Conversations", " : Protocols", " : Log"}},
        DeviceTabCase{"TrendsAndProtocolsOff", false, true, false, {" : Summary", " : Conversations", " : Log"}},
        DeviceTabCase{"ConversationsOff", true, false, true, {" : Summary", " : Trends", " : Protocols", " : Log"}},
        DeviceTabCase{"AllViewsOff", false, false, false, {" : Summary", " : Log"}}),
    [](const ::testing::TestParamInfo<DeviceTabCase>& info) { return info.param.name; });

TEST_F(DisplayFrameTest, DeviceAndClassWindowsShowThePictureOfEachTabAndOfTheirKind)
{
    using ui::Picture;
    ASSERT_TRUE(Admin().OpenDeviceView(Device()));
    DeviceFrm* device = OnlyFrame<DeviceFrm>(App::TEMPLATE_DEVICE_DISPLAY);
    ASSERT_NE(device, nullptr);
    ExpectTabPictures(device->GetTabWindow(), {Picture::TabSummary, Picture::TabTrends, Picture::TabConversations,
                                               Picture::TabProtocols, Picture::TabLog});
    EXPECT_EQ(device->windowIcon().cacheKey(), ui::PictureIcon(Picture::FrameDeviceOrClass).cacheKey());

    ASSERT_TRUE(Admin().OpenClassView(Class()));
    ClassFrm* deviceClass = OnlyFrame<ClassFrm>(App::TEMPLATE_CLASS_DISPLAY);
    ASSERT_NE(deviceClass, nullptr);
    ExpectTabPictures(deviceClass->GetTabWindow(), {Picture::TabSummary, Picture::TabLayout});
    EXPECT_EQ(deviceClass->windowIcon().cacheKey(), ui::PictureIcon(Picture::FrameDeviceOrClass).cacheKey());
}

TEST_F(DisplayFrameTest, EachOpeningOfADeviceViewOpensItsOwnWindowOnTheSummaryTab)
{
    ASSERT_TRUE(Admin().OpenDeviceView(Device()));
    ASSERT_TRUE(Admin().OpenDeviceView(Device()));
    const std::vector<DeviceFrm*> frames = FramesOf<DeviceFrm>(App::TEMPLATE_DEVICE_DISPLAY);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NE(frames[0]->GetDocument(), frames[1]->GetDocument());
    for (DeviceFrm* frame : frames)
        EXPECT_EQ(frame->GetTabWindow()->currentIndex(), 0);
}

TEST_F(DisplayFrameTest, ClosingADeviceWindowClosesItsDocument)
{
    ASSERT_TRUE(Admin().OpenDeviceView(Device()));
    DeviceFrm* frame = OnlyFrame<DeviceFrm>(App::TEMPLATE_DEVICE_DISPLAY);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->close());
    Settle();
    EXPECT_EQ(m_App->GetTemplate(App::TEMPLATE_DEVICE_DISPLAY)->GetDocumentCount(), 0u);
    EXPECT_TRUE(ui::MainWindowBase::Instance()->Frames().empty());
}

// A sample size stored in the settings file past what a trend may hold (the
// largest number the file takes) opens the device's Trends tab at the
// default: 360 periods, in the chart's points and on the response-time
// line of the device's active test, and the window stays open.
class DeviceTrendStoredSettingsTest : public shelltest::MonitorControlTest {};

TEST_F(DeviceTrendStoredSettingsTest, AStoredSampleSizeTooLargeForATrendOpensTheTrendsTabAtTheDefault)
{
    ASSERT_TRUE(Profile().WriteProfileInt("Device\\srv", "Trend Sample Size", 2147483647));
    shelltest::DeviceRow srv{"srv", "10.0.0.2"};
    srv.activeTest = true;
    StartApp(MakeConfiguredDatabase({}, {}, {srv}));
    ASSERT_FALSE(HasFatalFailure());
    InstallDisplayTemplates(*m_App, *m_App);
    ASSERT_EQ(m_App->GetProfileValue("Device\\srv", "Trend Sample Size", 0), 2147483647);
    ASSERT_TRUE(m_App->GetViewAdministration().OpenDeviceView(*m_App->GetDeviceMap().at("srv")));
    DeviceFrm* frame = nullptr;
    for (ui::Document* document : m_App->GetTemplate(App::TEMPLATE_DEVICE_DISPLAY)->GetDocuments())
        for (ui::Frame* each : document->GetFrames())
            frame = frame != nullptr ? frame : dynamic_cast<DeviceFrm*>(each);
    ASSERT_NE(frame, nullptr);
    frame->GetTabWindow()->setCurrentIndex(DeviceFrm::TAB_TRENDS);
    QCoreApplication::processEvents();

    auto* trend = dynamic_cast<DeviceTrend*>(frame->GetTabWindow()->currentWidget());
    ASSERT_NE(trend, nullptr);
    ASSERT_TRUE(trend->IsInitialised());
    const TrendSettings& settings = *trend->GetTrendSettings();
    EXPECT_EQ(settings.m_SampleSize, 360);
    EXPECT_EQ(settings.m_Divisor, 1);
    EXPECT_EQ(settings.m_PlottedPoints, 360);
    ASSERT_NE(trend->GetSecondLine(), nullptr);
    EXPECT_EQ(trend->GetSecondLine()->m_Capacity, 360);
    EXPECT_EQ(trend->GetSecondLine()->m_Values.size(), 360u);
}

// A display document that counts its view updates by hint.
class CountingDisplayDoc : public CDisplayDoc {
public:
    void UpdateViews(ui::View* sender, long hint) override
    {
        m_Hints.push_back(hint);
        CDisplayDoc::UpdateViews(sender, hint);
    }
    std::vector<long> m_Hints;
};

TEST_F(DisplayFrameTest, TheRefreshDisplayMessageRefreshesEveryViewOfTheBoundDocument)
{
    // A frame of the device template on a document of its own.
    ui::DocTemplate& docTemplate = *m_App->GetTemplate(App::TEMPLATE_DEVICE_DISPLAY);
    auto* document = new CountingDisplayDoc;
    docTemplate.AddDocument(document);
    auto* frame = dynamic_cast<DeviceFrm*>(docTemplate.CreateNewFrame(document));
    ASSERT_NE(frame, nullptr);
    docTemplate.InitialUpdateFrame(frame, document);
    ASSERT_EQ(frame->GetDocument(), document);

    document->m_Hints.clear();
    frame->OnRefreshDisplay();
    EXPECT_EQ(document->m_Hints, std::vector<long>{HINT_REFRESH_ALL});
}

// ---- Windows of documents that show no configured object --------------------------------

struct UnboundCase {
    std::string name;
    int templateIndex;
    std::string caption;
    std::vector<std::string> labels;
};

class UnboundWindowTest : public DisplayFrameTest, public ::testing::WithParamInterface<UnboundCase> {};

TEST_P(UnboundWindowTest, IsCaptionedWithTheWindowKindAndKeepsEveryTab)
{
    const UnboundCase& c = GetParam();
    ui::DocTemplate& docTemplate = *m_App->GetTemplate(c.templateIndex);
    // A display document without an item, never opened.
    auto* document = new CDisplayDoc;
    docTemplate.AddDocument(document);
    ui::Frame* frame = docTemplate.CreateNewFrame(document);
    ASSERT_NE(frame, nullptr);
    docTemplate.InitialUpdateFrame(frame, document);

    EXPECT_EQ(frame->windowTitle().toStdString(), c.caption);
    EXPECT_EQ(TabLabels(frame->findChild<QTabWidget*>()), c.labels);
    SaveScreenshot(*frame, QString::fromStdString("UnboundWindow-" + c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnboundWindowTest,
    ::testing::Values(UnboundCase{"Device", App::TEMPLATE_DEVICE_DISPLAY, "Device View : ",
                                  {" : Summary", " : Trends", " : Conversations", " : Protocols", " : Log"}},
                      UnboundCase{"Class", App::TEMPLATE_CLASS_DISPLAY, "Class View: ", {" : Summary", " : Layout"}}),
    [](const ::testing::TestParamInfo<UnboundCase>& info) { return info.param.name; });

// ---- Class windows ----------------------------------------------------------------------

TEST_F(DisplayFrameTest, AClassWindowShowsItsSummaryAndLayoutTabsUnderTheClassName)
{
    ASSERT_TRUE(Admin().OpenClassView(Class()));
    ClassFrm* frame = OnlyFrame<ClassFrm>(App::TEMPLATE_CLASS_DISPLAY);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(TabLabels(frame->GetTabWindow()), (std::vector<std::string>{" : Summary", " : Layout"}));
    EXPECT_EQ(frame->windowTitle().toStdString(), "Class View: web");
    EXPECT_EQ(frame->GetLayoutView()->GetDocument(), frame->GetDocument());
    EXPECT_EQ(frame->GetDocument()->GetViews().size(), 2u);

    // Opened again, the same window comes to the front.
    ASSERT_TRUE(Admin().OpenDeviceView(Device()));
    ASSERT_TRUE(Admin().OpenClassView(Class()));
    EXPECT_EQ(FramesOf<ClassFrm>(App::TEMPLATE_CLASS_DISPLAY).size(), 1u);
    EXPECT_EQ(ui::MainWindowBase::Instance()->ActiveFrame(), frame);

    frame->resize(900, 600);
    SaveScreenshot(*ui::MainWindowBase::Instance(), QStringLiteral("ClassWindow"));
}

struct ActiveTabCase {
    std::string name;
    int stored;
    int opened;
};

class ClassWindowActiveTabTest : public DisplayFrameTest, public ::testing::WithParamInterface<ActiveTabCase> {};

TEST_P(ClassWindowActiveTabTest, OpensOnTheStoredActiveTab)
{
    const ActiveTabCase& c = GetParam();
    m_App->WriteProfileValue("Class\\web", "Active PS Tab", c.stored);
    ASSERT_TRUE(Admin().OpenClassView(Class()));
    ClassFrm* frame = OnlyFrame<ClassFrm>(App::TEMPLATE_CLASS_DISPLAY);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetDocument()->m_ActivePsTab, c.stored);
    EXPECT_EQ(frame->GetTabWindow()->currentIndex(), c.opened);
}

INSTANTIATE_TEST_SUITE_P(Stored, ClassWindowActiveTabTest,
                         ::testing::Values(ActiveTabCase{"SummaryTab", 0, 0}, ActiveTabCase{"LayoutTab", 1, 1},
                                           ActiveTabCase{"BeyondTheLastTabOpensTheFirst", 5, 0},
                                           ActiveTabCase{"NegativeOpensTheFirst", -1, 0}),
                         [](const ::testing::TestParamInfo<ActiveTabCase>& info) { return info.param.name; });

// ---- A renamed item ----------------------------------------------------------------------

struct RenameCase {
    std::string name;
    int templateIndex;
    // The document's hint that tells the views: HINT_TITLE (a rename) or
    // HINT_REFRESH_ALL (the monitor's data reset).
    long hint;
};

void PrintTo(const RenameCase& c, std::ostream* out)
{
    *out << c.name;
}

class RenamedItemWindowTest : public DisplayFrameTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(RenamedItemWindowTest, TakesTheItemsNewDisplayTitle)
{
    const RenameCase& c = GetParam();
    const bool isClass = c.templateIndex == App::TEMPLATE_CLASS_DISPLAY;
    ExplorerInfo& item = isClass ? Class() : Device();
    ASSERT_TRUE(isClass ? Admin().OpenClassView(item) : Admin().OpenDeviceView(item));
    std::vector<ui::Frame*> frames = FramesOf<ui::Frame>(c.templateIndex);
    ASSERT_EQ(frames.size(), 1u);
    ui::Frame* frame = frames.front();
    auto* document = dynamic_cast<CDisplayDoc*>(frame->GetActiveDocument());
    ASSERT_NE(document, nullptr);

    // Renamed as the explorer renames it: the item and its record.
    item.SetName("renamed");
    if (isClass)
        item.GetClass()->SetName("renamed");
    else
        item.GetDevice()->SetName("renamed");
    if (c.hint == HINT_TITLE)
        document->UpdateTitle();
    else
        document->RefreshAllViews();

    EXPECT_EQ(frame->windowTitle().toStdString(), item.GetDisplayTitle());
    EXPECT_EQ(frame->windowTitle().toStdString().rfind("renamed", 0), 0u) << frame->windowTitle().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, RenamedItemWindowTest,
    ::testing::Values(RenameCase{"DeviceOnTheTitleHint", App::TEMPLATE_DEVICE_DISPLAY, HINT_TITLE},
                      RenameCase{"DeviceOnTheRefreshHint", App::TEMPLATE_DEVICE_DISPLAY, HINT_REFRESH_ALL},
                      RenameCase{"ClassOnTheTitleHint", App::TEMPLATE_CLASS_DISPLAY, HINT_TITLE},
                      RenameCase{"ClassOnTheRefreshHint", App::TEMPLATE_CLASS_DISPLAY, HINT_REFRESH_ALL}),
    [](const ::testing::TestParamInfo<RenameCase>& info) { return info.param.name; });

} // namespace
