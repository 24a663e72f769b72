// The commands the display views run on one host (a trend item's or a
// conversation line's): active test, trace route, address details and a
// device for the host. What they need of the host is copied out first
// (HostTexts), because the boxes and windows they open run an event loop
// while the views' rows may change. The windows are the display host's.
#pragma once

#include <string>

class DisplayHost;
class ExplorerInfo;
class HostAddress;

struct HostTexts {
    bool hasIp = false;
    bool hasIpx = false;
    bool hasMac = false;
    std::string ipText;
    std::string ipxText;
    std::string macText;
    // The entries' first names (the address text when an entry has none),
    // cleaned as every name from the network (CleanNetworkName).
    std::string ipName;
    std::string ipxName;
    std::string macName;
    // The first resolved name in the order IP, IPX, MAC, cleaned.
    std::string resolvedName;
    // The first address text in the order IP, IPX, MAC.
    std::string addressText;
};

// The command ids of the trend and conversation views' context menus and
// of the main frame's buttons that reach those views.
struct DisplayViewCommands {
    enum Command : unsigned {
        ID_ACTIVE_TEST = 157,
        ID_TRACE = 159,
        ID_ADD_DEVICE = 32969,
        ID_ADDRESS_DETAILS = 32970,
        ID_NAME_MAC = 33009,
        ID_NAME_ADDRESS = 33010,
        ID_NAME_DOMAIN_DETAIL = 33011,
        ID_NAME_DEVICE = 33013,
        ID_QUICK_VIEW = 33015,
        ID_NAME_DOMAIN_SUMMARY = 33026,
        ID_PERCENT = 33031,
        ID_SETTINGS = 33039,
        ID_SETTINGS_DEFAULT = 1,
        ID_ISOLATE = 33061,
        ID_STOP_ISOLATE = 33062,
        ID_PAUSE = 33066,
        ID_PRINT = 57607,
    };
    // The name command of `id` (ID_NAME_*), naming hosts by `nameType`; null
    // for another id.
    struct NameCommand {
        unsigned id;
        int nameType;
    };
    static const NameCommand* FindNameCommand(unsigned id);
    // The command naming hosts by `nameType` (NameType); any other value is
    // shown as the address.
    static unsigned NameTypeCommand(int nameType);
};

HostTexts TextsOfHost(const HostAddress& host);

// How every display names a host by its addresses, in the order IP, IPX,
// MAC: the first resolved name (a name learnt for the address, else its
// text), the first address text, and the MAC address text (empty without
// one). Uncleaned: a view cleans what it shows (CleanNetworkName).
std::string ResolvedNameOfHost(const HostAddress& host);
std::string AddressTextOfHost(const HostAddress& host);
std::string MacTextOfHost(const HostAddress& host);

// Active test or trace route to the host's IP address under `name`; without
// an IP address the "cannot resolve" box naming the host as `shownName`.
void OpenActiveTestForHost(DisplayHost& display, const HostTexts& host, const std::string& name,
                           const std::string& shownName);
void OpenTraceRouteForHost(DisplayHost& display, const HostTexts& host, const std::string& name,
                           const std::string& shownName);
// The address details dialog: the IP entry's name (empty when it is the
// address itself) and the host's MAC, IP and IPX texts.
void OpenAddressDetailsForHost(DisplayHost& display, const HostTexts& host);

// The configured device called `name` (as the device map stores names);
// null for none.
ExplorerInfo* FindDeviceNamed(DisplayHost& display, const std::string& name);
// A new device called `name` with the address (CCfgDevice address type):
// with `quickView` an unsaved device whose display window opens, else one
// stored in the configuration (in the settings' class of new devices) whose
// configuration window opens. When no device can be made: the "name in use"
// box, unless the store refused and has shown its own.
void OpenNewDeviceForHost(DisplayHost& display, const std::string& name, const std::string& address, int addressType,
                          bool quickView);
