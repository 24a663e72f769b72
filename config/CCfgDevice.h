// CCfgDevice: the configuration record of one configured host of the
// monitored network: its name (the key), class, network address and its
// type, picture, active test, maximum bandwidth, CSV logging, IP
// conversation reporting and report memberships. One row of CFGDEVICE; it
// also has an archive form of its own (16 items).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "config/ReportMembership.h"
#include "platform/DateTime.h"

namespace platform {
class Archive;
}

class HostAddress;

class CCfgDevice {
public:
    static constexpr int kReportWordCount = ReportMembership::kWordCount;
    // Address types: the position in the editor's type list.
    enum AddressType : int {
        kAddressNone = 0,
        kAddressMac = 1,
        kAddressIp = 2,
        kAddressDomain = 3,
        kAddressIpx = 4,
        kAddressNetBeui = 5,
    };
    static constexpr int kMaxAddressType = kAddressNetBeui;
    // 1899-01-01 00:00:00 as a day count.
    static constexpr double kDefaultActiveTestInterval = -363.0;

    CCfgDevice() { SetDefaults(); }
    // The defaults, then the source's active-test interval and switch, icon
    // name, column-4 flag, description, address, address type, dial-up
    // destination, class name, report words, CSV logging, maximum bandwidth
    // and IP conversation reporting. The name and the spare texts are not
    // copied; the new flag stays true.
    CCfgDevice(const CCfgDevice& source);
    CCfgDevice(CCfgDevice&&) noexcept = default;
    CCfgDevice& operator=(const CCfgDevice&) = delete;
    virtual ~CCfgDevice() = default;

    void SetDefaults();
    // Every field, the name, spare texts and new flag included (an edit copy,
    // or the undo of a failed store).
    void CopyAll(const CCfgDevice& source);

    // The 16 items of the archive form, written in item order when the
    // archive is storing, read in the same order when it is loading. False
    // once the archive has failed; a failed read leaves the record as it was.
    bool Serialize(platform::Archive& archive);

    std::string GetName() const { return m_Name; }
    // Every "/" becomes "-".
    void SetName(std::string value);
    std::string GetDescription() const { return m_Description; }
    void SetDescription(std::string value) { m_Description = std::move(value); }
    std::string GetDeviceClass() const { return m_DeviceClass; }
    void SetDeviceClass(std::string value) { m_DeviceClass = std::move(value); }
    bool IsColumn4Flag() const { return m_Column4Flag; }
    void SetColumn4Flag(bool value) { m_Column4Flag = value; }
    bool IsDialUpDestination() const { return m_DialUpDestination; }
    void SetDialUpDestination(bool value) { m_DialUpDestination = value; }
    int GetAddressType() const { return m_AddressType; }
    void SetAddressType(int value) { m_AddressType = value; }
    void PutAddressType(int value) { m_AddressType = value; }
    std::string GetAddress() const { return m_Address; }
    // The address as a host of the capture engine, parsed by the address
    // type (MAC; IP and domain as IP; IPX); null for a text that does not
    // parse or a type without an address form.
    std::unique_ptr<HostAddress> MakeHostAddress() const;
    void SetAddress(std::string value) { m_Address = std::move(value); }
    std::string GetIconName() const { return m_IconName; }
    void SetIconName(std::string value) { m_IconName = std::move(value); }
    bool IsActiveTestEnabled() const { return m_ActiveTestEnabled; }
    void SetActiveTestEnabled(bool value) { m_ActiveTestEnabled = value; }
    platform::OleDateTime GetActiveTestInterval() const { return m_ActiveTestInterval; }
    void SetActiveTestInterval(const platform::OleDateTime& value) { m_ActiveTestInterval = value; }
    bool IsCsvLoggingEnabled() const { return m_CsvLogging; }
    void SetCsvLoggingEnabled(bool value) { m_CsvLogging = value; }
    // Bits per second; 0 means the network's own speed.
    std::uint32_t GetMaxBandwidth() const { return m_MaxBandwidth; }
    // Bytes per second, rounded toward zero.
    std::uint32_t GetMaxBandwidthBytes() const { return m_MaxBandwidth / 8; }
    void SetMaxBandwidth(std::uint32_t value) { m_MaxBandwidth = value; }
    bool IsIpConversationReporting() const { return m_IpConversationReporting; }
    void SetIpConversationReporting(bool value) { m_IpConversationReporting = value; }
    bool IsNew() const { return m_New; }
    void SetNew(bool value) { m_New = value; }

    // Word 0 to 3; 0 for another index, and a setter with another index
    // changes nothing.
    std::uint32_t GetReportWord(int index) const;
    void SetReportWord(std::uint32_t value, int index);
    // Report n (1 to 128) is bit (n - 1) mod 32 of word (n - 1) / 32. Another
    // id is never a member and setting it changes nothing (false).
    bool IsReportMember(int reportId) const { return ReportMembership::Test(m_ReportWords, reportId); }
    bool SetReportMember(int reportId, bool on) { return ReportMembership::Set(m_ReportWords, reportId, on); }

    bool operator==(const CCfgDevice& other) const;

private:
    bool m_IpConversationReporting;
    bool m_CsvLogging;
    ReportMembership::Words m_ReportWords;
    bool m_New;
    platform::OleDateTime m_ActiveTestInterval;
    bool m_ActiveTestEnabled;
    bool m_DialUpDestination;
    int m_AddressType;
    std::string m_IconName;
    std::string m_Address;
    std::string m_SpareTextA;
    std::string m_SpareTextB;
    std::string m_SpareTextC;
    std::string m_SpareTextD;
    bool m_Column4Flag;
    std::string m_DeviceClass;
    std::string m_Description;
    std::string m_Name;
    std::uint32_t m_MaxBandwidth;
};
