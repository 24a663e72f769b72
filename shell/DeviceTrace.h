// DeviceTrace: the trace route of a configured device, as the explorer and
// the shortcut bars offer it: to the device's address when the device is
// known by IP address or domain name; else message box 405.
#pragma once

#include "config/CCfgDevice.h"
#include "platform/ui/MessageBox.h"

// `open` (target, address, description) opens the trace-route dialog.
template <class Open>
void TraceDevice(const CCfgDevice& device, Open open)
{
    constexpr unsigned kStringNoTrace = 405;
    const int type = device.GetAddressType();
    if (type != CCfgDevice::kAddressIp && type != CCfgDevice::kAddressDomain) {
        ui::MessageBox(kStringNoTrace);
        return;
    }
    open(device.GetAddress(), device.GetAddress(), device.GetDescription());
}
