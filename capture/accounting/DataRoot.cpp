// DataRoot: the sum of its conversations.
#include "capture/accounting/DataRoot.h"

TrafficData DataRoot::GetTotalTraffic() const
{
    if (m_Traffic.IsFlat())
        return m_Traffic.SumFlat();
    TrafficData sum;
    m_Traffic.ForEachMember([&sum](const TAO* member) {
        sum.Add(static_cast<const Conversation*>(member)->GetTraffic());
    });
    // A sample counted by tuple holds its frames in slots.
    for (const Traffic::SampleSlot& slot : m_Traffic.GetSampleSlots())
        sum.Add(slot.m_Traffic);
    return sum;
}
