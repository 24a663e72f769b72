// Reporting problems: every thread turns a problem into a notification
// message for the main thread; and the helpers that render a system error,
// a caught exception or an NDIS status as one line of text.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/ThreadMessage.h"

// A new notification (no reply requested, receiver deletes), or null when
// memory runs out.
std::unique_ptr<NotificationThreadMessage> CreateNotification(std::int32_t level, std::int32_t code,
                                                              const std::string& text, const std::string& className,
                                                              const std::string& methodName,
                                                              const std::string& argument = std::string(),
                                                              const std::string& file = std::string(),
                                                              std::int32_t line = -1);

// Sends the notification to g_ThreadPool's main thread. False for null and
// when the send fails (the notification is then freed here); level 0 is not
// sent and gives true. What is sent is also written to the debug log (one
// line: level, code and text), since the main thread frees reports unread.
bool SendNotification(std::unique_ptr<NotificationThreadMessage> notification);

// Sends a shared prebuilt notification to the main thread (never freed).
bool SendNotification(NotificationThreadMessage* prebuilt);

// The program-wide way to report: CreateNotification, then SendNotification.
bool ReportNotification(std::int32_t level, std::int32_t code, const std::string& text, const std::string& className,
                        const std::string& methodName, const std::string& argument = std::string(),
                        const std::string& file = std::string(), std::int32_t line = -1);

// One line of message text: the prefix, a blank when `separate`; the text,
// after which trailing white space of everything so far is removed; a blank
// when `separate` and the suffix; "\n" when `endLine`. Empty parts are
// skipped. Never throws: when memory runs out the text built so far is given.
std::string JoinMessageText(std::string_view text, std::string_view prefix = {}, std::string_view suffix = {},
                            bool separate = false, bool endLine = false);

// JoinMessageText of the system's text for an errno value; 0 stands for the
// calling thread's current errno. A code the system has no text for gives
// "unknown error N".
std::string FormatSystemErrorText(int code, std::string_view prefix = {}, std::string_view suffix = {},
                                  bool separate = false, bool endLine = false);

// JoinMessageText of the exception's message (at most 1,024 characters), or
// "exception" when it has none. helpContext, when given, is set to 0: these
// exceptions carry no help topic.
std::string FormatExceptionText(const std::exception& exception, std::string_view prefix = {},
                                std::string_view suffix = {}, bool separate = false, bool endLine = false,
                                std::uint32_t* helpContext = nullptr);

// The text of an NDIS status value, "unknown NDIS status" for any other value.
const char* GetNdisStatusText(std::uint32_t status);
// JoinMessageText of GetNdisStatusText(status).
std::string FormatNdisStatusText(std::uint32_t status, std::string_view prefix = {}, std::string_view suffix = {},
                                 bool separate = false, bool endLine = false);
