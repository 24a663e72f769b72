// "Select Device ": a device's display window, active test or trace route.
#include "shell/CDlg_DeviceSelect.h"

#include <QComboBox>
#include <QPushButton>

#include "config/CCfgDevice.h"
#include "config/ExplorerInfo.h"
#include "platform/ui/MessageBox.h"
#include "shell/CWardlineApp.h"
#include "shell/DeviceTrace.h"
#include "shell/ViewAdmin.h"

// Offers the application's devices by name and starts one of three actions on the chosen one. Fill
// stores each item's pointer as an integer in the entry's data, and SelectedDevice is the one
// place that turns it back and checks it; OpenSelection, Test and TraceRoute all go through it.
// OpenSelection reports by its result whether a device was opened, while the two extra buttons do
// nothing without a usable device.
CDlg_DeviceSelect::CDlg_DeviceSelect(CWardlineApp& app, QWidget* parent)
    : SelectionDialog(QStringLiteral("Select Device "), QStringLiteral("Name"), false, parent), m_App(app)
{
    QPushButton* test = AddLeadingButton(QStringLiteral("Test"));
    QPushButton* trace = AddLeadingButton(QStringLiteral("Trace Route"));
    connect(test, &QPushButton::clicked, this, [this] { Test(); });
    connect(trace, &QPushButton::clicked, this, [this] { TraceRoute(); });
}

void CDlg_DeviceSelect::Fill()
{
    std::vector<Entry> entries;
    // quintptr is wide enough to hold a pointer without loss, and the data must be read back as
    // the same type.
    for (const auto& [name, item] : m_App.GetDeviceMap())
        entries.emplace_back(QString::fromStdString(name), QVariant::fromValue(reinterpret_cast<quintptr>(item)));
    SetEntries(std::move(entries));
}

ExplorerInfo* CDlg_DeviceSelect::SelectedDevice() const
{
    const int index = Combo()->currentIndex();
    if (index < 0)
        return nullptr;
    // Deleted items stay with the system document, no longer live, so the
    // pointer an entry carries can still be asked.
    auto* item = reinterpret_cast<ExplorerInfo*>(Combo()->itemData(index).value<quintptr>());
    if (item == nullptr || !item->IsLive() || item->GetKind() != ExplorerInfo::KIND_DEVICE)
        return nullptr;
    return item;
}

bool CDlg_DeviceSelect::OpenSelection()
{
    ExplorerInfo* device = SelectedDevice();
    if (device == nullptr)
        return false;
    m_App.GetViewAdministration().OpenDeviceView(*device);
    return true;
}

void CDlg_DeviceSelect::Test()
{
    if (ExplorerInfo* device = SelectedDevice())
        m_App.GetViewAdministration().OpenActiveTestDialog(*device);
}

void CDlg_DeviceSelect::TraceRoute()
{
    ExplorerInfo* item = SelectedDevice();
    // The trace needs the device's record and not just its item, so an item without a record ends
    // the request here.
    const CCfgDevice* device = item != nullptr ? item->GetDevice() : nullptr;
    if (device == nullptr)
        return;
    // The callback captures this, so it may run only while the dialog exists.
    TraceDevice(*device, [this](const std::string& target, const std::string& address, const std::string& description) {
        m_App.GetViewAdministration().OpenTraceRouteDialog(target, address, description);
    });
}
