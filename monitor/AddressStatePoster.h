// AddressStatePoster: the host table's address-state sink on the monitor
// thread. Each report (which addresses of a host changed, and a deep copy of
// the host) becomes a WM_State_Address message to g_ThreadPool's main thread
// (no reply, the receiver deletes it). A message whose send fails is freed
// here; running out of memory loses the report.
#pragma once

#include <cstdint>
#include <memory>

#include "capture/hosts/HostTable.h"

class AddressStatePoster final : public HostTable::AddressStateSink {
public:
    void OnAddressState(std::uint32_t eventCode, std::unique_ptr<HostAddress> host) override;
};
