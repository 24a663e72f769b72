// ShortcutHost: what the "Shortcuts" window asks of the application: the
// configured objects by kind and name, whether the configuration may be
// changed, and the windows and dialogs a shortcut opens (view
// administration's).
#pragma once

#include <string>

class ExplorerInfo;

class ShortcutHost {
public:
    virtual ~ShortcutHost() = default;

    // The object of `kind` (ExplorerInfo::Kind) named `name` in the
    // application's name maps, or null.
    virtual ExplorerInfo* FindShortcutItem(int kind, const std::string& name) = 0;
    virtual bool IsConfigAccessGranted() const = 0;

    virtual void OpenDeviceView(ExplorerInfo& device) = 0;
    virtual void OpenNetworkView(ExplorerInfo& network) = 0;
    virtual void OpenClassView(ExplorerInfo& classItem) = 0;
    // The log view of the log group's name.
    virtual void OpenLogView(const std::string& filterName) = 0;
    virtual void OpenDeviceConfiguration(ExplorerInfo& device) = 0;
    virtual void OpenNetworkConfiguration(ExplorerInfo& network) = 0;
    virtual void OpenClassConfiguration(ExplorerInfo& classItem) = 0;
    virtual void OpenLogGroupConfiguration(ExplorerInfo& logGroup) = 0;
    virtual void OpenActiveTestDialog(ExplorerInfo& device) = 0;
    virtual void OpenTraceRouteDialog(const std::string& target, const std::string& address,
                                      const std::string& description) = 0;
};
