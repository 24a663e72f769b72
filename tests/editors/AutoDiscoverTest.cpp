// The automatic discovery: the range check, the sweep step by step over the
// whole address (carrying into the third octet), the found list, Stop and
// Cancel with a ping in flight, answers of a closed dialog or an earlier
// sweep dropped, and "Add Device" (the new device read back with sqlite3).
// A fake pinger answers for the chosen addresses; one live test sweeps
// real addresses in network namespaces the test makes (root).
#include <QCoreApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ConfigSelectHostFake.h"
#include "EditorsTestSupport.h"
#include "editors/CDlg_AutoDiscover.h"
#include "editors/DiscoveryPinger.h"
#include "tests/capture/VethPairTestSupport.h"

namespace editors_test {
namespace auto_discover_test {

// What the fake pinger was asked and how it answers; shared with the test,
// since the dialog owns the pinger.
struct PingLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> pinged;
    std::set<std::string> answering;
    // While set, a ping waits until it is released (or aborted).
    bool hold = false;
    int waiting = 0;
    int releases = 0;
    bool aborted = false;

    std::vector<std::string> Pinged()
    {
        std::lock_guard lock(mutex);
        return pinged;
    }
    // Blocks until a ping waits in the pinger.
    void WaitForWaitingPing()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return waiting > 0; });
    }
    // Lets the waiting ping return; later pings no longer wait.
    void Release()
    {
        std::lock_guard lock(mutex);
        hold = false;
        ++releases;
        changed.notify_all();
    }
};

class FakePinger final : public DiscoveryPinger {
public:
    explicit FakePinger(std::shared_ptr<PingLog> log) : m_Log(std::move(log)) {}

    bool Ping(const std::string& address) override
    {
        std::unique_lock lock(m_Log->mutex);
        m_Log->pinged.push_back(address);
        if (m_Log->hold) {
            ++m_Log->waiting;
            m_Log->changed.notify_all();
            const int releases = m_Log->releases;
            m_Log->changed.wait(lock, [&] { return m_Log->releases != releases || m_Log->aborted; });
            --m_Log->waiting;
        }
        return !m_Log->aborted && m_Log->answering.count(address) != 0;
    }
    void Abort() override
    {
        std::lock_guard lock(m_Log->mutex);
        m_Log->aborted = true;
        m_Log->changed.notify_all();
    }

private:
    std::shared_ptr<PingLog> m_Log;
};

// Handles events until the dialog's ping in flight has come back; the
// worker's answer wakes the loop.
void WaitForAnswer(CDlg_AutoDiscover& dialog)
{
    while (dialog.IsPingInFlight())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Steps the sweep to its end: each step as soon as the last ping is back.
void RunSweep(CDlg_AutoDiscover& dialog)
{
    while (dialog.IsSweeping()) {
        WaitForAnswer(dialog);
        dialog.OnTimer();
    }
    WaitForAnswer(dialog);
}

class AutoDiscoverTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ASSERT_TRUE(Load());
        m_Host = std::make_unique<ConfigSelectHostFake>(Doc(), App());
        m_Log = std::make_shared<PingLog>();
        m_Dialog = std::make_unique<CDlg_AutoDiscover>(*m_Host, std::make_unique<FakePinger>(m_Log));
    }
    void TearDown() override
    {
        m_Dialog.reset();
        EditorTest::TearDown();
    }
    CDlg_AutoDiscover& Dialog() { return *m_Dialog; }
    void SetRange(const std::string& first, const std::string& last)
    {
        Dialog().FirstEdit()->setText(QString::fromStdString(first));
        Dialog().LastEdit()->setText(QString::fromStdString(last));
    }
    // Find over the range, then the sweep to its end.
    void Sweep(const std::string& first, const std::string& last)
    {
        SetRange(first, last);
        Dialog().OnFind();
        ASSERT_TRUE(Dialog().IsSweeping());
        EXPECT_EQ(Dialog().FindButton()->text(), "Stop");
        RunSweep(Dialog());
    }
    void Choose(int row) { Dialog().FoundList()->setCurrentIndex(Dialog().FoundList()->model()->index(row, 0)); }

    std::unique_ptr<ConfigSelectHostFake> m_Host;
    std::shared_ptr<PingLog> m_Log;
    std::unique_ptr<CDlg_AutoDiscover> m_Dialog;
};

TEST_F(AutoDiscoverTest, OpensWithIpCheckedAndNoOtherKindOffered)
{
    EXPECT_EQ(Dialog().windowTitle(), "Auto Discovery");
    auto* ip = Dialog().findChild<QCheckBox*>("339");
    ASSERT_NE(ip, nullptr);
    EXPECT_TRUE(ip->isChecked());
    for (const char* id : {"1050", "1051"}) {
        auto* check = Dialog().findChild<QCheckBox*>(id);
        ASSERT_NE(check, nullptr) << id;
        EXPECT_FALSE(check->isEnabled()) << id;
    }
    EXPECT_EQ(Dialog().FindButton()->text(), "Find");
    EXPECT_EQ(Dialog().FirstEdit()->maxLength(), 15);
    EXPECT_TRUE(Dialog().TestingEdit()->isReadOnly());
    EXPECT_EQ(Dialog().Progress()->value(), 0);
}

struct SweepCase {
    const char* name;
    const char* first;
    const char* last;
    std::vector<std::string> pinged;
};

class AutoDiscoverSweepTest : public AutoDiscoverTest, public ::testing::WithParamInterface<SweepCase> {};

// Every address from the first to the last once, the whole address counting
// up; then the button reads "Find" again.
TEST_P(AutoDiscoverSweepTest, PingsEveryAddressOfTheRangeOnceThenStops)
{
    const SweepCase& c = GetParam();
    Sweep(c.first, c.last);
    EXPECT_EQ(m_Log->Pinged(), c.pinged);
    EXPECT_FALSE(Dialog().IsSweeping());
    EXPECT_EQ(Dialog().FindButton()->text(), "Find");
    EXPECT_EQ(Dialog().GetSteps(), c.pinged.size() - 1);
    EXPECT_EQ(Dialog().TestingEdit()->text().toStdString(), c.pinged.back());
}

std::vector<std::string> AddressesFrom(const std::string& prefix, int from, int to)
{
    std::vector<std::string> addresses;
    for (int octet = from; octet <= to; ++octet)
        addresses.push_back(prefix + std::to_string(octet));
    return addresses;
}

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, AutoDiscoverSweepTest,
    ::testing::Values(
        SweepCase{"FiveAddresses", "10.0.0.1", "10.0.0.5", AddressesFrom("10.0.0.", 1, 5)},
        SweepCase{"OneAddress", "10.0.0.7", "10.0.0.7", {"10.0.0.7"}},
        SweepCase{"IntoTheThirdOctet", "10.0.0.250", "10.0.1.2",
                  Joined(AddressesFrom("10.0.0.", 250, 255), AddressesFrom("10.0.1.", 0, 2))},
        SweepCase{"AcrossTheNextNetwork", "10.77.0.254", "10.77.1.1",
                  {"10.77.0.254", "10.77.0.255", "10.77.1.0", "10.77.1.1"}},
        SweepCase{"ThroughAWholeThirdOctet", "10.0.0.5", "10.0.1.9",
                  Joined(AddressesFrom("10.0.0.", 5, 255), AddressesFrom("10.0.1.", 0, 9))},
        SweepCase{"IntoTheSecondOctet", "10.0.255.255", "10.1.0.1", {"10.0.255.255", "10.1.0.0", "10.1.0.1"}},
        SweepCase{"WithBlanksAndLeadingZeros", " 10.0.0.08", "10.0.0.010 ", {"10.0.0.8", "10.0.0.9", "10.0.0.10"}}),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

TEST_F(AutoDiscoverTest, FivePingsMoveTheProgressBarOverZeroToFour)
{
    SetRange("10.0.0.1", "10.0.0.5");
    Dialog().OnFind();
    EXPECT_EQ(Dialog().Progress()->minimum(), 0);
    EXPECT_EQ(Dialog().Progress()->maximum(), 4);
    std::vector<int> positions;
    while (Dialog().IsSweeping()) {
        WaitForAnswer(Dialog());
        Dialog().OnTimer();
        if (Dialog().IsPingInFlight())
            positions.push_back(Dialog().Progress()->value());
    }
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(AutoDiscoverTest, AnInvalidRangeIsRefusedWithItsMessageAndNothingPinged)
{
    const std::pair<const char*, const char*> ranges[] = {
        {"10.0.0.9", "10.0.0.1"}, {"10.0.1.2", "10.0.0.250"}, {"", "10.0.0.1"},      {"10.0.0.1", ""},
        {"10.0.0", "10.0.0.5"},   {"10.0.0.256", "10.0.1.1"}, {"10.0.0.1", "a.b.c.d"}, {"10.0.0.1.", "10.0.0.2"},
        {"10..0.1", "10.0.0.2"},  {"10.0.0.-1", "10.0.0.2"},  {"10.0.0.1", "1.2.3.4x"}, {"10.0.0.0001", "10.0.0.2"},
    };
    for (const auto& [first, last] : ranges) {
        SCOPED_TRACE(std::string(first) + " -> " + last);
        SetRange(first, last);
        DialogScript script;
        script.ExpectBox(PressOk);
        Dialog().OnFind();
        ASSERT_TRUE(script.Done());
        EXPECT_EQ(script.GetSeen()[0].text, "Invalid IP address(es) configured");
        EXPECT_FALSE(Dialog().IsSweeping());
        EXPECT_EQ(Dialog().FindButton()->text(), "Find");
        Dialog().OnTimer();
        EXPECT_FALSE(Dialog().IsPingInFlight());
    }
    EXPECT_TRUE(m_Log->Pinged().empty());
}

TEST_F(AutoDiscoverTest, ListsExactlyTheAddressesThatAnsweredAndANewSweepStartsAnEmptyList)
{
    m_Log->answering = {"10.0.0.2", "10.0.0.4", "10.0.0.9"};
    Sweep("10.0.0.1", "10.0.0.5");
    EXPECT_EQ(Dialog().FoundAddresses(), (std::vector<std::string>{"10.0.0.2", "10.0.0.4"}));
    Sweep("10.0.0.5", "10.0.0.8");
    EXPECT_TRUE(Dialog().FoundAddresses().empty());
}

TEST_F(AutoDiscoverTest, StopEndsTheSweepAfterThePingInFlight)
{
    m_Log->answering = {"10.0.0.2"};
    SetRange("10.0.0.1", "10.0.0.200");
    Dialog().OnFind();
    Dialog().OnTimer();
    WaitForAnswer(Dialog());
    Dialog().OnTimer();
    ASSERT_TRUE(Dialog().IsPingInFlight());
    Dialog().OnFind();
    EXPECT_FALSE(Dialog().IsSweeping());
    EXPECT_EQ(Dialog().FindButton()->text(), "Find");
    WaitForAnswer(Dialog());
    Dialog().OnTimer();
    EXPECT_FALSE(Dialog().IsPingInFlight());
    EXPECT_EQ(m_Log->Pinged(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(Dialog().FoundAddresses(), std::vector<std::string>{"10.0.0.2"});
}

// Cancel while a ping waits: the dialog stays open (Find does nothing)
// until the ping returns, then it ends with Cancel.
TEST_F(AutoDiscoverTest, CancelDuringAPingClosesTheDialogOnceThePingHasReturned)
{
    m_Log->answering = {"10.0.0.1"};
    m_Log->hold = true;
    Dialog().show();
    SetRange("10.0.0.1", "10.0.0.3");
    Dialog().OnFind();
    Dialog().OnTimer();
    m_Log->WaitForWaitingPing();
    Dialog().OnCancel();
    EXPECT_TRUE(Dialog().isVisible());
    EXPECT_FALSE(Dialog().IsSweeping());
    Dialog().OnFind();
    EXPECT_FALSE(Dialog().IsSweeping());
    m_Log->Release();
    WaitForAnswer(Dialog());
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_EQ(Dialog().result(), QDialog::Rejected);
    EXPECT_EQ(m_Log->Pinged(), std::vector<std::string>{"10.0.0.1"});
}

TEST_F(AutoDiscoverTest, CancelWithoutAPingInFlightClosesAtOnce)
{
    Dialog().show();
    Dialog().OnCancel();
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_EQ(Dialog().result(), QDialog::Rejected);
}

// A dialog that goes while its ping waits ends that ping; the answer, if it
// comes, finds no dialog.
TEST_F(AutoDiscoverTest, ADialogDestroyedDuringAPingEndsItAndDropsItsAnswer)
{
    m_Log->answering = {"10.0.0.1"};
    m_Log->hold = true;
    SetRange("10.0.0.1", "10.0.0.3");
    Dialog().OnFind();
    Dialog().OnTimer();
    m_Log->WaitForWaitingPing();
    m_Dialog.reset();
    EXPECT_TRUE(m_Log->aborted);
    // The answer posted by the ended worker is handled and dropped.
    QCoreApplication::processEvents();
    // A dialog opened now is not told of it either.
    CDlg_AutoDiscover next(*m_Host, std::make_unique<FakePinger>(std::make_shared<PingLog>()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(next.FoundAddresses().empty());
    EXPECT_FALSE(next.IsPingInFlight());
}

// Stop, then Find again while the old ping still waits: its answer belongs
// to the stopped sweep and is not listed in the new one.
TEST_F(AutoDiscoverTest, AnAnswerOfAStoppedSweepIsNotListedInTheNextOne)
{
    m_Log->answering = {"10.0.0.1", "10.0.0.6"};
    m_Log->hold = true;
    SetRange("10.0.0.1", "10.0.0.3");
    Dialog().OnFind();
    Dialog().OnTimer();
    m_Log->WaitForWaitingPing();
    Dialog().OnFind(); // Stop
    SetRange("10.0.0.5", "10.0.0.6");
    Dialog().OnFind(); // Find
    ASSERT_TRUE(Dialog().IsSweeping());
    // No second ping while the first is in flight.
    Dialog().OnTimer();
    EXPECT_EQ(m_Log->Pinged(), std::vector<std::string>{"10.0.0.1"});
    m_Log->Release();
    RunSweep(Dialog());
    EXPECT_EQ(m_Log->Pinged(), (std::vector<std::string>{"10.0.0.1", "10.0.0.5", "10.0.0.6"}));
    EXPECT_EQ(Dialog().FoundAddresses(), std::vector<std::string>{"10.0.0.6"});
}

TEST_F(AutoDiscoverTest, AddDeviceStoresTheFoundAddressAsAnIpDeviceAndOpensItsConfiguration)
{
    m_Log->answering = {"10.0.0.12", "10.0.0.14"};
    Sweep("10.0.0.11", "10.0.0.15");
    ASSERT_EQ(Dialog().FoundAddresses().size(), 2u);

    // Without a row the menu offers nothing.
    std::unique_ptr<QMenu> none = Dialog().MakeFoundMenu(-1);
    ASSERT_EQ(none->actions().size(), 1);
    EXPECT_EQ(none->actions()[0]->text(), "Add Device");
    EXPECT_FALSE(none->actions()[0]->isEnabled());

    std::unique_ptr<QMenu> menu = Dialog().MakeFoundMenu(0);
    ASSERT_TRUE(menu->actions()[0]->isEnabled());
    menu->actions()[0]->trigger();
    EXPECT_EQ(m_Host->m_Opened, std::vector<std::string>{"device:10.0.0.12"});
    EXPECT_EQ(Query("SELECT DEVName || '|' || ClassName || '|' || AddressType || '|' || Address FROM CFGDEVICE"),
              "10.0.0.12||2|10.0.0.12\n");
    ExplorerInfo* item = App().FindItem(ExplorerInfo::KIND_DEVICE, "10.0.0.12");
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->GetDevice(), nullptr);
    EXPECT_EQ(item->GetDevice()->GetAddress(), "10.0.0.12");
    EXPECT_EQ(item->GetDevice()->GetAddressType(), CCfgDevice::kAddressIp);

    // The same address again: its name is taken.
    Choose(0);
    DialogScript script;
    script.ExpectBox(PressOk);
    menu->actions()[0]->trigger();
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(script.GetSeen()[0].text, "Name 10.0.0.12 is already in use.");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM CFGDEVICE"), "1\n");
    EXPECT_EQ(m_Host->m_Opened.size(), 1u);
}

// ---- Live: real pings between network namespaces ---------------------------------

// The real pinger, its pings sent from inside the test's namespace (each
// ping runs on a fresh worker thread, which enters it first).
class NamespacePinger final : public DiscoveryPinger {
public:
    NamespacePinger(std::string space, CPing::Options options) : m_Space(std::move(space)), m_Pinger(options) {}
    bool Ping(const std::string& address) override
    {
        if (!EnterNetworkNamespace(m_Space).empty())
            return false;
        return m_Pinger.Ping(address);
    }
    void Abort() override { m_Pinger.Abort(); }

private:
    std::string m_Space;
    IcmpDiscoveryPinger m_Pinger;
};

class AutoDiscoverLiveTest : public AutoDiscoverTest {};

// Namespace A (10.77.0.1) sweeps 10.77.0.11 to .15 over a veth pair to B,
// which holds .12 and .14; nothing else on A's side of the link answers
// and A has no other route, so no request leaves the two namespaces.
TEST_F(AutoDiscoverLiveTest, ASweepFindsExactlyTheAddressesOfTheOtherNamespace)
{
    const std::string unavailable = capture_test::VethPairUnavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    capture_test::VethPair pair;
    const std::string failed = pair.Make("kdisc", true);
    ASSERT_EQ(failed, "") << failed;
    for (const char* address : {"10.77.0.12", "10.77.0.14"})
        ASSERT_TRUE(CommandSucceeds("ip -n " + pair.m_NamespaceB + " addr add " + address + "/24 dev " + pair.m_LinkB));
    ASSERT_EQ(CommandOutput("ip -n " + pair.m_NamespaceA + " -4 route show default"), "");

    CPing::Options options;
    options.timeoutMs = 300;
    CDlg_AutoDiscover dialog(*m_Host, std::make_unique<NamespacePinger>(pair.m_NamespaceA, options));
    dialog.FirstEdit()->setText("10.77.0.11");
    dialog.LastEdit()->setText("10.77.0.15");
    dialog.OnFind();
    RunSweep(dialog);
    EXPECT_EQ(dialog.FoundAddresses(), (std::vector<std::string>{"10.77.0.12", "10.77.0.14"}));
    EXPECT_EQ(dialog.FindButton()->text(), "Find");

    dialog.FoundList()->setCurrentIndex(dialog.FoundList()->model()->index(0, 0));
    dialog.MakeFoundMenu(0)->actions()[0]->trigger();
    EXPECT_EQ(m_Host->m_Opened, std::vector<std::string>{"device:10.77.0.12"});
    EXPECT_EQ(Query("SELECT DEVName || '|' || AddressType || '|' || Address FROM CFGDEVICE"),
              "10.77.0.12|2|10.77.0.12\n");
}

} // namespace auto_discover_test
} // namespace editors_test
