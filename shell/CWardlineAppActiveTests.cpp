// CWardlineApp: the active tests. The scheduler runs on a thread of its own
// while the monitor runs (unless the system settings disable active
// testing); every device known by IP address or domain name whose record
// asks for it is tested at its interval. What the scheduler is given is a
// copy: the device's name and address, its interval and its response
// events (each by its place among the device's events); a device saved
// again has its test replaced.
#include <memory>
#include <utility>

#include "config/CCfgDevice.h"
#include "config/CCfgEvent.h"
#include "config/CCfgWardline.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "events/ActiveTestManager.h"
#include "events/ActiveTestResult.h"
#include "events/CDlg_ActiveTestMonitor.h"
#include "shell/CWardlineApp.h"
#include "shell/EventEvaluation.h"

namespace {

bool IsResponseEvent(int kind)
{
    return kind == ActiveTestManager::EVENT_SLOW_RESPONSE || kind == ActiveTestManager::EVENT_NOT_RESPONDING ||
           kind == ActiveTestManager::EVENT_RESPONDING;
}

} // namespace

std::unique_ptr<ActiveTestManager::ActiveTestInfo> CWardlineApp::MakeActiveTest(const ExplorerInfo& item)
{
    const CCfgDevice* device = item.GetDevice();
    if (item.GetKind() != ExplorerInfo::KIND_DEVICE || device == nullptr || !device->IsActiveTestEnabled())
        return nullptr;
    // Only an address that can be pinged.
    const int type = device->GetAddressType();
    if (type != CCfgDevice::kAddressIp && type != CCfgDevice::kAddressDomain)
        return nullptr;
    auto test = std::make_unique<ActiveTestManager::ActiveTestInfo>();
    test->name = item.GetName();
    test->address = device->GetAddress();
    // Only the interval's hour and minute count.
    platform::SystemTime interval{};
    if (device->GetActiveTestInterval().GetAsSystemTime(interval))
        test->intervalMinutes = interval.hour * 60 + interval.minute;
    for (int index = 0; index < item.GetEventCount(); ++index) {
        const EventInfo* event = item.GetEvent(index);
        const CCfgEvent* record = event != nullptr ? event->GetEventRecord() : nullptr;
        if (record == nullptr || !IsResponseEvent(event->GetKind()))
            continue;
        ActiveTestManager::ActiveTestEvent watched;
        watched.eventId = static_cast<std::uint64_t>(index);
        watched.kind = event->GetKind();
        watched.threshold = record->GetThreshold();
        watched.count = record->GetCount();
        test->events.push_back(watched);
    }
    return test;
}

bool CWardlineApp::StartActiveTests()
{
    if (m_ActiveTestManager != nullptr && m_ActiveTestManager->IsRunning())
        return true;
    const CCfgWardline* settings = GetSystemSettings();
    if (settings == nullptr || settings->IsActiveTestingDisabled())
        return false;
    auto manager = m_ActiveTestPing ? std::make_unique<ActiveTestManager>(GetQueue(), m_ActiveTestPing, m_ActiveTestClock)
                                    : std::make_unique<ActiveTestManager>(GetQueue(), ActiveTestExec::PingFunction{},
                                                                          m_ActiveTestClock);
    if (!manager->Launch())
        return false;
    m_ActiveTestManager = std::move(manager);
    m_ActiveTesting = true;
    m_ActiveTestManager->GetQueue().Post(ActiveTestManager::WM_ActiveTest_Start, 0, nullptr);
    for (const auto& [name, item] : m_DeviceMap)
        if (item != nullptr)
            AddActiveTest(*item);
    return true;
}

void CWardlineApp::StopActiveTests()
{
    // The monitor dialog goes with the scheduler it shows.
    delete m_ViewAdministration.GetActiveTestMonitorDialog();
    if (!m_ActiveTesting)
        return;
    m_ActiveTesting = false;
    // The pings still running are cancelled and their workers end before
    // this returns.
    if (m_ActiveTestManager != nullptr)
        m_ActiveTestManager->StopAndJoin();
    m_ActiveTestManager.reset();
}

bool CWardlineApp::PostToActiveTests(std::uint32_t number, std::unique_ptr<ActiveTestManager::ActiveTestInfo> request)
{
    if (!m_ActiveTesting || m_ActiveTestManager == nullptr)
        return false;
    if (!m_ActiveTestManager->GetQueue().Post(number, reinterpret_cast<std::uintptr_t>(request.get()), nullptr))
        return false;
    request.release();
    return true;
}

bool CWardlineApp::AddActiveTest(const ExplorerInfo& item)
{
    std::unique_ptr<ActiveTestManager::ActiveTestInfo> test = MakeActiveTest(item);
    return test != nullptr && PostToActiveTests(ActiveTestManager::WM_ActiveTest_Add, std::move(test));
}

void CWardlineApp::RemoveActiveTest(const std::string& name)
{
    auto request = std::make_unique<ActiveTestManager::ActiveTestInfo>();
    request->name = name;
    PostToActiveTests(ActiveTestManager::WM_ActiveTest_Remove, std::move(request));
}

void CWardlineApp::OnDeviceSaved(ExplorerInfo& item, const std::string& oldName)
{
    if (!m_ActiveTesting)
        return;
    RemoveActiveTest(oldName);
    if (oldName != item.GetName())
        RemoveActiveTest(item.GetName());
    AddActiveTest(item);
}

void CWardlineApp::RequestActiveTestDialog(const ExplorerInfo& item)
{
    auto request = std::make_unique<ActiveTestManager::ActiveTestInfo>();
    request->name = item.GetName();
    PostToActiveTests(ActiveTestManager::WM_ActiveTest_Open, std::move(request));
}

void CWardlineApp::TickActiveTests()
{
    if (m_ActiveTesting && m_ActiveTestManager != nullptr)
        m_ActiveTestManager->GetQueue().Post(ActiveTestManager::WM_ActiveTest_Tick, 0, nullptr);
}

void CWardlineApp::AttachActiveTestMonitor(std::uint64_t dialogId)
{
    if (m_ActiveTesting && m_ActiveTestManager != nullptr)
        m_ActiveTestManager->GetQueue().Post(ActiveTestManager::WM_ActiveTest_Attach,
                                             static_cast<std::uintptr_t>(dialogId), nullptr);
}

void CWardlineApp::DetachActiveTestMonitor(std::uint64_t dialogId)
{
    if (m_ActiveTestManager != nullptr)
        m_ActiveTestManager->GetQueue().Post(ActiveTestManager::WM_ActiveTest_Detach,
                                             static_cast<std::uintptr_t>(dialogId), nullptr);
}

void CWardlineApp::SetActiveTestPinging(ActiveTestExec::PingFunction ping, ActiveTestExec::Clock clock)
{
    m_ActiveTestPing = std::move(ping);
    m_ActiveTestClock = std::move(clock);
}

// ---- Messages from the scheduler -------------------------------------------------

void CWardlineApp::OnActiveTestResult(std::unique_ptr<ActiveTestResult> result)
{
    if (result == nullptr)
        return;
    // The device may have been deleted or renamed since the ping: then the
    // result has no item left to go to.
    const auto found = m_DeviceMap.find(result->deviceName);
    ExplorerInfo* item = found != m_DeviceMap.end() ? found->second : nullptr;
    if (item == nullptr || !item->IsLive() || item->GetKind() != ExplorerInfo::KIND_DEVICE)
        return;
    item->SetLastTestText(result->text);
    item->SetLastTestTime(result->testTime);
    item->SetLastRoundTrip(result->roundTrip);
    item->SetLastTestStatus(result->status);
}

void CWardlineApp::OnActiveTestEventRaised(const ActiveTestManager::RaisedEvent& raised, int value)
{
    // The event is found again by its device and place: a device deleted or
    // edited since (its test replaced) finds nothing or another kind.
    const auto found = m_DeviceMap.find(raised.deviceName);
    ExplorerInfo* item = found != m_DeviceMap.end() ? found->second : nullptr;
    if (item == nullptr || !item->IsLive() || raised.eventIndex < 0 || raised.eventIndex >= item->GetEventCount())
        return;
    EventInfo* event = item->GetEvent(raised.eventIndex);
    if (event == nullptr || event->GetKind() != raised.kind)
        return;
    m_EventEvaluation->EvaluateEvent(*event, value, true);
}

void CWardlineApp::OnActiveTestOpen(std::unique_ptr<ActiveTestManager::ActiveTestInfo> request)
{
    if (request == nullptr)
        return;
    const auto found = m_DeviceMap.find(request->name);
    if (found != m_DeviceMap.end() && found->second != nullptr && found->second->IsLive())
        m_ViewAdministration.OpenActiveTestDialog(*found->second);
}

void CWardlineApp::OnActiveTestMonitorMessage(const platform::QueueEntry& entry)
{
    // Every payload is freed here, whether its dialog is still open or not.
    std::unique_ptr<ActiveTestManager::ActiveTestInfo> test;
    std::unique_ptr<ActiveTestResult> result;
    if (entry.number == ActiveTestManager::WM_ActiveTest_Tested)
        result.reset(reinterpret_cast<ActiveTestResult*>(entry.wParam));
    else
        test.reset(reinterpret_cast<ActiveTestManager::ActiveTestInfo*>(entry.wParam));
    const std::uint64_t dialogId = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(entry.lParam));
    const RequestRegistry::Entry* owner = m_Requests.Find(dialogId);
    auto* dialog = owner != nullptr ? dynamic_cast<CDlg_ActiveTestMonitor*>(owner->owner) : nullptr;
    if (dialog == nullptr)
        return;
    switch (entry.number) {
    case ActiveTestManager::WM_ActiveTest_Added:
        if (test != nullptr)
            dialog->OnTestAdded(*test);
        break;
    case ActiveTestManager::WM_ActiveTest_Tested:
        if (result != nullptr)
            dialog->OnTestTested(*result);
        break;
    case ActiveTestManager::WM_ActiveTest_Cleared:
        dialog->OnTestsCleared();
        break;
    case ActiveTestManager::WM_ActiveTest_Removed:
        if (test != nullptr)
            dialog->OnTestRemoved(test->name);
        break;
    default:
        break;
    }
}
