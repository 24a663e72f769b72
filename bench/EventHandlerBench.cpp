// Cost of withdrawing every registered event when the monitor stops: 200
// events of one device registered with the event handler (alarm requests
// built and handed on), then UnregisterAll (cancels posted, ids
// unregistered). The application posts nothing: the messages are freed
// where the monitor would take them.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <vector>

#include "config/CCfgDevice.h"
#include "config/CCfgEvent.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "monitor/MonitorControlMessage.h"
#include "shell/CEventHandler.h"
#include "shell/CWardlineApp.h"

namespace {

class BenchApp : public CWardlineApp {
public:
    bool PostToMonitor(std::unique_ptr<ThreadMessage>) override { return true; }
};

void BM_UnregisterAllOf200Events(benchmark::State& state)
{
    BenchApp app;
    MonitorControlStartMessage started(false, true);
    app.OnMonitorStart(started); // monitor running, events registered (none yet)

    CCfgDevice device;
    device.SetName("srv");
    device.SetAddressType(CCfgDevice::kAddressIp);
    device.SetAddress("10.0.0.2");
    CCfgDeviceEvent record;
    record.SetKind(EVENT_HIGH_TRAFFIC_VOLUME);
    record.SetThreshold(50);
    ExplorerInfo item;
    item.SetName("srv");
    item.SetKind(ExplorerInfo::KIND_DEVICE);
    item.SetRecord(&device);
    app.GetDeviceMap()["srv"] = &item;
    std::vector<std::unique_ptr<EventInfo>> events;
    for (int i = 0; i < static_cast<int>(state.range(0)); ++i) {
        auto event = std::make_unique<EventInfo>();
        event->SetOwner(&item);
        event->SetObjectType(EventInfo::kObjectDevice);
        event->SetKind(EVENT_HIGH_TRAFFIC_VOLUME);
        event->SetConfigObject(&device);
        event->SetEventRecord(&record);
        events.push_back(std::move(event));
    }

    CEventHandler& handler = app.GetEventHandler();
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& event : events)
            handler.RegisterEvent(*event, true);
        state.ResumeTiming();
        handler.UnregisterAll();
    }
    if (handler.GetRegisteredCount() != 0 || app.GetRequestRegistry().GetCount() != 0)
        state.SkipWithError("ids left registered");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    app.GetDeviceMap().erase("srv");
}
BENCHMARK(BM_UnregisterAllOf200Events)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
