// RegistryNdis: the adapter enumerator. Open collects the machine's network
// devices once ("device keys"); NextDevice then hands out one adapter
// description per collected device, for the adapter set to open.
//
// Two concrete enumerators:
//   RegistryNdisLinux  the kernel's network interfaces as libpcap lists them
//                      (pcap_findalldevs), with the first IPv4 address and
//                      mask of each (getifaddrs), in interface-index order.
//   RegistryNdisList   a fixed list of device names handed in by the caller
//                      (capture files "file:PATH" for tests and replays).
//
// An enumerator is made by the adapter set, used on one thread and thrown
// away after the adapters are opened. Interfaces, addresses and indexes are
// those of the calling thread's network namespace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/source/AdapterInfo.h"
#include "foundation/Registry.h"

class AdapterSet;

class RegistryNdis : public Registry {
public:
    // The key of the capture settings under HKEY_LOCAL_MACHINE.
    static constexpr const char* kRootPath = "SOFTWARE\\Korvane\\Capture";

    // One candidate device as the system lists it.
    struct DeviceKey {
        std::string m_Name;
        // Free text of the system about the device; may be empty.
        std::string m_Description;
        // libpcap's PCAP_IF_* flags.
        std::uint32_t m_Flags = 0;
        // The kernel's interface index; 0 = not a network interface.
        unsigned m_Index = 0;
    };

    explicit RegistryNdis(AdapterSet* set,
                          std::shared_ptr<platform::RegistryStore> store = platform::RegistryStore::Shared());
    ~RegistryNdis() override;

    // Collects the device keys: lists the candidates (false when they cannot
    // be listed; the lister reports why), reports "no subkeys!" at level 3 and
    // gives false when there is none, then keeps those AddDeviceKey accepts.
    // True also when none was kept.
    bool Open() override;
    // Forgets every collected key.
    void Close() override;
    // The description of the next collected device, refilled on every call
    // (the same object each time; copy it before the next call); null when
    // the keys are exhausted.
    virtual AdapterInfo* NextDevice() = 0;

    // The number of device keys collected by Open.
    int GetKeyCount() const { return m_KeyCount; }
    // The next collected key; after the last one null, and the iteration
    // starts again at the first.
    const DeviceKey* GetNextKey();
    AdapterSet* GetSet() const { return m_Set; }

protected:
    // The candidates, in the order they are to be enumerated. False when
    // they cannot be listed (reported here).
    virtual bool ListSubKeys(std::vector<DeviceKey>* keys) = 0;
    // Decides whether a candidate is a device: appends it to the table when
    // kept. Returns how many it stored (0 or 1).
    virtual int AddDeviceKey(const DeviceKey& key, std::vector<DeviceKey>& table) = 0;

    // The description, reset to an empty one (every text empty, hidden 0).
    AdapterInfo& ResetDescription();

private:
    AdapterSet* m_Set;
    int m_KeyCount = 0;
    std::vector<DeviceKey> m_KeyTable;
    std::size_t m_NextKey = 0;
    AdapterInfo m_Description;
};

class RegistryNdisLinux : public RegistryNdis {
public:
    // The value of kRootPath holding the allow-list: interface names
    // separated by commas. Absent or empty: every interface.
    static constexpr const char* kAllowListValue = "Adapters";
    // An environment variable that, when set, replaces the registry value.
    static constexpr const char* kAllowListVariable = "KORVANE_ADAPTERS";

    explicit RegistryNdisLinux(AdapterSet* set,
                               std::shared_ptr<platform::RegistryStore> store = platform::RegistryStore::Shared());

    // Reads the allow-list, then collects the devices.
    bool Open() override;
    // Product name, title, service name and device name are the interface
    // name (the title is libpcap's description when it has one); IP address
    // and mask texts are the interface's first IPv4 address and its mask,
    // empty when it has none.
    AdapterInfo* NextDevice() override;

    // The allow-list in force after Open; empty = every interface.
    const std::vector<std::string>& GetAllowList() const { return m_AllowList; }

    // True for what libpcap lists but is no network adapter: "any", "nflog",
    // "nfqueue", "dbus-*", "bluetooth*", "usbmon*".
    static bool IsPseudoDevice(const std::string& name);
    // The names of a comma-separated list, trimmed of blanks; empty entries
    // are dropped.
    static std::vector<std::string> SplitAllowList(const std::string& text);

protected:
    // Every device of pcap_findalldevs, sorted by interface index (devices
    // without an index last, in libpcap's order). A failure is reported at
    // level 7 with libpcap's text.
    bool ListSubKeys(std::vector<DeviceKey>* keys) override;
    // Keeps a device unless it is "lo", flagged as loopback, a pseudo-device,
    // not a kernel interface, or missing from a non-empty allow-list.
    // Interfaces that are down are kept.
    int AddDeviceKey(const DeviceKey& key, std::vector<DeviceKey>& table) override;

private:
    std::vector<std::string> m_AllowList;
};

class RegistryNdisList : public RegistryNdis {
public:
    // Enumerates exactly `deviceNames` in the given order (empty names are
    // skipped), e.g. "file:/tmp/trace.pcap" for an offline adapter.
    RegistryNdisList(AdapterSet* set, std::vector<std::string> deviceNames,
                     std::shared_ptr<platform::RegistryStore> store = platform::RegistryStore::Shared());

    // Product name, title, service name and device name are the given name;
    // no IP address or mask.
    AdapterInfo* NextDevice() override;

protected:
    bool ListSubKeys(std::vector<DeviceKey>* keys) override;
    int AddDeviceKey(const DeviceKey& key, std::vector<DeviceKey>& table) override;

private:
    std::vector<std::string> m_DeviceNames;
};
