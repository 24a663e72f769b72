// Helpers of the monitor message tests: the test thread as the application
// (main thread) and an engine thread standing in for the monitor, with a
// check that every message has been freed once the test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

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

// The receiving thread tells message kinds apart by number alone, and the
// diagnostics by name: no two of the kinds share either. A kind without a
// name of its own shows the name of unknown numbers; with `allNamed` every
// kind must have one.
inline void ExpectNumbersAndNamesOfTheirOwn(const std::vector<std::uint32_t>& numbers, bool allNamed = false)
{
    const std::string unknown = ThreadMessage::GetMessageName(0x80FF);
    std::set<std::uint32_t> seen;
    std::set<std::string> names;
    for (const std::uint32_t number : numbers) {
        EXPECT_TRUE(seen.insert(number).second) << "two kinds share the number " << number;
        const std::string name = ThreadMessage::GetMessageName(number);
        if (name == unknown) {
            EXPECT_FALSE(allNamed) << "the kind numbered " << number << " has no name";
            continue;
        }
        EXPECT_TRUE(names.insert(name).second) << "two kinds share the name " << name;
    }
}

} // namespace monitor_test
