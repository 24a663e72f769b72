// Cost of a network window's Conversations tab on a large interface: the
// document's per-station rows made from a reply of N stations, each talking
// to one server, then one update of the tab (its lines and charts). "first"
// makes every line; "steady" is a later period with the same stations and
// new counts; "rows only" is the document's part of a steady update. Qt runs
// offscreen; no application object and no monitor.
//
//   korvane-conversation-bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "capture/accounting/Tuple.h"
#include "capture/hosts/HostAddress.h"
#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/NetworkConversation.h"
#include "foundation/TimeRange.h"
#include "monitor/ConversationArray.h"
#include "monitor/MonitorConversationReply.h"
#include "tests/capture/NameTableTestSupport.h"

namespace {

class BenchDoc : public CDisplayDoc {
public:
    explicit BenchDoc(ExplorerInfo* item) { SetExplorerItem(item); }
    bool IsObjectOpen() const override { return true; }
    using CDisplayDoc::m_Hosts;
};

// N stations 10.(i>>16).(i>>8).(i) with MACs of their own, each sending to
// and receiving from one server.
struct Stations : TestHosts {
    explicit Stations(int count)
    {
        server = Host("02:00:00:00:00:01", "10.255.255.254");
        for (int i = 0; i < count; ++i) {
            char mac[32];
            char ip[32];
            std::snprintf(mac, sizeof mac, "02:10:%02x:%02x:%02x:%02x", (i >> 24) & 255, (i >> 16) & 255,
                          (i >> 8) & 255, i & 255);
            std::snprintf(ip, sizeof ip, "10.%d.%d.%d", (i >> 16) & 255, (i >> 8) & 255, i & 255);
            stations.push_back(Host(mac, ip));
        }
    }
    std::unique_ptr<MonitorConversationReply> Reply(std::int64_t scale) const
    {
        ConversationArray rows;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            auto element = std::make_unique<ConversationElement>();
            auto item = std::make_unique<ConversationItem>(server);
            const std::int64_t octets = scale * static_cast<std::int64_t>(i % 1000 + 60);
            item->m_Primary.Set(octets, scale, 0, 0, 0, 0, 0, 0, 0, 0, Timestamp::FromCTime(1'700'000'000 + scale),
                                Timestamp::FromCTime(1'700'000'000 + scale));
            element->GetList()->Add(std::move(item));
            Tuple selector(stations[i], KEY_Source);
            Tuple copy(selector, SafeObject::ShallowCopy);
            copy.SetKey(selector.GetKey());
            rows.AddElement(std::move(element), &copy, -1, SafeObject::DeepCopy);
        }
        return std::make_unique<MonitorConversationReply>(1, rows, MonitorDataReply::MODE_UPDATE, g_EmptyTimeRange);
    }
    HostAddress* server = nullptr;
    std::vector<HostAddress*> stations;
};

struct Tab {
    Tab()
    {
        doc.m_bAutoDelete = false;
        DisplayTable& table = doc.m_Hosts;
        table.m_ChartStyle = CDisplayConversations::STYLE_HORIZONTAL_BAR;
        table.m_NameType = NAME_ADDRESS;
        table.m_ShowPercent = 1;
        table.m_ViewGraph = 1;
        table.m_ViewList = 1;
        table.m_BarHeight = 30;
        table.m_SampleRate = 10;
        view = std::make_unique<NetworkConversation>();
        view->resize(800, 600);
        doc.AddView(view.get());
        view->OnInitialUpdate();
    }
    ~Tab() { doc.RemoveView(view.get()); }
    void Update(const MonitorConversationReply& reply)
    {
        doc.m_Hosts.m_Rows.UpdateStationTotals(*reply.GetArray());
        doc.UpdateViews(nullptr, HINT_HOSTS);
    }
    ExplorerInfo item;
    BenchDoc doc{&item};
    std::unique_ptr<NetworkConversation> view;
};

void BM_FirstUpdate(benchmark::State& state)
{
    Stations hosts(static_cast<int>(state.range(0)));
    const auto reply = hosts.Reply(1);
    for (auto _ : state) {
        state.PauseTiming();
        auto tab = std::make_unique<Tab>();
        state.ResumeTiming();
        tab->Update(*reply);
        state.PauseTiming();
        tab.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SteadyUpdate(benchmark::State& state)
{
    Stations hosts(static_cast<int>(state.range(0)));
    const auto first = hosts.Reply(1);
    const auto second = hosts.Reply(2);
    const auto third = hosts.Reply(3);
    Tab tab;
    tab.Update(*first);
    bool odd = false;
    for (auto _ : state) {
        tab.Update(odd ? *third : *second);
        odd = !odd;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The document's rows alone, without the tab: what the update costs before
// any line is touched.
void BM_RowsOnly(benchmark::State& state)
{
    Stations hosts(static_cast<int>(state.range(0)));
    const auto first = hosts.Reply(1);
    const auto second = hosts.Reply(2);
    ExplorerInfo item;
    BenchDoc doc(&item);
    doc.m_bAutoDelete = false;
    doc.m_Hosts.m_Rows.UpdateStationTotals(*first->GetArray());
    bool odd = false;
    for (auto _ : state) {
        doc.m_Hosts.m_Rows.UpdateStationTotals(odd ? *first->GetArray() : *second->GetArray());
        odd = !odd;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_RowsOnly)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstUpdate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SteadyUpdate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
