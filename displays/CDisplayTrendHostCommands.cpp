// CDisplayTrend: the commands on the host of the legend's selected item:
// active test, trace route and address details of the host, and a device
// for it, shown at once (quick view) or added to the configuration.
#include "displays/CDisplayTrend.h"

#include <string>

#include "capture/hosts/HostAddress.h"
#include "config/CCfgDevice.h"
#include "config/CCfgWardline.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/CTrendTreeCtrl.h"
#include "displays/DisplayStrings.h"
#include "displays/HostCommands.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "platform/ui/MessageBox.h"
#include "shell/CWardlineApp.h"
#include "shell/ViewAdmin.h"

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

void CDisplayTrend::OpenDeviceForItem(bool quickView)
{
    const HostAddress* selected = GetSelectedHost();
    CWardlineApp* app = CWardlineApp::Instance();
    if (selected == nullptr || m_Settings == nullptr || app == nullptr)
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

    ViewAdmin& views = app->GetViewAdministration();
    // The device map knows devices by their stored names.
    CCfgDevice named;
    named.SetName(text);
    const auto existing = app->GetDeviceMap().find(named.GetName());
    if (existing != app->GetDeviceMap().end() && existing->second != nullptr) {
        ExplorerInfo* device = existing->second;
        if (ui::MessageBox(kStringNameInUseView, ui::MB_YESNO, ui::MB_ICONNONE, text) == ui::IDYES)
            views.OpenDeviceView(*device);
        return;
    }

    CWardlineSystemDoc& systemDoc = app->GetSystemDoc();
    ExplorerInfo* item = nullptr;
    bool storeRefused = false;
    if (quickView) {
        item = systemDoc.CreateUnsavedDevice(text);
    } else {
        // Stored with its address, so that the configuration holds a usable
        // device even when its configuration window is cancelled.
        CCfgDevice source;
        source.SetAddress(text);
        source.PutAddressType(addressType);
        const CCfgWardline* settings = app->GetSystemSettings();
        item = systemDoc.CreateNewDeviceQuiet(text, settings != nullptr ? settings->GetNewDeviceClass() : std::string(),
                                              &source, &storeRefused);
    }
    if (item == nullptr) {
        // A refused store has shown its own box: the name is not the cause.
        if (!storeRefused)
            ui::MessageBox(kStringNameInUse, ui::MB_OK, ui::MB_ICONNONE, text);
        return;
    }
    if (CCfgDevice* device = item->GetDevice()) {
        device->SetAddress(text);
        device->PutAddressType(addressType);
    }
    if (quickView)
        views.OpenDeviceView(*item);
    else
        views.OpenDeviceConfiguration(*item);
}

void CDisplayTrend::OnActiveTest()
{
    const HostAddress* selected = GetSelectedHost();
    CWardlineApp* app = CWardlineApp::Instance();
    if (selected == nullptr || app == nullptr)
        return;
    const HostTexts host = TextsOfHost(*selected);
    OpenActiveTestForHost(host, host.resolvedName, host.addressText);
}

void CDisplayTrend::OnTrace()
{
    const HostAddress* selected = GetSelectedHost();
    CWardlineApp* app = CWardlineApp::Instance();
    if (selected == nullptr || app == nullptr)
        return;
    const HostTexts host = TextsOfHost(*selected);
    OpenTraceRouteForHost(host, host.resolvedName, host.addressText);
}

void CDisplayTrend::OnAddressDetails()
{
    const HostAddress* selected = GetSelectedHost();
    CWardlineApp* app = CWardlineApp::Instance();
    if (selected == nullptr || app == nullptr)
        return;
    OpenAddressDetailsForHost(TextsOfHost(*selected));
}
