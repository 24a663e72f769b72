// Posting the adapters' state reports to the main thread.
#include "monitor/AdapterStatePoster.h"

#include <memory>
#include <new>

#include "foundation/ThreadPool.h"
#include "monitor/MonitorStateMessage.h"

namespace {

// Builds the message from the source (the whole set or one adapter) and
// sends it; after a failed send the pointer still owns it and frees it.
template <class Source>
void PostAdapters(const Source& source, std::int32_t eventCode)
{
    try {
        auto message = std::make_unique<MonitorStateAdaptersMessage>(source, eventCode, false, true);
        SendOwned(message, g_ThreadPool.m_MainThread.load());
    } catch (const std::bad_alloc&) {
        // The report is lost; capture goes on.
    }
}

} // namespace

void AdapterStatePoster::OnAdaptersOpened(const AdapterSet& set)
{
    PostAdapters(set, MonitorStateAdaptersMessage::kAdaptersOpened);
}

void AdapterStatePoster::OnAddressLearned(const Adapter& adapter)
{
    PostAdapters(adapter, MonitorStateAdaptersMessage::kAddressLearned);
}

void AdapterStatePoster::Install()
{
    InstallAdapterStateSink(std::make_shared<AdapterStatePoster>());
}
