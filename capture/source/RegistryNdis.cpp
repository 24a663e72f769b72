// RegistryNdis: collecting the machine's network devices and describing each
// as an adapter for the adapter set.
#include "capture/source/RegistryNdis.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pcap/pcap.h>
#include <sys/socket.h>
#include <utility>

#include "foundation/Diagnostics.h"

namespace {

// The dotted text of an IPv4 socket address; empty for none.
std::string DottedText(const sockaddr* address)
{
    // Null is an ordinary input: getifaddrs leaves the address or mask pointer null for some
    // entries. The family check has to come before the cast, since only an AF_INET address has the
    // sockaddr_in layout.
    if (address == nullptr || address->sa_family != AF_INET)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr)
        return {};
    return text;
}

// Frees the getifaddrs list on whichever path leaves the scope. The entries are one allocation
// set, so only the head may be passed.
struct IfAddrsDeleter {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

struct PcapDevicesDeleter {
    void operator()(pcap_if_t* list) const { pcap_freealldevs(list); }
};

bool StartsWith(const std::string& text, std::string_view prefix)
{
    // compare cuts the count to the text's length, so a text shorter than the prefix is unequal
    // and does not throw: "usb" does not start with "usbmon".
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// --- RegistryNdis ---------------------------------------------------------

RegistryNdis::RegistryNdis(AdapterSet* set, std::shared_ptr<platform::RegistryStore> store)
    : Registry(kRootPath, platform::RegistryHive::HKEY_LOCAL_MACHINE, std::move(store))
    , m_Set(set)
{
}

RegistryNdis::~RegistryNdis() = default;

bool RegistryNdis::Open()
{
    // Clearing before listing means a failed Open leaves no keys from an earlier one, and
    // NextDevice then gives null at once.
    m_KeyCount = 0;
    m_KeyTable.clear();
    m_NextKey = 0;

    std::vector<DeviceKey> candidates;
    if (!ListSubKeys(&candidates))
        return false;
    if (candidates.empty()) {
        ReportNotification(3, 0, "no subkeys!", "RegistryNdis", "Open");
        return false;
    }
    // Each call adds 0 or 1 along with its table entry, so the count equals the table's size.
    // Candidates lo, eth0 and wlan0 without an allow-list give 0 + 1 + 1 = 2.
    for (const DeviceKey& candidate : candidates)
        m_KeyCount += AddDeviceKey(candidate, m_KeyTable);
    return true;
}

void RegistryNdis::Close()
{
    // Pointers handed out by GetNextKey point into this table and are invalid from here on.
    m_KeyTable.clear();
    m_KeyCount = 0;
    m_NextKey = 0;
    Registry::Close();
}

const RegistryNdis::DeviceKey* RegistryNdis::GetNextKey()
{
    // With two keys, successive calls give the first, the second, null, then the first again.
    if (m_NextKey < m_KeyTable.size())
        return &m_KeyTable[m_NextKey++];
    m_NextKey = 0;
    return nullptr;
}

AdapterInfo& RegistryNdis::ResetDescription()
{
    // Replacing the whole object keeps the address of one interface from showing up on the next
    // one that has none.
    m_Description = AdapterInfo();
    return m_Description;
}

// --- RegistryNdisLinux ----------------------------------------------------

RegistryNdisLinux::RegistryNdisLinux(AdapterSet* set, std::shared_ptr<platform::RegistryStore> store)
    : RegistryNdis(set, std::move(store))
{
}

bool RegistryNdisLinux::IsPseudoDevice(const std::string& name)
{
    // The first three must match in full, the rest by prefix: "usbmon0" is a pseudo-device, "any0"
    // is not.
    return name == "any" || name == "nflog" || name == "nfqueue" || StartsWith(name, "dbus-") ||
           StartsWith(name, "bluetooth") || StartsWith(name, "usbmon");
}

std::vector<std::string> RegistryNdisLinux::SplitAllowList(const std::string& text)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    // For "eth0, wlan0," (size 12) start goes 0, 5, 12. The pass at 12 finds an empty entry and
    // drops it, then start becomes 13 and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        // Trimming only narrows this view of the text; the name is copied when it is stored.
        std::string_view entry(text.data() + start, end - start);
        while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
            entry.remove_prefix(1);
        while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t'))
            entry.remove_suffix(1);
        if (!entry.empty())
            names.emplace_back(entry);
        start = end + 1;
    }
    return names;
}

bool RegistryNdisLinux::Open()
{
    m_AllowList.clear();
    // Being set is what counts, not the content: an empty variable yields an empty list, so every
    // interface is allowed and the registry is not read.
    if (const char* variable = std::getenv(kAllowListVariable)) {
        m_AllowList = SplitAllowList(variable);
    } else if (const auto key = OpenSubKey(Key{platform::RegistryHive::HKEY_LOCAL_MACHINE, std::string()}, kRootPath)) {
        // The setting is optional: its absence is no problem worth a report.
        if (const char* text = GetStringValue(*key, kAllowListValue, true))
            m_AllowList = SplitAllowList(text);
    }
    // The allow-list must be complete by now, because the base Open calls AddDeviceKey, which
    // consults it.
    return RegistryNdis::Open();
}

bool RegistryNdisLinux::ListSubKeys(std::vector<DeviceKey>* keys)
{
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* list = nullptr;
    // Finding no devices is a success with a null list; the base Open then reports the empty
    // result.
    if (pcap_findalldevs(&list, error) != 0) {
        ReportNotification(7, 0, JoinMessageText(error, "pcap_findalldevs:", "(in RegistryNdis::Open)", true),
                           "RegistryNdisLinux", "Open");
        return false;
    }
    const std::unique_ptr<pcap_if_t, PcapDevicesDeleter> devices(list);

    // Interface-index order does not change while interfaces come and go
    // elsewhere, so positions stay stable from one run to the next. What has
    // no index (no kernel interface) follows in libpcap's order.
    std::vector<DeviceKey> unindexed;
    for (const pcap_if_t* device = devices.get(); device != nullptr; device = device->next) {
        if (device->name == nullptr)
            continue;
        DeviceKey key;
        key.m_Name = device->name;
        if (device->description != nullptr)
            key.m_Description = device->description;
        key.m_Flags = device->flags;
        // if_nametoindex gives 0 for a name that is no kernel interface. With usbmon0 (0), wlan0
        // (3) and eth0 (2), the final order is eth0, wlan0, usbmon0.
        key.m_Index = if_nametoindex(device->name);
        (key.m_Index != 0 ? *keys : unindexed).push_back(std::move(key));
    }
    // Indexes are unique, so a plain sort is stable enough.
    std::sort(keys->begin(), keys->end(),
              [](const DeviceKey& a, const DeviceKey& b) { return a.m_Index < b.m_Index; });
    // Appended after the sort, since index 0 would otherwise put them first.
    for (DeviceKey& key : unindexed)
        keys->push_back(std::move(key));
    return true;
}

int RegistryNdisLinux::AddDeviceKey(const DeviceKey& key, std::vector<DeviceKey>& table)
{
    // Rejected devices still counted as candidates, so a machine listing only these opens
    // successfully with zero keys and no "no subkeys!" report.
    if (key.m_Name.empty() || key.m_Name == "lo" || (key.m_Flags & PCAP_IF_LOOPBACK) != 0 ||
        IsPseudoDevice(key.m_Name) || key.m_Index == 0)
        return 0;
    // Whole names are compared, case included: "eth" does not admit "eth0". A listed name that
    // matches no device is passed over silently.
    if (!m_AllowList.empty() && std::find(m_AllowList.begin(), m_AllowList.end(), key.m_Name) == m_AllowList.end())
        return 0;
    table.push_back(key);
    return 1;
}

AdapterInfo* RegistryNdisLinux::NextDevice()
{
    const DeviceKey* key = GetNextKey();
    if (key == nullptr)
        return nullptr;

    AdapterInfo& description = ResetDescription();
    description.m_ProductName = key->m_Name;
    description.m_Title = key->m_Description.empty() ? key->m_Name : key->m_Description;
    description.m_ServiceName = key->m_Name;
    description.m_DeviceName = key->m_Name;

    ifaddrs* list = nullptr;
    // Addresses are read anew for each device, so they are those of this call and not of Open.
    if (getifaddrs(&list) != 0) {
        // Saved first, because building the report may overwrite errno.
        const int code = errno;
        ReportNotification(3, code, FormatSystemErrorText(code, "getifaddrs:", "(in RegistryNdisLinux::NextDevice)", true),
                           "RegistryNdisLinux", "NextDevice", key->m_Name);
        // The device is still returned, without addresses; null would tell the caller that the
        // enumeration has ended.
        return &description;
    }
    const std::unique_ptr<ifaddrs, IfAddrsDeleter> addresses(list);
    for (const ifaddrs* entry = addresses.get(); entry != nullptr; entry = entry->ifa_next) {
        // The list has one entry per address, so an interface can appear several times, also with
        // other families. The null test must precede the family test.
        if (entry->ifa_name == nullptr || key->m_Name != entry->ifa_name || entry->ifa_addr == nullptr ||
            entry->ifa_addr->sa_family != AF_INET)
            continue;
        description.m_IpAddressText = DottedText(entry->ifa_addr);
        description.m_MaskText = DottedText(entry->ifa_netmask);
        break;
    }
    return &description;
}

// --- RegistryNdisList -----------------------------------------------------

RegistryNdisList::RegistryNdisList(AdapterSet* set, std::vector<std::string> deviceNames,
                                   std::shared_ptr<platform::RegistryStore> store)
    : RegistryNdis(set, std::move(store))
    , m_DeviceNames(std::move(deviceNames))
{
}

bool RegistryNdisList::ListSubKeys(std::vector<DeviceKey>* keys)
{
    // Flags and index keep their default 0 and the system is not asked. Duplicate names stay, each
    // as its own key.
    for (const std::string& name : m_DeviceNames) {
        DeviceKey key;
        key.m_Name = name;
        keys->push_back(std::move(key));
    }
    return true;
}

int RegistryNdisList::AddDeviceKey(const DeviceKey& key, std::vector<DeviceKey>& table)
{
    // Unlike the Linux enumerator, index 0 is accepted here, as names such as "file:PATH" have no
    // kernel interface.
    if (key.m_Name.empty())
        return 0;
    table.push_back(key);
    return 1;
}

AdapterInfo* RegistryNdisList::NextDevice()
{
    const DeviceKey* key = GetNextKey();
    if (key == nullptr)
        return nullptr;
    AdapterInfo& description = ResetDescription();
    description.m_ProductName = key->m_Name;
    description.m_Title = key->m_Name;
    description.m_ServiceName = key->m_Name;
    description.m_DeviceName = key->m_Name;
    return &description;
}
