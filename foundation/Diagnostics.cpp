// Report helpers: notifications created on any thread, posted to the main thread.
#include "foundation/Diagnostics.h"

#include <new>

#include "foundation/ThreadPool.h"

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
    if (notification->m_Level == 0)
        return true;
    return SendOwned(notification, g_ThreadPool.m_MainThread.load());
}

bool SendNotification(NotificationThreadMessage* prebuilt)
{
    if (!prebuilt)
        return false;
    if (prebuilt->m_Level == 0)
        return true;
    return prebuilt->Send(g_ThreadPool.m_MainThread.load());
}

bool ReportNotification(std::int32_t level, std::int32_t code, const std::string& text, const std::string& className,
                        const std::string& methodName, const std::string& argument, const std::string& file,
                        std::int32_t line)
{
    return SendNotification(CreateNotification(level, code, text, className, methodName, argument, file, line));
}
