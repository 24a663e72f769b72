// CDisplayTrend: the commands on the host of the legend's selected item:
// active test, trace route and address details of the host, and a device
// for it, shown at once (quick view) or added to the configuration.
#include "displays/CDisplayTrend.h"

#include <string>

#include "capture/hosts/HostAddress.h"
#include "config/CCfgDevice.h"
#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/CTrendTreeCtrl.h"
#include "displays/DisplayHost.h"
#include "displays/DisplayStrings.h"
#include "displays/HostCommands.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "platform/ui/MessageBox.h"

namespace {

// The device name and address (with its address type) a device for the host
// gets under the name type; false when the host lacks the address needed.
bool ChooseDeviceAddress(const HostTexts& host, int nameType, std::string& text, int& addressType)
{
    text.clear();
    addressType = CCfgDevice::kAddressNone;
    if (nameType == NAME_MAC) {
        if (host.hasMac) {
            text = host.macName;
            addressType = CCfgDevice::kAddressMac;
        }
    } else if (nameType == NAME_ADDRESS) {
        if (host.hasIp) {
            text = host.ipText;
            addressType = CCfgDevice::kAddressIp;
        } else if (host.hasIpx) {
            text = host.ipxName;
            addressType = CCfgDevice::kAddressIpx;
        } else if (host.hasMac) {
            text = host.macName;
            addressType = CCfgDevice::kAddressMac;
        }
    } else if (host.hasIp) {
        // A resolved name is a domain address; an unresolved one the IP.
        if (host.ipName != host.ipText) {
            text = host.ipName;
            addressType = CCfgDevice::kAddressDomain;
        } else {
            text = host.ipText;
            addressType = CCfgDevice::kAddressIp;
        }
    } else if (host.hasIpx) {
        text = host.ipxName;
        addressType = CCfgDevice::kAddressIpx;
    } else if (host.hasMac) {
        text = host.macName;
        addressType = CCfgDevice::kAddressMac;
    }
    // An empty text names no device.
    return !text.empty();
}

} // namespace

CDisplayTrend::CTrendDataSum* CDisplayTrend::GetSelectedItem() const
{
    return m_Legend != nullptr ? m_Legend->GetSelectedItem() : nullptr;
}

const HostAddress* CDisplayTrend::GetSelectedHost() const
{
    const CTrendDataSum* item = GetSelectedItem();
    return item != nullptr ? item->m_Host : nullptr;
}

DisplayHost* CDisplayTrend::GetHost() const
{
    const CDisplayDoc* document = GetDisplayDocument();
    return document != nullptr ? document->GetHost() : nullptr;
}

void CDisplayTrend::OpenDeviceForItem(bool quickView)
{
    const HostAddress* selected = GetSelectedHost();
    DisplayHost* display = GetHost();
    if (selected == nullptr || m_Settings == nullptr || display == nullptr)
        return;
    const HostTexts host = TextsOfHost(*selected);
    const int nameType = m_Settings->m_NameType;
    if (nameType == NAME_DOMAIN_SUMMARY) {
        ui::MessageBox(kStringNoDomainSummaryNames, ui::MB_OK);
        return;
    }
    std::string text;
    int addressType = CCfgDevice::kAddressNone;
    if (!ChooseDeviceAddress(host, nameType, text, addressType)) {
        ui::MessageBox(kStringCannotIdentifyAddress, ui::MB_OK);
        return;
    }
    if (ExplorerInfo* device = FindDeviceNamed(*display, text)) {
        if (ui::MessageBox(kStringNameInUseView, ui::MB_YESNO, ui::MB_ICONNONE, text) == ui::IDYES)
            display->GetDisplayWindows().OpenDeviceView(*device);
        return;
    }
    OpenNewDeviceForHost(*display, text, text, addressType, quickView);
}

void CDisplayTrend::OnActiveTest()
{
    const HostAddress* selected = GetSelectedHost();
    DisplayHost* display = GetHost();
    if (selected == nullptr || display == nullptr)
        return;
    const HostTexts host = TextsOfHost(*selected);
    OpenActiveTestForHost(*display, host, host.resolvedName, host.addressText);
}

void CDisplayTrend::OnTrace()
{
    const HostAddress* selected = GetSelectedHost();
    DisplayHost* display = GetHost();
    if (selected == nullptr || display == nullptr)
        return;
    const HostTexts host = TextsOfHost(*selected);
    OpenTraceRouteForHost(*display, host, host.resolvedName, host.addressText);
}

void CDisplayTrend::OnAddressDetails()
{
    const HostAddress* selected = GetSelectedHost();
    DisplayHost* display = GetHost();
    if (selected == nullptr || display == nullptr)
        return;
    OpenAddressDetailsForHost(*display, TextsOfHost(*selected));
}
