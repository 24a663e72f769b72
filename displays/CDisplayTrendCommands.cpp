// CDisplayTrend: the context menu, its commands and the settings dialog.
#include "displays/CDisplayTrend.h"

#include "platform/ui/CommandTarget.h"

bool CDisplayTrend::OnCommand(unsigned id)
{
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
    case ID_PRINT:
        OnFilePrint();
        return true;
    default:
        return ui::View::OnCommand(id);
    }
}

bool CDisplayTrend::OnUpdateCommand(ui::CmdUI& ui)
{
    return ui::View::OnUpdateCommand(ui);
}
