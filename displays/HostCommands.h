// The commands the display views run on one host (a trend item's or a
// conversation line's): active test, trace route and address details. What
// they need of the host is copied out first (HostTexts), because the boxes
// and windows they open run an event loop while the views' rows may change.
#pragma once

#include <string>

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

HostTexts TextsOfHost(const HostAddress& host);

// Active test or trace route to the host's IP address under `name`; without
// an IP address the "cannot resolve" box naming the host as `shownName`.
void OpenActiveTestForHost(const HostTexts& host, const std::string& name, const std::string& shownName);
void OpenTraceRouteForHost(const HostTexts& host, const std::string& name, const std::string& shownName);
// The address details dialog: the IP entry's name (empty when it is the
// address itself) and the host's MAC, IP and IPX texts.
void OpenAddressDetailsForHost(const HostTexts& host);
