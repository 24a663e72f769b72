// The host commands shared by the trend and conversation views.
#include "displays/HostCommands.h"

#include "capture/hosts/HostAddress.h"
#include "displays/DisplayStrings.h"
#include "foundation/CleanNetworkName.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "platform/ui/MessageBox.h"
#include "shell/CWardlineApp.h"
#include "shell/ViewAdmin.h"

HostTexts TextsOfHost(const HostAddress& host)
{
    HostTexts texts;
    texts.hasIp = host.HasIp() && host.GetIp() != nullptr;
    texts.hasIpx = host.HasIpx() && host.GetIpx() != nullptr;
    texts.hasMac = host.HasMac() && host.GetMac() != nullptr;
    if (texts.hasIp) {
        texts.ipText = host.GetIp()->GetAddressText();
        texts.ipName = CleanNetworkName(host.GetIp()->GetName(0));
    }
    if (texts.hasIpx) {
        texts.ipxText = host.GetIpx()->GetAddressText();
        texts.ipxName = CleanNetworkName(host.GetIpx()->GetName(0));
    }
    if (texts.hasMac) {
        texts.macText = host.GetMac()->GetAddressText();
        texts.macName = CleanNetworkName(host.GetMac()->GetName(0));
    }
    static constexpr int kOrder[3] = {HostAddress::OrderIp, HostAddress::OrderIpx, HostAddress::OrderMac};
    texts.resolvedName = CleanNetworkName(host.GetPreferredName(kOrder, true));
    texts.addressText = host.GetPreferredName(kOrder, false);
    return texts;
}

void OpenActiveTestForHost(const HostTexts& host, const std::string& name, const std::string& shownName)
{
    CWardlineApp* app = CWardlineApp::Instance();
    if (app == nullptr)
        return;
    if (!host.hasIp) {
        ui::MessageBox(kStringCannotResolveIp, ui::MB_OK, ui::MB_ICONNONE, shownName);
        return;
    }
    app->GetViewAdministration().OpenActiveTestDialogForAddress(host.ipText, name, std::string());
}

void OpenTraceRouteForHost(const HostTexts& host, const std::string& name, const std::string& shownName)
{
    CWardlineApp* app = CWardlineApp::Instance();
    if (app == nullptr)
        return;
    if (!host.hasIp) {
        ui::MessageBox(kStringCannotResolveIp, ui::MB_OK, ui::MB_ICONNONE, shownName);
        return;
    }
    app->GetViewAdministration().OpenTraceRouteDialog(host.ipText, name, std::string());
}

void OpenAddressDetailsForHost(const HostTexts& host)
{
    CWardlineApp* app = CWardlineApp::Instance();
    if (app == nullptr)
        return;
    // The IP entry's name is a DNS name only when it is not the address itself.
    const std::string dnsName = host.hasIp && host.ipName != host.ipText ? host.ipName : std::string();
    app->GetViewAdministration().OpenAddressDetailsDialog(dnsName, host.macName, host.ipText, host.ipxName, 0);
}
