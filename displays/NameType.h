// NameType: how the trend and conversation views name a host. The values are
// stored in the profile ("Trend Name Type", "Conversation Name Type") and must
// not change.
#pragma once

enum NameType : int {
    // The MAC address text.
    NAME_MAC = 0,
    // The first address text in the order IP, IPX, MAC.
    NAME_ADDRESS = 1,
    // The first name in the order IP, IPX, MAC (the resolved name, else the
    // address text).
    NAME_DOMAIN_DETAIL = 2,
    // The domain part of the resolved name, hosts of one domain together.
    NAME_DOMAIN_SUMMARY = 3,
    // The name of the configured device the host belongs to.
    NAME_DEVICE = 4,
    // Trend only: the IP address text when the IP entry is known, else the
    // MAC address text.
    NAME_IP_OR_MAC = 5,
    // Trend only: the IPX address text.
    NAME_IPX = 6,
};
