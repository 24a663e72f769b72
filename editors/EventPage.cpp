// The main page of each event kind.
#include "editors/EventPage.h"

#include "editors/EventKindPages.h"

// Chooses the page in two steps: a network kind is first reduced to its device kind, then the
// switch picks the class. Kind 1004 becomes 4 and gets the traffic rate page. The caller owns the
// result and still has to call OnInitialUpdate on it.
std::unique_ptr<EventPage> CreateMainEventPage(int kind, CCfgEvent& record, QWidget* parent)
{
    // Network kinds 1001 to 1012 measure as the device kinds 1000 lower;
    // the other network kinds (1013, 1014) have no main page.
    constexpr int kNetworkKindBase = 1000;
    // The upper limit matters: reducing 1013 as well would turn it into 13 and give it the
    // slow-response page.
    if (kind > kNetworkKindBase && kind <= kNetworkKindBase + 12)
        kind -= kNetworkKindBase;
    switch (kind) {
    case 1:
    case 2:
        return std::make_unique<EventPSTrafficVolume>(record, parent);
    case 3:
    case 4:
        return std::make_unique<EventPSTrafficRate>(record, parent);
    case 5:
    case 6:
        return std::make_unique<EventPSTrafficUtilization>(record, parent);
    case 7:
    case 8:
        return std::make_unique<EventPSBaselineVolume>(record, parent);
    case 9:
    case 10:
        return std::make_unique<EventPSBaselineRate>(record, parent);
    case 11:
    case 12:
        return std::make_unique<EventPSBaselineUtilization>(record, parent);
    case 13:
        return std::make_unique<EventPSDeviceResponseSlow>(record, parent);
    case 14:
        return std::make_unique<EventPSDeviceResponseFail>(record, parent);
    case 15:
        return std::make_unique<EventPSDeviceResponseRestored>(record, parent);
    // Also reached by 0, negative kinds and 1000, so callers must test for null.
    default:
        return nullptr;
    }
}
