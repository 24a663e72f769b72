// AdapterStatePoster: the adapter state sink of the monitor. It turns the
// adapters' reports into WM_State_Adapters messages (no reply, the receiver
// deletes them) to g_ThreadPool's main thread: a snapshot of the whole set
// when it has been opened (event code 1), of one adapter when it has learnt
// its IP address (event code 5). A message whose send fails is freed here;
// running out of memory loses the report.
#pragma once

#include "capture/source/AdapterStateSink.h"

class AdapterStatePoster : public AdapterStateSink {
public:
    void OnAdaptersOpened(const AdapterSet& set) override;
    void OnAddressLearned(const Adapter& adapter) override;

    // Installs a poster as the program-wide adapter state sink. The monitor
    // does this before it opens its adapters.
    static void Install();
};
