// AdapterStateSink: where the adapters report their state to the user
// interface. The capture code cannot build the monitor's state messages
// itself (the monitor library sits above it), so the monitor installs a sink
// that turns each report into a WM_State_Adapters message to the main
// thread. With no sink installed the reports go nowhere.
#pragma once

#include <memory>

class Adapter;
class AdapterSet;

class AdapterStateSink {
public:
    virtual ~AdapterStateSink() = default;

    // The set has been opened (event code 1); called on the monitor thread.
    virtual void OnAdaptersOpened(const AdapterSet& set) = 0;
    // An adapter has learnt its IP address (event code 5); called on the
    // monitor thread.
    virtual void OnAddressLearned(const Adapter& adapter) = 0;
};

// Installs the program-wide sink (null removes it). Safe from any thread; a
// report already under way finishes with the sink it started with.
void InstallAdapterStateSink(std::shared_ptr<AdapterStateSink> sink);
// The installed sink, or null.
std::shared_ptr<AdapterStateSink> GetAdapterStateSink();
