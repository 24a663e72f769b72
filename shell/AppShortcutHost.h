// AppShortcutHost: the "Shortcuts" window's host in the running program:
// the application's name maps and configuration access, and view
// administration's windows and dialogs.
#pragma once

#include <functional>
#include <string>

#include "config/ApplicationState.h"
#include "config/ExplorerInfo.h"
#include "shell/ShortcutHost.h"
#include "shell/ViewAdmin.h"

// Passes each call on to one of three things given at construction: item lookups go to the
// application state, requests to open windows and dialogs go to view administration, and the
// access question goes to a callback. Nothing is cached here, so an answer reflects the moment of
// the call. The state and the views are held by reference and must outlive this object, while the
// callback is kept as its own copy.
class AppShortcutHost : public ShortcutHost {
public:
    // `access` tells whether configuration access is granted.
    AppShortcutHost(ApplicationState& state, ViewAdmin& views, std::function<bool()> access)
        : m_State(state), m_Views(views), m_Access(std::move(access))
    {
    }

    ExplorerInfo* FindShortcutItem(int kind, const std::string& name) override
    {
        return m_State.FindItem(kind, name);
    }
    // The callback is asked anew each time, so a change of access shows at the next call. An empty
    // std::function counts as not granted; calling it without the first test would throw
    // std::bad_function_call.
    bool IsConfigAccessGranted() const override { return m_Access && m_Access(); }

    void OpenDeviceView(ExplorerInfo& device) override { m_Views.OpenDeviceView(device); }
    void OpenNetworkView(ExplorerInfo& network) override { m_Views.OpenNetworkView(network); }
    void OpenClassView(ExplorerInfo& classItem) override { m_Views.OpenClassView(classItem); }
    void OpenLogView(const std::string& filterName) override { m_Views.OpenLogView(filterName); }
    void OpenDeviceConfiguration(ExplorerInfo& device) override { m_Views.OpenDeviceConfiguration(device); }
    void OpenNetworkConfiguration(ExplorerInfo& network) override { m_Views.OpenNetworkConfiguration(network); }
    void OpenClassConfiguration(ExplorerInfo& classItem) override { m_Views.OpenClassConfiguration(classItem); }
    void OpenLogGroupConfiguration(ExplorerInfo& logGroup) override { m_Views.OpenLogGroupConfiguration(logGroup); }
    void OpenActiveTestDialog(ExplorerInfo& device) override { m_Views.OpenActiveTestDialog(device); }
    void OpenTraceRouteDialog(const std::string& target, const std::string& address,
                              const std::string& description) override
    {
        m_Views.OpenTraceRouteDialog(target, address, description);
    }

private:
    ApplicationState& m_State;
    ViewAdmin& m_Views;
    std::function<bool()> m_Access;
};
