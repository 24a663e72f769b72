// The main window: its bars and toolbar, the status panes, the two timers'
// periodic work driven tick by tick, the commands it takes, a new or another
// database for the next start, and what closing it stops.
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <optional>
#include <vector>

#include "config/CCfgWardline.h"
#include "config/CWardlineSystemDoc.h"
#include "events/CDlg_LogActivity.h"
#include "monitor/MonitorControlMessage.h"
#include "platform/ui/CommandTarget.h"
#include "platform/ui/Pictures.h"
#include "shell/CMainFrame.h"
#include "shell/ExplorerWindow.h"
#include "shell/ViewAdmin.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/shell/WindowFactories.h"
#include "tests/support/Screenshot.h"

namespace shelltest {
namespace {

// Drives the main window of a started application and checks what it shows and does. A test starts
// the program on a prepared database, feeds it monitor messages with Deliver, routes commands by
// their id or calls the timer handlers directly, and then reads the frame, its bars, its document
// windows and the application's state. The fixtures build on one another, and the parameterised
// ones run one test body over a table of named cases. Windows that delete themselves later need
// their deferred deletions sent by hand when no event loop runs.
constexpr const char* kLanMac = "02:00:00:00:0a:bc";
constexpr const char* kWanMac = "02:00:00:00:0b:cd";

class MainFrameTest : public MonitorControlTest {
protected:
    // Needs a started application: it dereferences the main frame, so StartApp must have run
    // first.
    CMainFrame& Frame() { return *m_App->GetMainFrame(); }

    // The timers are stopped so that only the test's calls tick.
    void StopTimers()
    {
        // findChildren searches the whole object tree below the frame, so timers owned by nested
        // widgets stop as well. The handlers can still be called directly.
        for (QTimer* timer : Frame().findChildren<QTimer*>())
            timer->stop();
    }

    // Asks the command targets afresh on each call, so the result reflects the state at that
    // moment. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    ui::CmdUI Update(unsigned id)
    {
        ui::CmdUI state(id);
        EXPECT_TRUE(ui::RouteUpdate(state)) << "no target answers for " << id;
        return state;
    }
};

TEST_F(MainFrameTest, TheWindowHasItsThreeBarsInTheirPlacesAndTheToolbarWithAPictureButtonPerNamedCommand)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}}));
    CMainFrame& frame = Frame();
    ASSERT_TRUE(frame.isVisible());

    ASSERT_NE(frame.ShortcutBar(), nullptr);
    ASSERT_NE(frame.ExplorerBar(), nullptr);
    ASSERT_NE(frame.LogBar(), nullptr);
    EXPECT_EQ(frame.ShortcutBar()->windowTitle(), QStringLiteral("Shortcuts"));
    EXPECT_EQ(frame.ExplorerBar()->windowTitle(), QStringLiteral("Korvane Explorer"));
    EXPECT_EQ(frame.LogBar()->windowTitle(), QStringLiteral("Log"));
    EXPECT_EQ(frame.dockWidgetArea(frame.ShortcutBar()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame.dockWidgetArea(frame.ExplorerBar()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame.dockWidgetArea(frame.LogBar()), Qt::BottomDockWidgetArea);
    // The shortcuts at the edge, the explorer beside them and twice as wide.
    EXPECT_LT(frame.ShortcutBar()->x(), frame.ExplorerBar()->x());
    EXPECT_GT(frame.ExplorerBar()->width(), frame.ShortcutBar()->width());
    EXPECT_EQ(frame.ExplorerBar()->widget(), static_cast<QWidget*>(frame.GetExplorerWindow()));

    QToolBar* bar = frame.UserInterfaceBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("User Interface"));
    EXPECT_EQ(frame.toolBarArea(bar), Qt::TopToolBarArea);
    // The ids are collected in button order and compared as a whole, so a moved button fails the
    // test as much as a lacking or an extra one.
    std::vector<unsigned> commands;
    for (QAction* action : bar->actions())
        commands.push_back(ui::CommandIdOf(*action));
    // 32941 has neither a name nor a handler anywhere: no button.
    EXPECT_EQ(commands,
              (std::vector<unsigned>{59393, 32858, 32775, 57607, 57609, 32800, 57649, 57652, 57651, 57650, 32972}));
    // Every button shows its command's picture and names the command in its
    // tip; none is a bare number.
    for (QAction* action : bar->actions()) {
        const unsigned id = ui::CommandIdOf(*action);
        const std::optional<ui::Picture> picture = ui::CommandPicture(id);
        ASSERT_TRUE(picture.has_value()) << id;
        // QIcon has no equality operator. Copies of one icon share a cache key, so equal keys show
        // that the button has the very picture of its command.
        EXPECT_EQ(action->icon().cacheKey(), ui::PictureIcon(*picture).cacheKey()) << id;
        EXPECT_FALSE(action->text().isEmpty()) << id;
        bool isNumber = false;
        // toUInt reports success when the whole text parses as a number: "57607" would set the
        // flag, a worded name leaves it false.
        action->text().toUInt(&isNumber);
        EXPECT_FALSE(isNumber) << id;
    }
    // Without a document window nothing prints or arranges. The network
    // selection and the log activity open.
    for (QAction* action : bar->actions()) {
        const unsigned id = ui::CommandIdOf(*action);
        // 32775 is the log bar's toggle, which works without a document window just as the two
        // named commands do.
        const bool enabled =
            id == 59393 || id == 32775 || id == CMainFrame::ID_VIEW_NETWORK || id == CMainFrame::ID_LOG_ACTIVITY;
        EXPECT_EQ(action->isEnabled(), enabled) << id;
    }

    SaveScreenshot(frame, QStringLiteral("MainFrame"));
}

TEST_F(MainFrameTest, StatusBarShowsTheDatabaseAndTheRunningStateOnceTheMonitorAnswers)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}}));
    StopTimers();
    EXPECT_EQ(Frame().DatabasePane()->text(), QStringLiteral("Control.kvt"));
    EXPECT_EQ(Frame().MonitorStatePane()->text(), QStringLiteral("Monitor not running"));

    Deliver(std::make_unique<MonitorControlStartMessage>(false, true));
    // The message alone is not expected to change the pane. The tick brings it up to date, and
    // with the timers stopped it has to be called here.
    Frame().OnTickTimer();
    EXPECT_EQ(Frame().MonitorStatePane()->text(), QStringLiteral("Monitor running"));
}

TEST_F(MainFrameTest, TheEventLogTicksEveryThirdReportTickAndDueReportsAreLookedForOnEvery)
{
    StartApp();
    StopTimers();
    std::vector<int> logTicks;
    int reportChecks = 0;
    int tick = 0;
    // Recording callbacks take the place of the periodic work. They capture by reference, so the
    // log callback stores the number of the tick that is running when it is called.
    Frame().GetPeriodicWork().tickActiveEvents = [&] { logTicks.push_back(tick); };
    Frame().GetPeriodicWork().postDueReport = [&] { ++reportChecks; };
    // The loop counts in the outer variable because the callback reads it; a variable declared in
    // the loop would leave the recorded value at 0.
    for (tick = 1; tick <= 10; ++tick)
        Frame().OnReportTimer();
    // Ten ticks contain three full groups of three, at 3, 6 and 9; the tenth starts a new group.
    // The report check has no such divider and runs ten times.
    EXPECT_EQ(logTicks, (std::vector<int>{3, 6, 9}));
    EXPECT_EQ(reportChecks, 10);
}

TEST_F(MainFrameTest, EventsAreReArmedEachMinuteOnlyWhileTheAlarmsAreRegistered)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}}));
    StopTimers();
    std::vector<int> rearmed;
    // Counts simulated seconds over the whole test, so that the later runs continue where the
    // earlier ones stopped.
    int second = 0;
    Frame().GetPeriodicWork().rearmDueEvents = [&] { rearmed.push_back(second); };
    auto run = [&](int seconds) {
        for (int i = 0; i < seconds; ++i) {
            ++second;
            Frame().OnTickTimer();
        }
    };

    // Second 60 completes a minute, but no event is registered yet and nothing may be re-armed.
    run(60);
    EXPECT_TRUE(rearmed.empty());
    // The first start answer registers the events.
    Deliver(std::make_unique<MonitorControlStartMessage>(false, true));
    ASSERT_TRUE(m_App->IsAlarmsRegistered());
    // Covers seconds 61 to 190, in which the full minutes fall on 120 and 180. The ten seconds
    // left over must not cause a third call.
    run(130);
    EXPECT_EQ(rearmed, (std::vector<int>{120, 180}));
    // Stopping the monitor withdraws them.
    m_App->StopMonitor();
    // Covers seconds 191 to 250. The minute at 240 passes without a call, so the list stays as it
    // was.
    run(60);
    EXPECT_EQ(rearmed, (std::vector<int>{120, 180}));
}

TEST_F(MainFrameTest, TheActiveTestTickRunsEverySecondOnlyWhileTestingRuns)
{
    StartApp();
    StopTimers();
    int ticks = 0;
    Frame().GetPeriodicWork().activeTestTick = [&] { ++ticks; };
    // Of the four ticks in this test, the first and the last fall outside the testing period, so
    // the count must end at 2.
    Frame().OnTickTimer();
    EXPECT_EQ(ticks, 0);
    m_App->SetActiveTesting(true);
    Frame().OnTickTimer();
    Frame().OnTickTimer();
    EXPECT_EQ(ticks, 2);
    m_App->SetActiveTesting(false);
    Frame().OnTickTimer();
    EXPECT_EQ(ticks, 2);
}

TEST_F(MainFrameTest, ResetCommandLogsTheResetAndRestartsTheMonitor)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}}));
    ASSERT_TRUE(ui::RouteCommand(CMainFrame::ID_RESET_DATA));
    const std::vector<int> ids = SystemEventIds();
    // Looks for 492 anywhere in the list, so other system events logged before or after it do not
    // matter.
    EXPECT_NE(std::find(ids.begin(), ids.end(), 492), ids.end());
    EXPECT_EQ(m_App->Posted<MonitorControlRestartMessage>().size(), 1u);
    // Besides posting one restart message, the reset leaves the application ignoring the monitor's
    // replies.
    EXPECT_TRUE(m_App->IsIgnoringReplies());
}

TEST_F(MainFrameTest, TheLogActivityCommandOpensOneWindowActivatesItAgainAndForgetsItOnceClosed)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}}));
    ViewAdmin& views = m_App->GetViewAdministration();
    EXPECT_TRUE(Update(CMainFrame::ID_LOG_ACTIVITY).Enabled());
    ASSERT_TRUE(ui::RouteCommand(CMainFrame::ID_LOG_ACTIVITY));
    // A QPointer becomes null when its object is destroyed, which lets the test tell a closed
    // window from a deleted one further down.
    QPointer<QDialog> first = views.GetLogActivityDialog();
    ASSERT_NE(first, nullptr);
    auto* dialog = qobject_cast<CDlg_LogActivity*>(first.data());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // View administration and the log document both refer to the window, so both must be set on
    // opening and cleared on closing.
    EXPECT_EQ(m_App->GetLogDoc()->GetActivityDialog(), dialog);
    EXPECT_EQ(dialog->GetNumberOfEntries(), static_cast<int>(m_App->GetLogDoc()->GetTransactions().size()));

    ASSERT_TRUE(ui::RouteCommand(CMainFrame::ID_LOG_ACTIVITY));
    EXPECT_EQ(views.GetLogActivityDialog(), first);
    // The pointer comparison above would not notice a second window that nobody refers to, so the
    // visible ones are counted among the top-level widgets.
    int open = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        open += qobject_cast<CDlg_LogActivity*>(widget) != nullptr && widget->isVisible() ? 1 : 0;
    EXPECT_EQ(open, 1);

    first->close();
    // Both references must be gone as soon as close returns, before the window object itself is
    // deleted.
    EXPECT_EQ(views.GetLogActivityDialog(), nullptr);
    EXPECT_EQ(m_App->GetLogDoc()->GetActivityDialog(), nullptr);
    // Carries out the pending deletion, after which the QPointer must be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    // Opening once more shows that the closed window left nothing behind that keeps a new one from
    // being made.
    ASSERT_TRUE(ui::RouteCommand(CMainFrame::ID_LOG_ACTIVITY));
    ASSERT_NE(views.GetLogActivityDialog(), nullptr);
    EXPECT_TRUE(views.GetLogActivityDialog()->isVisible());
}

TEST_F(MainFrameTest, TheLogActivityCommandOpensNothingWhileNoEntriesAreKept)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}}));
    m_App->GetSystemSettings()->SetEventStatusEntries(0);
    // The command still finds its handler, so routing succeeds; it is the window that does not
    // appear when the number of kept entries is zero.
    ASSERT_TRUE(ui::RouteCommand(CMainFrame::ID_LOG_ACTIVITY));
    EXPECT_EQ(m_App->GetViewAdministration().GetLogActivityDialog(), nullptr);
}

TEST_F(MainFrameTest, AStoredEntriesNumberBeyondTheSettingsRangeShowsAndKeepsAThousand)
{
    const std::string database = MakeConfiguredDatabase({{"LAN", kLanMac}});
    // This is the largest signed 32-bit number. It is written before the start so that the program
    // meets it while reading its settings.
    ASSERT_EQ(Sqlite(database, "UPDATE CFGWARDLINE SET EventStatusEntries = 2147483647;").output, "");
    StartApp(database);
    ASSERT_TRUE(ui::RouteCommand(CMainFrame::ID_LOG_ACTIVITY));
    auto* dialog = qobject_cast<CDlg_LogActivity*>(m_App->GetViewAdministration().GetLogActivityDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetControlText(CDlg_LogActivity::IDC_MAXIMUM_ENTRIES), QStringLiteral("1000"));
    LogDoc& log = *m_App->GetLogDoc();
    // Adds one entry more than the limit of 1000, so the list overflows by at least one whatever
    // it held before.
    for (int index = 0; index < 1001; ++index)
        log.AddTransaction("System", LogTransaction::KIND_SYSTEM, LogTransaction::OBJECT_SYSTEM,
                           LogTransaction::ACTION_ACTIVE, 492, "");
    EXPECT_EQ(log.GetTransactions().size(), 1000u);
    // The open window must drop entries together with the document, or the two numbers would part.
    EXPECT_EQ(dialog->GetNumberOfEntries(), 1000);
}

// Sees the application asked to end its event loop.
class QuitWatch : public QObject {
public:
    // A filter on the application object sees the events of other objects too, not just its own.
    QuitWatch() { QCoreApplication::instance()->installEventFilter(this); }
    // Taken off again so that later tests do not run through this filter.
    ~QuitWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool Seen() const { return m_Seen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Both the receiver and the type are checked, because the filter is also handed events
        // meant for other objects.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
            m_Seen = true;
        // Returning false lets the event continue to its receiver, so watching does not keep the
        // loop from ending.
        return false;
    }

private:
    bool m_Seen = false;
};

TEST_F(MainFrameTest, ClosingTheMainWindowClosesTheLogActivityWindowAndEndsTheEventLoop)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}}));
    ASSERT_TRUE(ui::RouteCommand(CMainFrame::ID_LOG_ACTIVITY));
    QPointer<QDialog> activity = m_App->GetViewAdministration().GetLogActivityDialog();
    ASSERT_NE(activity, nullptr);
    ASSERT_TRUE(activity->isVisible());

    // The program's event loop runs; the close comes through it, as the
    // user's would. Queued behind the close, the loop is ended by the test
    // when the close did not end it, so that a fault fails rather than hangs.
    constexpr int kLoopLeftRunning = 17;
    // Must exist before the loop starts, or an early quit would go unseen.
    QuitWatch watch;
    // Queued, so that the close happens inside exec and not ahead of it, when there would be no
    // loop to end.
    QMetaObject::invokeMethod(&Frame(), &QWidget::close, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&watch] {
            if (!watch.Seen())
                QCoreApplication::exit(kLoopLeftRunning);
        },
        Qt::QueuedConnection);
    // An ordinary quit makes exec return 0, while the fallback above makes it return 17, so the
    // value shows which of the two ended the loop.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(watch.Seen());

    EXPECT_FALSE(Frame().isVisible());
    // The window may have been deleted by now or may merely be hidden; either counts as closed.
    EXPECT_TRUE(activity.isNull() || !activity->isVisible());
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible()) << window->metaObject()->className() << " "
                                          << window->windowTitle().toStdString();
    EXPECT_EQ(m_App->GetViewAdministration().GetLogActivityDialog(), nullptr);
    EXPECT_EQ(m_App->GetLogDoc()->GetActivityDialog(), nullptr);
    EXPECT_TRUE(m_App->IsClosing());
}

// ---- Default windows ----------------------------------------------------------------

struct DefaultWindowsCase {
    // Becomes the suffix of the test's name, for which googletest accepts letters, digits and
    // underscores.
    const char* name;
    // The adapters the monitor reports; the networks are LAN and WAN.
    std::vector<std::string> adapters;
    // Compared both with what OpenDefaultWindows returns and with the number of frames that exist
    // afterwards.
    int opened;
    // Expected of every opened frame alike. With no window opened it has nothing to apply to.
    bool maximised;
};

// googletest finds this overload by argument-dependent look-up and prints the name in its messages
// instead of the bytes of the struct.
void PrintTo(const DefaultWindowsCase& param, std::ostream* out)
{
    *out << param.name;
}

// WithParamInterface adds the parameter to a fixture that already derives from Test. TestWithParam
// would bring in a second Test base and make the class ambiguous.
class MainFrameDefaultWindowsTest : public MainFrameTest, public ::testing::WithParamInterface<DefaultWindowsCase> {};

TEST_P(MainFrameDefaultWindowsTest, OpenOneDisplayPerBoundNetworkAndMaximiseALoneOne)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}, {"WAN", kWanMac}}));
    InstallTestWindows(*m_App, CWardlineApp::TEMPLATE_NETWORK_DISPLAY);
    // For an empty list no adapter message is sent at all, so that case covers a monitor that has
    // not reported yet.
    if (!GetParam().adapters.empty())
        Deliver(AdaptersMessage(GetParam().adapters));
    // Tabs show every window maximised; side by side only a maximised one is.
    Frame().Workbook()->setViewMode(QMdiArea::SubWindowView);

    EXPECT_EQ(Frame().OpenDefaultWindows(), GetParam().opened);
    const std::vector<ui::Frame*> frames = Frame().Frames();
    ASSERT_EQ(static_cast<int>(frames.size()), GetParam().opened);
    // A lone window must be active as well as maximised. With two, the loop below requires that
    // neither is maximised.
    if (GetParam().opened == 1) {
        EXPECT_EQ(Frame().ActiveFrame(), frames.front());
        EXPECT_TRUE(frames.front()->isMaximized());
    }
    for (ui::Frame* frame : frames)
        EXPECT_EQ(frame->isMaximized(), GetParam().maximised);
}

// For example, OneOfTwoBound reports the LAN adapter alone: WAN stays unbound, one display opens,
// and being alone it is maximised.
INSTANTIATE_TEST_SUITE_P(
    Networks, MainFrameDefaultWindowsTest,
    ::testing::Values(DefaultWindowsCase{"NoneBound", {}, 0, false},
                      DefaultWindowsCase{"OneOfTwoBound", {kLanMac}, 1, true},
                      DefaultWindowsCase{"BothBound", {kLanMac, kWanMac}, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainFrameTest, ClosingStopsTheTestsClosesTheConfigurationWindowsAndStopsTheMonitor)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}}));
    InstallTestWindows(*m_App, CWardlineApp::TEMPLATE_NETWORK_CONFIG);
    // The start answer registers the alarms, so that the check after the close has something to
    // see withdrawn.
    Deliver(std::make_unique<MonitorControlStartMessage>(false, true));
    m_App->SetActiveTesting(true);
    ASSERT_NE(m_App->GetNetworkMap()["LAN"], nullptr);
    m_App->GetViewAdministration().OpenNetworkConfiguration(*m_App->GetNetworkMap()["LAN"]);
    // Confirms that a configuration window is open first; otherwise finding none after the close
    // would prove nothing.
    ASSERT_EQ(TestDocumentsOf(*m_App, CWardlineApp::TEMPLATE_NETWORK_CONFIG).size(), 1u);

    // close returns true when the window accepted it. The checks that follow need no event
    // processing, so the shutdown work must be done by the time it returns.
    EXPECT_TRUE(Frame().close());
    EXPECT_FALSE(m_App->IsActiveTesting());
    EXPECT_TRUE(TestDocumentsOf(*m_App, CWardlineApp::TEMPLATE_NETWORK_CONFIG).empty());
    EXPECT_FALSE(Frame().IsReportTimerActive());
    EXPECT_TRUE(m_App->IsClosing());
    EXPECT_FALSE(m_App->IsAlarmsRegistered());
}

// ---- Window arrangement ---------------------------------------------------------------

struct ArrangeCase {
    const char* name;
    unsigned command;
    // Compared for equality with the outcome, so false means that the left edges must differ, not
    // that they are ignored. The field for the top edges works the same way.
    bool sameLeft;
    bool sameTop;
};

void PrintTo(const ArrangeCase& param, std::ostream* out)
{
    *out << param.name;
}

class MainFrameArrangeTest : public MainFrameTest, public ::testing::WithParamInterface<ArrangeCase> {};

TEST_P(MainFrameArrangeTest, PlacesTheWindowsSideBySide)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}, {"WAN", kWanMac}}));
    InstallTestWindows(*m_App, CWardlineApp::TEMPLATE_NETWORK_DISPLAY);
    // Without a document window there is nothing to arrange; the same command must become enabled
    // once two are open.
    EXPECT_EQ(Update(GetParam().command).Enabled(), false);
    Deliver(AdaptersMessage({kLanMac, kWanMac}));
    ASSERT_EQ(Frame().OpenDefaultWindows(), 2);
    EXPECT_EQ(Update(GetParam().command).Enabled(), true);

    ASSERT_TRUE(ui::RouteCommand(GetParam().command));
    EXPECT_EQ(Frame().Workbook()->viewMode(), QMdiArea::SubWindowView);
    const std::vector<ui::Frame*> frames = Frame().Frames();
    ASSERT_EQ(frames.size(), 2u);
    const QRect first = frames[0]->geometry();
    const QRect second = frames[1]->geometry();
    // For TileHorizontally the left edges must agree and the top edges must differ, which puts one
    // window above the other. TileVertically is the reverse.
    EXPECT_EQ(first.left() == second.left(), GetParam().sameLeft) << first.left() << " " << second.left();
    EXPECT_EQ(first.top() == second.top(), GetParam().sameTop) << first.top() << " " << second.top();
    // Cascaded windows lie partly over one another by design, so the overlap check applies to the
    // two tilings.
    if (GetParam().command != CMainFrame::ID_WINDOW_CASCADE) {
        EXPECT_FALSE(first.intersects(second));
    }
}

TEST_P(MainFrameArrangeTest, MaximisingOneWindowAfterwardsBringsTheTabsBack)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}, {"WAN", kWanMac}}));
    InstallTestWindows(*m_App, CWardlineApp::TEMPLATE_NETWORK_DISPLAY);
    Deliver(AdaptersMessage({kLanMac, kWanMac}));
    ASSERT_EQ(Frame().OpenDefaultWindows(), 2);
    ASSERT_TRUE(ui::RouteCommand(GetParam().command));
    // Makes sure that the arrangement has left the tabbed view, or its return below would show
    // nothing.
    ASSERT_EQ(Frame().Workbook()->viewMode(), QMdiArea::SubWindowView);

    const std::vector<ui::Frame*> frames = Frame().Frames();
    ASSERT_EQ(frames.size(), 2u);
    // Maximises the second window through the window itself rather than by a command, so the
    // workbook has to notice the change of state.
    frames[1]->showMaximized();
    EXPECT_EQ(Frame().Workbook()->viewMode(), QMdiArea::TabbedView);
    auto* tabs = Frame().Workbook()->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    // Both windows must have a tab, not just the maximised one.
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(Frame().ActiveFrame(), frames[1]);
}

// A cascade shifts each window in both directions, which is why both of its flags are false.
INSTANTIATE_TEST_SUITE_P(Commands, MainFrameArrangeTest,
                         ::testing::Values(ArrangeCase{"TileHorizontally", CMainFrame::ID_WINDOW_TILE_HORZ, true, false},
                                           ArrangeCase{"TileVertically", CMainFrame::ID_WINDOW_TILE_VERT, false, true},
                                           ArrangeCase{"Cascade", CMainFrame::ID_WINDOW_CASCADE, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Bar toggles ------------------------------------------------------------------

struct ToggleCase {
    const char* name;
    unsigned command;
    // A pointer to the frame's accessor, not to a bar: the table is built before there is a frame
    // to ask.
    QDockWidget* (CMainFrame::*bar)() const;
};

void PrintTo(const ToggleCase& param, std::ostream* out)
{
    *out << param.name;
}

class MainFrameToggleTest : public MainFrameTest, public ::testing::WithParamInterface<ToggleCase> {};

// Goes through a full cycle, visible to hidden and back. The check mark is asked for anew at each
// stage, since it must follow the bar and not the number of commands.
TEST_P(MainFrameToggleTest, HidesAndShowsItsBarCheckedWhileVisible)
{
    StartApp();
    // Calls the accessor on the current frame. The extra parentheses are needed because the call
    // binds tighter than the .* operator.
    QDockWidget* bar = (Frame().*GetParam().bar)();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Update(GetParam().command).Check(), 1);

    ASSERT_TRUE(ui::RouteCommand(GetParam().command));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(Update(GetParam().command).Check(), 0);

    ASSERT_TRUE(ui::RouteCommand(GetParam().command));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(Update(GetParam().command).Check(), 1);
}

INSTANTIATE_TEST_SUITE_P(Bars, MainFrameToggleTest,
                         ::testing::Values(ToggleCase{"Explorer", 32771, &CMainFrame::ExplorerBar},
                                           ToggleCase{"Shortcuts", 32772, &CMainFrame::ShortcutBar},
                                           ToggleCase{"Log", 32775, &CMainFrame::LogBar}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Configuration access --------------------------------------------------------

class MainFrameAccessTest : public MainFrameTest, public ::testing::WithParamInterface<unsigned> {};

// Access is granted and then withdrawn within one run, so the enabled state must follow the change
// without a restart.
TEST_P(MainFrameAccessTest, IsEnabledOnlyWithConfigurationAccess)
{
    StartApp();
    m_App->SetConfigAccessGranted(true);
    EXPECT_EQ(Update(GetParam()).Enabled(), true);
    m_App->SetConfigAccessGranted(false);
    EXPECT_EQ(Update(GetParam()).Enabled(), false);
}

// The ids have no names here, so the number goes into the test's name, as in Command32855.
INSTANTIATE_TEST_SUITE_P(Commands, MainFrameAccessTest,
                         ::testing::Values(32855u, 32952u, 32951u, 32949u, 32950u, 32854u, 32953u),
                         [](const auto& info) { return "Command" + std::to_string(info.param); });

TEST_F(MainFrameTest, ThePasswordCommandIsCheckedWhileAccessIsGranted)
{
    StartApp();
    m_App->SetConfigAccessGranted(true);
    // The mark stands for access being granted now; withdrawing it must clear the mark at the next
    // update.
    EXPECT_EQ(Update(32925).Check(), 1);
    m_App->SetConfigAccessGranted(false);
    EXPECT_EQ(Update(32925).Check(), 0);
}

TEST_F(MainFrameTest, TheSystemSettingsCommandOpensTheSettingsWindowOnlyWithAccess)
{
    StartApp();
    InstallTestWindows(*m_App, CWardlineApp::TEMPLATE_SYSTEM_SETTINGS);
    m_App->SetConfigAccessGranted(false);
    // Routing succeeds even without access: the command is taken, but no window may open. The
    // refusal therefore lies in the handler as well as in the enabled state.
    ASSERT_TRUE(ui::RouteCommand(CMainFrame::ID_SYSTEM_SETTINGS));
    EXPECT_TRUE(Frame().Frames().empty());
    m_App->SetConfigAccessGranted(true);
    ASSERT_TRUE(ui::RouteCommand(CMainFrame::ID_SYSTEM_SETTINGS));
    EXPECT_EQ(Frame().Frames().size(), 1u);
}

// ---- A new or another database ---------------------------------------------------

struct DatabaseCase {
    const char* name;
    unsigned command;
    // The two commands share one dialog, and its prompt is what tells them apart for the user.
    const char* prompt;
};

const DatabaseCase kDatabaseCases[] = {
    {"NewDatabase", CMainFrame::ID_DATABASE_NEW, "Define a new database"},
    {"AnotherDatabase", CMainFrame::ID_DATABASE_OPEN, "Select a different database"},
};

void PrintTo(const DatabaseCase& param, std::ostream* out)
{
    *out << param.name;
}

// Scripts the two boxes that both commands lead through, so that the tests differ just in the
// answer to the second.
class MainFrameDatabaseTest : public MainFrameTest, public ::testing::WithParamInterface<DatabaseCase> {
protected:
    // The database dialog shows the command's prompt and gets `path`; the
    // box that follows is answered by `answer`.
    void ChooseDatabase(const std::string& path, const DialogScript::Action& answer, DialogScript& script)
    {
        script
            .Expect(QStringLiteral("Database Selection"),
                    [this, path](QWidget* dialog) {
                        // The step runs after this function has returned, which is why the path is
                        // captured by value. A failed ASSERT in here leaves the lambda alone, not
                        // the test.
                        auto* selection = qobject_cast<CDlg_DBPathName*>(dialog);
                        ASSERT_NE(selection, nullptr);
                        // The prompt is copied while the dialog exists, so the test can compare it
                        // once the dialog is gone.
                        m_Prompt = selection->PromptLabel()->text();
                        ChoosePath(dialog, path);
                    })
            .ExpectBox(answer);
    }

    QString m_Prompt;
};

TEST_P(MainFrameDatabaseTest, AnsweringNoToTheStopQuestionChangesNothing)
{
    const std::string current = MakeConfiguredDatabase({{"LAN", kLanMac}});
    StartApp(current);
    const std::string fresh = MakeDatabase(m_Root / "Next" / "Fresh.kvt");
    {
        // The block ends the script before events are processed below, and keeps it alive for the
        // whole command.
        DialogScript script;
        ChooseDatabase(fresh, PressNo, script);
        ASSERT_TRUE(ui::RouteCommand(GetParam().command));
        // The first entry seen is the selection dialog and the second is the question, hence index
        // 1 for the text.
        ASSERT_EQ(script.GetSeen().size(), 2u);
        EXPECT_EQ(script.GetSeen()[1].text,
                  QStringLiteral("Korvane must stop before new database can be used. OK to stop?"));
    }
    EXPECT_EQ(m_Prompt, QString::fromUtf8(GetParam().prompt));
    // A close queued by mistake would take effect here, so the checks that follow would see it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_TRUE(Frame().IsSaveWorkspaceOnClose());
    EXPECT_TRUE(Frame().IsReportTimerActive());
    EXPECT_EQ(m_App->GetSystemDoc().GetDatabaseName(), "Control.kvt");
    EXPECT_FALSE(m_App->IsClosing());
}

TEST_P(MainFrameDatabaseTest, AnsweringYesEndsTheProgramAndTheNextStartOpensTheChosenDatabase)
{
    StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}}));
    const std::string fresh = MakeDatabase(m_Root / "Next" / "Fresh.kvt");
    {
        DialogScript script;
        ChooseDatabase(fresh, PressYes, script);
        ASSERT_TRUE(ui::RouteCommand(GetParam().command));
    }
    // Checked before the events are processed: the flag must already be off when the queued close
    // arrives, as it governs what closing does with the workspace.
    EXPECT_FALSE(Frame().IsSaveWorkspaceOnClose());
    // The close comes through the event loop, as a user's would.
    QCoreApplication::processEvents();
    EXPECT_FALSE(Frame().isVisible());
    EXPECT_TRUE(m_App->IsClosing());

    // The first application is ended and destroyed before the profile is read, so the values below
    // are what it leaves behind for the next start.
    EXPECT_EQ(m_App->ExitInstance(), 0);
    m_App.reset();
    AppProfile profile = Profile();
    // The folder is stored with a trailing slash and without the file name, which has an entry of
    // its own.
    EXPECT_EQ(profile.GetProfileString("Configuration", "Path"), (m_Root / "Next").string() + "/");
    EXPECT_EQ(profile.GetProfileString("Configuration", "Name"), "Fresh.kvt");
    // The default of -1 separates a stored 0 from an entry that is absent.
    EXPECT_EQ(profile.GetProfileInt("Configuration", "Use Workspace", -1), 0);

    // The next start, without a database named on the command line.
    DialogScript script;
    script.Expect(QStringLiteral("Korvane Initialization"), PressContinue);
    // A new application object in the same process stands for the next start. With no command line
    // set, the database has to come from the profile.
    m_App = std::make_unique<TestApp>();
    ASSERT_TRUE(m_App->InitInstance());
    EXPECT_EQ(m_App->GetSystemDoc().GetDatabasePath(), (m_Root / "Next").string() + "/");
    EXPECT_EQ(m_App->GetSystemDoc().GetDatabaseName(), "Fresh.kvt");
    EXPECT_EQ(Frame().DatabasePane()->text(), QStringLiteral("Fresh.kvt"));
}

INSTANTIATE_TEST_SUITE_P(Commands, MainFrameDatabaseTest, ::testing::ValuesIn(kDatabaseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The open windows in the Window menu, and the keys -------------------------------

class MainFrameWindowsTest : public MainFrameTest {
protected:
    // The main window with the display windows of two networks, the
    // second one active.
    void OpenTwoWindows()
    {
        StartApp(MakeConfiguredDatabase({{"LAN", kLanMac}, {"WAN", kWanMac}}));
        InstallTestWindows(*m_App, CWardlineApp::TEMPLATE_NETWORK_DISPLAY);
        Deliver(AdaptersMessage({kLanMac, kWanMac}));
        ASSERT_EQ(Frame().OpenDefaultWindows(), 2);
        m_Frames = Frame().Frames();
        ASSERT_EQ(m_Frames.size(), 2u);
        // The second window is activated explicitly, so the tests do not depend on which one the
        // opening left active.
        Frame().ActivateFrame(m_Frames[1]);
        ASSERT_EQ(Frame().ActiveFrame(), m_Frames[1]);
    }

    // The entries below the Window menu's commands as the menu shows them:
    // text, and "*" for a checked one.
    std::vector<std::string> WindowList()
    {
        QMenu* menu = Frame().WindowMenu();
        EXPECT_NE(menu, nullptr);
        if (menu == nullptr)
            return {};
        // Emitting the signal by hand gives the menu its chance to refresh as on a real opening,
        // without popping it up and waiting for the user.
        Q_EMIT menu->aboutToShow();
        std::vector<std::string> entries;
        for (QAction* action : ListedWindows())
            entries.push_back(action->text().toStdString() + (action->isChecked() ? " *" : ""));
        return entries;
    }
    // The entries that stand for windows (after the last separator, none
    // carrying a command).
    std::vector<QAction*> ListedWindows()
    {
        // The list is emptied at each separator, so what remains comes after the last one. With
        // entries A, separator, B, separator, 1, 2 the result is 1 and 2.
        std::vector<QAction*> listed;
        for (QAction* action : Frame().WindowMenu()->actions()) {
            if (action->isSeparator())
                listed.clear();
            else if (ui::CommandIdOf(*action) == 0)
                listed.push_back(action);
        }
        return listed;
    }
    // The index counts in the order of m_Frames. The frame must still exist, so a title needed
    // after a close has to be copied beforehand.
    std::string Title(int index) { return m_Frames[static_cast<std::size_t>(index)]->windowTitle().toStdString(); }

    // Plain pointers that do not own the frames and are not cleared when one is deleted.
    std::vector<ui::Frame*> m_Frames;
};

TEST_F(MainFrameWindowsTest, TheWindowMenuListsTheOpenWindowsNumberedWithTheActiveOneChecked)
{
    OpenTwoWindows();
    // The ampersand makes the number the entry's access key. The second entry carries the star
    // because OpenTwoWindows made that window active.
    EXPECT_EQ(WindowList(), (std::vector<std::string>{"&1 " + Title(0), "&2 " + Title(1) + " *"}));

    // Choosing the first makes it the active window.
    std::vector<QAction*> listed = ListedWindows();
    // Guards the index that follows, since an empty list has no first entry.
    ASSERT_EQ(listed.size(), 2u);
    listed[0]->trigger();
    EXPECT_EQ(Frame().ActiveFrame(), m_Frames[0]);
    EXPECT_EQ(WindowList(), (std::vector<std::string>{"&1 " + Title(0) + " *", "&2 " + Title(1)}));

    // A closed window leaves the list.
    const std::string second = Title(1);
    // Once the deferred deletion below has run, the first pointer in m_Frames must not be used
    // again.
    m_Frames[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The remaining window moves up from number 2 to number 1 and becomes the active one.
    EXPECT_EQ(WindowList(), (std::vector<std::string>{"&1 " + second + " *"}));
}

// Where the focus is when a key is pressed.
enum class KeyFocus { Explorer, ActiveWindow };

struct KeyCase {
    const char* name;
    Qt::Key key;
    // Every key is tried from the explorer and from inside a document window, because it must work
    // wherever the focus is.
    KeyFocus focus;
    // The main window stays open and only the active one of the two
    // windows closes (else: the main window closes, ending the program).
    bool closesTheActiveWindowOnly;
};

void PrintTo(const KeyCase& param, std::ostream* out)
{
    *out << param.name;
}

class MainFrameKeyTest : public MainFrameWindowsTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MainFrameKeyTest, DoesWhatItsMenuEntryDoes)
{
    OpenTwoWindows();
    Frame().activateWindow();
    // A focus change and window-wide shortcuts take effect in the active window, so the frame is
    // made active and this is verified before a key is sent.
    QApplication::setActiveWindow(&Frame());
    ASSERT_EQ(QApplication::activeWindow(), &Frame());
    // The cast gives both branches of the conditional the same pointer type.
    QWidget* focus = GetParam().focus == KeyFocus::Explorer ? static_cast<QWidget*>(Frame().GetExplorerWindow()->GetTree())
                                                            : m_Frames[1]->widget();
    ASSERT_NE(focus, nullptr);
    focus->setFocus();
    // The key may delete this frame, and a QPointer can be tested safely afterwards where the
    // entry in m_Frames could not.
    QPointer<ui::Frame> active = m_Frames[1];

    QTest::keyClick(focus, GetParam().key, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    if (GetParam().closesTheActiveWindowOnly) {
        // Depending on whether the deletion has run, the frame is either gone or marked as
        // closing.
        EXPECT_TRUE(active.isNull() || active->IsClosing());
        EXPECT_EQ(Frame().Frames().size(), 1u);
        EXPECT_TRUE(Frame().isVisible());
        EXPECT_FALSE(m_App->IsClosing());
    } else {
        EXPECT_FALSE(Frame().isVisible());
        EXPECT_TRUE(m_App->IsClosing());
    }
}

// Ctrl+F4 is expected to leave one of the two windows and the program running, Ctrl+Q to end the
// program, and the focus must make no difference to either.
INSTANTIATE_TEST_SUITE_P(
    Keys, MainFrameKeyTest,
    ::testing::Values(KeyCase{"CtrlF4FromTheExplorerClosesTheActiveWindow", Qt::Key_F4, KeyFocus::Explorer, true},
                      KeyCase{"CtrlF4InsideTheActiveWindowClosesIt", Qt::Key_F4, KeyFocus::ActiveWindow, true},
                      KeyCase{"CtrlQFromTheExplorerEndsTheProgram", Qt::Key_Q, KeyFocus::Explorer, false},
                      KeyCase{"CtrlQInsideAWindowEndsTheProgram", Qt::Key_Q, KeyFocus::ActiveWindow, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainFrameWindowsTest, ExitIsTheFileMenusLastEntryAndAsksNothing)
{
    OpenTwoWindows();
    QMenu* file = nullptr;
    // The menu is found by its text including the ampersand of its access key, so "File" alone
    // would not match.
    for (QAction* action : Frame().menuBar()->actions())
        if (action->text() == QStringLiteral("&File"))
            file = action->menu();
    ASSERT_NE(file, nullptr);
    // Taking the last element of an empty list is undefined, so this check has to come first.
    ASSERT_FALSE(file->actions().isEmpty());
    QAction* exit = file->actions().back();
    EXPECT_EQ(exit->text(), QStringLiteral("E&xit"));
    EXPECT_EQ(exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // No box is expected: a DialogScript with no steps fails on any.
    DialogScript script;
    // Triggered directly and not queued, so the frame must be hidden and the application closing
    // when the call returns, even with two windows open.
    exit->trigger();
    EXPECT_FALSE(Frame().isVisible());
    EXPECT_TRUE(m_App->IsClosing());
}

} // namespace
} // namespace shelltest
