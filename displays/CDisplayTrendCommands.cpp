// CDisplayTrend: the context menu, its commands and the settings dialog.
#include "displays/CDisplayTrend.h"

#include <QContextMenuEvent>
#include <QMenu>

#include "displays/CDisplayDoc.h"
#include "displays/CDlg_DevTrendSettings.h"
#include "displays/CTrendTreeCtrl.h"
#include "displays/DisplayStrings.h"
#include "platform/ui/CommandMenu.h"
#include "platform/ui/CommandTarget.h"
#include "resources/StringTable.h"

namespace {

// The context menu: popup 7 of the views' context-menu resource.
constexpr unsigned kContextMenuId = 222;
constexpr std::size_t kContextMenuPosition = 7;

} // namespace

// Name commands come first, looked up in their own table, so the switch holds only the other ids.
// True means the id belongs to this view, even when the handler did nothing, for instance because
// m_Settings is still null. Ids unknown here go to the base view.
bool CDisplayTrend::OnCommand(unsigned id)
{
    if (const NameCommand* name = FindNameCommand(id)) {
        SetNameType(name->nameType);
        return true;
    }
    switch (id) {
    case ID_ACTIVE_TEST:
        OnActiveTest();
        return true;
    case ID_TRACE:
        OnTrace();
        return true;
    case ID_ADDRESS_DETAILS:
        OnAddressDetails();
        return true;
    case ID_QUICK_VIEW:
        OpenDeviceForItem(true);
        return true;
    case ID_ADD_DEVICE:
        OpenDeviceForItem(false);
        return true;
    case ID_PERCENT:
        OnPercent();
        return true;
    case ID_ISOLATE:
        OnIsolate();
        return true;
    case ID_STOP_ISOLATE:
        OnStopIsolate();
        return true;
    case ID_PAUSE:
        OnPause();
        return true;
    case ID_SETTINGS:
    case ID_SETTINGS_DEFAULT:
        OnSettings();
        return true;
    default:
        return ui::View::OnCommand(id);
    }
}

// Sets the state of the entries whose commands OnCommand runs. Each test allows for null settings,
// since a menu can be opened before the initial update. Commands without a case here, such as
// ID_TRACE or ID_QUICK_VIEW, get their state from the base view.
bool CDisplayTrend::OnUpdateCommand(ui::CmdUI& ui)
{
    const unsigned id = ui.GetId();
    if (FindNameCommand(id) != nullptr) {
        // With view type 0 the name entries are grey, yet the radio mark still shows the stored
        // name type.
        const bool hostItems = m_Settings != nullptr && m_Settings->m_ViewType != 0;
        ui.Enable(hostItems);
        ui.SetRadio(m_Settings != nullptr && NameTypeCommand(m_Settings->m_NameType) == id);
        return true;
    }
    switch (id) {
    case ID_PERCENT:
        ui.Enable(m_Settings != nullptr);
        ui.SetCheck(m_Settings != nullptr && m_Settings->m_ShowPercent > 0 ? 1 : 0);
        return true;
    case ID_ISOLATE:
        // Enabling needs a selected data row, as OnIsolate takes its name from there. The check
        // mark depends on the flag alone, so the entry can be checked and grey at once.
        ui.Enable(m_Settings != nullptr && m_Settings->m_ViewType == 1 && GetSelectedItem() != nullptr);
        ui.SetCheck(m_Settings != nullptr && m_Settings->m_Isolated ? 1 : 0);
        return true;
    case ID_STOP_ISOLATE:
        ui.Enable(m_Settings != nullptr && m_Settings->m_Isolated);
        // Checked while nothing is isolated: this entry and ID_ISOLATE show the two states of one
        // flag.
        ui.SetCheck(m_Settings != nullptr && !m_Settings->m_Isolated ? 1 : 0);
        return true;
    case ID_PAUSE:
        ui.Enable(m_Settings != nullptr);
        ui.SetCheck(m_Settings != nullptr && m_Settings->m_Paused ? 1 : 0);
        return true;
    case ID_SETTINGS:
    case ID_SETTINGS_DEFAULT:
        ui.Enable(m_Settings != nullptr);
        return true;
    default:
        return ui::View::OnUpdateCommand(ui);
    }
}

// ---- Context menu -------------------------------------------------------------------

std::unique_ptr<QMenu> CDisplayTrend::MakeContextMenu()
{
    std::unique_ptr<QMenu> menu = ui::BuildPopup(kContextMenuId, kContextMenuPosition, this, this);
    // The entries' states now, as well as each time the menu shows.
    if (menu)
        ui::UpdateMenu(*menu, this);
    return menu;
}

void CDisplayTrend::contextMenuEvent(QContextMenuEvent* event)
{
    // No selection is kept by the view: the commands take the legend's
    // selected row when they run, so a right click on a legend row (which
    // selects it) acts on that row, and one on the chart on the row
    // selected before.
    std::unique_ptr<QMenu> menu = MakeContextMenu();
    // Without a popup the base view gets the event, which is then not accepted here.
    if (!menu) {
        ui::View::contextMenuEvent(event);
        return;
    }
    // exec returns only when the menu has closed, so the local pointer keeps it alive long enough.
    menu->exec(event->globalPos());
    event->accept();
}

// ---- Naming, isolation, percent, pause ----------------------------------------------

void CDisplayTrend::SetNameType(int nameType)
{
    if (m_Settings == nullptr)
        return;
    m_Settings->m_NameType = nameType;
    // A MAC name only means something for one item per host; every other
    // name type asks for them.
    if (nameType != NAME_MAC)
        m_Settings->m_ViewType = 1;
    // Name type and view type must both be set before the reset, which names the items by them.
    // NAME_MAC leaves the view type as it was.
    ResetItems();
    update();
}

void CDisplayTrend::SetChartStyle(int style)
{
    if (m_Settings == nullptr)
        return;
    m_Settings->m_ChartStyle = style;
    // A style change needs only a new chart from the present lines; items and samples stay.
    OnLinesChanged();
}

void CDisplayTrend::ResumeUpdates()
{
    if (m_Settings != nullptr)
        m_Settings->m_Paused = false;
}

void CDisplayTrend::OnIsolate()
{
    // The same conditions as for the menu entry, checked again for a command that arrives by
    // another way.
    if (m_Settings == nullptr || m_Settings->m_ViewType != 1)
        return;
    const CTrendDataSum* item = GetSelectedItem();
    if (item == nullptr)
        return;
    // The reset deletes the item: its name is taken first.
    m_Settings->m_IsolatedName = item->m_Name;
    m_Settings->m_Isolated = true;
    ResetItems();
    update();
}

void CDisplayTrend::OnStopIsolate()
{
    if (m_Settings == nullptr || !m_Settings->m_Isolated)
        return;
    // Only the flag is cleared; m_IsolatedName keeps its old value until OnIsolate overwrites it.
    m_Settings->m_Isolated = false;
    ResetItems();
    update();
}

void CDisplayTrend::OnPause()
{
    if (m_Settings != nullptr)
        m_Settings->m_Paused = !m_Settings->m_Paused;
}

void CDisplayTrend::OnPercent()
{
    // Any positive value counts as on, as in OnUpdateCommand: 1 becomes 0, while 0 or a negative
    // value becomes 1.
    if (m_Settings != nullptr)
        m_Settings->m_ShowPercent = m_Settings->m_ShowPercent > 0 ? 0 : 1;
}

// ---- Settings -----------------------------------------------------------------------

void CDisplayTrend::OnSettings()
{
    if (m_Settings == nullptr)
        return;
    CDlg_DevTrendSettings dialog(this);
    FillSettingsDialog(dialog);
    // The dialog works on copies of the settings, so leaving it without accepting changes nothing.
    dialog.DoModal();
    if (dialog.m_Accepted)
        ApplySettings(dialog);
}

void CDisplayTrend::FillSettingsDialog(CDlg_DevTrendSettings& dialog) const
{
    if (m_Settings == nullptr)
        return;
    dialog.m_ChartStyle = m_Settings->m_ChartStyle;
    dialog.m_UpdateRate = m_Settings->m_UpdateRate;
    dialog.m_SampleSize = m_Settings->m_SampleSize;
    dialog.m_DataType = m_Settings->m_DataType;
    dialog.m_AutoScale = m_Settings->m_AxisStyle != 0;
    dialog.m_ByteScale = m_Settings->m_ByteScale;
    dialog.m_PacketScale = m_Settings->m_PacketScale;
    dialog.m_ThickLines = m_Settings->m_ThickLines != 0;
    dialog.m_ViewType = m_Settings->m_ViewType;
    dialog.m_ChartPrint = m_Settings->m_ChartPrint != 0;
    // A stored 0 stands for the system limit and is passed on as it is; ApplySettings turns it
    // back into that limit.
    dialog.m_MaxPlots = m_Settings->m_MaxPlots;
    dialog.m_PlotLimit = kSystemPlotLimit;
    dialog.m_IsNetworkTrend = IsNetworkTrend() != 0;
    dialog.m_LoadHistory = m_LoadHistory;
    dialog.m_IncludeCurrent = m_IncludeCurrent;
    std::string name;
    if (const CDisplayDoc* document = GetDisplayDocument())
        document->GetObjectName(name);
    dialog.m_Title = LoadResourceString(kStringSettings) + ": " + name;
}

// Applies the dialog in two ways: with sample size and update rate unchanged the running trend is
// kept, otherwise it is cancelled and requested again. Line width, scales and print flag follow in
// both cases.
void CDisplayTrend::ApplySettings(const CDlg_DevTrendSettings& dialog)
{
    if (m_Settings == nullptr)
        return;
    SetChartStyle(dialog.m_ChartStyle);

    // The chosen number of lines; the system limit is stored as "none".
    const int choice = dialog.m_MaxPlots >= 1 && dialog.m_MaxPlots <= kSystemPlotLimit ? dialog.m_MaxPlots
                                                                                       : kSystemPlotLimit;
    // A choice of 5, if within the system limit, gives the sampler 5 and stores 5. A choice of 0,
    // or one above the limit, gives the sampler the limit and stores 0.
    m_Sampler.SetPlotLimit(choice);
    m_Settings->m_MaxPlots = choice == kSystemPlotLimit ? 0 : choice;

    if (dialog.m_SampleSize == m_Settings->m_SampleSize && dialog.m_UpdateRate == m_Settings->m_UpdateRate) {
        // The same samples: the items are only named and plotted anew.
        if (dialog.m_DataType != m_Settings->m_DataType || dialog.m_ViewType != m_Settings->m_ViewType) {
            // The comparison has to come before these assignments. If neither value differs, the
            // items are left alone and a paused view stays paused.
            m_Settings->m_DataType = dialog.m_DataType;
            m_Settings->m_ViewType = dialog.m_ViewType;
            m_Settings->m_ChartStyle = dialog.m_ChartStyle;
            ResetItems();
            ResumeUpdates();
        }
    } else {
        // Other samples: the trend is asked for anew and the items start
        // empty.
        CDisplayDoc* document = GetDisplayDocument();
        // The old trend is cancelled before its sample size and rate are overwritten.
        if (document != nullptr)
            document->CancelTrend(true);
        m_Sampler.ClearItems();
        m_Settings->m_SampleSize = dialog.m_SampleSize;
        m_Settings->m_UpdateRate = dialog.m_UpdateRate;
        m_Settings->m_DataType = dialog.m_DataType;
        m_Settings->m_ViewType = dialog.m_ViewType;
        m_LoadHistory = dialog.m_LoadHistory;
        m_IncludeCurrent = dialog.m_IncludeCurrent;
        if (document != nullptr)
            if (TrendSettings* settings = document->RequestTrend(true))
                m_Settings = settings;
        // Comes after the request because RequestTrend may return another settings object, and
        // GetTrendSettings hands out whatever m_Settings points to.
        m_Sampler.Reload(false);
        // The period is sample size times update rate, so only this branch can change it: 60
        // samples at rate 10 make 600, at rate 30 they make 1800.
        PostPeriodCaption();
        ResumeUpdates();
    }

    m_Settings->m_ThickLines = dialog.m_ThickLines ? 1 : 0;
    m_Settings->m_ChartPrint = dialog.m_ChartPrint ? 1 : 0;
    // The new width shows once the chart is built again by OnLinesChanged below.
    m_Sampler.SetLineWidth(dialog.m_ThickLines ? 2 : 1);

    m_Settings->m_PacketScale = dialog.m_PacketScale;
    m_Settings->m_ByteScale = dialog.m_ByteScale;
    m_Settings->m_AxisStyle = dialog.m_AutoScale ? 1 : 0;

    // The chart again with the widths and the Y axis of the new scale.
    OnLinesChanged();
    update();
    // Saving comes last so that it covers all the fields set above. Without a document the changes
    // stay in memory only.
    if (CDisplayDoc* document = GetDisplayDocument())
        document->SaveSettings();
}
