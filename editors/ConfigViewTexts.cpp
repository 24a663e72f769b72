// The checks and the commit loop of the class and network configuration
// windows.
#include "editors/ConfigViewTexts.h"

#include <algorithm>
#include <cctype>

#include "editors/ConfigEditDocument.h"
#include "platform/ui/MessageBox.h"

namespace config_view {

// Each slash becomes a dash, so "Lab/2/A" is stored as "Lab-2-A"; check and store this result, not
// the typed text.
std::string StoredName(const std::string& typed)
{
    std::string name = typed;
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

bool RefuseEmptyName(const std::string& name)
{
    // all_of is true for an empty string, so no text is refused just like blanks. The unsigned
    // char keeps bytes above 127 valid for isspace.
    const bool blank =
        std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    if (blank)
        ui::MessageBox(config_view_texts::kEnterName, ui::MB_OK, ui::MB_ICONERROR);
    return blank;
}

bool RefuseTakenName(const std::string& name, const ApplicationState::NameMap& items, const ExplorerInfo* own)
{
    // An entry with a null item counts as free.
    const auto found = items.find(name);
    if (found == items.end() || found->second == nullptr || found->second == own)
        return false;
    ui::MessageBox(config_view_texts::kStringNameInUse, ui::MB_OK, ui::MB_ICONERROR, name);
    return true;
}

// Ends on success or when the user declines to retry; on false the edit is not cancelled here, the
// caller does that.
bool CommitWithRetry(ConfigEditDocument& document)
{
    while (!document.CommitEdit()) {
        if (ui::MessageBox(config_view_texts::kUpdateFailed, ui::MB_RETRYCANCEL, ui::MB_ICONERROR) != ui::IDRETRY)
            return false;
    }
    return true;
}

} // namespace config_view
