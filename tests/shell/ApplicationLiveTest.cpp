// The whole program on a live link: in a network namespace of its own with
// one end of a veth pair, the application object starts on a configuration
// whose one network is bound to that end by its MAC address. The start-up
// dialog starts the monitor and shows it active; the adapters and address
// reports arrive; a host talking from the other end of the pair becomes a
// device record in the configuration database, since the settings ask for
// devices for new local hosts. Needs root (namespaces); skipped without.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <string>

#include <QLineEdit>
#include <QMessageBox>
#include <QTreeWidget>

#include "config/CCfgNet.h"
#include "config/CWardlineSystemDoc.h"
#include "editors/CDlg_AssignAdapter.h"
#include "events/LogDoc.h"
#include "shell/CDlg_Startup.h"
#include "tests/capture/VethPairTestSupport.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/support/ButtonPress.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SystemEvents.h"

namespace {

using namespace shelltest;

// The calling thread in another network namespace until the object goes;
// threads it starts meanwhile (the monitor thread) stay in that namespace.
class NetworkNamespaceScope {
public:
    explicit NetworkNamespaceScope(const std::string& name)
    {
        m_Home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        m_Entered = m_Home >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
        if (target >= 0)
            ::close(target);
    }
    ~NetworkNamespaceScope()
    {
        if (m_Entered)
            ::setns(m_Home, CLONE_NEWNET);
        if (m_Home >= 0)
            ::close(m_Home);
    }
    NetworkNamespaceScope(const NetworkNamespaceScope&) = delete;
    NetworkNamespaceScope& operator=(const NetworkNamespaceScope&) = delete;

    bool IsEntered() const { return m_Entered; }

private:
    int m_Home = -1;
    bool m_Entered = false;
};

// Lets the event loop run (the monitor's messages are handled there) until
// `done` or the deadline; a deadline far beyond what the work needs, so
// that a slow machine does not fail the test.
template <class Done>
bool RunEventsUntil(Done done, std::chrono::seconds deadline, const std::function<void()>& each = {})
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (each)
            each();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

class ApplicationLiveTest : public MonitorControlTest {};

TEST_F(ApplicationLiveTest, TheProgramMonitorsAVethAndMakesADeviceForAHostTalkingOnIt)
{
    if (const std::string why = capture_test::VethPairUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    capture_test::VethPair pair;
    const std::string failed = pair.Make("kw", true);
    ASSERT_TRUE(failed.empty()) << failed;

    const std::string file = MakeConfiguredDatabase({{"Veth", pair.m_MacA}}, [](CCfgWardline& settings) {
        settings.SetCreateLocalDevices(true);
        settings.SetPacketCaptureEnabled(false);
    });
    const std::string peerDevice = "MAC-" + pair.m_MacB;

    NetworkNamespaceScope inside(pair.m_NamespaceA);
    ASSERT_TRUE(inside.IsEntered());

    // The start-up dialog: it is watched until it says the monitor is
    // active; it then closes by itself (or, should the monitor never start,
    // Continue ends the wait).
    QString activeText;
    bool closedItself = false;
    DialogScript script;
    script.Expect(QStringLiteral("Korvane Initialization"), [&](QWidget* dialog) {
        auto* startup = qobject_cast<CDlg_Startup*>(dialog);
        ASSERT_NE(startup, nullptr);
        auto* watch = new QTimer(startup);
        QPointer<CDlg_Startup> target(startup);
        QObject::connect(watch, &QTimer::timeout, startup, [&, target, watch] {
            if (!target)
                return;
            if (activeText.isEmpty() && target->StatusText()->text() == QStringLiteral("Monitor active.....")) {
                activeText = target->StatusText()->text();
                SaveScreenshot(*target, QStringLiteral("startup-monitor-active"));
            }
            if (target->GetSeconds() > 120) {
                watch->stop();
                target->reject();
            }
        });
        QObject::connect(startup, &QDialog::finished, [&] { closedItself = !activeText.isEmpty(); });
        watch->start(50);
    });

    CWardlineApp app;
    app.SetCommandLine(file);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(activeText, QStringLiteral("Monitor active....."));
    EXPECT_TRUE(closedItself);
    EXPECT_EQ(app.GetMonitorState(), 1);

    // The adapters report bound the network to the veth end.
    ASSERT_NE(app.GetAdapterSnapshot(), nullptr);
    EXPECT_FALSE(app.IsAdaptersPending());
    const CCfgNet* network = app.GetSystemDoc().FindNetworkInfo("Veth")->GetNetwork();
    ASSERT_GE(network->GetAdapterIndex(), 0);
    const AdapterInfo* adapter = app.GetAdapterSnapshot()->GetInfo(network->GetAdapterIndex());
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->m_DeviceName, pair.m_LinkA);

    // The peer talks; its host is learnt and becomes a device.
    const std::string send = "ip netns exec " + pair.m_NamespaceB + " bash -c 'printf x > /dev/udp/10.77.0.1/9999'";
    const bool made = RunEventsUntil(
        [&] { return app.GetSystemDoc().FindDeviceInfo(peerDevice) != nullptr; }, std::chrono::seconds(60),
        [&] { CommandSucceeds(send); });
    EXPECT_TRUE(made) << "no device " << peerDevice;
    EXPECT_EQ(SqliteOutput(file, "SELECT DEVName || ',' || Address FROM CFGDEVICE WHERE DEVName = '" + peerDevice + "'"),
              peerDevice + "," + pair.m_MacB + "\n");
    bool logged = false;
    for (const auto& event : SystemEventsOf(*app.GetLogDoc()))
        logged = logged || (event.id == 411 && event.text == pair.m_MacB);
    EXPECT_TRUE(logged);
    EXPECT_EQ(SystemEventsOf(*app.GetLogDoc()).front().id, 493);

    app.ExitInstance();
}

// An adapter that comes while the program runs: the user asks to see the
// adapters, the monitor opens them anew, the assignment dialog lists the new
// one, a network made for it is bound to it and captures: a host talking on
// the new link becomes a device.
TEST_F(ApplicationLiveTest, AnAdapterThatCameAfterTheStartIsListedBoundAndCapturedOn)
{
    if (const std::string why = capture_test::VethPairUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    capture_test::VethPair pair;
    const std::string failed = pair.Make("kr", true);
    ASSERT_TRUE(failed.empty()) << failed;

    const std::string file = MakeConfiguredDatabase({{"Veth", pair.m_MacA}}, [](CCfgWardline& settings) {
        settings.SetCreateLocalDevices(true);
        settings.SetPacketCaptureEnabled(false);
    });
    NetworkNamespaceScope inside(pair.m_NamespaceA);
    ASSERT_TRUE(inside.IsEntered());

    CWardlineApp app;
    app.SetCommandLine(file);
    bool started = false;
    {
        DialogScript startup;
        startup.Expect(QStringLiteral("Korvane Initialization"), [](QWidget* dialog) {
            auto* watch = new QTimer(dialog);
            QPointer<QWidget> target(dialog);
            QObject::connect(watch, &QTimer::timeout, dialog, [target] {
                auto* startupDialog = qobject_cast<CDlg_Startup*>(target.data());
                if (startupDialog != nullptr && startupDialog->GetSeconds() > 120)
                    startupDialog->reject();
            });
            watch->start(50);
        });
        started = app.InitInstance();
    }
    ASSERT_TRUE(started);
    ASSERT_EQ(app.GetMonitorState(), 1);
    ASSERT_NE(app.GetAdapterSnapshot(), nullptr);
    const int before = app.GetAdapterSnapshot()->GetCount();
    // Nothing new yet: nothing happens.
    EXPECT_FALSE(app.RescanAdaptersForView());

    // A second link into the program's namespace, with a peer of its own.
    const std::string pid = std::to_string(getpid());
    const std::string link = "krn" + pid;
    const std::string peer = "krp" + pid;
    ASSERT_TRUE(CommandSucceeds("ip -n " + pair.m_NamespaceA + " link add " + link + " type veth peer name " + peer +
                                " netns " + pair.m_NamespaceB));
    ASSERT_TRUE(CommandSucceeds("ip -n " + pair.m_NamespaceA + " addr add 10.78.0.1/24 dev " + link));
    ASSERT_TRUE(CommandSucceeds("ip -n " + pair.m_NamespaceB + " addr add 10.78.0.2/24 dev " + peer));
    ASSERT_TRUE(CommandSucceeds("ip -n " + pair.m_NamespaceA + " link set " + link + " up"));
    ASSERT_TRUE(CommandSucceeds("ip -n " + pair.m_NamespaceB + " link set " + peer + " up"));
    const std::string peerMac = capture_test::VethPair::LinkMac(pair.m_NamespaceB, peer);
    ASSERT_FALSE(peerMac.empty());

    // The dialog lists the new adapter; a network is made for it.
    QString listed;
    DialogScript script;
    script.Expect(QStringLiteral("Network Interface Assignment"), [&](QWidget* widget) {
        auto* dialog = qobject_cast<CDlg_AssignAdapter*>(widget);
        ASSERT_NE(dialog, nullptr);
        QTreeWidget* list = dialog->AdapterList();
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = list->topLevelItem(row);
            listed += item->text(CDlg_AssignAdapter::COLUMN_NAME) + QLatin1Char('\n');
            if (item->text(CDlg_AssignAdapter::COLUMN_NAME) == QString::fromStdString(link)) {
                list->setCurrentItem(item);
                item->setSelected(true);
            }
        }
        dialog->OnCreate();
        dialog->accept();
    });
    script.Expect(QStringLiteral("Network I/F Name"), [](QWidget* box) {
        modal::FillLineEdit(box, QString(), QStringLiteral("Second"));
        modal::PressStandardButton(box, QMessageBox::Ok);
    });
    ASSERT_TRUE(app.RescanAdaptersForView());
    EXPECT_TRUE(RunEventsUntil([&] { return script.Done() && !app.IsAdaptersPending(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(listed.contains(QString::fromStdString(link))) << listed.toStdString();
    ASSERT_NE(app.GetAdapterSnapshot(), nullptr);
    EXPECT_EQ(app.GetAdapterSnapshot()->GetCount(), before + 1);
    const ExplorerInfo* second = app.GetSystemDoc().FindNetworkInfo("Second");
    ASSERT_NE(second, nullptr);
    const AdapterInfo* bound = app.GetAdapterSnapshot()->GetInfo(second->GetNetwork()->GetAdapterIndex());
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->m_DeviceName, link);
    // The old network found its adapter again in the new list.
    const AdapterInfo* first =
        app.GetAdapterSnapshot()->GetInfo(app.GetSystemDoc().FindNetworkInfo("Veth")->GetNetwork()->GetAdapterIndex());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_DeviceName, pair.m_LinkA);

    // The new link is captured on: its peer becomes a device.
    const std::string device = "MAC-" + peerMac;
    const std::string send = "ip netns exec " + pair.m_NamespaceB + " bash -c 'printf x > /dev/udp/10.78.0.1/9999'";
    EXPECT_TRUE(RunEventsUntil([&] { return app.GetSystemDoc().FindDeviceInfo(device) != nullptr; },
                               std::chrono::seconds(60), [&] { CommandSucceeds(send); }))
        << "no device " << device;
    app.ExitInstance();
}

} // namespace
