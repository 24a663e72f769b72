// The network window: lan, bound by the monitor to the capture-file
// adapter, opens through view administration with its six tabs in order
// under the network's name, its log tab showing lan's events; the tabs its
// item switches off stay in the window, disabled; a stored active tab at or
// past the log tab is forgotten and the window opens on the summary tab. A
// network without an adapter, opened through the template, keeps only its
// summary tab enabled under the bare window kind. A renamed network's
// window takes its new display title. Pictures of the windows are saved for
// a person.
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/CCfgNet.h"
#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/DisplayTemplates.h"
#include "displays/NetworkConversation.h"
#include "displays/NetworkDoc.h"
#include "displays/NetworkFrm.h"
#include "displays/NetworkLayoutView.h"
#include "displays/NetworkProtocol.h"
#include "displays/NetworkSummary.h"
#include "displays/NetworkTrend.h"
#include "displays/SummaryRow.h"
#include "displays/TrendElement.h"
#include "foundation/TimeSpan.h"
#include "monitor/MonitorDataStatistic.h"
#include "events/LogView.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/MainWindowBase.h"
#include "shell/ViewAdmin.h"
#include "tests/displays/PacedDisplayFixture.h"
#include "tests/displays/TabPictures.h"
#include "tests/support/Screenshot.h"

namespace {

using App = CWardlineApp;
using namespace paced_display;

const std::vector<std::string> kTabLabels = {" : Summary",   " : Trends", " : Conversations",
                                             " : Protocols", " : Layout", " : Log"};

std::vector<std::string> TabLabels(const QTabWidget* tabs)
{
    std::vector<std::string> labels;
    for (int i = 0; tabs != nullptr && i < tabs->count(); ++i)
        labels.push_back(tabs->tabText(i).toStdString());
    return labels;
}

// Which tabs can be chosen, in order.
std::vector<bool> EnabledTabs(const QTabWidget* tabs)
{
    std::vector<bool> enabled;
    for (int i = 0; tabs != nullptr && i < tabs->count(); ++i)
        enabled.push_back(tabs->isTabEnabled(i));
    return enabled;
}

// The one window of a network display document (null, with a failure,
// otherwise).
NetworkFrm* OnlyNetworkFrame(App& app)
{
    std::vector<NetworkFrm*> frames;
    for (ui::Document* document : app.GetTemplate(App::TEMPLATE_NETWORK_DISPLAY)->GetDocuments())
        for (ui::Frame* frame : document->GetFrames())
            if (auto* network = dynamic_cast<NetworkFrm*>(frame))
                frames.push_back(network);
    EXPECT_EQ(frames.size(), 1u);
    return frames.size() == 1 ? frames.front() : nullptr;
}

// ---- lan, bound to the capture-file adapter ---------------------------------------------

class NetworkWindowTest : public PacedDisplayTest {
protected:
    // The application on a short capture of two stations, lan bound to its
    // adapter; `prepare` sets lan up before its window opens.
    void OpenLan(const std::function<void(ExplorerInfo&)>& prepare = {})
    {
        const std::uint64_t startUs = kEpochUs;
        StartOnCapture({{1, 2, {{startUs, startUs + 30 * kSecondUs, 10}}}}, startUs, {}, "lan");
        if (HasFatalFailure())
            return;
        InstallDisplayTemplates(*m_App, *m_App);
        m_Lan = m_App->GetNetworkMap().at("lan");
        ASSERT_NE(m_Lan->GetNetwork(), nullptr);
        ASSERT_GE(m_Lan->GetNetwork()->GetAdapterIndex(), 0) << "lan is not bound to the capture's adapter";
        if (prepare)
            prepare(*m_Lan);
        ASSERT_TRUE(m_App->GetViewAdministration().OpenNetworkView(*m_Lan));
        m_Frame = OnlyNetworkFrame(*m_App);
        ASSERT_NE(m_Frame, nullptr);
    }

    ExplorerInfo* m_Lan = nullptr;
    NetworkFrm* m_Frame = nullptr;
};

TEST_F(NetworkWindowTest, LansWindowShowsItsSixTabsInOrderUnderTheNetworksName)
{
    OpenLan();
    ASSERT_FALSE(HasFatalFailure());
    QTabWidget* tabs = m_Frame->GetTabWindow();
    EXPECT_EQ(TabLabels(tabs), kTabLabels);
    EXPECT_EQ(EnabledTabs(tabs), std::vector<bool>(kTabLabels.size(), true));
    EXPECT_EQ(tabs->currentIndex(), NetworkFrm::TAB_SUMMARY);
    EXPECT_EQ(m_Frame->windowTitle().toStdString(), "lan");
    ExpectTabPictures(tabs, {ui::Picture::TabSummary, ui::Picture::TabTrends, ui::Picture::TabConversations,
                             ui::Picture::TabProtocols, ui::Picture::TabLayout, ui::Picture::TabLog});
    EXPECT_EQ(m_Frame->windowIcon().cacheKey(), ui::PictureIcon(ui::Picture::FrameNetwork).cacheKey());
    CDisplayDoc* document = m_Frame->GetDocument();
    ASSERT_NE(dynamic_cast<NetworkDoc*>(document), nullptr);
    EXPECT_TRUE(document->IsObjectOpen());

    // Each tab's view, on the window's document; the log's on none.
    EXPECT_NE(dynamic_cast<NetworkSummary*>(tabs->widget(NetworkFrm::TAB_SUMMARY)), nullptr);
    auto* trend = dynamic_cast<NetworkTrend*>(tabs->widget(NetworkFrm::TAB_TRENDS));
    ASSERT_NE(trend, nullptr);
    EXPECT_TRUE(trend->IsInitialised());
    EXPECT_EQ(trend->IsNetworkTrend(), 1);
    EXPECT_EQ(trend->GetHelpTopic(), 155);
    EXPECT_NE(dynamic_cast<NetworkConversation*>(tabs->widget(NetworkFrm::TAB_CONVERSATIONS)), nullptr);
    EXPECT_NE(dynamic_cast<NetworkProtocol*>(tabs->widget(NetworkFrm::TAB_PROTOCOLS)), nullptr);
    EXPECT_NE(dynamic_cast<NetworkLayoutView*>(tabs->widget(NetworkFrm::TAB_LAYOUT)), nullptr);
    for (int i = 0; i < tabs->count(); ++i) {
        auto* view = dynamic_cast<ui::View*>(tabs->widget(i));
        ASSERT_NE(view, nullptr) << kTabLabels[static_cast<std::size_t>(i)];
        EXPECT_EQ(view->GetDocument(), i == NetworkFrm::TAB_LOG ? nullptr : document)
            << kTabLabels[static_cast<std::size_t>(i)];
    }

    // The log tab shows the events of lan.
    auto* log = dynamic_cast<LogView*>(tabs->widget(NetworkFrm::TAB_LOG));
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log, m_Frame->GetLogView());
    EXPECT_EQ(log->GetFilterMode(), LogView::FILTER_NETWORK);
    EXPECT_EQ(log->GetNetworkName(), "lan");

    m_Frame->resize(900, 600);
    SaveScreenshot(*ui::MainWindowBase::Instance(), QStringLiteral("NetworkWindow"));
}

void SetTraffic(MonitorDataStatistic& statistic, std::int64_t octets, std::int64_t packets)
{
    statistic.Set(octets, packets, 0, 0, 0, 0, 0, 0, 0, 0, g_NullTime, g_NullTime);
}

// The current bars are the interface's last trend period as a rate, summed
// over its trend elements; the window bars sum every row of the
// interface's own summary.
TEST_F(NetworkWindowTest, TheSummaryBarsSumTheInterfacesTrendAndSummaryRows)
{
    OpenLan();
    ASSERT_FALSE(HasFatalFailure());
    auto* summary = dynamic_cast<NetworkSummary*>(m_Frame->GetTabView(NetworkFrm::TAB_SUMMARY));
    ASSERT_NE(summary, nullptr);
    ASSERT_TRUE(summary->IsInitialised());
    CDisplayDoc& document = *m_Frame->GetDocument();

    // Two stations' last 10-s period on a link of 10,000 octets a period.
    TrendElementList& elements = document.GetTrendSettings()->m_Elements;
    elements.RemoveAll();
    const std::int64_t octets[] = {2'000, 500};
    const std::int64_t packets[] = {20, 5};
    for (int i = 0; i < 2; ++i) {
        MonitorDataStatistic& current = elements.Append().m_Current;
        current.SetParameters(TimeSpan(10, TimeUnitSeconds), MonitorDataStatistic::MODE_OCTETS,
                              MonitorDataStatistic::EVALUATE_RAW, 0.0, 10'000.0);
        SetTraffic(current, octets[i], packets[i]);
    }
    // Two rows, each window the same: 600,000 octets in, 300,000 out.
    SummaryRowList& rows = *document.GetSummaryRows();
    rows.RemoveAll();
    SummaryRow& first = rows.Append(m_Lan, nullptr);
    SummaryRow& second = rows.Append(m_Lan, nullptr);
    for (std::size_t slot = 0; slot < SummaryRow::kSlotCount; ++slot) {
        SetTraffic(first.m_Slots[slot].m_Received, 600'000, 6'000);
        SetTraffic(second.m_Slots[slot].m_Sent, 300'000, 3'000);
        first.m_Slots[slot].m_BandwidthPercent = 1.5;
        second.m_Slots[slot].m_BandwidthPercent = 0.5;
    }
    summary->OnUpdate(nullptr, HINT_TREND, nullptr);
    summary->OnUpdate(nullptr, HINT_SUMMARY, nullptr);

    using Summary = CDisplaySummary;
    EXPECT_DOUBLE_EQ(summary->GetBarValue(Summary::CHART_PACKETS, Summary::BAR_CURRENT), 2.5);
    EXPECT_DOUBLE_EQ(summary->GetBarValue(Summary::CHART_BYTES, Summary::BAR_CURRENT), 250.0);
    EXPECT_DOUBLE_EQ(summary->GetBarValue(Summary::CHART_BANDWIDTH, Summary::BAR_CURRENT), 25.0);
    const double windows[] = {300.0, 3'600.0, 28'800.0};
    for (int bar = Summary::BAR_5_MIN; bar <= Summary::BAR_8_HOUR; ++bar) {
        SCOPED_TRACE("bar " + std::to_string(bar));
        const double seconds = windows[bar - Summary::BAR_5_MIN];
        EXPECT_DOUBLE_EQ(summary->GetBarValue(Summary::CHART_PACKETS, bar), 9'000.0 / seconds);
        EXPECT_DOUBLE_EQ(summary->GetBarValue(Summary::CHART_BYTES, bar), 900'000.0 / seconds);
        EXPECT_DOUBLE_EQ(summary->GetBarValue(Summary::CHART_BANDWIDTH, bar), 2.0);
    }
}

// Renamed as the explorer renames it (the item and its record), the window
// takes the network's new display title when the application retitles the
// network documents, and again when a monitor reset refreshes them.
TEST_F(NetworkWindowTest, ARenamedNetworksWindowTakesItsNewDisplayTitle)
{
    OpenLan();
    ASSERT_FALSE(HasFatalFailure());
    const auto rename = [this](const std::string& name) {
        m_Lan->SetName(name);
        m_Lan->GetNetwork()->SetName(name);
    };
    rename("backbone");
    m_App->RetitleNetworkDocuments();
    EXPECT_EQ(m_Frame->windowTitle().toStdString(), m_Lan->GetDisplayTitle());
    EXPECT_EQ(m_Frame->windowTitle().toStdString().rfind("backbone", 0), 0u) << m_Frame->windowTitle().toStdString();

    rename("core");
    m_Frame->GetDocument()->RefreshAllViews();
    EXPECT_EQ(m_Frame->windowTitle().toStdString(), m_Lan->GetDisplayTitle());
    EXPECT_EQ(m_Frame->windowTitle().toStdString().rfind("core", 0), 0u) << m_Frame->windowTitle().toStdString();
}

struct SwitchCase {
    std::string name;
    bool trends;
    bool conversations;
    bool protocols;
};

class NetworkWindowSwitchTest : public NetworkWindowTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(NetworkWindowSwitchTest, DisablesTheTabsTheItemSwitchesOffAndKeepsThemInPlace)
{
    const SwitchCase& c = GetParam();
    OpenLan([&c](ExplorerInfo& lan) {
        lan.SetTrendViewEnabled(c.trends);
        lan.SetHostViewEnabled(c.conversations);
        lan.SetProtocolViewEnabled(c.protocols);
        // The stored switches are not read over those set here.
        lan.SetViewSettingsLoaded(true);
    });
    ASSERT_FALSE(HasFatalFailure());
    QTabWidget* tabs = m_Frame->GetTabWindow();
    EXPECT_EQ(TabLabels(tabs), kTabLabels);
    EXPECT_EQ(EnabledTabs(tabs), (std::vector<bool>{true, c.trends, c.conversations, c.protocols, true, true}));
    EXPECT_EQ(tabs->currentIndex(), NetworkFrm::TAB_SUMMARY);
}

INSTANTIATE_TEST_SUITE_P(Switches, NetworkWindowSwitchTest,
                         ::testing::Values(SwitchCase{"TrendsOff", false, true, true},
                                           SwitchCase{"ConversationsOff", true, false, true},
                                           SwitchCase{"ProtocolsOff", true, true, false},
                                           SwitchCase{"AllViewsOff", false, false, false}),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) { return info.param.name; });

struct ActiveTabCase {
    std::string name;
    int stored;
    // The document's active tab once the window is open.
    int kept;
};

class NetworkWindowActiveTabTest : public NetworkWindowTest, public ::testing::WithParamInterface<ActiveTabCase> {};

TEST_P(NetworkWindowActiveTabTest, OpensOnTheSummaryTabForgettingAStoredTabAtOrPastTheLog)
{
    const ActiveTabCase& c = GetParam();
    OpenLan([&](ExplorerInfo&) { m_App->WriteProfileValue("Network\\lan", "Active PS Tab", c.stored); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(m_Frame->GetDocument()->m_ActivePsTab, c.kept);
    EXPECT_EQ(m_Frame->GetTabWindow()->currentIndex(), NetworkFrm::TAB_SUMMARY);
}

INSTANTIATE_TEST_SUITE_P(Stored, NetworkWindowActiveTabTest,
                         ::testing::Values(ActiveTabCase{"ProtocolsTabIsKept", 3, 3},
                                           ActiveTabCase{"LogTabIsForgotten", 5, 0},
                                           ActiveTabCase{"PastTheLastTabIsForgotten", 9, 0}),
                         [](const ::testing::TestParamInfo<ActiveTabCase>& info) { return info.param.name; });

// ---- A network without an adapter ------------------------------------------------------

class UnboundNetworkWindowTest : public shelltest::MonitorControlTest {
protected:
    void SetUp() override
    {
        // No monitor binds the adapter: wan keeps the adapter index -1.
        StartApp(MakeConfiguredDatabase({{"wan", "02:4b:56:00:00:63"}}, {}, {}));
        ASSERT_FALSE(HasFatalFailure());
        InstallDisplayTemplates(*m_App, *m_App);
    }
};

TEST_F(UnboundNetworkWindowTest, KeepsOnlyItsSummaryTabEnabledUnderTheBareWindowKind)
{
    ASSERT_EQ(m_App->GetNetworkMap().at("wan")->GetNetwork()->GetAdapterIndex(), -1);
    ui::DocTemplate& docTemplate = *m_App->GetTemplate(App::TEMPLATE_NETWORK_DISPLAY);
    ui::Document* document = docTemplate.OpenDocumentFile("wan");
    ASSERT_NE(document, nullptr);
    auto* network = dynamic_cast<NetworkDoc*>(document);
    ASSERT_NE(network, nullptr);
    EXPECT_FALSE(network->IsObjectOpen());
    NetworkFrm* frame = OnlyNetworkFrame(*m_App);
    ASSERT_NE(frame, nullptr);

    EXPECT_EQ(frame->windowTitle().toStdString(), "Network View: ");
    EXPECT_EQ(TabLabels(frame->GetTabWindow()), kTabLabels);
    EXPECT_EQ(EnabledTabs(frame->GetTabWindow()), (std::vector<bool>{true, false, false, false, false, false}));
    EXPECT_EQ(frame->GetTabWindow()->currentIndex(), NetworkFrm::TAB_SUMMARY);
    // The summary shows nothing; the log tab no network's events.
    auto* summary = dynamic_cast<NetworkSummary*>(frame->GetTabView(NetworkFrm::TAB_SUMMARY));
    ASSERT_NE(summary, nullptr);
    EXPECT_FALSE(summary->IsInitialised());
    auto* log = dynamic_cast<LogView*>(frame->GetLogView());
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->GetNetworkName(), "");
    EXPECT_NE(log->GetFilterMode(), LogView::FILTER_NETWORK);

    frame->resize(900, 600);
    SaveScreenshot(*frame, QStringLiteral("UnboundNetworkWindow"));
}

// A display document that notes its view updates by hint.
class CountingDisplayDoc : public CDisplayDoc {
public:
    void UpdateViews(ui::View* sender, long hint) override
    {
        m_Hints.push_back(hint);
        CDisplayDoc::UpdateViews(sender, hint);
    }
    std::vector<long> m_Hints;
};

TEST_F(UnboundNetworkWindowTest, TheRefreshDisplayMessageRefreshesEveryViewOfTheBoundDocument)
{
    ui::DocTemplate& docTemplate = *m_App->GetTemplate(App::TEMPLATE_NETWORK_DISPLAY);
    auto* document = new CountingDisplayDoc;
    docTemplate.AddDocument(document);
    auto* frame = dynamic_cast<NetworkFrm*>(docTemplate.CreateNewFrame(document));
    ASSERT_NE(frame, nullptr);
    docTemplate.InitialUpdateFrame(frame, document);
    ASSERT_EQ(frame->GetDocument(), document);

    document->m_Hints.clear();
    frame->OnRefreshDisplay();
    EXPECT_EQ(document->m_Hints, std::vector<long>{HINT_REFRESH_ALL});
}

} // namespace
