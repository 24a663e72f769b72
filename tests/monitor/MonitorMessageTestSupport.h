// Helpers of the monitor message tests: the test thread as the application
// (main thread) and an engine thread standing in for the monitor, with a
// check that every message has been freed once the test ends.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "foundation/RunFlags.h"
#include "foundation/ThreadMessage.h"
#include "foundation/ThreadPool.h"
#include "tests/foundation/FakeApplication.h"
#include "tests/foundation/TestThread.h"

namespace monitor_test {

class MessageThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(g_ThreadMessagePool.GetCount(), 0u) << g_ThreadMessagePool.FormatDump(); }

    void TearDown() override
    {
        g_RunFlags.m_ShuttingDown = false;
        m_App.SetClosing(false);
        m_App.m_Handler = nullptr;
        m_App.Pump();
        m_Monitor.Run([this] { m_Monitor.PumpQueued(); });
        EXPECT_EQ(g_ThreadMessagePool.GetCount(), 0u) << g_ThreadMessagePool.FormatDump();
    }

    // Sends a message from the test thread to the monitor stand-in; true
    // when it went (ownership passed).
    template <class Message>
    bool SendToMonitor(std::unique_ptr<Message>& message)
    {
        return SendOwned(message, &m_Monitor);
    }

    // Handles the next queued message on the monitor stand-in as every
    // receiving thread does (a requested reply copy goes back to the
    // sender). Returns whether the handler ran.
    bool HandleOnMonitor()
    {
        bool handled = false;
        m_Monitor.Run([&] {
            if (const auto entry = m_Monitor.GetQueue().Get())
                handled = HandleThreadMessage(*entry, [](ThreadMessage&) {});
        });
        return handled;
    }

    // The application first, so that it is the main thread before the
    // engine thread exists and still registered until it has gone.
    FakeApplication m_App;
    TestThread m_Monitor;
};

} // namespace monitor_test
