// NetworkDoc: the edit copy of the network configuration view and the
// record the document shows.
#include "displays/NetworkDoc.h"

#include "config/CCfgNet.h"
#include "config/ExplorerInfo.h"
#include "shell/CWardlineApp.h"
#include "shell/ViewAdmin.h"

bool NetworkDoc::BeginNetworkEdit()
{
    return false;
}

bool NetworkDoc::CommitEdit()
{
    return false;
}

bool NetworkDoc::CancelEdit()
{
    return true;
}

void NetworkDoc::UpdateNetworkRecord(CCfgNet*)
{
    UpdateTitle();
}

void NetworkDoc::UpdateRecord(ExplorerInfo* replacement)
{
    UpdateNetworkRecord(replacement != nullptr ? replacement->GetNetwork() : nullptr);
}

void NetworkDoc::CloseWindows()
{
    if (CWardlineApp* app = App())
        if (m_Item != nullptr)
            app->GetViewAdministration().CloseNetworkWindows(*m_Item);
}
