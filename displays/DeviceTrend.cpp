// DeviceTrend: names the items of a device's trend.
#include "displays/DeviceTrend.h"

#include "capture/hosts/HostAddress.h"
#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/DisplayStrings.h"
#include "displays/HostCommands.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "resources/StringTable.h"

namespace {

// Turns one trend element into the label of its item. With view type 0 the label only tells out
// from in, judged by the item's position in the list; otherwise it names the partner host in the
// form m_NameType asks for. Where that form is missing, some cases fall back to another name and
// set mark to kFallbackMark, while others return an empty text, which is what a null name entry
// gives.
std::string AddressText(const NameEntry* entry)
{
    return entry != nullptr ? entry->GetAddressText() : std::string();
}

} // namespace

DeviceTrend::DeviceTrend(QWidget* parent) : CDisplayTrend(parent) {}

std::string DeviceTrend::GetItemName(int index, int& mark, const TrendElement* element) const
{
    mark = 0;
    if (m_Settings == nullptr)
        return "???";
    if (element == nullptr && index >= 0)
        element = m_Settings->m_Elements.GetAt(static_cast<std::size_t>(index));
    const HostAddress* host = element != nullptr ? element->GetHost() : nullptr;
    if (host == nullptr)
        return "???";
    if (m_Settings->m_ViewType == 0) {
        // The source trend's elements come first, the destination trend's last.
        const bool bytes = m_Settings->m_DataType == 1;
        // With 10 elements of which 4 belong to the second trend, indexes 0 to 5 are out and 6 to
        // 9 are in. The index decides even when the element was passed, so it must be that
        // element's position in the list.
        if (index < GetElementCount() - m_Settings->m_SecondElementCount)
            return LoadResourceString(bytes ? kStringBytesOut : kStringPacketsOut);
        return LoadResourceString(bytes ? kStringBytesIn : kStringPacketsIn);
    }
    switch (m_Settings->m_NameType) {
    case NAME_MAC:
        return AddressText(host->HasMac() ? host->GetMac() : nullptr);
    case NAME_ADDRESS: {
        if (!host->HasIp() && !host->HasIpx())
            mark = kFallbackMark;
        return AddressTextOfHost(*host);
    }
    case NAME_DOMAIN_DETAIL:
        return GetResolvedName(*host);
    case NAME_DOMAIN_SUMMARY:
        return GetDomainSummaryName(*host);
    case NAME_DEVICE: {
        CDisplayDoc* document = GetDisplayDocument();
        // Without a document, or when the host is no configured device, the resolved name stands
        // in and is marked as a fallback.
        if (ExplorerInfo* device = document != nullptr ? document->FindConfiguredDevice(host) : nullptr)
            return device->GetName();
        mark = kFallbackMark;
        return GetResolvedName(*host);
    }
    case NAME_IP_OR_MAC:
        // Both the flag and the pointer are tested, so a host flagged as having IP but without an
        // entry falls through to its MAC text instead of an empty label.
        if (host->HasIp() && host->GetIp() != nullptr)
            return AddressText(host->GetIp());
        mark = kFallbackMark;
        return AddressText(host->HasMac() ? host->GetMac() : nullptr);
    case NAME_IPX:
        return AddressText(host->HasIpx() ? host->GetIpx() : nullptr);
    default:
        return GetResolvedName(*host);
    }
}
