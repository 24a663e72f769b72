// "Select Class": a class's summary window.
#include "shell/CDlg_ClassSelect.h"

#include <QComboBox>

#include "config/ExplorerInfo.h"
#include "shell/CWardlineApp.h"
#include "shell/ViewAdmin.h"

// Offers the application's class names and opens the view of the chosen class. Fill stores each
// item's pointer as an integer in the entry's data, and OpenSelection turns it back and checks it
// again, since the item may have been deleted in the meantime. The result is false when there is
// nothing to open and true once view administration has been called.
CDlg_ClassSelect::CDlg_ClassSelect(CWardlineApp& app, QWidget* parent)
    : SelectionDialog(QStringLiteral("Select Class"), QStringLiteral("Name"), false, parent), m_App(app)
{
}

void CDlg_ClassSelect::Fill()
{
    std::vector<Entry> entries;
    for (const auto& [name, item] : m_App.GetClassMap())
        entries.emplace_back(QString::fromStdString(name), QVariant::fromValue(reinterpret_cast<quintptr>(item)));
    SetEntries(std::move(entries));
}

bool CDlg_ClassSelect::OpenSelection()
{
    const int index = Combo()->currentIndex();
    if (index < 0)
        return false;
    // Deleted items stay with the system document, no longer live.
    auto* item = reinterpret_cast<ExplorerInfo*>(Combo()->itemData(index).value<quintptr>());
    if (item == nullptr || !item->IsLive() || item->GetKind() != ExplorerInfo::KIND_CLASS)
        return false;
    m_App.GetViewAdministration().OpenClassView(*item);
    return true;
}
