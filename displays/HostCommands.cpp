// The host commands shared by the trend and conversation views.
#include "displays/HostCommands.h"

#include "capture/hosts/HostAddress.h"
#include "config/ApplicationState.h"
#include "config/CCfgDevice.h"
#include "config/CCfgWardline.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "displays/DisplayHost.h"
#include "displays/DisplayStrings.h"
#include "displays/NameType.h"
#include "foundation/CleanNetworkName.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "platform/ui/MessageBox.h"

namespace {

// Turns a captured host address into plain strings and runs the user's commands on them.
// TextsOfHost copies the names and addresses out of the host; the active test, trace route and
// details commands then work from that copy alone and open their windows through the DisplayHost.
// Making a device takes a name and address directly, creates the item in the system document,
// fills in its address and only then opens a window on it. This order array is shared by the name
// and address lookups, so both prefer the same kind of address.
constexpr int kOrderIpIpxMac[3] = {HostAddress::OrderIp, HostAddress::OrderIpx, HostAddress::OrderMac};

} // namespace

std::string ResolvedNameOfHost(const HostAddress& host)
{
    return host.GetPreferredName(kOrderIpIpxMac, true);
}

std::string AddressTextOfHost(const HostAddress& host)
{
    return host.GetPreferredName(kOrderIpIpxMac, false);
}

std::string MacTextOfHost(const HostAddress& host)
{
    // Both the flag and the pointer are tested, so a host flagged as having a MAC but holding no
    // entry gives an empty text.
    return host.HasMac() && host.GetMac() != nullptr ? host.GetMac()->GetAddressText() : std::string();
}

namespace {

constexpr DisplayViewCommands::NameCommand kNameCommands[] = {
    {DisplayViewCommands::ID_NAME_MAC, NAME_MAC},
    {DisplayViewCommands::ID_NAME_ADDRESS, NAME_ADDRESS},
    {DisplayViewCommands::ID_NAME_DOMAIN_DETAIL, NAME_DOMAIN_DETAIL},
    {DisplayViewCommands::ID_NAME_DOMAIN_SUMMARY, NAME_DOMAIN_SUMMARY},
    {DisplayViewCommands::ID_NAME_DEVICE, NAME_DEVICE},
};

} // namespace

const DisplayViewCommands::NameCommand* DisplayViewCommands::FindNameCommand(unsigned id)
{
    for (const NameCommand& command : kNameCommands)
        if (command.id == id)
            return &command;
    return nullptr;
}

// Reverse lookup of FindNameCommand over the same table, so a row added there serves both
// directions.
unsigned DisplayViewCommands::NameTypeCommand(int nameType)
{
    for (const NameCommand& command : kNameCommands)
        if (command.nameType == nameType)
            return command.id;
    return ID_NAME_ADDRESS;
}

HostTexts TextsOfHost(const HostAddress& host)
{
    HostTexts texts;
    // Each flag is set only when the entry is really there, so callers can test the flag alone
    // before using the matching texts. Texts of an absent address stay empty.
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
    // Only names are cleaned; the address texts are stored as the address classes format them.
    texts.resolvedName = CleanNetworkName(ResolvedNameOfHost(host));
    texts.addressText = AddressTextOfHost(host);
    return texts;
}

void OpenActiveTestForHost(DisplayHost& display, const HostTexts& host, const std::string& name,
                           const std::string& shownName)
{
    // The box names the host as the user sees it, while the dialog below gets `name`; the two may
    // differ.
    if (!host.hasIp) {
        ui::MessageBox(kStringCannotResolveIp, ui::MB_OK, ui::MB_ICONNONE, shownName);
        return;
    }
    display.GetDisplayWindows().OpenActiveTestDialogForAddress(host.ipText, name, std::string());
}

void OpenTraceRouteForHost(DisplayHost& display, const HostTexts& host, const std::string& name,
                           const std::string& shownName)
{
    if (!host.hasIp) {
        ui::MessageBox(kStringCannotResolveIp, ui::MB_OK, ui::MB_ICONNONE, shownName);
        return;
    }
    display.GetDisplayWindows().OpenTraceRouteDialog(host.ipText, name, std::string());
}

void OpenAddressDetailsForHost(DisplayHost& display, const HostTexts& host)
{
    // The IP entry's name is a DNS name only when it is not the address itself.
    const std::string dnsName = host.hasIp && host.ipName != host.ipText ? host.ipName : std::string();
    display.GetDisplayWindows().ShowAddressDetails(dnsName, host.macName, host.ipText, host.ipxName);
}

ExplorerInfo* FindDeviceNamed(DisplayHost& display, const std::string& name)
{
    // The device map knows devices by their stored names.
    CCfgDevice named;
    // Passing the name through a temporary device applies whatever SetName and GetName do to it,
    // so the key matches the stored form. Searching with the raw text could miss an existing
    // device.
    named.SetName(name);
    const ApplicationState::NameMap& devices = display.GetConfiguration().GetDeviceMap();
    const auto found = devices.find(named.GetName());
    return found != devices.end() ? found->second : nullptr;
}

void OpenNewDeviceForHost(DisplayHost& display, const std::string& name, const std::string& address, int addressType,
                          bool quickView)
{
    CWardlineSystemDoc& systemDoc = display.GetSystemDoc();
    ExplorerInfo* item = nullptr;
    // Only the stored path can set this. A quick view that yields no item therefore always ends in
    // the name-in-use box.
    bool storeRefused = false;
    if (quickView) {
        item = systemDoc.CreateUnsavedDevice(name);
    } else {
        // Stored with its address, so that the configuration holds a usable
        // device even when its configuration window is cancelled.
        CCfgDevice source;
        source.SetAddress(address);
        source.PutAddressType(addressType);
        const CCfgWardline* settings = display.GetConfiguration().GetSystemSettings();
        // Without a settings record the class name is passed empty.
        item = systemDoc.CreateNewDeviceQuiet(name, settings != nullptr ? settings->GetNewDeviceClass() : std::string(),
                                              &source, &storeRefused);
    }
    if (item == nullptr) {
        // A refused store has shown its own box: the name is not the cause.
        if (!storeRefused)
            ui::MessageBox(kStringNameInUse, ui::MB_OK, ui::MB_ICONNONE, name);
        return;
    }
    // An unsaved device was created from its name alone and gets its address here. This has to
    // precede the window calls below, so that the window opens on a device that already has its
    // address.
    if (CCfgDevice* device = item->GetDevice()) {
        device->SetAddress(address);
        device->PutAddressType(addressType);
    }
    DisplayWindows& windows = display.GetDisplayWindows();
    if (quickView)
        windows.OpenDeviceView(*item);
    else
        windows.OpenDeviceConfiguration(*item);
}
