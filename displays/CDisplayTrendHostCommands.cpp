// CDisplayTrend: the commands on the host of the legend's selected item.
#include "displays/CDisplayTrend.h"

#include "displays/CTrendTreeCtrl.h"

CDisplayTrend::CTrendDataSum* CDisplayTrend::GetSelectedItem() const
{
    return m_Legend != nullptr ? m_Legend->GetSelectedItem() : nullptr;
}

const HostAddress* CDisplayTrend::GetSelectedHost() const
{
    const CTrendDataSum* item = GetSelectedItem();
    return item != nullptr ? item->m_Host : nullptr;
}

void CDisplayTrend::OpenDeviceForItem(bool) {}

void CDisplayTrend::OnActiveTest() {}

void CDisplayTrend::OnTrace() {}

void CDisplayTrend::OnAddressDetails() {}
