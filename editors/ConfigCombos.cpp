// ConfigCombos: the class and log-group-level combo boxes.
#include "editors/ConfigCombos.h"

#include <QComboBox>
#include <QVariant>

#include "config/ApplicationState.h"
#include "config/CCfgLogGroupLevel.h"
#include "config/CWardlineSystemDoc.h"
#include "platform/ui/MessageBox.h"

namespace {

constexpr unsigned kStringNone = 120;

} // namespace

// Each class item's address is stored as an integer in the entry's data, so the combo owns nothing
// and an entry is usable only while its item lives. The first entry's 0 plays the part of a null
// pointer.
void FillClassCombo(QComboBox& combo, ApplicationState& app)
{
    combo.clear();
    combo.addItem(ui::LoadString(kStringNone), QVariant::fromValue<quintptr>(0));
    for (const auto& [name, item] : app.GetClassMap())
        combo.addItem(QString::fromStdString(name), QVariant::fromValue(reinterpret_cast<quintptr>(item)));
    combo.setCurrentIndex(0);
}

void FillLogGroupLevelCombo(QComboBox& combo, const std::string& select, CWardlineSystemDoc& systemDoc)
{
    combo.clear();
    combo.addItem(QString(), QVariant::fromValue<quintptr>(0));
    combo.setCurrentIndex(0);
    for (const auto& level : systemDoc.GetLogGroupLevelList()) {
        const std::string text = level->GetGroupName() + ":" + level->GetLevelName();
        // With group "Core" and level "High" the entry reads "Core:High"; its data is the bare
        // address of a record the document still owns.
        combo.addItem(QString::fromStdString(text), QVariant::fromValue(reinterpret_cast<quintptr>(level.get())));
    }
    if (select.empty())
        return;
    // findText gives -1 for a text that is not listed, which leaves the empty entry selected.
    const int found = combo.findText(QString::fromStdString(select), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0)
        combo.setCurrentIndex(found);
}
