// ExplorerItemNotifier: item changes posted to the user-interface thread.
#include "shell/ExplorerItemNotifier.h"

#include <cstdint>

#include "config/ExplorerInfo.h"

// The serial travels whole in the first parameter.
static_assert(sizeof(std::uintptr_t) >= sizeof(std::uint64_t));

void ExplorerItemNotifier::PostItemChanged(const ExplorerInfo& item)
{
    m_Queue.Post(WM_Explorer_ItemChanged, static_cast<std::uintptr_t>(item.GetSerial()), nullptr);
}

int ExplorerItemNotifier::GetActiveEventCount(const ExplorerInfo& item) const
{
    return m_Counter ? m_Counter(item) : 0;
}
