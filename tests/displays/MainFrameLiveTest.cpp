// The main window after a start on live data: the application runs its real
// monitor on a capture (a server "srv" of class "web" sending a client UDP
// frames) with the network "lan" bound to the capture-file adapter, and the
// start-up dialog stays open until the monitor runs, as it does for a user.
// Then the window has its bars, the explorer shows the configuration, the
// status bar names the database and the running monitor, and the one bound
// network has its window open and maximised.
#include <QDockWidget>
#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/ExplorerInfo.h"
#include "shell/CMainFrame.h"
#include "shell/ExplorerWindow.h"
#include "tests/displays/PacedDisplayFixture.h"
#include "tests/shell/WindowFactories.h"
#include "tests/support/Screenshot.h"

namespace {

using namespace paced_display;

constexpr std::uint8_t kClient = 1;
constexpr std::uint8_t kServer = 2;

class MainFrameLiveTest : public PacedDisplayTest {
protected:
    CMainFrame& Frame() { return *m_App->GetMainFrame(); }
    ExplorerWindow& Explorer() { return *Frame().GetExplorerWindow(); }

    // The text of the node's parent, "-" for a top-level or missing node.
    static std::string ParentText(const QTreeWidgetItem* node)
    {
        return node != nullptr && node->parent() != nullptr ? node->parent()->text(0).toStdString() : "-";
    }
};

TEST_F(MainFrameLiveTest, AfterStartUpTheWindowShowsTheConfigurationTheRunningMonitorAndOneMaximisedNetworkWindow)
{
    const std::uint64_t startUs = kEpochUs;
    const StationStream toClient{kServer, kClient, {{startUs, startUs + 10 * kSecondUs, 10}}};
    int windowsBeforeLayout = -1;
    StartOnCapture({toClient}, startUs, {{"srv", "10.0.0.2", false, "web"}}, "lan", [&] {
        shelltest::InstallTestWindows(*m_App, CWardlineApp::TEMPLATE_NETWORK_DISPLAY);
        windowsBeforeLayout = static_cast<int>(Frame().Frames().size());
    });
    ASSERT_FALSE(HasFatalFailure());
    // The windows open as the start-up dialog closes, not before.
    EXPECT_EQ(windowsBeforeLayout, 0);
    ASSERT_TRUE(Frame().isVisible());

    // The three bars, shown.
    const QList<QDockWidget*> docks = Frame().findChildren<QDockWidget*>();
    EXPECT_EQ(docks.size(), 3);
    for (QDockWidget* dock : {Frame().ShortcutBar(), Frame().ExplorerBar(), Frame().LogBar()}) {
        ASSERT_NE(dock, nullptr);
        EXPECT_TRUE(dock->isVisible()) << dock->windowTitle().toStdString();
    }

    // The explorer's three roots, the network under its root and the
    // device under its class.
    QTreeWidget* tree = Explorer().GetTree();
    std::vector<std::string> roots;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        roots.push_back(tree->topLevelItem(i)->text(0).toStdString());
    EXPECT_EQ(roots, (std::vector<std::string>{"Network", "Device", "Log"}));
    EXPECT_EQ(ParentText(Explorer().FindNode("lan", ExplorerInfo::KIND_NETWORK)), "Network");
    QTreeWidgetItem* web = Explorer().FindNode("web", ExplorerInfo::KIND_CLASS);
    EXPECT_EQ(ParentText(web), "Device");
    EXPECT_EQ(ParentText(Explorer().FindNode("srv", ExplorerInfo::KIND_DEVICE)), "web");

    EXPECT_EQ(Frame().DatabasePane()->text(), QStringLiteral("Control.kvt"));
    EXPECT_EQ(Frame().MonitorStatePane()->text(), QStringLiteral("Monitor running"));

    // Exactly one window, of "lan", maximised and active.
    const std::vector<shelltest::TestWindowDocument*> documents =
        shelltest::TestDocumentsOf(*m_App, CWardlineApp::TEMPLATE_NETWORK_DISPLAY);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents.front()->GetExplorerItem(), m_App->GetNetworkMap()["lan"]);
    const std::vector<ui::Frame*> frames = Frame().Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Frame().ActiveFrame(), frames.front());
    EXPECT_TRUE(frames.front()->isMaximized());

    tree->expandAll();
    SaveScreenshot(Frame(), QStringLiteral("MainFrame-live"));
}

} // namespace
