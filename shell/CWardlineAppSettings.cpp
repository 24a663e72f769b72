// CWardlineApp: the program settings, the command line and the small
// setting services (MAC-only reporting, data-log interval, reset schedule).
#include "shell/CWardlineApp.h"

#include <cstdio>
#include <memory>
#include <string>

#include "capture/hosts/HostAddress.h"
#include "config/CWardlineSystemDoc.h"
#include "foundation/MacAddress.h"
#include "foundation/RunFlags.h"
#include "monitor/Monitor.h"
#include "monitor/MonitorControlMessage.h"
#include "platform/KorvaneHome.h"
#include "platform/ui/MessageBox.h"
#include "resources/StringTable.h"
#include "shell/CommandLineWord.h"
#include "shell/DatabasePaths.h"

namespace {

// Moves the program's options between the profile store and the application's members, and passes
// the MAC-only options on to a running monitor. LoadSettings reads the store first, lets the
// command-line word override what it read, and ends by selecting the database; SaveSettings writes
// the members back. The set of MAC texts is guarded by m_MacOnlyLock, and a change to it or to its
// options ends in SendMacOnlySet, which builds a fresh copy for the monitor. The CSV and
// reset-schedule methods read the system settings instead and fall back to a default or an
// inactive schedule when there are none.
constexpr unsigned kStringRegistryKey = 101;
constexpr unsigned kStringRegistryVersion = 103;
constexpr unsigned kStringDefaultName = 108;
constexpr const char* kRegistryKeySuffix = "Quillmark";
constexpr const char* kProfileName = "Korvane";
constexpr int kDefaultMaxMonitorData = 8;
// Used both when there are no system settings and when the stored index lies outside
// kCsvIntervals.
constexpr int kDefaultCsvInterval = 300;

constexpr const char* kValuePath = "Path";
constexpr const char* kValueName = "Name";
constexpr const char* kValueUseWorkspace = "Use Workspace";
constexpr const char* kValueWorkspace = "Workspace";
constexpr const char* kValueWorkspacePath = "Workspace Path";
constexpr const char* kValueMacOnly = "CheckMACOnlyReporting";
constexpr const char* kValueMacOnlyReverseRead = "CheckMACOnlyReportingREV";
constexpr const char* kValueMacOnlyReverseWrite = "CheckMACOnlyReportingRev";
constexpr const char* kValueMaxMonitorData = "MaxMonitorData";
constexpr const char* kValueDisableDns = "DisableDNS";
constexpr const char* kValueEventLog = "EventLog";

} // namespace

// folder and name are output only: what the caller put there is overwritten by the stored values,
// then by a database named on the command line. MAC-only options given on the command line land in
// the same members that SaveSettings writes, so a later save stores them too.
bool CWardlineApp::LoadSettings(const std::string& commandLine, std::string& folder, std::string& name)
{
    // 1. The registry key: strings 101 and 103 and "Quillmark" run together.
    m_Profile.SetRegistryKey(LoadResourceString(kStringRegistryKey) + LoadResourceString(kStringRegistryVersion) +
                                 kRegistryKeySuffix,
                             kProfileName);

    // A problem here is reported but does not stop the start: the reads below go on and use their
    // fallbacks.
    CheckSettingsStore();

    // 2. Workspace.
    m_WorkspaceName.clear();
    // The name was cleared above, so with the option off no old workspace name stays behind;
    // m_WorkspacePath is not touched in that case.
    if (m_Profile.GetProfileInt(kSection, kValueUseWorkspace, 0) != 0) {
        m_UseWorkspace = true;
        m_WorkspaceName = m_Profile.GetProfileString(kSection, kValueWorkspace);
        m_WorkspacePath = m_Profile.GetProfileString(kSection, kValueWorkspacePath);
    } else {
        m_UseWorkspace = false;
    }

    // 3. The database: by default "KorvaneConfig" in the settings folder
    //    (the program's own folder is not the user's to write).
    const std::string home = platform::KorvaneHome().string();
    // The two fallbacks work separately: with a stored name but no stored path, that name is
    // looked for in the settings folder.
    folder = m_Profile.GetProfileString(kSection, kValuePath, home);
    name = m_Profile.GetProfileString(kSection, kValueName, LoadResourceString(kStringDefaultName));

    // 4. The other options.
    SetMacOnlyReporting(m_Profile.GetProfileInt(kSection, kValueMacOnly, 0) != 0);
    m_MacOnlyReverse = m_Profile.GetProfileInt(kSection, kValueMacOnlyReverseRead, 0) != 0;
    m_UseWorkspace = m_Profile.GetProfileInt(kSection, kValueUseWorkspace, 0) != 0;
    m_MaxMonitorDataHours = m_Profile.GetProfileInt(kSection, kValueMaxMonitorData, kDefaultMaxMonitorData);
    m_DnsDisabled = m_Profile.GetProfileInt(kSection, kValueDisableDns, 0) != 0;

    // 5-6. The command-line word.
    const CommandLineWord word = CommandLineWord::Parse(commandLine);
    // Comes after the stored values so that the word wins. "/data/lab" gives the folder "/data/"
    // and the name "lab"; "lab" alone empties the folder, and the stored one is not used.
    if (word.namesDatabase) {
        folder = word.folder;
        name = word.name;
    }
    // The test asks whether one of the two words was given, the dereference which one. MACONLY
    // enters here with false and so turns a stored reverse option off.
    if (word.macOnlyReverse) {
        SetMacOnlyReporting(true);
        SetMacOnlyReverse(*word.macOnlyReverse);
    }

    // 7.
    if (name.empty())
        name = LoadResourceString(kStringDefaultName);
    // The empty name has to be replaced before this: with the extension added it would be ".kvt"
    // and no longer count as empty.
    name = AddDatabaseExtension(name);

    // 8.
    return SelectDatabase(word.forcePrompt, folder, name, nullptr);
}

// Without a registry key there is nowhere to write, and that counts as success. Otherwise one
// refused write makes the result false, and a single box is shown however many were refused.
bool CWardlineApp::SaveSettings()
{
    if (!m_Profile.HasRegistryKey())
        return true;
    // Every value is tried; the first refusal is the one reported.
    bool saved = true;
    std::string error;
    // GetLastError is read at the first failure, before a later write can put another text in its
    // place.
    auto check = [&](bool written) {
        if (!written && saved) {
            saved = false;
            error = m_Profile.GetLastError();
        }
    };
    // Only a database whose configuration loaded is remembered: a start
    // that ended on a bad file leaves the last good one for the next start.
    if (m_SystemDoc && m_ConfigurationLoaded) {
        check(m_Profile.WriteProfileString(kSection, kValuePath, m_SystemDoc->GetDatabasePath()));
        check(m_Profile.WriteProfileString(kSection, kValueName, m_SystemDoc->GetDatabaseName()));
    }
    // With the option off only the flag is written, so a workspace name and path saved earlier
    // stay in the store.
    if (m_UseWorkspace) {
        check(m_Profile.WriteProfileInt(kSection, kValueUseWorkspace, 1));
        check(m_Profile.WriteProfileString(kSection, kValueWorkspace, m_WorkspaceName));
        check(m_Profile.WriteProfileString(kSection, kValueWorkspacePath, m_WorkspacePath));
    } else {
        check(m_Profile.WriteProfileInt(kSection, kValueUseWorkspace, 0));
    }
    check(m_Profile.WriteProfileInt(kSection, kValueMaxMonitorData, m_MaxMonitorDataHours));
    check(m_Profile.WriteProfileInt(kSection, kValueDisableDns, m_DnsDisabled ? 1 : 0));
    check(m_Profile.WriteProfileInt(kSection, kValueMacOnly, m_MacOnlyReporting ? 1 : 0));
    check(m_Profile.WriteProfileInt(kSection, kValueMacOnlyReverseWrite, m_MacOnlyReverse ? 1 : 0));
    if (!saved)
        ReportSettingsProblem("Korvane could not save its settings: " + error +
                                  ". The settings of this session are lost.",
                              ui::MB_ICONERROR);
    return saved;
}

// At most one box appears: when the settings folder cannot be had, the load status is not looked
// at.
void CWardlineApp::CheckSettingsStore()
{
    std::string error;
    if (!platform::EnsureKorvaneHome(&error)) {
        ReportSettingsProblem("Korvane cannot keep its settings: " + error +
                                  ". It starts with its default settings, and changes to them will not be saved. "
                                  "Set KORVANE_HOME to a folder you may write to.",
                              ui::MB_ICONWARNING);
        return;
    }
    const platform::RegResult status = m_Profile.Store().LoadStatus(platform::RegistryHive::HKEY_CURRENT_USER);
    if (!status)
        ReportSettingsProblem("Korvane cannot read its settings: " + status.message +
                                  ". It starts with its default settings.",
                              ui::MB_ICONWARNING);
}

void CWardlineApp::ReportSettingsProblem(const std::string& text, unsigned icon)
{
    // On the terminal too: the program may have been started from a script.
    std::fprintf(stderr, "korvane: %s\n", text.c_str());
    // Flushed before the box opens, so that the text is out even while the box waits for an
    // answer.
    std::fflush(stderr);
    ui::MessageBox(text, ui::MB_OK, icon);
}

// The member has to be set before SendMacOnlySet, which does nothing while reporting is off.
// Switching on therefore sends the set; switching off only reaches the run flag.
void CWardlineApp::SetMacOnlyReporting(bool on)
{
    m_MacOnlyReporting = on;
    g_RunFlags.m_MacOnlyReporting.store(on);
    SendMacOnlySet();
}

// With reporting off every address counts as reported. With it on the text must match exactly, so
// the same address written in another case is not found. The reverse option plays no part here.
bool CWardlineApp::IsMacReported(const std::string& macText) const
{
    if (!m_MacOnlyReporting)
        return true;
    std::lock_guard<std::mutex> lock(m_MacOnlyLock);
    return m_MacOnlySet.count(macText) != 0;
}

void CWardlineApp::AddMacOnlyAddress(const std::string& macText)
{
    if (!m_MacOnlyReporting)
        return;
    {
        // The block ends the lock before SendMacOnlySet, which takes the same mutex through
        // GetMacOnlySet; a std::mutex must not be locked twice by one thread.
        std::lock_guard<std::mutex> lock(m_MacOnlyLock);
        m_MacOnlySet.insert(macText);
    }
    SendMacOnlySet();
}

void CWardlineApp::RemoveMacOnlyAddress(const std::string& macText)
{
    if (!m_MacOnlyReporting)
        return;
    {
        std::lock_guard<std::mutex> lock(m_MacOnlyLock);
        // Nothing was erased, so the monitor's copy is still right and no message is sent.
        if (m_MacOnlySet.erase(macText) == 0)
            return;
    }
    SendMacOnlySet();
}

// Returns a copy made under the lock, so a caller can walk through it without holding the mutex.
std::set<std::string> CWardlineApp::GetMacOnlySet() const
{
    std::lock_guard<std::mutex> lock(m_MacOnlyLock);
    return m_MacOnlySet;
}

void CWardlineApp::SetMacOnlyReverse(bool on)
{
    m_MacOnlyReverse = on;
    SendMacOnlySet();
}

// The monitor keeps its own copy of the set: it gets a new one whenever the
// set or the options change while it runs.
void CWardlineApp::SendMacOnlySet()
{
    // Loaded once, so that the null test and the send below use the same pointer.
    Monitor* monitor = g_MonitorThread.load();
    if (monitor == nullptr || !m_MacOnlyReporting)
        return;
    auto keys = std::make_unique<MacOnlyAddressSet>();
    // A text that does not parse as an address is left out, so the monitor can get fewer entries
    // than the set holds.
    for (const std::string& text : GetMacOnlySet()) {
        MacAddress address;
        if (address.SetFromText(text, false))
            keys->insert(GetMacKey(address));
    }
    auto message = std::make_unique<MonitorControlMacOnlyMessage>(std::move(keys), m_MacOnlyReverse, false, true);
    SendOwned(message, monitor); // a message that could not be posted is freed here
}

int CWardlineApp::GetCsvLoggingInterval()
{
    const CCfgWardline* settings = GetSystemSettings();
    if (settings == nullptr)
        return kDefaultCsvInterval;
    // The setting is an index into kCsvIntervals, not the interval itself; -1 or an index equal to
    // the table's size gives 300.
    const int index = settings->GetCsvLoggingFrequency();
    if (index < 0 || index >= static_cast<int>(kCsvIntervals.size()))
        return kDefaultCsvInterval;
    return kCsvIntervals[static_cast<std::size_t>(index)];
}

bool CWardlineApp::IsCsvLoggingEnabled()
{
    const CCfgWardline* settings = GetSystemSettings();
    return settings != nullptr && settings->IsCsvLoggingEnabled();
}

// Returns the year of the stored reset time, or 0 without settings or when the time does not
// convert. The year selects the kind of schedule: 1899 makes hour and minute a period, 1900 is
// active with an empty interval, and any other year leaves the schedule off.
int CWardlineApp::LoadMonitorResetSchedule()
{
    // Applying settings that leave the schedule as it was keeps the running
    // count: an "every hh:mm" period does not start over, and a daily reset
    // due in the next minute is not skipped.
    const platform::OleDateTime previousTime = m_ResetTime;
    const bool previousActive = m_ResetScheduleActive;
    const int previousCounter = m_ResetMinuteCounter;
    // Cleared before the early returns, so that each of them leaves the schedule off with a count
    // of 0.
    m_ResetScheduleActive = false;
    m_ResetYear = 0;
    m_ResetMinuteCounter = 0;
    CCfgWardline* settings = GetSystemSettings();
    if (settings == nullptr)
        return 0;
    m_ResetTime = settings->GetResetTotalsTime();
    platform::SystemTime time{};
    if (!m_ResetTime.GetAsSystemTime(time))
        return 0;
    m_ResetYear = time.year;
    // OLE dates count from 30 December 1899, so a bare time of day falls in that year: 02:30
    // becomes a span of 2 hours and 30 minutes.
    if (time.year == 1899) {
        // A period of no time would reset the totals every minute: such a
        // schedule is off.
        m_ResetScheduleActive = time.hour != 0 || time.minute != 0;
        m_ResetInterval = platform::OleDateTimeSpan(0, time.hour, time.minute, 0);
    } else if (time.year == 1900) {
        m_ResetScheduleActive = true;
        m_ResetInterval = platform::OleDateTimeSpan();
    }
    // With a count of 100, loading 02:30 again keeps 100, while a change to 02:45 starts at 0. A
    // schedule that was off before also starts at 0.
    if (previousActive && m_ResetScheduleActive && previousTime.GetStatus() == m_ResetTime.GetStatus() &&
        previousTime.GetDate() == m_ResetTime.GetDate())
        m_ResetMinuteCounter = previousCounter;
    return time.year;
}

void CWardlineApp::WriteEventLogSetting(const std::string& path)
{
    m_Profile.WriteProfileString(kSection, kValueEventLog, path);
}

// The caller names the section here and in the methods below, while the settings above stay under
// kSection.
int CWardlineApp::GetProfileValue(const std::string& section, const std::string& entry, int fallback)
{
    return m_Profile.GetProfileInt(section, entry, fallback);
}

void CWardlineApp::WriteProfileValue(const std::string& section, const std::string& entry, int value)
{
    m_Profile.WriteProfileInt(section, entry, value);
}

std::string CWardlineApp::GetProfileText(const std::string& section, const std::string& entry)
{
    return m_Profile.GetProfileString(section, entry);
}

void CWardlineApp::WriteProfileText(const std::string& section, const std::string& entry, const std::string& value)
{
    m_Profile.WriteProfileString(section, entry, value);
}
