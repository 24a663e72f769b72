// WD_Adapter: the adapter on the packet driver (platform/PacketDriver.h); the
// only code that opens, closes and sends requests to a driver handle.
#pragma once

#include "capture/source/Adapter.h"

class WD_Adapter : public Adapter {
public:
    WD_Adapter() = default;
    WD_Adapter(AdapterSet* owner, const AdapterInfo& description) : Adapter(owner, description) {}
    ~WD_Adapter() override;

    bool Open() override;
    bool Close() override;
    Channel* CreateChannel() override;
    std::uint32_t MakeRequest(platform::NdisRequest& request) override;
};
