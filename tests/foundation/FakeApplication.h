// The application object for tests: registers the calling (test) thread as
// g_ThreadPool's main thread and pumps its queue on demand.
#pragma once

#include <cstddef>
#include <functional>

#include "foundation/ApplicationServices.h"
#include "foundation/ThreadMessage.h"

class FakeApplication : public ApplicationServices {
public:
    FakeApplication();
    ~FakeApplication() override;

    // Handles everything queued now: notifications through OnGeneralNotify,
    // every other message through HandleThreadMessage with m_Handler.
    // Returns how many entries were taken.
    std::size_t Pump();
    // Waits (at most timeoutMs) until something is queued, then pumps.
    std::size_t WaitAndPump(int timeoutMs = 10000);

    std::function<void(ThreadMessage&)> m_Handler;
    std::size_t m_NotificationsTaken = 0;
};
