// ExplorerItemNotifier: the user interface's side of the explorer items'
// services. A changed item is posted to the user-interface thread's queue as
// WM_Explorer_ItemChanged, so that the explorer and shortcut windows redraw
// it once the operation under way has ended; the message carries the item's
// serial number, not its address, so that an item destroyed before the
// message is handled is simply not found among the live items. The count of
// an item's active events comes from the event log through a hook (0 while
// none is installed).
#pragma once

#include <functional>

#include "config/ExplorerItemServices.h"
#include "platform/ThreadQueue.h"

class ExplorerItemNotifier : public ExplorerItemServices {
public:
    using ActiveEventCounter = std::function<int(const ExplorerInfo&)>;

    explicit ExplorerItemNotifier(platform::ThreadQueue& queue) : m_Queue(queue) {}

    // WM_Explorer_ItemChanged with the item's serial as first parameter and
    // 0 as second. A queue that refuses the post (full, or closed at the
    // end of the run) loses only a redraw.
    void PostItemChanged(const ExplorerInfo& item) override;
    int GetActiveEventCount(const ExplorerInfo& item) const override;

    // The event log's count of an item's active events; an empty function
    // counts none.
    void SetActiveEventCounter(ActiveEventCounter counter) { m_Counter = std::move(counter); }

private:
    platform::ThreadQueue& m_Queue;
    ActiveEventCounter m_Counter;
};
