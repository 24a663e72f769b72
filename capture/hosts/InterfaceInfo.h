// InterfaceInfo: one network interface as the monitor sees it, the place
// where traffic is seen: the interface number every tuple carries, the
// adapter's names and addresses as texts, its medium and speed, and
// optionally the host the interface itself is. Monitor thread only.
#pragma once

#include <cstdint>
#include <string>

class HostAddress;

class InterfaceInfo {
public:
    // The number of no interface.
    static constexpr std::uint16_t kNoInterface = 0xFFFF;

    // A bare entry: the number, empty texts, the null host.
    explicit InterfaceInfo(std::uint16_t number);
    // From the values; a null host means the entry has none.
    InterfaceInfo(std::uint16_t number, std::string name, std::string description, std::int32_t medium,
                  std::int32_t maximumTotalSize, std::uint64_t linkSpeed, std::string ipText, std::string macText,
                  HostAddress* host);
    // A copy of every field. The host: copy type 3 gives the null host;
    // copy type 2 a deep copy of the other's host that this entry
    // owns; any other type shares the other's host.
    InterfaceInfo(const InterfaceInfo& other, std::int32_t copyType);
    // Releases the host (deletes it when this entry owns it).
    virtual ~InterfaceInfo();

    InterfaceInfo(const InterfaceInfo&) = delete;
    InterfaceInfo& operator=(const InterfaceInfo&) = delete;

    // When the host differs from the current one, the current one is
    // released (deleted when this entry owns it) and the new one stored
    // (null: no host).
    void SetHost(HostAddress* host);
    HostAddress* GetHost() const { return m_Host; }

    // True for the same object. Otherwise false when the numbers differ, or
    // when the other has a name and the names differ; then true when the
    // other's host has no address (or there is none) or is this entry's
    // very host.
    bool Matches(const InterfaceInfo& other) const;
    // Numbers and names equal.
    bool MatchesNumberAndName(const InterfaceInfo& other) const;

    // "ifnum=%d ifname=<name or NULL> ifhost=<host without names>", or
    // "LOCAL" after "ifhost=" when the entry has no host.
    std::string Format() const;

    std::uint16_t GetNumber() const { return m_Number; }
    const std::string& GetName() const { return m_Name; }
    const std::string& GetDescription() const { return m_Description; }
    const std::string& GetIpText() const { return m_IpText; }
    const std::string& GetMacText() const { return m_MacText; }
    std::int32_t GetMedium() const { return m_Medium; }
    std::int32_t GetMaximumTotalSize() const { return m_MaximumTotalSize; }
    std::uint64_t GetLinkSpeed() const { return m_LinkSpeed; }

private:
    // Drops the current host: deleted when owned, otherwise its use ends.
    void ReleaseHost();
    // Stores a host and counts this entry as one of its users.
    void HoldHost(HostAddress* host);

    std::uint16_t m_Number;
    std::string m_Name;
    std::string m_Description;
    std::string m_IpText;
    std::string m_MacText;
    std::int32_t m_Medium = 0;
    std::int32_t m_MaximumTotalSize = 0;
    // Bits per second; 64-bit, since 10 Gb/s and more do not fit 32 bits.
    std::uint64_t m_LinkSpeed = 0;
    // The interface's own host; g_NullHostAddress for entries built from
    // adapters; null when the entry has none.
    HostAddress* m_Host = nullptr;
};
