// A paced run of three hours of capture time with five display windows
// open (the network and four devices, each trend in another chart style),
// every tab drawn at every period: it prints the resident memory, the live
// heap bytes, the messages in flight and a census of the windows' objects
// every ten minutes of capture time, so that what the windows keep can be
// seen to stop growing once their histories are full. A measurement, not a
// check: it is skipped in the suite and run by hand,
//   ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0 korvane_displays_tests
//     --gtest_also_run_disabled_tests --gtest_filter='DisplayWindowsLongRunTest.*'
// (without the quarantine the sanitiser's own memory stays flat too).
// KORVANE_LONG_RUN_HOURS=N runs N hours instead (past 8 the monitor's
// interval history is full too).
#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QGraphicsScene>
#include <QTabWidget>
#include <QTreeWidget>
#include <QXYSeries>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "displays/CDisplayTrend.h"
#include "displays/DisplayTemplates.h"
#include "displays/NetworkFrm.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/MainWindowBase.h"
#include "shell/CWardlineApp.h"
#include "foundation/ThreadMessage.h"
#include "shell/ViewAdmin.h"
#include "tests/displays/PacedDisplayFixture.h"
#include "tests/support/HeapInUse.h"

namespace display_windows_long_run {

using namespace paced_display;
using monitor_harness::UdpDataLengthFor;

constexpr std::uint64_t kPeriodUs = 10 * kSecondUs;

long ResidentKb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

struct Census {
    long objects = 0;
    long graphicsItems = 0;
    long treeItems = 0;
    long seriesPoints = 0;
};

long CountTreeItems(const QTreeWidgetItem* item)
{
    long count = 1;
    for (int i = 0; i < item->childCount(); ++i)
        count += CountTreeItems(item->child(i));
    return count;
}

Census TakeCensus()
{
    Census census;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        census.objects += 1 + top->findChildren<QObject*>().size();
        for (QChartView* view : top->findChildren<QChartView*>()) {
            if (view->scene() != nullptr)
                census.graphicsItems += view->scene()->items().size();
            for (QAbstractSeries* series : view->chart()->series())
                if (auto* xy = qobject_cast<QXYSeries*>(series))
                    census.seriesPoints += xy->count();
        }
        for (QTreeWidget* tree : top->findChildren<QTreeWidget*>())
            census.treeItems += CountTreeItems(tree->invisibleRootItem());
    }
    return census;
}

class DisplayWindowsLongRunTest : public PacedDisplayTest {};

TEST_F(DisplayWindowsLongRunTest, DISABLED_FiveWindowsOverHours)
{
    const std::uint64_t start = kEpochUs;
    const char* const hoursSetting = std::getenv("KORVANE_LONG_RUN_HOURS");
    const std::uint64_t hours = hoursSetting != nullptr && std::atoi(hoursSetting) > 0
                                    ? static_cast<std::uint64_t>(std::atoi(hoursSetting))
                                    : 3;
    const std::uint64_t end = start + hours * 3600 * kSecondUs;
    std::vector<StationStream> streams = {
        {2, 1, {{start, end, 5}}, 53, 1029, UdpDataLengthFor(200)},
        {1, 2, {{start, end, 3}}, 1029, 53, UdpDataLengthFor(100)},
        {3, 2, {{start, end, 2}}, 1030, 161, UdpDataLengthFor(100)},
        {2, 4, {{start, end, 1}}, 1031, 80, UdpDataLengthFor(100)},
        {5, 4, {{start, end, 1}}, 1032, 25, UdpDataLengthFor(100)},
    };
    Profile().WriteProfileInt("Configuration", "DisableDNS", 1);
    StartOnCapture(streams, start,
                   {{"srv", "10.0.0.2"}, {"cli", "10.0.0.1"}, {"snmp", "10.0.0.3"}, {"web", "10.0.0.4"}}, "lan");
    ASSERT_FALSE(HasFatalFailure());
    InstallDisplayTemplates(*m_App, *m_App);
    // Each window's trend drawn in another style.
    AppProfile& profile = m_App->GetProfile();
    const std::pair<const char*, int> styles[] = {
        {"Network\\lan", CDisplayTrend::STYLE_AREA},       {"Device\\srv", CDisplayTrend::STYLE_STACKED_AREA},
        {"Device\\cli", CDisplayTrend::STYLE_BAR},         {"Device\\snmp", CDisplayTrend::STYLE_LINE},
        {"Device\\web", CDisplayTrend::STYLE_STACKED_BAR},
    };
    for (const auto& [section, style] : styles) {
        ASSERT_TRUE(profile.WriteProfileInt(section, "Trend Chart Style", style));
        ASSERT_TRUE(profile.WriteProfileInt(section, "Trend View Type", 1));
    }
    std::uint64_t now = start + 2 * kPeriodUs;
    ReleaseUntil(now);
    ASSERT_TRUE(m_App->GetViewAdministration().OpenNetworkView(*m_App->GetNetworkMap().at("lan")));
    for (const char* name : {"srv", "cli", "snmp", "web"})
        ASSERT_TRUE(m_App->GetViewAdministration().OpenDeviceView(*DeviceItem(name)));
    std::printf("%8s %10s %10s %6s %9s %9s %9s %9s\n", "minutes", "rss_kb", "heap_kb", "msgs", "objects", "gitems",
                "tree", "points");
    const std::uint64_t checkEvery = 10 * 60 * kSecondUs;
    std::uint64_t next = now;
    while (now + kPeriodUs < end && !HasFatalFailure()) {
        now += kPeriodUs;
        ReleaseUntil(now);
        // Every tab of every window drawn, as a user's screen shows them.
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QTabWidget* tabs : top->findChildren<QTabWidget*>())
                for (int tab = 0; tab < tabs->count(); ++tab)
                    if (QWidget* page = tabs->widget(tab); page != nullptr)
                        page->grab();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (now >= next) {
            const Census census = TakeCensus();
            std::printf("%8llu %10ld %10llu %6zu %9ld %9ld %9ld %9ld\n",
                        static_cast<unsigned long long>((now - start) / (60 * kSecondUs)), ResidentKb(),
                        static_cast<unsigned long long>(heap_in_use::Bytes() >> 10), g_ThreadMessagePool.GetCount(),
                        census.objects, census.graphicsItems, census.treeItems, census.seriesPoints);
            std::fflush(stdout);
            next += checkEvery;
        }
    }
}

} // namespace display_windows_long_run
