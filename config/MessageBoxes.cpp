// MessageBoxes: the wording of the database-error box.
#include "config/MessageBoxes.h"

#include "resources/StringTable.h"

// Three cases tested in order: a positive id wins, then the detail alone, then the fallback
// string.
std::string MessageBoxes::FormatDatabaseError(int stringId, const std::string& detail, const std::string& tag)
{
    if (stringId > 0) {
        std::string text = LoadResourceString(static_cast<unsigned>(stringId)) + " " + tag + " ";
        // The tag's trailing blank stays, so tag T and detail x end as "T  : x".
        if (!detail.empty())
            text += " : " + detail;
        return text;
    }
    if (!detail.empty())
        return tag + " " + detail;
    return LoadResourceString(577) + " " + tag + " ";
}
