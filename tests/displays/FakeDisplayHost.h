// The application as the display documents and views see it: a profile in
// memory, a system document on fake services (no database unless a test
// names one), the windows' calls and the monitor's posts kept for the test,
// a monitor state and a clock the test sets.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capture/accounting/DataSetClock.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "displays/DisplayHost.h"
#include "displays/ReportHost.h"
#include "foundation/RequestRegistry.h"
#include "foundation/ThreadMessage.h"
#include "tests/config/SystemDocFakes.h"

namespace displays_test {

// Every call as one line: "view NAME", "configure NAME", "close device
// NAME", "close network NAME", "close class NAME", "active test TARGET
// ADDRESS", "trace TARGET ADDRESS", "details DNS|MAC|IP|IPX".
class FakeDisplayWindows : public DisplayWindows {
public:
    // Answers true, as for a view that opened, though no window is made; code under test that
    // looks at the result takes its success path.
    bool OpenDeviceView(ExplorerInfo& device) override
    {
        m_Calls.push_back("view " + device.GetName());
        return true;
    }
    void OpenDeviceConfiguration(ExplorerInfo& device) override { m_Calls.push_back("configure " + device.GetName()); }
    // The flag is left out of the line, so two closes that differ only in it read the same in
    // m_Calls. The network and class closes below drop theirs too.
    void CloseDeviceWindows(ExplorerInfo& device, bool) override { m_Calls.push_back("close device " + device.GetName()); }
    void CloseNetworkWindows(ExplorerInfo& network, bool) override
    {
        m_Calls.push_back("close network " + network.GetName());
    }
    void CloseClassWindows(ExplorerInfo& classItem, bool) override
    {
        m_Calls.push_back("close class " + classItem.GetName());
    }
    // The third text is dropped: the line holds the target and the address only, and a test cannot
    // check the rest through m_Calls.
    void OpenActiveTestDialogForAddress(const std::string& target, const std::string& address,
                                        const std::string&) override
    {
        m_Calls.push_back("active test " + target + " " + address);
    }
    void OpenTraceRouteDialog(const std::string& target, const std::string& address, const std::string&) override
    {
        m_Calls.push_back("trace " + target + " " + address);
    }
    void ShowAddressDetails(const std::string& name, const std::string& mac, const std::string& ip,
                            const std::string& ipx) override
    {
        m_Calls.push_back("details " + name + "|" + mac + "|" + ip + "|" + ipx);
    }

    // In call order and not emptied by the fake; a test that compares the whole vector therefore
    // also notices a call too many.
    std::vector<std::string> m_Calls;
};

// The report requests posted to the queue (the test hands them on), the
// mails sent and the system events raised, each as one line: "mail
// ADDRESS|SUBJECT", "event ID TEXT".
class FakeReportHost : public ReportHost {
public:
    struct Request {
        int kind;
        std::uint64_t id;
    };
    // With m_PostsSucceed false the request is refused before it is stored, so m_Requests holds
    // accepted requests only.
    bool PostReportRequest(int kind, std::uint64_t id) override
    {
        if (!m_PostsSucceed)
            return false;
        m_Requests.push_back({kind, id});
        return true;
    }
    // The body is kept apart from the line. m_MailBodies has one entry for each mail, while
    // m_Calls also takes event lines, so the two indexes part once an event is raised: after an
    // event and then a mail, the mail is m_Calls[1] but m_MailBodies[0].
    bool SendReportMail(const std::string& address, const std::string& subject, const std::string& body) override
    {
        m_Calls.push_back("mail " + address + "|" + subject);
        m_MailBodies.push_back(body);
        return true;
    }
    void RaiseSystemEvent(int id, const std::string& text) override
    {
        m_Calls.push_back("event " + std::to_string(id) + " " + text);
    }
    // Null until a test sets m_Runner. The pointer is not owned, so the test keeps the runner
    // alive while the host may hand it out.
    ReportRunner* GetReportRunner() override { return m_Runner; }

    bool m_PostsSucceed = true;
    std::vector<Request> m_Requests;
    std::vector<std::string> m_Calls;
    std::vector<std::string> m_MailBodies;
    ReportRunner* m_Runner = nullptr;
};

class FakeDisplayHost : public DisplayHost {
public:
    // Uses m_Fakes while the members are still being built, which works because m_Fakes is
    // declared before m_SystemDoc. Swapping the two declarations would hand out services of an
    // object not yet constructed.
    FakeDisplayHost() : m_SystemDoc(m_Fakes.Services()) {}

    // The fallback serves only for a missing entry. Numbers and texts share one map, so an entry
    // written as text is converted here: "12" reads as 12, and a text that does not start with a
    // number makes std::stoi throw.
    int GetProfileValue(const std::string& section, const std::string& entry, int fallback) override
    {
        const auto found = m_Profile.find({section, entry});
        return found != m_Profile.end() ? std::stoi(found->second) : fallback;
    }
    void WriteProfileValue(const std::string& section, const std::string& entry, int value) override
    {
        m_Profile[{section, entry}] = std::to_string(value);
    }
    // A missing entry reads as an empty text, the same as one stored empty; a number written as 5
    // reads back as "5".
    std::string GetProfileText(const std::string& section, const std::string& entry) override
    {
        const auto found = m_Profile.find({section, entry});
        return found != m_Profile.end() ? found->second : std::string();
    }
    void WriteProfileText(const std::string& section, const std::string& entry, const std::string& value) override
    {
        m_Profile[{section, entry}] = value;
    }

    CWardlineSystemDoc& GetSystemDoc() override { return m_SystemDoc; }
    ApplicationState& GetConfiguration() override { return m_Fakes.application; }
    bool IsConfigurationLoaded() const override { return true; }
    bool LoadConfigurationIfNeeded() override { return true; }
    ui::DocTemplate* GetTemplate(int) const override { return nullptr; }
    void RebindDeviceDocuments(const ExplorerInfo&, ExplorerInfo*) override {}
    void RebindNetworkDocuments(const ExplorerInfo&, ExplorerInfo*) override {}

    DisplayWindows& GetDisplayWindows() override { return m_Windows; }
    void ShowMessage(const std::string& text) override { m_Messages.push_back(text); }
    void ShowHelpTopic(unsigned topic) override { m_HelpTopics.push_back(topic); }

    // The message is owned by the parameter: accepted, it moves into m_Posted and lives as long as
    // the host or until the test takes it out; refused, it is destroyed and leaves no trace in
    // m_Posted.
    bool PostToMonitor(std::unique_ptr<ThreadMessage> message) override
    {
        if (!m_PostsSucceed)
            return false;
        m_Posted.push_back(std::move(message));
        return true;
    }
    int GetMonitorState() const override { return m_MonitorState; }
    const DataSetClock& GetMonitorClock() const override { return m_Clock; }
    RequestRegistry& GetRequestRegistry() override { return m_Requests; }

    int GetCsvLoggingInterval() override { return m_CsvInterval; }
    LogDoc* GetLogDoc() override { return nullptr; }
    ReportHost& GetReportHost() override { return m_Reports; }

    // A configured device in the name maps (the item is the host's).
    ExplorerInfo& AddDevice(const std::string& name)
    {
        // The map gets a plain pointer and m_Items the ownership. Moving the unique_ptr, or
        // growing m_Items later, does not move the item itself, so the pointer and the returned
        // reference stay good. Adding a name twice points the map at the newer item, while the
        // older one stays alive in m_Items.
        auto item = std::make_unique<ExplorerInfo>();
        item->SetName(name);
        ExplorerInfo& added = *item;
        m_Fakes.application.m_DeviceMap[name] = &added;
        m_Items.push_back(std::move(item));
        return added;
    }

    // Declared first, so it is built before the system document that takes its services and
    // destroyed after it.
    config_test::SystemDocFakes m_Fakes;
    CWardlineSystemDoc m_SystemDoc;
    FakeDisplayWindows m_Windows;
    std::map<std::pair<std::string, std::string>, std::string> m_Profile;
    std::vector<std::string> m_Messages;
    std::vector<unsigned> m_HelpTopics;
    std::vector<std::unique_ptr<ThreadMessage>> m_Posted;
    // Governs PostToMonitor only; report requests have a flag of their own in m_Reports.
    bool m_PostsSucceed = true;
    int m_MonitorState = 1;
    SettableClock m_Clock;
    RequestRegistry m_Requests;
    int m_CsvInterval = -1;
    FakeReportHost m_Reports;
    std::vector<std::unique_ptr<ExplorerInfo>> m_Items;
};

} // namespace displays_test
