// View administration: the find-or-open rules, titles and captions, the
// refusals and the closing of windows.
#include "shell/ViewAdmin.h"

#include <QComboBox>
#include <QDialog>

#include "shell/CWardlineApp.h"

ViewAdmin::ViewAdmin(CWardlineApp& app) : m_App(app) {}

ViewAdmin::~ViewAdmin() = default;

bool ViewAdmin::OpenDeviceView(ExplorerInfo&)
{
    return false;
}

bool ViewAdmin::OpenClassView(ExplorerInfo&)
{
    return false;
}

bool ViewAdmin::OpenNetworkView(ExplorerInfo&)
{
    return false;
}

void ViewAdmin::OpenLogView(const std::string&) {}
void ViewAdmin::OpenDeviceConfiguration(ExplorerInfo&) {}
void ViewAdmin::OpenClassConfiguration(ExplorerInfo&) {}
void ViewAdmin::OpenNetworkConfiguration(ExplorerInfo&) {}
void ViewAdmin::OpenEventConfiguration(EventInfo&, ui::View*) {}
void ViewAdmin::OpenLogGroupConfiguration(ExplorerInfo&) {}
void ViewAdmin::OpenReportConfiguration(const std::string&) {}
void ViewAdmin::OpenSystemSettings() {}

ui::Frame* ViewAdmin::ActivateNetworkSummary()
{
    return nullptr;
}

bool ViewAdmin::StartDeviceLogging(ExplorerInfo&)
{
    return false;
}

void ViewAdmin::OpenTraceRouteDialog(const std::string&, const std::string&, const std::string&) {}
void ViewAdmin::OpenActiveTestDialogForAddress(const std::string&, const std::string&, const std::string&) {}
void ViewAdmin::OpenActiveTestDialog(ExplorerInfo&) {}

QDialog* ViewAdmin::OpenActiveTestMonitorDialog()
{
    return nullptr;
}

void ViewAdmin::OpenLogActivityDialog() {}
void ViewAdmin::OpenAddressDetailsDialog(const std::string&, const std::string&, const std::string&,
                                         const std::string&, int)
{
}
void ViewAdmin::RaiseSystemEvent(int id, const std::string& text)
{
    m_App.AddSystemEvent(id, text);
}

void ViewAdmin::CloseDeviceWindows(ExplorerInfo&, bool) {}
void ViewAdmin::CloseTemporaryDeviceDisplays() {}
void ViewAdmin::CloseNetworkWindows(ExplorerInfo&, bool) {}
void ViewAdmin::CloseClassWindows(ExplorerInfo&, bool) {}
void ViewAdmin::CloseLogWindows(ExplorerInfo&) {}
void ViewAdmin::CloseAllConfigurationWindows() {}
void ViewAdmin::StopDeviceLogging(ExplorerInfo&) {}

void FillClassCombo(QComboBox&, CWardlineApp&) {}

void FillLogGroupLevelCombo(QComboBox&, const std::string&, CWardlineSystemDoc&) {}
