// A view-less display document shaped like a device's: bound to a configured
// device's item, its settings under "Device\", its summary filtered to the
// device, its trend and host conversations selecting the device's address
// as source, taking the periodic updates; it counts the view updates it
// sends by hint instead of having views.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "capture/accounting/Tuple.h"
#include "config/CCfgDevice.h"
#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "monitor/MonitorConversation.h"
#include "monitor/MonitorStatistic.h"

namespace displays_test {

class TestDisplayDoc : public CDisplayDoc {
public:
    explicit TestDisplayDoc(ExplorerInfo* item, DisplayHost* host = nullptr) : CDisplayDoc(host)
    {
        SetExplorerItem(item);
    }

    bool TakesTrafficUpdates() const override { return true; }
    void GetSettingsSectionPrefix(std::string& out) const override { out = "Device\\"; }
    void GetFilterDeviceName(std::string& out) const override { GetObjectName(out); }

    // One element per partner: the device as source, the destination open.
    void AddTrendSelection(MonitorAction* action) override
    {
        if (const CCfgDevice* device = Device())
            if (std::unique_ptr<Tuple> selection = MakeDeviceTuple(*device, KEY_Destination, Tuple::SideSource))
                action->AddSelection(std::move(selection));
    }
    void AdjustTrendAction(MonitorAction* action) override
    {
        if (auto* statistic = dynamic_cast<MonitorStatistic*>(action))
            statistic->SelectMerged();
    }
    void AddConversationSelection(MonitorConversation* conversation) override
    {
        if (const CCfgDevice* device = Device())
            if (std::unique_ptr<Tuple> selection = MakeDeviceTuple(*device, KEY_Source, Tuple::SideSource))
                conversation->AddSelection(std::move(selection));
    }

    void UpdateViews(ui::View* sender, long hint) override
    {
        if (hint >= 0 && hint < static_cast<long>(m_Hints.size()))
            ++m_Hints[static_cast<std::size_t>(hint)];
        CDisplayDoc::UpdateViews(sender, hint);
    }

    // View updates sent, by hint (0 trend ... 8 refresh everything).
    std::array<int, 9> m_Hints{};

    using CDisplayDoc::m_Hosts;
    using CDisplayDoc::m_Protocols;
    using CDisplayDoc::m_SummaryRows;
    using CDisplayDoc::m_Trend;

private:
    const CCfgDevice* Device() const { return m_Item != nullptr ? m_Item->GetDevice() : nullptr; }
};

} // namespace displays_test
