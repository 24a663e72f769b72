// AdapterInfo: the description and state of one network adapter, the record
// the user interface sees (copies travel in an AdapterInfoSet).
#pragma once

#include <array>
#include <cstdint>
#include <string>

class AdapterInfo {
public:
    // Adapter states.
    enum State : std::int32_t {
        StateCreated = 0,
        StateOpened = 1,
        StateRunning = 2,
        StatePaused = 3,
        StateStopped = 4,
        StateClosed = 5,
    };

    static constexpr int CurrentAddressLength = 32;

    AdapterInfo() = default;
    AdapterInfo(const AdapterInfo& other) = default;
    AdapterInfo& operator=(const AdapterInfo& other) = default;
    virtual ~AdapterInfo() = default;

    // The product name, shown as the adapter's name.
    const std::string& GetName() const { return m_ProductName; }
    const std::string& GetVendorDescription() const { return m_VendorDescription; }

    std::uint8_t m_Hidden = 0;
    std::string m_ProductName;
    std::string m_Title;
    std::string m_Manufacturer;
    std::string m_ServiceName;
    std::string m_IpAddressText;
    std::string m_MaskText;
    // The name passed to W32N_OpenAdapterA.
    std::string m_DeviceName;
    std::string m_NetworkText;
    std::string m_BroadcastText;
    std::int32_t m_Medium = -1;
    std::int32_t m_MaximumTotalSize = 0;
    // Bits per second; 64-bit, since 10 Gb/s and more do not fit 32 bits.
    std::uint64_t m_LinkSpeed = 0;
    // The hardware address is the first 6 bytes on Ethernet media.
    std::array<std::uint8_t, CurrentAddressLength> m_CurrentAddress{};
    std::string m_VendorDescription = "Unknown";
    std::int32_t m_State = StateCreated;
    // Position in the adapter set.
    std::int32_t m_InterfaceNumber = -1;
};

// The adapter's hardware address (its first six bytes) in the text form the
// configuration keeps for a network's adapter: six lower-case two-digit
// groups joined by ":", as MacAddress writes them.
std::string AdapterMacText(const AdapterInfo& adapter);
