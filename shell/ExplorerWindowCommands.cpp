// The explorer window's commands on its context item: views and
// configuration windows, trace, the view switches, delete, and cut, copy and
// paste through the clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTreeWidget>

#include <memory>

#include "config/CCfgClass.h"
#include "config/CCfgDevice.h"
#include "config/CCfgLogGroup.h"
#include "config/CCfgNet.h"
#include "config/CWardlineSystemDoc.h"
#include "platform/ui/MessageBox.h"
#include "shell/CDlg_NewName.h"
#include "shell/CWardlineApp.h"
#include "shell/DeviceTrace.h"
#include "shell/ExplorerWindow.h"
#include "shell/ItemClipboard.h"
#include "shell/ShortcutInfo.h"
#include "shell/ViewAdmin.h"

namespace {

constexpr unsigned kStringNoClipboard = 233;
constexpr unsigned kStringNotPosted = 234;

bool IsOwnCommand(unsigned id)
{
    switch (id) {
    case ExplorerWindow::ID_DEVICE_VIEW:
    case ExplorerWindow::ID_CLASS_VIEW:
    case ExplorerWindow::ID_NETWORK_SUMMARY:
    case ExplorerWindow::ID_DEVICE_HISTORY:
    case ExplorerWindow::ID_ROOT_VIEW:
    case ExplorerWindow::ID_ACTIVE_TEST:
    case ExplorerWindow::ID_TRACE:
    case ExplorerWindow::ID_DEVICE_MODIFY:
    case ExplorerWindow::ID_CLASS_MODIFY:
    case ExplorerWindow::ID_NETWORK_MODIFY:
    case ExplorerWindow::ID_LOG_GROUP_MODIFY:
    case ExplorerWindow::ID_DEVICE_TRENDS_OFF:
    case ExplorerWindow::ID_DEVICE_CONVERSATIONS_OFF:
    case ExplorerWindow::ID_DEVICE_PROTOCOLS_OFF:
    case ExplorerWindow::ID_NETWORK_TRENDS_OFF:
    case ExplorerWindow::ID_NETWORK_CONVERSATIONS_OFF:
    case ExplorerWindow::ID_NETWORK_PROTOCOLS_OFF:
    case ExplorerWindow::ID_ADD_SHORTCUT:
    case ExplorerWindow::ID_DELETE:
    case ui::ID_EDIT_COPY:
    case ui::ID_EDIT_CUT:
    case ui::ID_EDIT_PASTE:
        return true;
    default:
        return false;
    }
}

bool IsKind(const ExplorerInfo& item, int kind)
{
    return !item.IsRoot() && item.GetKind() == kind;
}

// Whether a view switch of the item is off: the trend, conversation or
// protocol view by the command's place among the three.
bool IsSwitchedOff(const ExplorerInfo& item, unsigned offset)
{
    switch (offset) {
    case 0: return !item.IsTrendViewEnabled();
    case 1: return !item.IsHostViewEnabled();
    default: return !item.IsProtocolViewEnabled();
    }
}

} // namespace

bool ExplorerWindow::OnUpdateCommand(ui::CmdUI& ui)
{
    const unsigned id = ui.GetId();
    if (!IsOwnCommand(id))
        return false;
    ExplorerInfo* item = GetContextItemInfo();
    if (item == nullptr)
        return false;
    const bool access = m_App.IsConfigAccessGranted();
    switch (id) {
    case ID_DEVICE_TRENDS_OFF:
    case ID_DEVICE_CONVERSATIONS_OFF:
    case ID_DEVICE_PROTOCOLS_OFF:
        ui.SetCheck(IsSwitchedOff(*item, id - ID_DEVICE_TRENDS_OFF) ? 1 : 0);
        return true;
    case ID_NETWORK_TRENDS_OFF:
    case ID_NETWORK_CONVERSATIONS_OFF:
    case ID_NETWORK_PROTOCOLS_OFF:
        ui.SetCheck(IsSwitchedOff(*item, id - ID_NETWORK_TRENDS_OFF) ? 1 : 0);
        return true;
    case ID_DEVICE_MODIFY:
        ui.Enable(access);
        return true;
    case ID_ACTIVE_TEST:
        // Answered here, so that a view further along the route (whose own
        // entries of these numbers follow its selection) does not decide.
        ui.Enable(IsKind(*item, ExplorerInfo::KIND_DEVICE) && m_App.IsActiveTesting());
        return true;
    case ID_TRACE:
        ui.Enable(IsKind(*item, ExplorerInfo::KIND_DEVICE));
        return true;
    case ID_DELETE:
    case ID_LOG_GROUP_MODIFY:
        if (!IsKind(*item, ExplorerInfo::KIND_LOG_GROUP))
            return false;
        ui.Enable(access);
        return true;
    case ui::ID_EDIT_COPY:
    case ui::ID_EDIT_CUT:
        // Without access the clipboard entries are left as they are (they
        // sit in the greyed "&Configure" popup).
        if (!access)
            return false;
        ui.Enable(ItemClipboard::FormatOfItem(*item) >= 0);
        return true;
    case ui::ID_EDIT_PASTE:
        if (!access)
            return false;
        if (!item->IsRoot()
            || (item->GetKind() != ExplorerInfo::KIND_DEVICE && item->GetKind() != ExplorerInfo::KIND_NETWORK)) {
            ui.Enable(false);
            return true;
        }
        if (QGuiApplication::clipboard() == nullptr) {
            ui::MessageBox(kStringNoClipboard);
            ui.Enable(false);
            return true;
        }
        ui.Enable(PasteFormatFor(*item) >= 0);
        return true;
    default:
        return false;
    }
}

bool ExplorerWindow::OnCommand(unsigned id)
{
    if (!IsOwnCommand(id))
        return false;
    // A context node without an item: nothing.
    ExplorerInfo* item = GetContextItemInfo();
    if (item == nullptr)
        return true;
    ViewAdmin& views = m_App.GetViewAdministration();
    switch (id) {
    case ID_DEVICE_VIEW:
        views.OpenDeviceView(*item);
        break;
    case ID_CLASS_VIEW:
        views.OpenClassView(*item);
        break;
    case ID_NETWORK_SUMMARY:
        views.OpenNetworkView(*item);
        break;
    case ID_DEVICE_HISTORY:
    case ID_ROOT_VIEW:
        break;
    case ID_ACTIVE_TEST:
        if (m_App.IsActiveTesting())
            m_App.RequestActiveTestDialog(*item);
        break;
    case ID_TRACE:
        Trace(*item);
        break;
    case ID_DEVICE_MODIFY:
        views.OpenDeviceConfiguration(*item);
        break;
    case ID_CLASS_MODIFY:
        views.OpenClassConfiguration(*item);
        break;
    case ID_NETWORK_MODIFY:
        views.OpenNetworkConfiguration(*item);
        break;
    case ID_LOG_GROUP_MODIFY:
        views.OpenLogGroupConfiguration(*item);
        break;
    case ID_DEVICE_TRENDS_OFF:
    case ID_DEVICE_CONVERSATIONS_OFF:
    case ID_DEVICE_PROTOCOLS_OFF:
    case ID_NETWORK_TRENDS_OFF:
    case ID_NETWORK_CONVERSATIONS_OFF:
    case ID_NETWORK_PROTOCOLS_OFF:
        SwitchView(*item, id);
        break;
    case ID_ADD_SHORTCUT:
        AddShortcut(*item);
        break;
    case ID_DELETE:
        Delete(*item);
        break;
    case ui::ID_EDIT_COPY:
        Copy(*item);
        break;
    case ui::ID_EDIT_CUT:
        Cut(*item);
        break;
    case ui::ID_EDIT_PASTE:
        Paste(*item);
        break;
    default:
        break;
    }
    return true;
}

void ExplorerWindow::AddShortcut(ExplorerInfo& item)
{
    // A root stands for no object a shortcut could open.
    if (item.IsRoot())
        return;
    m_App.GetShortcutBars().AddShortcut(
        std::make_unique<ShortcutInfo>(&item, item.GetKind(), item.GetName(), item.GetImage()));
}

void ExplorerWindow::Trace(ExplorerInfo& item)
{
    const CCfgDevice* device = IsKind(item, ExplorerInfo::KIND_DEVICE) ? item.GetDevice() : nullptr;
    if (device == nullptr)
        return;
    TraceDevice(*device, [this](const std::string& target, const std::string& address, const std::string& description) {
        m_App.GetViewAdministration().OpenTraceRouteDialog(target, address, description);
    });
}

void ExplorerWindow::SwitchView(ExplorerInfo& item, unsigned id)
{
    ViewAdmin& views = m_App.GetViewAdministration();
    unsigned offset = 0;
    if (id >= ID_DEVICE_TRENDS_OFF && id <= ID_DEVICE_PROTOCOLS_OFF) {
        if (!IsKind(item, ExplorerInfo::KIND_DEVICE))
            return;
        views.CloseDeviceWindows(item);
        offset = id - ID_DEVICE_TRENDS_OFF;
    } else {
        if (!IsKind(item, ExplorerInfo::KIND_NETWORK))
            return;
        views.CloseNetworkWindows(item);
        offset = id - ID_NETWORK_TRENDS_OFF;
    }
    switch (offset) {
    case 0: item.SetTrendViewEnabled(!item.IsTrendViewEnabled()); break;
    case 1: item.SetHostViewEnabled(!item.IsHostViewEnabled()); break;
    default: item.SetProtocolViewEnabled(!item.IsProtocolViewEnabled()); break;
    }
}

void ExplorerWindow::Delete(ExplorerInfo& item)
{
    if (item.IsRoot())
        return;
    ViewAdmin& views = m_App.GetViewAdministration();
    CWardlineSystemDoc& doc = m_App.GetSystemDoc();
    // Every window and document of the object is gone before its record
    // is: the closes below delete their frames (and with them their views
    // and documents) before they return.
    switch (item.GetKind()) {
    case ExplorerInfo::KIND_DEVICE:
        if (CCfgDevice* device = item.GetDevice()) {
            views.CloseDeviceWindows(item, true);
            views.StopDeviceLogging(item);
            if (m_App.IsActiveTesting())
                m_App.RemoveActiveTest(item.GetName());
            m_App.RebindDeviceDocuments(item, nullptr);
            // The walk above let the device's documents go while its record
            // was alive; the network and class documents then read their
            // layouts with the device still configured. Once it is gone
            // they are retitled again (the item has no record now), so the
            // layouts are read without it and no later save writes it back.
            if (doc.DeleteDevice(*device))
                m_App.RebindDeviceDocuments(item, nullptr);
        }
        break;
    case ExplorerInfo::KIND_NETWORK:
        if (CCfgNet* network = item.GetNetwork()) {
            views.CloseNetworkWindows(item, true);
            views.StopNetworkLogging(item);
            m_App.RebindNetworkDocuments(item, nullptr);
            doc.DeleteNetwork(*network);
        }
        break;
    case ExplorerInfo::KIND_CLASS:
        if (CCfgClass* deviceClass = item.GetClass()) {
            views.CloseClassWindows(item, true);
            doc.DeleteClass(*deviceClass);
        }
        break;
    case ExplorerInfo::KIND_LOG_GROUP:
        if (CCfgLogGroup* group = item.GetLogGroup())
            doc.DeleteLogGroup(*group);
        break;
    default:
        break;
    }
}

bool ExplorerWindow::Copy(ExplorerInfo& item)
{
    if (QGuiApplication::clipboard() == nullptr) {
        ui::MessageBox(kStringNoClipboard);
        return false;
    }
    const ItemClipboard clipboard(m_App.GetClipboardFormats());
    if (!clipboard.Copy(item)) {
        ui::MessageBox(kStringNotPosted);
        return false;
    }
    return true;
}

void ExplorerWindow::Cut(ExplorerInfo& item)
{
    if (!Copy(item))
        return;
    // The object leaves the database and the tree; its record stays in
    // memory as the source of a later paste.
    CWardlineSystemDoc& doc = m_App.GetSystemDoc();
    switch (item.GetKind()) {
    case ExplorerInfo::KIND_DEVICE:
        if (CCfgDevice* device = item.GetDevice())
            doc.DeleteDeviceDBOnly(*device);
        break;
    case ExplorerInfo::KIND_NETWORK:
        if (CCfgNet* network = item.GetNetwork())
            doc.DeleteNetworkDBOnly(*network);
        break;
    case ExplorerInfo::KIND_CLASS:
        if (CCfgClass* deviceClass = item.GetClass())
            doc.DeleteClassDBOnly(*deviceClass);
        break;
    default:
        break;
    }
}

int ExplorerWindow::PasteFormatFor(const ExplorerInfo& node) const
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    if (data == nullptr)
        return -1;
    // A device that is not the root takes nothing; the others look at the
    // clipboard's formats in order.
    if (node.GetKind() == ExplorerInfo::KIND_DEVICE && !node.IsRoot())
        return -1;
    const auto& formats = m_App.GetClipboardFormats();
    for (const QString& name : data->formats()) {
        int format = -1;
        for (int i = 0; i < ItemClipboard::FORMAT_COUNT; ++i)
            if (formats[static_cast<std::size_t>(i)] == name)
                format = i;
        if (format < 0)
            continue; // not a record of ours
        switch (node.GetKind()) {
        case ExplorerInfo::KIND_DEVICE:
            if (format == ItemClipboard::FORMAT_DEVICE || format == ItemClipboard::FORMAT_CLASS)
                return format;
            break;
        case ExplorerInfo::KIND_NETWORK:
            // The first record decides.
            return format == ItemClipboard::FORMAT_NETWORK ? format : -1;
        case ExplorerInfo::KIND_CLASS:
            if (format == ItemClipboard::FORMAT_DEVICE)
                return format;
            break;
        default:
            return -1;
        }
    }
    return -1;
}

void ExplorerWindow::Paste(ExplorerInfo& node)
{
    if (QGuiApplication::clipboard() == nullptr) {
        ui::MessageBox(kStringNoClipboard);
        return;
    }
    const int format = PasteFormatFor(node);
    if (format < 0)
        return;
    // What the dialog may outlive: the node's kind and name.
    const bool intoClass = IsKind(node, ExplorerInfo::KIND_CLASS);
    const std::string className = intoClass ? node.GetName() : std::string();

    CDlg_NewName dialog(format, m_App, this);
    const int result = dialog.exec();
    if (result != CDlg_NewName::kResultOk && result != CDlg_NewName::kResultOkEdit)
        return;
    CWardlineSystemDoc& doc = m_App.GetSystemDoc();
    const ItemClipboard clipboard(m_App.GetClipboardFormats());
    const ExplorerInfo* source = clipboard.ResolveClipboard(format, doc.GetItems());
    if (source == nullptr)
        return;
    switch (format) {
    case ItemClipboard::FORMAT_DEVICE:
        doc.PasteDevice(*source, dialog.GetName(), className);
        break;
    case ItemClipboard::FORMAT_CLASS:
        doc.PasteClass(*source, dialog.GetName());
        break;
    case ItemClipboard::FORMAT_NETWORK:
        doc.PasteNetwork(*source, dialog.GetName());
        break;
    default:
        break;
    }
    if (m_Tree != nullptr)
        m_Tree->viewport()->update();
}
