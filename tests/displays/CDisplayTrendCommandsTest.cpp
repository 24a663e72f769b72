// The trend view's context menu and commands: naming the items, isolating
// one, pausing the updates, and the settings dialog's values applied.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QTimer>
#include <QCheckBox>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QMenu>

#include "displays/CDlg_DevTrendSettings.h"
#include "displays/CTrendTreeCtrl.h"
#include "platform/ui/CommandMenu.h"
#include "platform/ui/CommandTarget.h"
#include "tests/displays/TrendViewFixture.h"
#include "tests/support/DialogScript.h"

namespace {

using namespace displays_test;

// Fixture for commands sent to m_View. A test calls SetUpSending first, selects a legend row where
// the command needs one, sends the command through OnCommand or a menu action, and reads the
// outcome from m_Settings, the view's lines and items, and a freshly built context menu.
class TrendCommandsTest : public CDisplayTrendTest {
protected:
    // Five hosts, 10.0.0.1 ... 10.0.0.5, each having sent (i + 1) × 1000
    // octets in one period.
    void SetUpSending(int hosts = 5)
    {
        // 60 samples at one update a second; the settings tests below expect these two numbers
        // back from the dialog.
        SetUpTrend(60, 1, hosts);
        for (int i = 0; i < hosts; ++i)
            SetCurrent(i, 1000 * (i + 1));
        // One update takes up one period, so afterwards each line ends in a single real value
        // (host i at 1000 × (i + 1)) and the points before it are still NaN.
        m_View.OnUpdate(nullptr, HINT_TREND, nullptr);
    }
    // Makes the device row with this item name the current one, which is what the isolate command
    // works on. Rows without an item are passed over, and the names are those of the trend's
    // current name type.
    void SelectInLegend(const std::string& name)
    {
        TrendTreeItem* devices = m_View.GetLegend()->GetDevicesNode();
        for (int i = 0; i < devices->childCount(); ++i) {
            auto* node = static_cast<TrendTreeItem*>(devices->child(i));
            if (node->GetItem() != nullptr && node->GetItem()->m_Name == name) {
                m_View.GetLegend()->setCurrentItem(node);
                return;
            }
        }
        // Records a failure but does not stop the test, which goes on with whatever row was
        // selected before.
        ADD_FAILURE() << name << " is not in the legend";
    }
    // Counts the filled slots of GetLines, since a slot may be empty; the vector's size would not
    // tell how many lines are drawn.
    int LineCount() const
    {
        int count = 0;
        for (const auto& line : m_View.GetLines())
            count += line ? 1 : 0;
        return count;
    }
    // The menu entry of `id` as the context menu shows it now.
    QAction* Entry(unsigned id)
    {
        // The menu is built anew on each call, so its checks and greying follow the settings at
        // that moment. The assignment destroys the previous menu and its actions: use a returned
        // QAction before the next call of Entry, Checked or Enabled.
        m_Menu = m_View.MakeContextMenu();
        EXPECT_NE(m_Menu, nullptr);
        QAction* action = m_Menu ? ui::FindCommandAction(*m_Menu, id) : nullptr;
        EXPECT_NE(action, nullptr) << id;
        return action;
    }
    // True needs an entry that can be checked and is. A plain entry gives false, and a missing one
    // gives false as well as the failure recorded by Entry.
    bool Checked(unsigned id)
    {
        QAction* action = Entry(id);
        return action != nullptr && action->isCheckable() && action->isChecked();
    }
    bool Enabled(unsigned id)
    {
        QAction* action = Entry(id);
        return action != nullptr && action->isEnabled();
    }

    // Owns the action last returned by Entry; were the menu local to Entry, the pointer would
    // dangle on return.
    std::unique_ptr<QMenu> m_Menu;
};

// ---- Context menu -------------------------------------------------------------------

TEST_F(TrendCommandsTest, TheContextMenuHoldsTheTrendEntriesInOrder)
{
    SetUpSending();
    std::unique_ptr<QMenu> menu = m_View.MakeContextMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<unsigned> ids;
    // Separators carry no command and are left out, so the comparison covers the sixteen entries
    // and their order but not their grouping.
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            ids.push_back(ui::CommandIdOf(*action));
    const std::vector<unsigned> expected = {
        CDisplayTrend::ID_ACTIVE_TEST,       CDisplayTrend::ID_TRACE,
        CDisplayTrend::ID_ADDRESS_DETAILS,   CDisplayTrend::ID_QUICK_VIEW,
        CDisplayTrend::ID_ADD_DEVICE,        CDisplayTrend::ID_NAME_MAC,
        CDisplayTrend::ID_NAME_ADDRESS,      CDisplayTrend::ID_NAME_DOMAIN_DETAIL,
        CDisplayTrend::ID_NAME_DOMAIN_SUMMARY, CDisplayTrend::ID_NAME_DEVICE,
        CDisplayTrend::ID_PERCENT,           CDisplayTrend::ID_ISOLATE,
        CDisplayTrend::ID_STOP_ISOLATE,      CDisplayTrend::ID_PAUSE,
        CDisplayTrend::ID_SETTINGS,          CDisplayTrend::ID_PRINT,
    };
    EXPECT_EQ(ids, expected);
}

TEST_F(TrendCommandsTest, ARightClickInTheLegendOpensTheMenuAtTheMouseForTheRowSelected)
{
    SetUpSending();
    SelectInLegend("10.0.0.4");
    bool shown = false;
    bool isolateEnabled = false;
    QPoint at;
    // The menu runs its own event loop inside sendEvent, so nothing after that call runs while it
    // is open. The timer is queued beforehand and fires within that loop, where it can look at the
    // popup and close it.
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without a popup the flags stay false and the expectations at the end fail, instead of
        // the callback using a null pointer.
        if (popup == nullptr)
            return;
        shown = true;
        at = popup->pos();
        if (QAction* isolate = ui::FindCommandAction(*popup, CDisplayTrend::ID_ISOLATE))
            isolateEnabled = isolate->isEnabled();
        // Closing the popup ends its loop and lets sendEvent return; left open, it would hold up
        // the test.
        popup->close();
    });
    // An item view takes its mouse and context menu events on the viewport, so the event goes
    // there. It carries both the local and the global point, and they have to describe the same
    // place.
    QWidget* legend = m_View.GetLegend()->viewport();
    const QPoint global(300, 200);
    QContextMenuEvent event(QContextMenuEvent::Mouse, legend->mapFromGlobal(global), global);
    QApplication::sendEvent(legend, &event);

    EXPECT_TRUE(shown);
    EXPECT_TRUE(isolateEnabled);
    EXPECT_EQ(at, global);
}

TEST_F(TrendCommandsTest, IsolateNeedsASelectedHostItemAndStopIsolateAnIsolatedOne)
{
    SetUpSending();
    // With no row selected there is nothing to isolate, and with nothing isolated there is nothing
    // to stop.
    EXPECT_FALSE(Enabled(CDisplayTrend::ID_ISOLATE));
    EXPECT_FALSE(Enabled(CDisplayTrend::ID_STOP_ISOLATE));
    // The stop entry is checked while nothing is isolated, although it is greyed; the two isolate
    // entries show the present state as a pair.
    EXPECT_TRUE(Checked(CDisplayTrend::ID_STOP_ISOLATE));

    SelectInLegend("10.0.0.2");
    EXPECT_TRUE(Enabled(CDisplayTrend::ID_ISOLATE));
    EXPECT_FALSE(Checked(CDisplayTrend::ID_ISOLATE));
    // A class row gives no item.
    m_View.GetLegend()->setCurrentItem(m_View.GetLegend()->GetClassesNode()->child(0));
    EXPECT_FALSE(Enabled(CDisplayTrend::ID_ISOLATE));

    SelectInLegend("10.0.0.2");
    // The legend row stays selected here, and just the view type changes to the object's own
    // traffic. That alone greys the command, since isolation works on host items.
    m_Settings.m_ViewType = 0;
    EXPECT_FALSE(Enabled(CDisplayTrend::ID_ISOLATE));
}

TEST_F(TrendCommandsTest, PercentAndPauseAreTogglesShownChecked)
{
    SetUpSending();
    EXPECT_FALSE(Checked(CDisplayTrend::ID_PERCENT));
    EXPECT_FALSE(Checked(CDisplayTrend::ID_PAUSE));
    EXPECT_TRUE(Enabled(CDisplayTrend::ID_SETTINGS));

    // The first round goes through the menu's actions and the second through OnCommand, so both
    // ways to the command are covered. Entry is called again for the second action because each
    // call replaces the menu.
    Entry(CDisplayTrend::ID_PERCENT)->trigger();
    Entry(CDisplayTrend::ID_PAUSE)->trigger();
    EXPECT_EQ(m_Settings.m_ShowPercent, 1);
    EXPECT_TRUE(m_Settings.m_Paused);
    EXPECT_TRUE(Checked(CDisplayTrend::ID_PERCENT));
    EXPECT_TRUE(Checked(CDisplayTrend::ID_PAUSE));

    // The same command switches back: m_ShowPercent goes from 1 to 0 and m_Paused from true to
    // false.
    EXPECT_TRUE(m_View.OnCommand(CDisplayTrend::ID_PERCENT));
    EXPECT_TRUE(m_View.OnCommand(CDisplayTrend::ID_PAUSE));
    EXPECT_EQ(m_Settings.m_ShowPercent, 0);
    EXPECT_FALSE(m_Settings.m_Paused);
}

TEST_F(TrendCommandsTest, ThePrintCommandsOfTheMainWindowAreEnabledOnTheTrend)
{
    SetUpSending();
    // The main window's print commands reach the view by command routing and not by its own menu,
    // so their state is asked through RouteUpdate.
    for (const unsigned id : {ui::View::ID_FILE_PRINT, ui::View::ID_FILE_PRINT_DIRECT, ui::View::ID_FILE_PRINT_PREVIEW}) {
        ui::CmdUI state(id);
        EXPECT_TRUE(ui::RouteUpdate(state, &m_View)) << id;
        // Enabled() is optional; comparing it with a filled value makes a handler that leaves the
        // state unset fail too.
        EXPECT_EQ(state.Enabled(), std::optional<bool>(true)) << id;
    }
    // The context menu's entry is the same command.
    EXPECT_TRUE(Enabled(CDisplayTrend::ID_PRINT));
}

// ---- Isolation ----------------------------------------------------------------------

TEST_F(TrendCommandsTest, IsolatingPlotsOnlyThatItemAndStoppingBringsBackTheTopItems)
{
    SetUpSending();
    // All five hosts must have a line at the start, or the single line found after isolating would
    // prove nothing.
    ASSERT_EQ(m_View.GetPlottedCount(), 5);
    SelectInLegend("10.0.0.3");
    EXPECT_TRUE(m_View.OnCommand(CDisplayTrend::ID_ISOLATE));

    EXPECT_TRUE(m_Settings.m_Isolated);
    EXPECT_EQ(m_Settings.m_IsolatedName, "10.0.0.3");
    EXPECT_EQ(LineCount(), 1);
    EXPECT_EQ(m_View.GetChartView()->chart()->series().size(), 1);
    // Isolation takes away lines, not items: all five stay in the list and in the legend, and
    // m_Plotted is set for the isolated one alone.
    ASSERT_EQ(m_View.GetItems().size(), 5u);
    for (const CDisplayTrend::CTrendDataSum* item : m_View.GetItems())
        EXPECT_EQ(item->m_Plotted, item->m_Name == "10.0.0.3") << item->m_Name;
    EXPECT_EQ(m_View.GetLegend()->GetDevicesNode()->childCount(), 5);
    // The third host sent (2 + 1) × 1000 octets, so the remaining line still holds its own data.
    EXPECT_DOUBLE_EQ(LineOf("10.0.0.3").m_Values.back(), 3000);
    EXPECT_TRUE(Checked(CDisplayTrend::ID_ISOLATE));
    EXPECT_TRUE(Enabled(CDisplayTrend::ID_STOP_ISOLATE));
    EXPECT_FALSE(Checked(CDisplayTrend::ID_STOP_ISOLATE));

    // Updates keep to the one line.
    m_View.OnUpdate(nullptr, HINT_TREND, nullptr);
    EXPECT_EQ(LineCount(), 1);

    EXPECT_TRUE(m_View.OnCommand(CDisplayTrend::ID_STOP_ISOLATE));
    EXPECT_FALSE(m_Settings.m_Isolated);
    EXPECT_EQ(LineCount(), 5);
    for (const CDisplayTrend::CTrendDataSum* item : m_View.GetItems())
        EXPECT_TRUE(item->m_Plotted) << item->m_Name;
    // Refilled from the samples of both periods.
    const std::deque<double>& values = LineOf("10.0.0.5").m_Values;
    // The host had no line during the second update, yet both periods are there: the line is
    // rebuilt from the stored samples. SetCurrent was not called in between, so both values are
    // 5000.
    EXPECT_DOUBLE_EQ(values[values.size() - 2], 5000);
    EXPECT_DOUBLE_EQ(values.back(), 5000);
}

TEST_F(TrendCommandsTest, StoppingIsolationWithMoreItemsThanTheLimitPlotsTheHeaviest)
{
    // Set before the hosts send, so that the first update already has to choose two of the five.
    m_Settings.m_MaxPlots = 2;
    SetUpSending();
    // The lightest host is outside the limit and has no line, but its legend row exists and can be
    // isolated.
    SelectInLegend("10.0.0.1");
    m_View.OnCommand(CDisplayTrend::ID_ISOLATE);
    ASSERT_EQ(LineCount(), 1);

    m_View.OnCommand(CDisplayTrend::ID_STOP_ISOLATE);
    EXPECT_EQ(LineCount(), 2);
    EXPECT_TRUE(m_View.FindItem("10.0.0.5")->m_Plotted);
    EXPECT_TRUE(m_View.FindItem("10.0.0.4")->m_Plotted);
    EXPECT_FALSE(m_View.FindItem("10.0.0.1")->m_Plotted);
}

// ---- Name types ---------------------------------------------------------------------

struct NameCommandCase {
    // Becomes the test's name, so it has to be unique in the suite and made of characters a test
    // name allows.
    const char* label;
    unsigned command;
    // 0 shows the object's own traffic, 1 the host items. A name command may change this, so it is
    // given before and after.
    int viewTypeBefore;
    // The number expected in m_NameType once the command has run.
    int nameType;
    int viewTypeAfter;
    // The first host's item after the reset.
    const char* itemName;
};

// Runs one test body for each name command, with the fixture's helpers and the case from GetParam.
class NameCommandTest : public TrendCommandsTest, public ::testing::WithParamInterface<NameCommandCase> {};

TEST_P(NameCommandTest, StoresTheNameTypeAndRenamesTheItems)
{
    const NameCommandCase& c = GetParam();
    SetUpSending(2);
    // The domain name types need resolved names. The two hosts share the domain example.com, which
    // is what the summary case looks for.
    m_Settings.m_Elements.GetAt(0)->GetHost()->GetIp()->SetName("a.example.com");
    m_Settings.m_Elements.GetAt(1)->GetHost()->GetIp()->SetName("b.example.com");
    m_Settings.m_ViewType = c.viewTypeBefore;
    // Builds the items under the old view type first, so that a match further down comes from the
    // command and not from the setup.
    m_View.ResetItems();

    EXPECT_TRUE(m_View.OnCommand(c.command));

    EXPECT_EQ(m_Settings.m_NameType, c.nameType);
    EXPECT_EQ(m_Settings.m_ViewType, c.viewTypeAfter);
    EXPECT_NE(m_View.FindItem(c.itemName), nullptr) << c.itemName;
    const unsigned names[] = {CDisplayTrend::ID_NAME_MAC, CDisplayTrend::ID_NAME_ADDRESS,
                              CDisplayTrend::ID_NAME_DOMAIN_DETAIL, CDisplayTrend::ID_NAME_DOMAIN_SUMMARY,
                              CDisplayTrend::ID_NAME_DEVICE};
    // Exactly one of the five entries is checked, even while all of them are greyed: after the MAC
    // command in view type 0 its entry is checked but disabled.
    for (const unsigned id : names) {
        EXPECT_EQ(Checked(id), id == c.command) << id;
        // The name entries are greyed while the view shows the object's own traffic.
        EXPECT_EQ(Enabled(id), c.viewTypeAfter != 0) << id;
    }
}

// The MAC command leaves the view type alone, so from 0 it stays at 0 and the items keep names
// like "Bytes Out:". The other four turn 0 into 1, because their names apply to host items. In the
// summary case a.example.com is reduced to example.com.
INSTANTIATE_TEST_SUITE_P(
    Commands, NameCommandTest,
    ::testing::Values(
        NameCommandCase{"MacKeepsTheObjectsOwnTraffic", CDisplayTrend::ID_NAME_MAC, 0, 0, 0, "Bytes Out:"},
        NameCommandCase{"MacNamesHostItemsByTheirMac", CDisplayTrend::ID_NAME_MAC, 1, 0, 1, "00:00:00:00:00:0a"},
        NameCommandCase{"NetworkAddressShowsHostItems", CDisplayTrend::ID_NAME_ADDRESS, 0, 1, 1, "10.0.0.1"},
        NameCommandCase{"DomainDetailShowsHostItems", CDisplayTrend::ID_NAME_DOMAIN_DETAIL, 0, 2, 1, "a.example.com"},
        NameCommandCase{"DomainSummaryShowsHostItems", CDisplayTrend::ID_NAME_DOMAIN_SUMMARY, 0, 3, 1, "example.com"},
        NameCommandCase{"ConfiguredNameShowsHostItems", CDisplayTrend::ID_NAME_DEVICE, 0, 4, 1, "a.example.com"}),
    [](const ::testing::TestParamInfo<NameCommandCase>& info) { return std::string(info.param.label); });

TEST_F(TrendCommandsTest, ANameTypeWithoutACommandIsShownAsNetworkAddress)
{
    SetUpSending(1);
    // Stored directly, since none of the five name commands sets this type. The menu still has to
    // check one entry for it.
    m_Settings.m_NameType = NAME_IP_OR_MAC;
    EXPECT_TRUE(Checked(CDisplayTrend::ID_NAME_ADDRESS));
    EXPECT_FALSE(Checked(CDisplayTrend::ID_NAME_MAC));
}

// ---- Pause --------------------------------------------------------------------------

TEST_F(TrendCommandsTest, WhilePausedNeitherTheChartNorTheLegendChanges)
{
    SetUpSending(2);
    // A copy, not a reference: the view goes on working on its own deque, and the two are compared
    // later.
    const std::deque<double> before = LineOf("10.0.0.1").m_Values;
    const QString legendBefore = m_View.GetLegend()->GetItemText(0, 1);
    // Two empty texts would compare equal and hide a legend that was never filled.
    ASSERT_FALSE(legendBefore.isEmpty());

    m_View.OnCommand(CDisplayTrend::ID_PAUSE);
    // Differs from the 1000 octets of the first period, so an update that slips through the pause
    // would show in the chart and in the legend.
    SetCurrent(0, 7000);
    m_View.OnUpdate(nullptr, HINT_TREND, nullptr);
    m_View.OnUpdate(nullptr, HINT_TREND, nullptr);

    const std::deque<double>& paused = LineOf("10.0.0.1").m_Values;
    ASSERT_EQ(paused.size(), before.size());
    EXPECT_DOUBLE_EQ(paused.back(), before.back());
    // The line holds one sample so far. Had a paused update added a point, the 1000 would have
    // moved back and this place would no longer be NaN.
    EXPECT_TRUE(std::isnan(paused[paused.size() - 2]));
    EXPECT_EQ(m_View.GetLegend()->GetItemText(0, 1), legendBefore);

    m_View.OnCommand(CDisplayTrend::ID_PAUSE);
    m_View.OnUpdate(nullptr, HINT_TREND, nullptr);
    // The first update after the pause brings the waiting value in; no new SetCurrent is needed.
    EXPECT_DOUBLE_EQ(LineOf("10.0.0.1").m_Values.back(), 7000);
    EXPECT_NE(m_View.GetLegend()->GetItemText(0, 1), legendBefore);
}

// ---- Settings -----------------------------------------------------------------------

class TrendSettingsAppliedTest : public TrendCommandsTest {
protected:
    // The dialog as the view fills it.
    void Fill()
    {
        m_Dialog.m_Accepted = false;
        m_View.FillSettingsDialog(m_Dialog);
    }
    // Hands the dialog's members to the view without showing a window. Fill has to come first: a
    // test changes one or two members, and the others must hold the current settings, or applying
    // them would change those as well.
    void Apply() { m_View.ApplySettings(m_Dialog); }

    CDlg_DevTrendSettings m_Dialog;
};

TEST_F(TrendSettingsAppliedTest, TheDialogIsFilledFromTheTrendSettings)
{
    SetUpSending(2);
    m_Settings.m_MaxPlots = 7;
    m_Settings.m_AxisStyle = 1;
    m_Settings.m_ThickLines = 1;
    m_Object.SetName("srv");
    Fill();
    EXPECT_EQ(m_Dialog.m_Title, "Settings: srv");
    EXPECT_EQ(m_Dialog.m_SampleSize, 60);
    EXPECT_EQ(m_Dialog.m_UpdateRate, 1);
    EXPECT_EQ(m_Dialog.m_DataType, CDisplayTrend::DATA_BYTES);
    EXPECT_EQ(m_Dialog.m_ViewType, 1);
    EXPECT_EQ(m_Dialog.m_MaxPlots, 7);
    // The upper bound offered is the system's, whatever limit the settings hold; here that limit
    // is 7.
    EXPECT_EQ(m_Dialog.m_PlotLimit, CDisplayTrend::kSystemPlotLimit);
    EXPECT_TRUE(m_Dialog.m_AutoScale);
    EXPECT_TRUE(m_Dialog.m_ThickLines);
    m_Object.SetName("");
}

TEST_F(TrendSettingsAppliedTest, AnotherDataTypeOnlyNamesAndPlotsTheSameSamplesAnew)
{
    SetUpSending(2);
    // Set so that the test can see the applied settings end a pause.
    m_Settings.m_Paused = true;
    Fill();
    m_Dialog.m_DataType = CDisplayTrend::DATA_SIZES;
    Apply();

    EXPECT_EQ(m_Settings.m_DataType, CDisplayTrend::DATA_SIZES);
    EXPECT_EQ(m_Settings.m_SampleSize, 60);
    EXPECT_FALSE(m_Settings.m_Paused);
    // The items stay (they had sent); the lines are the eight size classes.
    EXPECT_NE(m_View.FindItem("10.0.0.1"), nullptr);
    EXPECT_NE(m_View.FindItem("10.0.0.2"), nullptr);
    // Eight lines for two hosts: the lines now stand for size classes. GetPlottedCount counts host
    // items with a line, hence 0.
    EXPECT_EQ(LineCount(), 8);
    EXPECT_EQ(m_View.GetPlottedCount(), 0);
}

TEST_F(TrendSettingsAppliedTest, AnotherSampleSizeRequestsTheTrendAnewWithLinesOfTheNewPointCount)
{
    SetUpSending(2);
    m_Settings.m_Paused = true;
    Fill();
    // 1000 samples are drawn with divisor 2, which gives 1000 / 2 = 500 points. At one sample a
    // second each point then covers 2 seconds.
    m_Dialog.m_SampleSize = 1000;
    Apply();

    EXPECT_EQ(m_Settings.m_SampleSize, 1000);
    EXPECT_EQ(m_Settings.m_Divisor, 2);
    EXPECT_EQ(m_Settings.m_PlottedPoints, 500);
    EXPECT_FALSE(m_Settings.m_Paused);
    ASSERT_EQ(LineCount(), 2);
    EXPECT_EQ(LineOf("10.0.0.1").m_Capacity, 500);
    // The line has its full length at once, although the hosts have sent in one period.
    EXPECT_EQ(LineOf("10.0.0.1").m_Values.size(), 500u);
    EXPECT_EQ(LineOf("10.0.0.1").m_SecondsPerPoint, 2);
}

TEST_F(TrendSettingsAppliedTest, AnotherUpdateRateRequestsTheTrendAnew)
{
    SetUpSending(2);
    Fill();
    m_Dialog.m_UpdateRate = 10;
    Apply();
    EXPECT_EQ(m_Settings.m_UpdateRate, 10);
    ASSERT_EQ(LineCount(), 2);
    // With 60 samples and one sample to a point, the rate of 10 seconds is also the time per
    // point, so the 60 points span 600 seconds.
    EXPECT_EQ(LineOf("10.0.0.2").m_SecondsPerPoint, 10);
    EXPECT_EQ(LineOf("10.0.0.2").m_Values.size(), 60u);
}

struct PlotTopCase {
    const char* label;
    // The number chosen in the dialog, also expected from GetPlotLimit afterwards.
    int plotTop;
    // The number kept in the settings; 0 means that the trend has no limit of its own and follows
    // the system's.
    int stored;
    int lines;
};

class PlotTopTest : public TrendSettingsAppliedTest, public ::testing::WithParamInterface<PlotTopCase> {};

TEST_P(PlotTopTest, StoresTheChoiceAndLimitsTheLines)
{
    const PlotTopCase& c = GetParam();
    SetUpSending(20);
    // All twenty hosts start with a line, so a smaller count later is due to the choice applied.
    ASSERT_EQ(LineCount(), 20);
    Fill();
    m_Dialog.m_MaxPlots = c.plotTop;
    Apply();
    EXPECT_EQ(m_Settings.m_MaxPlots, c.stored);
    // GetPlotLimit turns the stored 0 back into the system limit: 100 is stored as 0 and read as
    // 100, while 5 is stored and read as 5.
    EXPECT_EQ(m_View.GetPlotLimit(), c.plotTop);

    for (int i = 0; i < 20; ++i)
        SetCurrent(i, 1000 * (i + 1));
    m_View.OnUpdate(nullptr, HINT_TREND, nullptr);
    // Checked after another update, so the limit must hold for new data too. Of twenty sending
    // hosts, limit 100 leaves 20 lines and limit 5 leaves 5.
    EXPECT_EQ(LineCount(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Choices, PlotTopTest,
                         ::testing::Values(PlotTopCase{"TheSystemLimitIsStoredAsZero", 100, 0, 20},
                                           PlotTopCase{"FiveIsStoredAsFive", 5, 5, 5}),
                         [](const ::testing::TestParamInfo<PlotTopCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(TrendSettingsAppliedTest, ThickLinesWidenEveryLine)
{
    SetUpSending(3);
    Fill();
    m_Dialog.m_ThickLines = true;
    Apply();
    EXPECT_EQ(m_Settings.m_ThickLines, 1);
    ASSERT_EQ(LineCount(), 3);
    // The width is kept twice, in the view's line and in the pen of the chart's series, and both
    // must become 2.
    for (const auto& line : m_View.GetLines())
        EXPECT_EQ(line->m_Width, 2);
    for (QAbstractSeries* series : m_View.GetChartView()->chart()->series())
        EXPECT_EQ(qobject_cast<QLineSeries*>(series)->pen().width(), 2);
}

TEST_F(TrendSettingsAppliedTest, ScalesAndChartStyleAreStored)
{
    SetUpSending(2);
    Fill();
    // Automatic scaling off is stored as axis style 0, the reverse of the fill test, where 1 gives
    // true.
    m_Dialog.m_AutoScale = false;
    m_Dialog.m_PacketScale = 50;
    m_Dialog.m_ByteScale = 5000;
    m_Dialog.m_ChartPrint = true;
    m_Dialog.m_ChartStyle = CDisplayTrend::STYLE_BAR;
    Apply();
    EXPECT_EQ(m_Settings.m_AxisStyle, 0);
    EXPECT_EQ(m_Settings.m_PacketScale, 50);
    EXPECT_EQ(m_Settings.m_ByteScale, 5000);
    EXPECT_EQ(m_Settings.m_ChartPrint, 1);
    EXPECT_EQ(m_Settings.m_ChartStyle, CDisplayTrend::STYLE_BAR);
    // A change of chart style keeps the two host lines.
    EXPECT_EQ(LineCount(), 2);
}

// The dialog itself, run from the menu's command.
const QString kUnnamedTitle = QStringLiteral("Settings: ");

TEST_F(TrendSettingsAppliedTest, ARefusedDialogChangesNothing)
{
    SetUpSending(3);
    // Applied settings end a pause, so a pause that is still on at the end shows that nothing was
    // applied.
    m_Settings.m_Paused = true;
    const int maxPlots = m_Settings.m_MaxPlots;
    const std::size_t items = m_View.GetItems().size();
    {
        // The script must exist before the command: the settings dialog is modal, and the lambda
        // acts on it while OnCommand is still waiting.
        DialogScript script;
        script.Expect(kUnnamedTitle, [](QWidget* dialog) {
            dialog->findChild<QCheckBox*>(QStringLiteral("thickLines"))->setChecked(true);
            modal::PressButton(dialog, QStringLiteral("Cancel"));
        });
        // True means that the command was handled, not that the dialog was accepted.
        EXPECT_TRUE(m_View.OnCommand(CDisplayTrend::ID_SETTINGS));
    }
    EXPECT_EQ(m_Settings.m_ThickLines, 0);
    EXPECT_EQ(m_Settings.m_MaxPlots, maxPlots);
    EXPECT_EQ(m_Settings.m_SampleSize, 60);
    EXPECT_TRUE(m_Settings.m_Paused);
    EXPECT_EQ(m_View.GetItems().size(), items);
    for (const auto& line : m_View.GetLines())
        EXPECT_EQ(line->m_Width, 1);
}

TEST_F(TrendSettingsAppliedTest, AnAcceptedDialogIsApplied)
{
    SetUpSending(3);
    m_Settings.m_PacketScale = 100;
    m_Settings.m_ByteScale = 10000;
    {
        DialogScript script;
        script.Expect(kUnnamedTitle, [](QWidget* dialog) {
            dialog->findChild<QCheckBox*>(QStringLiteral("thickLines"))->setChecked(true);
            modal::PressOk(dialog);
        });
        // The second settings command opens the same dialog; the refused case above uses
        // ID_SETTINGS.
        EXPECT_TRUE(m_View.OnCommand(CDisplayTrend::ID_SETTINGS_DEFAULT));
    }
    EXPECT_EQ(m_Settings.m_ThickLines, 1);
    // "Plot Top" showed the system limit: still no limit of its own.
    EXPECT_EQ(m_Settings.m_MaxPlots, 0);
    for (const auto& line : m_View.GetLines())
        EXPECT_EQ(line->m_Width, 2);
}

} // namespace
