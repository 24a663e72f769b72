// Reporting problems: every thread turns a problem into a notification
// message for the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
// sent and gives true.
bool SendNotification(std::unique_ptr<NotificationThreadMessage> notification);

// Sends a shared prebuilt notification to the main thread (never freed).
bool SendNotification(NotificationThreadMessage* prebuilt);

// The program-wide way to report: CreateNotification, then SendNotification.
bool ReportNotification(std::int32_t level, std::int32_t code, const std::string& text, const std::string& className,
                        const std::string& methodName, const std::string& argument = std::string(),
                        const std::string& file = std::string(), std::int32_t line = -1);
