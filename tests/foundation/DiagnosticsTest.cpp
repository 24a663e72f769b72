// Reports from any thread to the main thread, and the error-text helpers.
#include "foundation/Diagnostics.h"

#include <gtest/gtest.h>

#include "tests/support/ScopedEnvironment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "foundation/ThreadMessage.h"
#include "tests/foundation/FakeApplication.h"

namespace {

// Takes the next queued notification of the application, checks it with
// `check` and hands it to the main thread's handling, which frees it.
template <class Check>
bool TakeNotification(FakeApplication& app, Check check)
{
    // The entry is off the queue from here on. If it turns out to be another kind, false is
    // returned and it is not put back.
    const auto entry = app.GetQueue().Get();
    if (!entry || entry->number != WM_General_Notify)
        return false;
    auto* notification = dynamic_cast<NotificationThreadMessage*>(GetThreadMessage(*entry));
    if (notification == nullptr)
        return false;
    // `check` has to run first, since the notification no longer exists after OnGeneralNotify.
    check(*notification);
    app.OnGeneralNotify(notification);
    return true;
}


} // namespace

TEST(Diagnostics, ReportFromWorkerThreadReachesMainThread)
{
    // Must exist before the worker reports: its constructor registers this thread as the main
    // thread, and without one ReportNotification returns false.
    FakeApplication app;
    bool sent = false;
    std::thread worker([&] { sent = ReportNotification(3, 42, "adapter gone", "Adapter", "Open", "eth0"); });
    // After the join `sent` can be read without a race, and the notification is already queued, so
    // no waiting is needed below.
    worker.join();
    ASSERT_TRUE(sent);

    const bool taken = TakeNotification(app, [](NotificationThreadMessage& n) {
        EXPECT_EQ(n.m_Level, 3);
        EXPECT_EQ(n.m_Code, 42);
        EXPECT_EQ(n.m_Text, "adapter gone");
        EXPECT_EQ(n.m_ClassName, "Adapter");
        EXPECT_EQ(n.m_MethodName, "Open");
        EXPECT_EQ(n.m_Argument, "eth0");
    });
    EXPECT_TRUE(taken);
    // Nothing is left, so one report made exactly one queue entry.
    EXPECT_EQ(app.Pump(), 0u);
}

TEST(Diagnostics, LevelZeroSendsNothingAndFreesTheNotification)
{
    FakeApplication app;
    // Compared with the count before, not with zero, so messages held elsewhere in the process do
    // not matter.
    const std::size_t before = g_ThreadMessagePool.GetCount();
    // True although nothing is queued: a report suppressed by its level is not a failure.
    EXPECT_TRUE(ReportNotification(0, 1, "quiet", "Class", "Method"));
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), before);
    EXPECT_EQ(app.GetQueue().Size(), 0u);
}

TEST(Diagnostics, ReportWithoutMainThreadFailsAndFrees)
{
    // Relies on no FakeApplication being alive here. The notification then has no receiver, and
    // the unchanged pool count shows that the sender freed it.
    const std::size_t before = g_ThreadMessagePool.GetCount();
    EXPECT_FALSE(ReportNotification(3, 1, "nobody listens", "Class", "Method"));
    EXPECT_EQ(g_ThreadMessagePool.GetCount(), before);
}

TEST(Diagnostics, ReportIsWrittenToTheDebugLog)
{
    ScopedEnvironment debug("KORVANE_DEBUG", "1");
    FakeApplication app;
    testing::internal::CaptureStderr();
    ReportNotification(4, 17, "wait failed", "Monitor", "Run");
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("level 4 code 17"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Monitor::Run -- wait failed"), std::string::npos) << logged;
    // Takes the queued notification so that it is freed while the application still exists.
    EXPECT_EQ(app.Pump(), 1u);
}

TEST(Diagnostics, JoinMessageText)
{
    struct Case {
        const char* text;
        const char* prefix;
        const char* suffix;
        bool separate;
        bool endLine;
        const char* expected;
    };
    // White space at the end of the text goes before anything is joined, so "disk full  \r\n"
    // becomes "disk full" and then gets its prefix, a blank and a single line end. Inner white
    // space stays, as in "a\tb". `separate` puts a blank only between parts that are not empty:
    // three blanks with no prefix or suffix give "", and an empty text between "pre:" and "(in X)"
    // gives one blank, not two.
    const Case cases[] = {
        {"disk full  \r\n", "PeekMessage:", "", true, true, "PeekMessage: disk full\n"},
        {"disk full", "", "", false, false, "disk full"},
        {"disk full", "pre", "post", false, false, "predisk fullpost"},
        {"disk full\n", "pre", "post", true, false, "pre disk full post"},
        {"", "pre:", "(in X)", true, true, "pre: (in X)\n"},
        {"   ", "", "", true, false, ""},
        {"a\tb \t", "", "", false, true, "a\tb\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinMessageText(c.text, c.prefix, c.suffix, c.separate, c.endLine), c.expected)
            << "text \"" << c.text << "\"";
}

TEST(Diagnostics, FormatSystemErrorText)
{
    // The expected text comes from strerror because its wording depends on the C library and
    // locale.
    EXPECT_EQ(FormatSystemErrorText(ENOENT, "open:", "", true, true), std::string("open: ") + std::strerror(ENOENT) + "\n");
    // Code 0 stands for the current errno, so errno is set directly before the call.
    errno = EACCES;
    EXPECT_EQ(FormatSystemErrorText(0), std::strerror(EACCES));
    // Numbers the system has no text for, negative ones included, are shown as decimal digits.
    EXPECT_EQ(FormatSystemErrorText(987654), "unknown error 987654");
    EXPECT_EQ(FormatSystemErrorText(-3, "x:", "", true, false), "x: unknown error -3");
}

TEST(Diagnostics, FormatExceptionText)
{
    EXPECT_EQ(FormatExceptionText(std::runtime_error("bad frame"), "Packet:", "", true, true), "Packet: bad frame\n");
    // An exception with an empty what() still gives a readable text.
    EXPECT_EQ(FormatExceptionText(std::runtime_error("")), "exception");

    // Starts at 99 so that the 0 checked below proves the call wrote it. The 5000 characters of
    // the message are cut to 1024.
    std::uint32_t help = 99;
    const std::string text = FormatExceptionText(std::runtime_error(std::string(5000, 'e')), "", "", false, false, &help);
    EXPECT_EQ(text, std::string(1024, 'e'));
    EXPECT_EQ(help, 0u);
}

TEST(Diagnostics, NdisStatusTexts)
{
    struct Case {
        std::uint32_t status;
        const char* text;
    };
    // The last two rows have no text of their own and get the fallback, never null. 0xC0010003
    // shares its upper half with the known 0xC001000F, so the whole value has to match.
    const Case cases[] = {
        {0x00000000, "success"},           {0x00000103, "pending"},
        {0x4001000A, "WAN fragment"},      {0xC00000BB, "not supported"},
        {0xC001000F, "invalid packet"},    {0xC001001F, "no cable"},
        {0xC0011000, "Token Ring open error"}, {0x12345678, "unknown NDIS status"},
        {0xC0010003, "unknown NDIS status"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetNdisStatusText(c.status), c.text) << std::hex << c.status;
    EXPECT_EQ(FormatNdisStatusText(0xC001001F, "adapter:", "", true, true), "adapter: no cable\n");
}
