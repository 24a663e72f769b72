// CDisplayTrend: the trend tab of device and network windows.
#include "displays/CDisplayTrend.h"

#include <vector>

#include "capture/hosts/HostAddress.h"
#include "displays/CDisplayDoc.h"
#include "foundation/IpAddress.h"

CDisplayTrend::CDisplayTrend(QWidget* parent) : ui::View(parent) {}

CDisplayTrend::~CDisplayTrend() = default;

CDisplayDoc* CDisplayTrend::GetDisplayDocument() const
{
    return dynamic_cast<CDisplayDoc*>(GetDocument());
}

const HostAddress* CDisplayTrend::GetElementHost(int n) const
{
    if (m_Settings == nullptr || n < 0)
        return nullptr;
    const TrendElement* element = m_Settings->m_Elements.GetAt(static_cast<std::size_t>(n));
    return element != nullptr ? element->GetHost() : nullptr;
}

std::string CDisplayTrend::GetItemName(int, int& mark, const TrendElement*) const
{
    mark = 0;
    return std::string();
}

int CDisplayTrend::GetElementCount() const
{
    return m_Settings != nullptr ? static_cast<int>(m_Settings->m_Elements.GetCount()) : 0;
}

std::string CDisplayTrend::GetResolvedName(const HostAddress& host)
{
    static constexpr int kOrder[3] = {HostAddress::OrderIp, HostAddress::OrderIpx, HostAddress::OrderMac};
    return host.GetPreferredName(kOrder, true);
}

std::string CDisplayTrend::GetDomainSummaryName(const HostAddress& host)
{
    std::string name = GetResolvedName(host);
    if (host.HasIp() && host.GetIp() != nullptr && name == host.GetIp()->GetAddressText())
        return name;
    // Start of each label, last first.
    std::vector<std::size_t> starts;
    std::size_t end = name.size();
    while (true) {
        const std::size_t dot = name.rfind('.', end == 0 ? std::string::npos : end - 1);
        if (end == 0 || dot == std::string::npos) {
            starts.push_back(0);
            break;
        }
        starts.push_back(dot + 1);
        end = dot;
    }
    auto labelLength = [&](std::size_t k) {
        const std::size_t stop = k == 0 ? name.size() : starts[k - 1] - 1;
        return stop - starts[k];
    };
    // Keeps the last `count` labels when the name has more than that.
    auto lastLabels = [&](std::size_t count) { return starts.size() > count ? name.substr(starts[count - 1]) : name; };
    const std::size_t last = labelLength(0);
    if (last == 3)
        return lastLabels(2);
    if (last == 2 && starts.size() >= 2 && labelLength(1) == 2)
        return lastLabels(3);
    return name;
}
