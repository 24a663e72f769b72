// The device record: defaults, the partial copy, names, report words and
// the archive form.
#include "config/CCfgDevice.h"

#include <algorithm>

#include "capture/hosts/HostAddress.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "platform/Archive.h"

// Keeps one device's configuration, passes it through its archive form and turns its address text
// into a host address. Copy construction starts from the defaults and takes over the settings but
// not the identity: the name and the four spare texts stay empty and the copy is marked new,
// whereas CopyAll duplicates every field. Loading fills locals, checks the address type and only
// then changes the record. The stored address type later decides which address parser
// MakeHostAddress uses.
CCfgDevice::CCfgDevice(const CCfgDevice& source)
{
    SetDefaults();
    m_ActiveTestInterval = source.m_ActiveTestInterval;
    m_ActiveTestEnabled = source.m_ActiveTestEnabled;
    m_IconName = source.m_IconName;
    m_Column4Flag = source.m_Column4Flag;
    m_Description = source.m_Description;
    m_Address = source.m_Address;
    m_AddressType = source.m_AddressType;
    m_DialUpDestination = source.m_DialUpDestination;
    m_DeviceClass = source.m_DeviceClass;
    m_ReportWords = source.m_ReportWords;
    m_CsvLogging = source.m_CsvLogging;
    m_MaxBandwidth = source.m_MaxBandwidth;
    m_IpConversationReporting = source.m_IpConversationReporting;
}

// Run first by the copy constructor, so a field that it does not copy keeps the value given here.
// A new device counts as new, has an empty IP address and reports a maximum bandwidth of 0.
void CCfgDevice::SetDefaults()
{
    m_IpConversationReporting = false;
    m_CsvLogging = false;
    m_ReportWords.fill(0);
    m_New = true;
    m_ActiveTestInterval = platform::OleDateTime(kDefaultActiveTestInterval);
    m_ActiveTestEnabled = false;
    m_DialUpDestination = false;
    m_AddressType = kAddressIp;
    m_IconName.clear();
    m_Address.clear();
    m_SpareTextA.clear();
    m_SpareTextB.clear();
    m_SpareTextC.clear();
    m_SpareTextD.clear();
    m_Column4Flag = false;
    m_DeviceClass.clear();
    m_Description.clear();
    m_Name.clear();
    m_MaxBandwidth = 0;
}

// Must list every field: one added to the record but not here would silently keep its old value in
// the target. The name is copied as it is, since the source's SetName has already replaced the
// slashes.
void CCfgDevice::CopyAll(const CCfgDevice& source)
{
    m_IpConversationReporting = source.m_IpConversationReporting;
    m_CsvLogging = source.m_CsvLogging;
    m_ReportWords = source.m_ReportWords;
    m_New = source.m_New;
    m_ActiveTestInterval = source.m_ActiveTestInterval;
    m_ActiveTestEnabled = source.m_ActiveTestEnabled;
    m_DialUpDestination = source.m_DialUpDestination;
    m_AddressType = source.m_AddressType;
    m_IconName = source.m_IconName;
    m_Address = source.m_Address;
    m_SpareTextA = source.m_SpareTextA;
    m_SpareTextB = source.m_SpareTextB;
    m_SpareTextC = source.m_SpareTextC;
    m_SpareTextD = source.m_SpareTextD;
    m_Column4Flag = source.m_Column4Flag;
    m_DeviceClass = source.m_DeviceClass;
    m_Description = source.m_Description;
    m_Name = source.m_Name;
    m_MaxBandwidth = source.m_MaxBandwidth;
}

void CCfgDevice::SetName(std::string value)
{
    // "Floor1/Printer" becomes "Floor1-Printer". Two names that differ only in this character
    // therefore end up the same.
    std::replace(value.begin(), value.end(), '/', '-');
    m_Name = std::move(value);
}

std::uint32_t CCfgDevice::GetReportWord(int index) const
{
    // An index outside 0 to kReportWordCount - 1 reads as 0, which looks the same as a word that
    // was never set.
    return index >= 0 && index < kReportWordCount ? m_ReportWords[static_cast<std::size_t>(index)] : 0;
}

void CCfgDevice::SetReportWord(std::uint32_t value, int index)
{
    // An index out of range is ignored without a report, matching the getter.
    if (index >= 0 && index < kReportWordCount)
        m_ReportWords[static_cast<std::size_t>(index)] = value;
}

// The 16 items do not cover the whole record: the report words, the IP conversation switch and the
// new flag are not archived, and a load leaves them as they were. The order of the calls is the
// file layout.
bool CCfgDevice::Serialize(platform::Archive& archive)
{
    archive.SetRecord("device record");
    // Each item goes through a local, so that one list serves both directions
    // and a failed read leaves the record as it was.
    platform::OleDateTime activeTestInterval = m_ActiveTestInterval;
    bool activeTestEnabled = m_ActiveTestEnabled;
    std::string address = m_Address;
    std::int32_t addressType = m_AddressType;
    std::string iconName = m_IconName;
    bool column4Flag = m_Column4Flag;
    std::string deviceClass = m_DeviceClass;
    std::string description = m_Description;
    std::string spareB = m_SpareTextB;
    std::string spareA = m_SpareTextA;
    std::string spareC = m_SpareTextC;
    bool dialUp = m_DialUpDestination;
    std::string name = m_Name;
    std::string spareD = m_SpareTextD;
    bool csvLogging = m_CsvLogging;
    // The 32 bits of the speed, as the archive's signed number.
    auto maxBandwidth = static_cast<std::int32_t>(m_MaxBandwidth);

    archive.DateTime(activeTestInterval, "item 1 (active-test interval)");
    archive.Flag(activeTestEnabled, "item 2 (active test enabled)");
    archive.Text(address, "item 3 (address)");
    archive.Number(addressType, "item 4 (address type)");
    archive.Text(iconName, "item 5 (icon name)");
    archive.Flag(column4Flag, "item 6 (column-4 flag)");
    archive.Text(deviceClass, "item 7 (class name)");
    archive.Text(description, "item 8 (description)");
    archive.Text(spareB, "item 9 (spare text B)");
    archive.Text(spareA, "item 10 (spare text A)");
    archive.Text(spareC, "item 11 (spare text C)");
    archive.Flag(dialUp, "item 12 (dial-up destination)");
    archive.Text(name, "item 13 (name)");
    archive.Text(spareD, "item 14 (spare text D)");
    archive.Flag(csvLogging, "item 15 (CSV logging)");
    archive.Number(maxBandwidth, "item 16 (maximum bandwidth)");
    if (archive.Failed())
        return false;
    if (archive.IsStoring())
        return true;
    // Checked before the first assignment, so a bad type such as -1 leaves the whole record
    // unchanged. Archive bytes can hold any 32-bit number here, while the rest of the code
    // switches on this value.
    if (addressType < 0 || addressType > kMaxAddressType)
        return archive.Reject("item 4 (address type)",
            "address type " + std::to_string(addressType) + " is not one of 0 to " + std::to_string(kMaxAddressType));

    m_ActiveTestInterval = activeTestInterval;
    m_ActiveTestEnabled = activeTestEnabled;
    m_Address = std::move(address);
    m_AddressType = addressType;
    m_IconName = std::move(iconName);
    m_Column4Flag = column4Flag;
    m_DeviceClass = std::move(deviceClass);
    m_Description = std::move(description);
    m_SpareTextB = std::move(spareB);
    m_SpareTextA = std::move(spareA);
    m_SpareTextC = std::move(spareC);
    m_DialUpDestination = dialUp;
    // Goes through SetName and not straight to the member, so that a name with a slash in the
    // archive is brought into the permitted form.
    SetName(std::move(name));
    m_SpareTextD = std::move(spareD);
    m_CsvLogging = csvLogging;
    // Undoes the cast made for storing: 3,000,000,000 is archived as -1,294,967,296 and becomes
    // 3,000,000,000 again here.
    m_MaxBandwidth = static_cast<std::uint32_t>(maxBandwidth);
    return true;
}

// Compares every field, including those the archive leaves out, so a record loaded into a fresh
// device can differ from the one stored. The interval needs both its status and its day count to
// match.
bool CCfgDevice::operator==(const CCfgDevice& o) const
{
    return m_IpConversationReporting == o.m_IpConversationReporting && m_CsvLogging == o.m_CsvLogging &&
           m_ReportWords == o.m_ReportWords && m_New == o.m_New &&
           m_ActiveTestInterval.GetStatus() == o.m_ActiveTestInterval.GetStatus() &&
           m_ActiveTestInterval.GetDate() == o.m_ActiveTestInterval.GetDate() &&
           m_ActiveTestEnabled == o.m_ActiveTestEnabled && m_DialUpDestination == o.m_DialUpDestination &&
           m_AddressType == o.m_AddressType && m_IconName == o.m_IconName && m_Address == o.m_Address &&
           m_SpareTextA == o.m_SpareTextA && m_SpareTextB == o.m_SpareTextB && m_SpareTextC == o.m_SpareTextC &&
           m_SpareTextD == o.m_SpareTextD && m_Column4Flag == o.m_Column4Flag && m_DeviceClass == o.m_DeviceClass &&
           m_Description == o.m_Description && m_Name == o.m_Name && m_MaxBandwidth == o.m_MaxBandwidth;
}

// Returns null when the text does not parse for the stored type or the type has no case here, so
// callers must check the result. The device itself is not changed.
std::unique_ptr<HostAddress> CCfgDevice::MakeHostAddress() const
{
    const std::string text = GetAddress();
    switch (GetAddressType()) {
    case CCfgDevice::kAddressMac: {
        MacAddress mac;
        if (!mac.SetFromText(text, true))
            return nullptr;
        return std::make_unique<HostAddress>(&mac, HostAddressAuthoritative, true);
    }
    case CCfgDevice::kAddressIp:
    // A domain device shares the IP path, so its address text must also be accepted by the IP
    // parser.
    case CCfgDevice::kAddressDomain: {
        IpAddress ip;
        if (!ip.SetFromText(text, true))
            return nullptr;
        return std::make_unique<HostAddress>(&ip, HostAddressAuthoritative, true);
    }
    case CCfgDevice::kAddressIpx: {
        IpxAddress ipx;
        if (!ipx.SetFromText(text, true))
            return nullptr;
        auto host = std::make_unique<HostAddress>(&ipx, HostAddressAuthoritative, true);
        // Parsing alone is not enough for IPX: the finished host address must also report an IPX
        // part, otherwise it is discarded.
        if (!host->HasIpx())
            return nullptr;
        return host;
    }
    default:
        return nullptr;
    }
}
