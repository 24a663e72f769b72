// The application as the event log sees it: a settings record with file
// logging on, a database "net.kvt" in a folder of the test's own, log-group
// levels the test adds, and everything the log hands back (system events it
// raises, hints for the views, posted messages, mails) kept for the test.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "config/CCfgLogGroupLevel.h"
#include "config/CCfgWardline.h"
#include "events/EventLogHost.h"
#include "events/SystemEventInfo.h"

class FakeHost : public EventLogHost {
public:
    explicit FakeHost(std::string folder) : m_Folder(std::move(folder))
    {
        m_Settings.SetCsvLoggingEnabled(true);
        m_Settings.SetSaveEventStatus(true);
    }

    CCfgWardline* GetEventLogSettings() override { return &m_Settings; }
    std::string GetEventLogDatabaseFolder() override { return m_Folder; }
    std::string GetEventLogDatabaseName() override { return m_Name; }
    void WriteEventLogSetting(const std::string& path) override { m_EventLogSetting = path; }
    void RaiseEventLogSystemEvent(int id) override { m_Raised.push_back(id); }
    CCfgLogGroupLevel* FindEventLogLevel(const std::string& group, const std::string& level) override
    {
        const auto found = m_Levels.find({group, level});
        return found != m_Levels.end() ? found->second.get() : nullptr;
    }
    void UpdateEventLogViews(int hint, std::uint64_t entryId) override { m_Hints.emplace_back(hint, entryId); }
    bool PostEventLogMessage(std::uint32_t number, std::uintptr_t wParam) override
    {
        std::lock_guard<std::mutex> lock(m_PostLock);
        if (!m_PostsSucceed)
            return false;
        m_Posted.emplace_back(number, std::unique_ptr<SystemEventInfo>(reinterpret_cast<SystemEventInfo*>(wParam)));
        return true;
    }
    bool SendEventLogMail(platform::mail::MailMessage message) override
    {
        if (!m_MailAvailable)
            return false;
        if (m_OnMail)
            m_OnMail();
        m_Mails.push_back(std::move(message));
        return true;
    }

    // A level of a group, made on first use.
    CCfgLogGroupLevel& Level(const std::string& group, const std::string& level)
    {
        auto& slot = m_Levels[{group, level}];
        if (!slot) {
            slot = std::make_unique<CCfgLogGroupLevel>();
            slot->SetGroupName(group);
            slot->SetLevelName(level);
        }
        return *slot;
    }
    // The posted system events, taken out of the host.
    std::vector<std::pair<std::uint32_t, std::unique_ptr<SystemEventInfo>>> TakePosted()
    {
        std::lock_guard<std::mutex> lock(m_PostLock);
        return std::move(m_Posted);
    }

    CCfgWardline m_Settings;
    std::string m_Folder;
    std::string m_Name = "net.kvt";
    std::string m_EventLogSetting;
    std::vector<int> m_Raised;
    std::map<std::pair<std::string, std::string>, std::unique_ptr<CCfgLogGroupLevel>> m_Levels;
    std::vector<std::pair<int, std::uint64_t>> m_Hints;
    bool m_MailAvailable = true;
    std::vector<platform::mail::MailMessage> m_Mails;
    // Runs as each mail is handed over (to see what had happened by then).
    std::function<void()> m_OnMail;
    bool m_PostsSucceed = true;

private:
    std::mutex m_PostLock;
    std::vector<std::pair<std::uint32_t, std::unique_ptr<SystemEventInfo>>> m_Posted;
};
