// Posting the host table's address-state reports to the main thread.
#include "monitor/AddressStatePoster.h"

#include <new>

#include "foundation/ThreadPool.h"
#include "monitor/MonitorStateAddressMessage.h"

void AddressStatePoster::OnAddressState(std::uint32_t eventCode, std::unique_ptr<HostAddress> host)
{
    if (!host)
        return;
    try {
        auto message = std::make_unique<MonitorStateAddressMessage>(static_cast<std::int32_t>(eventCode),
                                                                    std::move(host), false, true);
        SendOwned(message, g_ThreadPool.m_MainThread.load());
    } catch (const std::bad_alloc&) {
        // The report is lost; accounting goes on.
    }
}
