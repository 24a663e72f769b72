// The summary tabs of device and class windows, opened through view
// administration on an application whose display templates are the
// program's (its monitor not started): the texts beside the charts follow
// the stored scales and update rate; the current-sample bars sum every
// trend element's last period per second of the update rate; the window
// bars are a row's traffic per second of the window; a class's bandwidth
// bars are each window's traffic over what the class's devices could carry
// in it; a window without a configured object shows nothing and disables
// its other tabs; the tab prints its header and the tree's rows.
#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QPageSize>
#include <QPrinter>
#include <QTabWidget>
#include <QValueAxis>

#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/CDisplaySummary.h"
#include "displays/CSummaryTreeCtrl.h"
#include "displays/ClassSummary.h"
#include "displays/DeviceFrm.h"
#include "displays/DisplayTemplates.h"
#include "foundation/Timestamp.h"
#include "platform/ui/CommandTarget.h"
#include "platform/ui/DocTemplate.h"
#include "shell/ViewAdmin.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/PrintPreview.h"

namespace {

using App = CWardlineApp;
using Summary = CDisplaySummary;

// The class "web": srv at 10 Mbit/s, db at 100 Mbit/s.
constexpr std::uint32_t kSrvBits = 10'000'000;
// Together the two make 110,000,000 bit/s, which is 13,750,000 octets a second, the capacity the
// class test divides by.
constexpr std::uint32_t kDbBits = 100'000'000;

// Octets come before packets, as in Set; the remaining counters are zero and both times null, so a
// bar can draw on nothing but these two numbers.
void SetTraffic(MonitorDataStatistic& statistic, std::int64_t octets, std::int64_t packets)
{
    statistic.Set(octets, packets, 0, 0, 0, 0, 0, 0, 0, 0, g_NullTime, g_NullTime);
}

// Each test starts its own application, stores any settings it needs, and then opens a window
// through OpenDevice or OpenClass. From there it changes the document's data and calls OnUpdate
// with a hint to make the view work out its bars again.
class SummaryViewTest : public shelltest::MonitorControlTest {
protected:
    void SetUp() override
    {
        // "lab" belongs to no class and has a maximum of 0 bits, which makes it the device whose
        // bandwidth must come from the statistics' capacity.
        StartApp(MakeConfiguredDatabase({}, {},
                                        {{"srv", "10.0.0.2", false, "web", kSrvBits},
                                         {"db", "10.0.0.3", false, "web", kDbBits},
                                         {"lab", "10.0.0.4", false, "", 0}}));
        // A fatal failure inside StartApp returns from StartApp alone, so it is checked here
        // before m_App is dereferenced.
        ASSERT_FALSE(HasFatalFailure());
        InstallDisplayTemplates(*m_App, *m_App);
    }

    ExplorerInfo& Device(const std::string& name) { return *m_App->GetDeviceMap().at(name); }

    // The summary view of the one open frame of that type.
    template <typename FrameType, typename ViewType>
    ViewType* OpenedSummary()
    {
        // The search covers the widgets of the whole process and takes the first match, so a test
        // should hold one open frame of a type at a time. A frame already closing can still be
        // listed and is passed over.
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* frame = dynamic_cast<FrameType*>(widget); frame != nullptr && !frame->IsClosing()) {
                // The tab window is kept as a side effect for tests that look at the other tabs.
                // The summary is expected at index 0; a view of another type there gives null.
                m_Tabs = frame->GetTabWindow();
                return m_Tabs != nullptr ? dynamic_cast<ViewType*>(m_Tabs->widget(0)) : nullptr;
            }
        return nullptr;
    }
    // The checks are EXPECT because ASSERT needs a function returning void. A failed opening
    // therefore comes back as null, and the caller has to assert on the result before using it.
    Summary* OpenDevice(const std::string& name)
    {
        EXPECT_TRUE(m_App->GetViewAdministration().OpenDeviceView(Device(name)));
        Summary* summary = OpenedSummary<DeviceFrm, Summary>();
        EXPECT_NE(summary, nullptr);
        if (summary != nullptr) {
            EXPECT_TRUE(summary->IsInitialised());
            summary->resize(900, 600);
        }
        return summary;
    }
    ClassSummary* OpenClass(const std::string& name)
    {
        EXPECT_TRUE(m_App->GetViewAdministration().OpenClassView(*m_App->GetClassMap().at(name)));
        auto* summary = OpenedSummary<ClassFrm, ClassSummary>();
        EXPECT_NE(summary, nullptr);
        if (summary != nullptr) {
            EXPECT_TRUE(summary->IsInitialised());
        }
        return summary;
    }
    // Two trend elements with these last periods.
    static void SetCurrentSample(CDisplayDoc& document, std::int64_t octetsOut, std::int64_t packetsOut,
                                 std::int64_t octetsIn, std::int64_t packetsIn, double capacity = 0)
    {
        // Elements the document already holds would be added to the bars, so the list is emptied
        // first. Both new elements get the same full capacity: the "lab" case expects 106,000 of
        // 1,000,000 octets, not of 2,000,000, so the capacities are not added up.
        TrendElementList& elements = document.GetTrendSettings()->m_Elements;
        elements.RemoveAll();
        SetTraffic(elements.Append().m_Current, octetsOut, packetsOut);
        SetTraffic(elements.Append().m_Current, octetsIn, packetsIn);
        for (std::size_t i = 0; i < elements.GetCount(); ++i)
            elements.GetAt(i)->m_Current.SetCapacity(capacity);
    }

    // Null until a frame has been found, and not owned: the tabs go away with their frame.
    QTabWidget* m_Tabs = nullptr;
};

// ---- The texts beside the charts ----------------------------------------------------

struct SideTextCase {
    std::string name;
    // A stored trend key of the device ("": none) and its value.
    std::string key;
    // Ignored when the key is empty.
    int value;
    int chart;
    int which;
    std::string expected;
};

// Googletest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the struct. Without it, a failure message would show the parameter as raw bytes.
void PrintTo(const SideTextCase& c, std::ostream* out)
{
    *out << c.name;
}


// The fixture already derives from a googletest class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class SummarySideTextTest : public SummaryViewTest, public ::testing::WithParamInterface<SideTextCase> {};

TEST_P(SummarySideTextTest, ShowsTheStoredSetting)
{
    const SideTextCase& c = GetParam();
    // Stored before the window opens, because the text is checked straight after opening with no
    // update sent in between.
    if (!c.key.empty())
        m_App->WriteProfileValue("Device\\srv", c.key, c.value);
    Summary* summary = OpenDevice("srv");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->GetSideText(c.chart, c.which).toStdString(), c.expected);
}

// Texts are compared exactly, including the leading space of " Bandwidth". Cases with an empty key
// store nothing and so run on whatever the application starts with.
INSTANTIATE_TEST_SUITE_P(
    Device, SummarySideTextTest,
    ::testing::Values(
        SideTextCase{"PacketScale30ReadsZeroTo30", "Trend Packet Scale", 30, Summary::CHART_PACKETS,
                     Summary::TEXT_RANGE, "(0-30)"},
        SideTextCase{"PacketScale500ReadsZeroTo500", "Trend Packet Scale", 500, Summary::CHART_PACKETS,
                     Summary::TEXT_RANGE, "(0-500)"},
        SideTextCase{"ByteScale2000ReadsZeroTo2000", "Trend Byte Scale", 2000, Summary::CHART_BYTES,
                     Summary::TEXT_RANGE, "(0-2000)"},
        SideTextCase{"BandwidthReadsZeroTo100", "", 0, Summary::CHART_BANDWIDTH, Summary::TEXT_RANGE, "(0-100)"},
        SideTextCase{"UpdateRate10Reads10Secs", "Trend Update Rate", 10, Summary::CHART_PACKETS,
                     Summary::TEXT_UPDATE_RATE, "10 Secs"},
        SideTextCase{"UpdateRate60Reads60Secs", "Trend Update Rate", 60, Summary::CHART_BYTES,
                     Summary::TEXT_UPDATE_RATE, "60 Secs"},
        SideTextCase{"PacketsTitle", "", 0, Summary::CHART_PACKETS, Summary::TEXT_TITLE, "Packets"},
        SideTextCase{"BytesTitle", "", 0, Summary::CHART_BYTES, Summary::TEXT_TITLE, "Bytes"},
        SideTextCase{"BandwidthTitle", "", 0, Summary::CHART_BANDWIDTH, Summary::TEXT_TITLE, " Bandwidth"},
        SideTextCase{"TopBarIsTheEightHourWindow", "", 0, Summary::CHART_PACKETS, Summary::TEXT_8_HOUR, "8 Hour"},
        SideTextCase{"ThenTheOneHourWindow", "", 0, Summary::CHART_PACKETS, Summary::TEXT_1_HOUR, "1 Hour"},
        SideTextCase{"ThenTheFiveMinuteWindow", "", 0, Summary::CHART_PACKETS, Summary::TEXT_5_MIN, "5 Min."}),
    [](const ::testing::TestParamInfo<SideTextCase>& info) { return info.param.name; });

TEST_F(SummaryViewTest, TheChartsRunFromZeroToTheStoredScalesAndToAHundredPercent)
{
    m_App->WriteProfileValue("Device\\srv", "Trend Packet Scale", 30);
    m_App->WriteProfileValue("Device\\srv", "Trend Byte Scale", 2000);
    Summary* summary = OpenDevice("srv");
    ASSERT_NE(summary, nullptr);
    // Indexed by chart number, so the order must follow the CHART_ constants, and a further chart
    // needs a further entry or the loop reads past the end. The 100 of the bandwidth chart has no
    // stored key behind it.
    const double maxima[] = {30, 2000, 100};
    for (int chart = 0; chart < Summary::kChartCount; ++chart) {
        QChartView* view = summary->GetChartView(chart);
        ASSERT_NE(view, nullptr);
        // The bars lie on their side, so the value axis is the horizontal one.
        const QList<QAbstractAxis*> axes = view->chart()->axes(Qt::Horizontal);
        ASSERT_EQ(axes.size(), 1);
        auto* values = qobject_cast<QValueAxis*>(axes.front());
        ASSERT_NE(values, nullptr);
        EXPECT_DOUBLE_EQ(values->min(), 0) << chart;
        EXPECT_DOUBLE_EQ(values->max(), maxima[chart]) << chart;
    }
}

// A stored scale of 0 or below makes no chart: the scale opens at its
// default, and the range beside the chart reads what the chart runs to.
struct StoredScaleCase {
    std::string name;
    std::string key;
    int stored;
    int chart;
    // Serves both checks: 30 must be the axis maximum and must also appear as "(0-30)", so the
    // chart and its text cannot drift apart unnoticed.
    int expected;
};

void PrintTo(const StoredScaleCase& c, std::ostream* out)
{
    *out << c.name;
}

class SummaryStoredScaleTest : public SummaryViewTest, public ::testing::WithParamInterface<StoredScaleCase> {};

TEST_P(SummaryStoredScaleTest, TheRangeBesideTheChartReadsWhatTheChartRunsTo)
{
    const StoredScaleCase& c = GetParam();
    m_App->WriteProfileValue("Device\\srv", c.key, c.stored);
    Summary* summary = OpenDevice("srv");
    ASSERT_NE(summary, nullptr);
    // The axis is read from the chart itself, not from the settings, since a corrected setting
    // alone would not prove that the chart uses it.
    const QList<QAbstractAxis*> axes = summary->GetChartView(c.chart)->chart()->axes(Qt::Horizontal);
    ASSERT_EQ(axes.size(), 1);
    auto* values = qobject_cast<QValueAxis*>(axes.front());
    ASSERT_NE(values, nullptr);
    EXPECT_DOUBLE_EQ(values->min(), 0);
    EXPECT_DOUBLE_EQ(values->max(), c.expected);
    EXPECT_EQ(summary->GetSideText(c.chart, Summary::TEXT_RANGE).toStdString(),
              "(0-" + std::to_string(c.expected) + ")");
}

// The defaults are 30 packets and 1000 bytes. The stored 1 marks the lower edge: it is the
// smallest whole number that is kept as it stands.
INSTANTIATE_TEST_SUITE_P(
    Device, SummaryStoredScaleTest,
    ::testing::Values(StoredScaleCase{"PacketScale0", "Trend Packet Scale", 0, Summary::CHART_PACKETS, 30},
                      StoredScaleCase{"NegativePacketScale", "Trend Packet Scale", -5, Summary::CHART_PACKETS, 30},
                      StoredScaleCase{"ByteScale0", "Trend Byte Scale", 0, Summary::CHART_BYTES, 1000},
                      StoredScaleCase{"NegativeByteScale", "Trend Byte Scale", -5, Summary::CHART_BYTES, 1000},
                      StoredScaleCase{"PacketScale1", "Trend Packet Scale", 1, Summary::CHART_PACKETS, 1}),
    [](const ::testing::TestParamInfo<StoredScaleCase>& info) { return info.param.name; });

// ---- The current sample ----------------------------------------------------------------

struct CurrentSampleCase {
    std::string name;
    std::string device;
    // In seconds; the divisor that turns the period's totals into rates.
    int updateRate;
    // The statistics' own capacity (octets).
    double capacity;
    // This and the next field are expected rates per second; the bandwidth after them is a
    // percentage.
    double packets;
    double bytes;
    double bandwidth;
};

void PrintTo(const CurrentSampleCase& c, std::ostream* out)
{
    *out << c.name;
}


class SummaryCurrentSampleTest : public SummaryViewTest,
                                 public ::testing::WithParamInterface<CurrentSampleCase> {};

// Out 550 frames of 55,000 octets, in 510 of 51,000: the bars show both
// directions together, per second of the update rate.
TEST_P(SummaryCurrentSampleTest, TheCurrentBarsSumEveryTrendElementPerSecondOfTheUpdateRate)
{
    const CurrentSampleCase& c = GetParam();
    Summary* summary = OpenDevice(c.device);
    ASSERT_NE(summary, nullptr);
    CDisplayDoc& document = *summary->GetDisplayDocument();
    // Changed after the window has opened, so the view must read the rate from the document at
    // each update; a rate remembered from opening would fail the cases that differ from it.
    document.GetTrendSettings()->m_UpdateRate = c.updateRate;
    SetCurrentSample(document, 55'000, 550, 51'000, 510, c.capacity);
    // Changing the document does not by itself reach the bars; the trend hint makes the view
    // recalculate the current ones.
    summary->OnUpdate(nullptr, HINT_TREND, nullptr);

    EXPECT_DOUBLE_EQ(summary->GetBarValue(Summary::CHART_PACKETS, Summary::BAR_CURRENT), c.packets);
    EXPECT_DOUBLE_EQ(summary->GetBarValue(Summary::CHART_BYTES, Summary::BAR_CURRENT), c.bytes);
    // The percentage may be reached by a different order of divisions than the expected value, so
    // the last bits can differ; hence the small tolerance.
    EXPECT_NEAR(summary->GetBarValue(Summary::CHART_BANDWIDTH, Summary::BAR_CURRENT), c.bandwidth, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, SummaryCurrentSampleTest,
    ::testing::Values(
        // 10,600 octets/s of 1,250,000.
        CurrentSampleCase{"OfATenMegabitDeviceEveryTenSeconds", "srv", 10, 0, 106, 10'600, 10'600.0 / 1'250'000 * 100},
        CurrentSampleCase{"OfATenMegabitDeviceEveryMinute", "srv", 60, 0, 1'060.0 / 60, 106'000.0 / 60,
                          106'000.0 / 60 / 1'250'000 * 100},
        // Without a maximum the period's share of the statistics' own
        // capacity: 106,000 of 1,000,000 octets.
        CurrentSampleCase{"OfADeviceWithoutMaximumBandwidthFromTheCapacity", "lab", 10, 1'000'000, 106, 10'600,
                          106'000.0 / 1'000'000 * 100}),
    [](const ::testing::TestParamInfo<CurrentSampleCase>& info) { return info.param.name; });

TEST_F(SummaryViewTest, WithoutTrendElementsTheCurrentBarsStayEmptyWhileTheWindowBarsShowTheRow)
{
    Summary* summary = OpenDevice("srv");
    ASSERT_NE(summary, nullptr);
    CDisplayDoc& document = *summary->GetDisplayDocument();
    // Removes whatever opening the window may have put there, so that the current bars have
    // nothing to sum.
    document.GetTrendSettings()->m_Elements.RemoveAll();
    SummaryRow& row = document.GetSummaryRows()->Append(&Device("srv"), nullptr);
    // Window lengths of five minutes, one hour and eight hours, in slot order.
    const double seconds[] = {300, 3'600, 28'800};
    for (std::size_t slot = 0; slot < SummaryRow::kSlotCount; ++slot) {
        // Factors 1, 2 and 3 give every slot different traffic, so a bar fed from the wrong slot
        // shows up. In slot 0 the directions add up to 31,800 packets, or 106 a second over 300
        // seconds; slot 1 has 63,600 over 3,600 seconds, about 17.67 a second.
        const std::int64_t scale = static_cast<std::int64_t>(slot) + 1;
        SetTraffic(row.m_Slots[slot].m_Sent, 1'650'000 * scale, 16'500 * scale);
        SetTraffic(row.m_Slots[slot].m_Received, 1'530'000 * scale, 15'300 * scale);
        // For a device the row's own percentage goes to the bar unchanged: 1.5, 3 and 4.5. It is
        // not derived from the traffic set above.
        row.m_Slots[slot].m_BandwidthPercent = 1.5 * static_cast<double>(scale);
    }
    // Both hints are sent, so the zeros below are the outcome of a trend update and not of a
    // missing one.
    summary->OnUpdate(nullptr, HINT_TREND, nullptr);
    summary->OnUpdate(nullptr, HINT_SUMMARY, nullptr);

    for (int chart = 0; chart < Summary::kChartCount; ++chart)
        EXPECT_EQ(summary->GetBarValue(chart, Summary::BAR_CURRENT), 0.0) << chart;
    for (std::size_t slot = 0; slot < SummaryRow::kSlotCount; ++slot) {
        // Relies on the window bars being numbered consecutively from BAR_5_MIN in the same order
        // as the slots.
        const int bar = Summary::BAR_5_MIN + static_cast<int>(slot);
        const double scale = static_cast<double>(slot) + 1;
        EXPECT_DOUBLE_EQ(summary->GetBarValue(Summary::CHART_PACKETS, bar), 31'800 * scale / seconds[slot]);
        EXPECT_DOUBLE_EQ(summary->GetBarValue(Summary::CHART_BYTES, bar), 3'180'000 * scale / seconds[slot]);
        EXPECT_DOUBLE_EQ(summary->GetBarValue(Summary::CHART_BANDWIDTH, bar), 1.5 * scale);
    }
}

// ---- A device class ----------------------------------------------------------------------

// srv (10 Mbit/s) and db (100 Mbit/s) can carry 13,750,000 octets a second
// together: a million octets in ten seconds is 0.73% of that. Each window
// holds that share scaled by its own factor; the rows' own percentages
// (their devices' share) are not the class's.
TEST_F(SummaryViewTest, AClassBandwidthBarIsItsWindowsTrafficOverTheClassDevicesCapacity)
{
    ClassSummary* summary = OpenClass("web");
    ASSERT_NE(summary, nullptr);
    CDisplayDoc& document = *summary->GetDisplayDocument();
    ASSERT_EQ(ClassSummary::GetClassCapacityBytes(document), 13'750'000u);

    const double seconds[] = {300, 3'600, 28'800};
    // With these factors the windows average 100,000, 200,000 and 50,000 octets a second, so the
    // expected shares are about 0.727%, 1.455% and 0.364% and no two bars can be confused.
    const double factors[] = {1, 2, 0.5};
    SummaryRowList& rows = *document.GetSummaryRows();
    // This reference is still used after the second Append, so the test depends on the list not
    // moving its existing rows when it grows.
    SummaryRow& srv = rows.Append(&Device("srv"), nullptr);
    SummaryRow& db = rows.Append(&Device("db"), nullptr);
    for (std::size_t slot = 0; slot < SummaryRow::kSlotCount; ++slot) {
        // A million octets per ten seconds of the window, times the factor;
        // a quarter from srv, the rest to db.
        const auto octets = static_cast<std::int64_t>(100'000 * seconds[slot] * factors[slot]);
        // In the five-minute slot 30,000,000 octets split into 7,500,000 for srv and 22,500,000
        // for db, with 75,000 and 225,000 packets. db gets the remainder by subtraction, so
        // integer division loses nothing. One row only sends and the other only receives, so the
        // bars come out right only if both rows and both directions are summed.
        SetTraffic(srv.m_Slots[slot].m_Sent, octets / 4, octets / 400);
        SetTraffic(db.m_Slots[slot].m_Received, octets - octets / 4, octets / 100 - octets / 400);
        // Values far from any expected result: a bar that took, added or averaged the rows'
        // percentages would show 50, 20, 70 or 35 instead of less than 2.
        srv.m_Slots[slot].m_BandwidthPercent = 50;
        db.m_Slots[slot].m_BandwidthPercent = 20;
    }
    summary->OnUpdate(nullptr, HINT_SUMMARY, nullptr);

    EXPECT_EQ(QString::asprintf("%.2f", summary->GetBarValue(Summary::CHART_BANDWIDTH, Summary::BAR_5_MIN)),
              QStringLiteral("0.73"));
    for (std::size_t slot = 0; slot < SummaryRow::kSlotCount; ++slot) {
        const int bar = Summary::BAR_5_MIN + static_cast<int>(slot);
        const double octets = 100'000 * seconds[slot] * factors[slot];
        EXPECT_NEAR(summary->GetBarValue(Summary::CHART_BANDWIDTH, bar),
                    octets / (13'750'000.0 * seconds[slot]) * 100, 1e-9)
            << bar;
        // The window's length cancels out here, leaving the average rate: 100,000 octets a second
        // in the first slot and, at 100 octets a packet, 1,000 packets a second.
        EXPECT_DOUBLE_EQ(summary->GetBarValue(Summary::CHART_BYTES, bar), octets / seconds[slot]) << bar;
        EXPECT_DOUBLE_EQ(summary->GetBarValue(Summary::CHART_PACKETS, bar), octets / 100 / seconds[slot]) << bar;
    }
    // No trend elements were added and no trend hint was sent, so window traffic must not leak
    // into the current bars.
    for (int chart = 0; chart < Summary::kChartCount; ++chart)
        EXPECT_EQ(summary->GetBarValue(chart, Summary::BAR_CURRENT), 0.0) << chart;
}

// ---- No configured object ---------------------------------------------------------------

struct UnboundCase {
    std::string name;
    int templateIndex;
    // The number of tabs expected, the summary included.
    int tabs;
};

void PrintTo(const UnboundCase& c, std::ostream* out)
{
    *out << c.name;
}


class UnboundSummaryTest : public SummaryViewTest, public ::testing::WithParamInterface<UnboundCase> {};

TEST_P(UnboundSummaryTest, ShowsNothingAndDisablesEveryOtherTab)
{
    const UnboundCase& c = GetParam();
    ui::DocTemplate& docTemplate = *m_App->GetTemplate(c.templateIndex);
    // A display document without an item, never opened.
    auto* document = new CDisplayDoc;
    // The steps that view administration would otherwise take are done by hand: the document joins
    // its template, a frame is made for it, and the initial update then lets the views look for
    // their object. The tab states are checked after that last step.
    docTemplate.AddDocument(document);
    ui::Frame* frame = docTemplate.CreateNewFrame(document);
    ASSERT_NE(frame, nullptr);
    docTemplate.InitialUpdateFrame(frame, document);

    auto* tabs = frame->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), c.tabs);
    // The cast to the base type also accepts a ClassSummary, so one test body serves both windows.
    auto* summary = dynamic_cast<Summary*>(tabs->widget(0));
    ASSERT_NE(summary, nullptr);
    // Without an object the view stops before building its tree and charts, so the getters return
    // null, and code that uses them must allow for that. It does not register with the document
    // either.
    EXPECT_FALSE(summary->IsInitialised());
    EXPECT_EQ(summary->GetTree(), nullptr);
    EXPECT_EQ(summary->GetChartView(Summary::CHART_PACKETS), nullptr);
    EXPECT_EQ(document->GetSummaryView(), nullptr);
    EXPECT_TRUE(tabs->isTabEnabled(0));
    // Starts at 1 because the summary tab itself stays enabled.
    for (int tab = 1; tab < tabs->count(); ++tab)
        EXPECT_FALSE(tabs->isTabEnabled(tab)) << tab;
}

INSTANTIATE_TEST_SUITE_P(Windows, UnboundSummaryTest,
                         ::testing::Values(UnboundCase{"Device", App::TEMPLATE_DEVICE_DISPLAY, 5},
                                           UnboundCase{"Class", App::TEMPLATE_CLASS_DISPLAY, 2}),
                         [](const ::testing::TestParamInfo<UnboundCase>& info) { return info.param.name; });

// The counterpart of the test above: it shows that the tabs are disabled for want of an object and
// not in general.
TEST_F(SummaryViewTest, AConfiguredDeviceKeepsEveryTabEnabled)
{
    ASSERT_NE(OpenDevice("srv"), nullptr);
    ASSERT_NE(m_Tabs, nullptr);
    for (int tab = 0; tab < m_Tabs->count(); ++tab)
        EXPECT_TRUE(m_Tabs->isTabEnabled(tab)) << tab;
}

// ---- The trend's captions -----------------------------------------------------------

TEST_F(SummaryViewTest, TheViewRegistersAsItsDocumentsSummaryViewAndLetsGoWhenClosed)
{
    Summary* summary = OpenDevice("srv");
    ASSERT_NE(summary, nullptr);
    // Fetched now because the view is deleted further down, while the document is still needed for
    // the last check.
    CDisplayDoc* document = summary->GetDisplayDocument();
    EXPECT_EQ(document->GetSummaryView(), summary);
    // As the trend view sends its period caption.
    EXPECT_TRUE(QMetaObject::invokeMethod(document->GetSummaryView(), "OnSummaryText", Qt::QueuedConnection,
                                          Q_ARG(QString, QStringLiteral("Last 10 Seconds"))));
    // The queued call runs only once events are processed. It was made by name, so OnSummaryText
    // must stay invokable through Qt's meta-object system; a rename would still compile and fail
    // only at run time.
    QCoreApplication::processEvents();
    EXPECT_TRUE(summary->GetKeptCaption().isEmpty()) << "the tree takes it";

    // The document holds a plain pointer to the view, which has to be cleared on destruction, or a
    // later caption would be sent to a deleted object.
    delete summary;
    EXPECT_EQ(document->GetSummaryView(), nullptr);
}

TEST_F(SummaryViewTest, ACaptionBeforeTheTreeExistsIsKept)
{
    // Built without a frame or document, so there is no tree to hand the caption to and the view
    // has to hold on to it.
    Summary summary;
    summary.OnSummaryText(QStringLiteral("Last 10 Seconds"));
    EXPECT_EQ(summary.GetKeptCaption(), QStringLiteral("Last 10 Seconds"));
}

// ---- Printing ------------------------------------------------------------------------------

TEST_F(SummaryViewTest, PrintsAHeaderWithTheObjectNameAndTheTreesRows)
{
    // The printed page is read back with these two programs; where they are not installed the test
    // fails and is not skipped.
    ASSERT_TRUE(HaveProgram("pdfinfo") && HaveProgram("pdftotext"));
    Summary* summary = OpenDevice("srv");
    ASSERT_NE(summary, nullptr);
    ui::CmdUI print(Summary::ID_PRINT);
    EXPECT_TRUE(summary->OnUpdateCommand(print));
    // An empty optional would mean that nobody decided the state, so comparing with a filled one
    // requires the view to have enabled the command itself.
    EXPECT_EQ(print.Enabled(), std::optional<bool>(true));
    const std::string path = (m_Root / "summary.pdf").string();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setResolution(300);
    ASSERT_TRUE(summary->PrintTo(printer));

    std::istringstream info(CommandOutput("pdfinfo " + Quote(path) + " 2>&1"));
    // Stays -1 if no "Pages:" line appears, for example when the program prints an error, so that
    // case cannot pass for a page count.
    int pages = -1;
    for (std::string line; std::getline(info, line);)
        if (line.rfind("Pages:", 0) == 0)
            pages = std::stoi(line.substr(6));
    EXPECT_EQ(pages, 1);
    // The layout option keeps text that stands side by side on one line, so the name and the time
    // of the header can be read as a single line.
    std::string text = CommandOutput("pdftotext -layout " + Quote(path) + " -");
    // The font joins "fi" into one glyph, which comes back as the ligature.
    for (std::size_t at; (at = text.find("\xEF\xAC\x81")) != std::string::npos;)
        text.replace(at, 3, "fi");
    // The header: the object's name, then the time with the English
    // month's name.
    const std::string month = QLocale(QLocale::English).monthName(QDate::currentDate().month()).toStdString();
    std::istringstream lines(text);
    std::string header;
    std::getline(lines, header);
    // The layout output may indent the header with spaces, so the name is looked for at the first
    // other character.
    const std::size_t name = header.find_first_not_of(' ');
    ASSERT_NE(name, std::string::npos) << text;
    // The space after the name is part of the check: a longer name that merely begins with "srv"
    // would not match.
    EXPECT_EQ(header.substr(name, 4), "srv ") << header;
    // The search begins behind the name, so the time must follow it on the same line.
    EXPECT_NE(header.find(month, name + 4), std::string::npos) << header;
    const CSummaryTreeCtrl& tree = *summary->GetTree();
    for (int row = 0; row < tree.GetVisibleRowCount(); ++row)
        for (int column = 0; column < 4; ++column) {
            // Trimmed because the padding of a cell need not survive the way through the PDF.
            // Empty cells are left out, as an empty string is found in any text and would prove
            // nothing.
            const std::string cell = tree.GetItemText(row, column).trimmed().toStdString();
            if (!cell.empty()) {
                EXPECT_NE(text.find(cell), std::string::npos) << "row " << row << " column " << column;
            }
        }
}

TEST_F(SummaryViewTest, ThePreviewShowsTheOnePageWithTheObjectsName)
{
    ASSERT_TRUE(HaveProgram("pdfinfo") && HaveProgram("pdftotext"));
    Summary* summary = OpenDevice("srv");
    ASSERT_NE(summary, nullptr);
    // Counts the pages shown in the preview separately from those written to the PDF; both must be
    // one.
    const PreviewPages pages = PreviewOf(*summary, (m_Root / "preview.pdf").string());
    EXPECT_EQ(pages.shown, 1);
    EXPECT_EQ(pages.printed, 1);
    EXPECT_NE(pages.text.find("srv "), std::string::npos) << pages.text;
}

TEST_F(SummaryViewTest, AViewThatShowsNothingOffersNoPrintAndPrintsNothing)
{
    Summary summary;
    ui::CmdUI print(Summary::ID_PRINT);
    // The view still answers for the command, returning true, but sets it to disabled; the two
    // results are independent.
    EXPECT_TRUE(summary.OnUpdateCommand(print));
    EXPECT_EQ(print.Enabled(), std::optional<bool>(false));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString((m_Root / "none.pdf").string()));
    // A false result is how the caller learns that nothing was printed; the view has no document
    // here, so printing must give up before it needs one.
    EXPECT_FALSE(summary.PrintTo(printer));
}

} // namespace
