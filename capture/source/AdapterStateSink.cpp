// The program-wide adapter state sink, guarded by a lock so that installing
// it never races with a report on the monitor thread.
#include "capture/source/AdapterStateSink.h"

#include <mutex>
#include <utility>

namespace {

std::mutex s_SinkLock;
std::shared_ptr<AdapterStateSink> s_Sink;

} // namespace

void InstallAdapterStateSink(std::shared_ptr<AdapterStateSink> sink)
{
    std::shared_ptr<AdapterStateSink> previous;
    {
        const std::lock_guard<std::mutex> lock(s_SinkLock);
        previous = std::exchange(s_Sink, std::move(sink));
    }
    // The previous sink is released outside the lock.
}

std::shared_ptr<AdapterStateSink> GetAdapterStateSink()
{
    const std::lock_guard<std::mutex> lock(s_SinkLock);
    return s_Sink;
}
