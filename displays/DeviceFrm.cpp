// DeviceFrm, ClassFrm: the tabbed windows of devices and classes.
#include "displays/DeviceFrm.h"

#include "config/CCfgDevice.h"
#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/CDisplaySummary.h"
#include "displays/ClassSummary.h"
#include "displays/DeviceConversation.h"
#include "displays/DeviceProtocol.h"
#include "displays/DeviceTrend.h"
#include "displays/DisplayStrings.h"
#include "displays/NetworkLayoutView.h"
#include "events/LogView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Pictures.h"

namespace {

constexpr DisplayFrm::TabEntry kDeviceTabs[] = {
    {DeviceFrm::TAB_SUMMARY, kStringSummaryTab, [](ui::Document*) -> ui::View* { return new CDisplaySummary(); }},
    {DeviceFrm::TAB_TRENDS, kStringTrendsTab, [](ui::Document*) -> ui::View* { return new DeviceTrend(); },
     &ExplorerInfo::IsTrendViewEnabled},
    {DeviceFrm::TAB_CONVERSATIONS, kStringConversationsTab, [](ui::Document*) -> ui::View* { return new DeviceConversation(); },
     &ExplorerInfo::IsHostViewEnabled},
    {DeviceFrm::TAB_PROTOCOLS, kStringProtocolsTab, [](ui::Document*) -> ui::View* { return new DeviceProtocol(); },
     &ExplorerInfo::IsProtocolViewEnabled},
    {DeviceFrm::TAB_LOG, kStringLogTab,
     [](ui::Document* document) {
         return DisplayFrm::NewLogTabView(ui::LoadString(kStringLogTab), LogView::KIND_DEVICE, document);
     },
     nullptr,
     true},
};

constexpr DisplayFrm::TabEntry kClassTabs[] = {
    {ClassFrm::TAB_SUMMARY, kStringSummaryTab, [](ui::Document*) -> ui::View* { return new ClassSummary(); }},
    {ClassFrm::TAB_LAYOUT, kStringLayoutTab, [](ui::Document*) -> ui::View* { return new NetworkLayoutView(); }},
};

static_assert(DisplayFrm::IsInTabOrder(kDeviceTabs) && DisplayFrm::IsInTabOrder(kClassTabs),
              "a tab table lists its tabs in order");

} // namespace

// ---- DeviceFrm ---------------------------------------------------------------------------

// A device's tabs that its item switches off are taken out of the window.
DeviceFrm::DeviceFrm(QWidget* parent)
    : DisplayFrm(kDeviceTabs, SwitchedOff::Removed, ShownTab::IsActiveView, parent)
{
}

DeviceFrm::~DeviceFrm() = default;

void DeviceFrm::BindWindow(CDisplayDoc* document)
{
    ExplorerInfo* item = document != nullptr ? document->GetExplorerItem() : nullptr;
    const bool open = document != nullptr && document->IsObjectOpen();
    // The log tab shows the device's events once the window shows a device,
    // and hears of them from the event log until the window closes.
    if (auto* log = qobject_cast<LogView*>(GetLogView())) {
        log->SetOwnerDocument(document, open);
        log->SetDeviceName(open && item != nullptr ? item->GetName() : std::string());
        log->RegisterWithEventLog();
        if (open) {
            const CCfgDevice* record = document->GetDeviceRecord();
            if (record != nullptr)
                log->SetDeviceName(record->GetName());
            log->SetFilterMode(LogView::FILTER_DEVICE);
        }
    }
    if (document != nullptr && document->IsObjectOpen() && item != nullptr) {
        SetCaption(QString::fromStdString(item->GetDisplayTitle()));
        setWindowIcon(ui::PictureIcon(ui::Picture::FrameDeviceOrClass));
    } else {
        SetCaption(ui::LoadString(kStringDeviceViewCaption));
    }
}

// ---- ClassFrm ----------------------------------------------------------------------------

// A class window has no switched tabs, and its shown tab does not take the
// main window's commands.
ClassFrm::ClassFrm(QWidget* parent)
    : DisplayFrm(kClassTabs, SwitchedOff::Removed, ShownTab::LeavesActiveView, parent)
{
}

ClassFrm::~ClassFrm() = default;

void ClassFrm::BindWindow(CDisplayDoc* document)
{
    ExplorerInfo* item = document != nullptr ? document->GetExplorerItem() : nullptr;
    // "Class View: " followed by the class's name; without an open class
    // the bare prefix. View administration captions the windows it opens the
    // same way.
    QString caption = ui::LoadString(kStringClassViewCaption);
    if (document != nullptr && document->IsObjectOpen() && item != nullptr) {
        caption += QString::fromStdString(item->GetName());
        setWindowIcon(ui::PictureIcon(ui::Picture::FrameDeviceOrClass));
    }
    SetCaption(caption);
}

int ClassFrm::OpeningTab(const CDisplayDoc* document) const
{
    // The window reopens on the tab last active.
    return document != nullptr ? document->m_ActivePsTab : 0;
}
