// MacAddressRange: containment by the reversed MAC compare, and the tables.
#include "foundation/MacAddressRange.h"

MacAddressRange::MacAddressRange()
{
    Own();
}

MacAddressRange::MacAddressRange(const MacAddressRange& other)
    : m_Low(other.m_Low), m_High(other.m_High), m_Single(other.m_Single)
{
    Own();
}

MacAddressRange::MacAddressRange(const MacAddress& low, const MacAddress& high)
    : m_Low(low), m_High(high), m_Single(!high.IsValid())
{
    Own();
}

MacAddressRange::MacAddressRange(std::string_view lowText, const MacAddress& high)
    : m_Low(lowText, false), m_High(high), m_Single(!high.IsValid())
{
    Own();
}

MacAddressRange::MacAddressRange(const char* lowText, const char* highText)
    : m_Low(lowText, false), m_Single(highText == nullptr)
{
    if (highText != nullptr)
        m_High.SetFromText(highText, false);
    Own();
}

void MacAddressRange::Own()
{
    m_Low.SetOwner(this);
    m_High.SetOwner(this);
}

int MacAddressRange::Compare(const MacAddress& mac) const
{
    const int low = CompareMacAddresses(m_Low, mac);
    if (low < 0)
        return -1; // low lies above the address
    if (m_Single)
        return low == 0 ? 0 : 1;
    return CompareMacAddresses(m_High, mac) > 0 ? 1 : 0;
}

bool MacRangesContain(const MacAddressRangeTable& table, const MacAddress& mac)
{
    for (const MacAddressRange& range : table) {
        if (range.Contains(mac))
            return true;
    }
    return false;
}

const MacAddressRangeTable& GetBroadcastMacRanges()
{
    static const MacAddressRangeTable table{
        MacAddressRange("ff:ff:ff:ff:ff:ff", nullptr),
    };
    return table;
}

const MacAddressRangeTable& GetWellKnownMulticastMacRanges()
{
    static const MacAddressRangeTable table{
        MacAddressRange("01:80:c2:00:00:00", nullptr),
        MacAddressRange("09:00:02:04:00:01", nullptr),
        MacAddressRange("09:00:02:04:04:02", nullptr),
        MacAddressRange("09:00:07:00:00:00", "09:00:07:00:00:fc"),
        MacAddressRange("09:00:07:ff:ff:ff", nullptr),
        MacAddressRange("09:00:09:00:00:01", nullptr),
        MacAddressRange("09:00:09:00:00:04", nullptr),
        MacAddressRange("09:00:1e:00:00:00", nullptr),
        MacAddressRange("09:00:2b:00:00:00", nullptr),
        MacAddressRange("09:00:2b:00:00:03", nullptr),
        MacAddressRange("09:00:2b:00:00:0f", nullptr),
        MacAddressRange("09:00:2b:01:00:01", nullptr),
        MacAddressRange("09:00:4e:00:00:02", nullptr),
        MacAddressRange("09:00:7c:02:00:05", nullptr),
        MacAddressRange("09:00:7c:05:00:01", nullptr),
        MacAddressRange("0d:1e:15:ba:dd:06", nullptr),
        MacAddressRange("ab:00:00:01:00:00", nullptr),
        MacAddressRange("ab:00:00:02:00:00", nullptr),
        MacAddressRange("ab:00:00:03:00:00", nullptr),
        MacAddressRange("ab:00:00:05:00:00", "ab:00:03:ff:ff:ff"),
        MacAddressRange("ab:00:03:00:00:00", nullptr),
        MacAddressRange("ab:00:04:00:00:00", "ab:00:04:00:ff:ff"),
        MacAddressRange("ab:00:04:01:00:00", "ab:00:04:01:ff:ff"),
        MacAddressRange("ab:00:04:04:00:00", nullptr),
        MacAddressRange("cf:00:00:00:00:00", nullptr),
    };
    return table;
}

const MacAddressRangeTable& g_BroadcastMacRanges = GetBroadcastMacRanges();
const MacAddressRangeTable& g_WellKnownMulticastMacRanges = GetWellKnownMulticastMacRanges();
