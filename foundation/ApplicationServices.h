// What the engine needs of the application object, the user-interface
// thread that is g_ThreadPool's main thread: its closing flag, which stops
// every send and receive, and the handling of the notifications that
// engine threads report to it.
#pragma once

#include <atomic>

#include "foundation/ThreadMessage.h"
#include "platform/WinThread.h"

class ApplicationServices : public platform::WinThread {
public:
    ApplicationServices() = default;
    ~ApplicationServices() override = default;

    // False at start; set by the main window's close handling before the
    // monitor is stopped. Read by every thread that sends or receives.
    bool IsClosing() const override { return m_Closing.load(); }
    void SetClosing(bool closing) { m_Closing.store(closing); }

    // Handler of WM_General_Notify on the main thread: the notification is
    // received, finished and freed (a prebuilt one is not freed); nothing is
    // shown or written.
    void OnGeneralNotify(ThreadMessage* message);

private:
    std::atomic<bool> m_Closing{false};
};
