// Report helpers: notifications created on any thread, posted to the main
// thread; error-text helpers.
#include "foundation/Diagnostics.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string.h>

#include "foundation/DebugLog.h"
#include "foundation/ThreadPool.h"

namespace {

// The main thread frees reports without showing them, so each one is kept in
// the debug log. Called while the sender still owns the notification.
void LogNotification(NotificationThreadMessage& notification)
{
    try {
        const std::string text = notification.FormatText(0);
        // The text is passed as an argument, so a percent sign in it is printed and not read as a
        // conversion. What exceeds kDebugLogTextLimit is cut by DebugPrintf.
        DebugPrintf("report level %d code %d: %s\n", static_cast<int>(notification.m_Level),
                    static_cast<int>(notification.m_Code), text.c_str());
    } catch (const std::bad_alloc&) {
        // The report itself still goes out.
    }
}

// A prebuilt notification is shared by every thread: only its fixed fields
// are read.
void LogPrebuilt(const NotificationThreadMessage& notification)
{
    DebugPrintf("report level %d code %d: %s\n", static_cast<int>(notification.m_Level),
                static_cast<int>(notification.m_Code), notification.m_Text.c_str());
}

// One row of the status table. m_Text points to a string literal, so GetNdisStatusText can hand it
// out without a copy and nobody frees it.
struct NdisStatusEntry {
    std::uint32_t m_Status;
    const char* m_Text;
};

// Searched from the top.
constexpr NdisStatusEntry kNdisStatusTexts[] = {
    {0x00000000, "success"},
    {0x00000103, "pending"},
    {0x00010001, "not recognized"},
    {0x00010002, "not copied"},
    {0x00010003, "not accepted"},
    {0x00010004, "may close"},
    {0x40010003, "online"},
    {0x40010004, "reset start"},
    {0x40010005, "reset end"},
    {0x40010006, "ring status"},
    {0x40010007, "closed"},
    {0x40010008, "WAN line_up"},
    {0x40010009, "WAN line_down"},
    {0x4001000A, "WAN fragment"},
    {0x80010001, "not resettable"},
    {0x80010003, "soft errors"},
    {0x80010004, "hard errors"},
    {0xC0000001, "failure"},
    {0xC000009A, "resources"},
    {0xC0010002, "closing"},
    {0xC0010004, "bad version"},
    {0xC0010005, "bad characteristics"},
    {0xC0010006, "adapter not found"},
    {0xC0010007, "open failed"},
    {0xC0010008, "device failed"},
    {0xC0010009, "multicast full"},
    {0xC001000A, "multicast exists"},
    {0xC001000B, "multicast not found"},
    {0xC001000C, "request aborted"},
    {0xC001000D, "reset in progress"},
    {0xC001000E, "closing indicating"},
    {0xC00000BB, "not supported"},
    {0xC001000F, "invalid packet"},
    {0xC0010010, "open list full"},
    {0xC0010011, "adapter not ready"},
    {0xC0010012, "adapter not open"},
    {0xC0010013, "not indicating"},
    {0xC0010014, "invalid length"},
    {0xC0010015, "invalid data"},
    {0xC0010016, "buffer too short"},
    {0xC0010017, "invalid OID"},
    {0xC0010018, "adapter removed"},
    {0xC0010019, "unsupported media"},
    {0xC001001A, "group address in use"},
    {0xC001001B, "file not found"},
    {0xC001001C, "error reading file"},
    {0xC001001D, "already mapped"},
    {0xC001001E, "resource conflict"},
    {0xC001001F, "no cable"},
    {0xC0011000, "Token Ring open error"},
};
// Adding or removing a row means changing this count too, or the build stops.
static_assert(std::size(kNdisStatusTexts) == 50);

// Counts the bytes of the exception's own message; prefix, suffix and line end come on top.
constexpr std::size_t kExceptionTextLimit = 1024;

// Compares characters directly instead of calling std::isspace, so the locale has no influence and
// a negative char, such as a UTF-8 byte, is no invalid argument.
bool IsMessageSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

std::unique_ptr<NotificationThreadMessage> CreateNotification(std::int32_t level, std::int32_t code,
                                                              const std::string& text, const std::string& className,
                                                              const std::string& methodName,
                                                              const std::string& argument, const std::string& file,
                                                              std::int32_t line)
{
    try {
        return std::make_unique<NotificationThreadMessage>(level, code, text, className, methodName, argument, file,
                                                           line, false, true);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool SendNotification(std::unique_ptr<NotificationThreadMessage> notification)
{
    if (!notification)
        return false;
    // Level 0 counts as handled: it is neither logged nor sent, and the notification is freed when
    // the parameter goes out of scope.
    if (notification->m_Level == 0)
        return true;
    // Must come before the send: once the message is posted, the main thread may free it at any
    // moment.
    LogNotification(*notification);
    return SendOwned(notification, g_ThreadPool.m_MainThread.load());
}

bool SendNotification(NotificationThreadMessage* prebuilt)
{
    if (!prebuilt)
        return false;
    if (prebuilt->m_Level == 0)
        return true;
    LogPrebuilt(*prebuilt);
    // Sent through the plain pointer and not through SendOwned, because no ownership changes hands
    // and the same object can be reported again.
    return prebuilt->Send(g_ThreadPool.m_MainThread.load());
}

bool ReportNotification(std::int32_t level, std::int32_t code, const std::string& text, const std::string& className,
                        const std::string& methodName, const std::string& argument, const std::string& file,
                        std::int32_t line)
{
    // A failed creation arrives as null, which SendNotification answers with false, so no check is
    // needed between the two calls.
    return SendNotification(CreateNotification(level, code, text, className, methodName, argument, file, line));
}

// With separate and endLine set, the prefix "Send:", the text "timeout\r\n" and the suffix "(5)"
// become "Send: timeout (5)\n".
std::string JoinMessageText(std::string_view text, std::string_view prefix, std::string_view suffix, bool separate,
                            bool endLine)
{
    std::string out;
    // A std::string append that fails leaves the string unchanged, so after bad_alloc the result
    // still holds every earlier step whole.
    try {
        if (!prefix.empty()) {
            out += prefix;
            if (separate)
                out += ' ';
        }
        out += text;
        // Trims the joined string and not just the text: with an empty text, the blank added after
        // the prefix goes too, and the suffix then brings its own single blank.
        while (!out.empty() && IsMessageSpace(out.back()))
            out.pop_back();
        if (!suffix.empty()) {
            if (separate)
                out += ' ';
            out += suffix;
        }
        // Added after the trimming, which would otherwise remove it again.
        if (endLine)
            out += '\n';
    } catch (const std::bad_alloc&) {
        // What was built so far.
    }
    return out;
}

std::string FormatSystemErrorText(int code, std::string_view prefix, std::string_view suffix, bool separate,
                                  bool endLine)
{
    // Read before any library call below can change errno.
    if (code == 0)
        code = errno;
    char buffer[256];
    const char* text = nullptr;
    // Asked only whether the code is known, since strerror_r would make up its own wording for an
    // unknown one. Code -5, for example, gives "unknown error -5".
    if (::strerrordesc_np(code) == nullptr) {
        std::snprintf(buffer, sizeof buffer, "unknown error %d", code);
        text = buffer;
    } else {
        // The GNU strerror_r may return a pointer to a fixed string and leave the buffer
        // untouched, so its return value is used and not the buffer.
        text = ::strerror_r(code, buffer, sizeof buffer);
    }
    return JoinMessageText(text != nullptr ? text : "", prefix, suffix, separate, endLine);
}

std::string FormatExceptionText(const std::exception& exception, std::string_view prefix, std::string_view suffix,
                                bool separate, bool endLine, std::uint32_t* helpContext)
{
    if (helpContext != nullptr)
        *helpContext = 0;
    const char* what = exception.what();
    // A string_view must not be built from a null pointer, hence the test. The view refers to the
    // exception's own storage, which JoinMessageText copies before this function returns.
    std::string_view text = what != nullptr ? std::string_view(what) : std::string_view();
    if (text.size() > kExceptionTextLimit)
        text = text.substr(0, kExceptionTextLimit);
    if (text.empty())
        text = "exception";
    return JoinMessageText(text, prefix, suffix, separate, endLine);
}

const char* GetNdisStatusText(std::uint32_t status)
{
    // The rows are not in numerical order, so the search is linear. The whole 32-bit value must
    // match: 0xC0010017 gives "invalid OID", while 0x00010017 finds no row.
    for (const NdisStatusEntry& entry : kNdisStatusTexts) {
        if (entry.m_Status == status)
            return entry.m_Text;
    }
    return "unknown NDIS status";
}

// Status 0xC001001F with the prefix "Open:" and separate set gives "Open: no cable"; a status
// outside the table still yields a full line with the fallback text.
std::string FormatNdisStatusText(std::uint32_t status, std::string_view prefix, std::string_view suffix,
                                 bool separate, bool endLine)
{
    return JoinMessageText(GetNdisStatusText(status), prefix, suffix, separate, endLine);
}
