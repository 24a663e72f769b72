// The main page of each event kind.
#include "editors/EventPage.h"

std::unique_ptr<EventPage> CreateMainEventPage(int /*kind*/, CCfgEvent& /*record*/, QWidget* /*parent*/)
{
    return nullptr;
}
