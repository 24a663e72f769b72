// Texts of the class and network configuration windows that the string
// table does not carry (their string numbers in the comments), and the
// checks and the commit loop the two windows share.
#pragma once

#include <string>

#include "config/ApplicationState.h"

class ConfigEditDocument;
class ExplorerInfo;

namespace config_view_texts {

// 192
inline constexpr const char* kEnterName = "Please enter or select a name";
// 193 is the string table's "Name %1 is already in use."
inline constexpr unsigned kStringNameInUse = 193;
// 224
inline constexpr const char* kUpdateFailed = "Error updating Korvane Configuration Database.";
// 323 and 324
inline constexpr const char* kRecordInUse = "This record is in use";
inline constexpr const char* kRecordNotInUse = "This record is not in use";

} // namespace config_view_texts

namespace config_view {

// The name a record stores for the typed one: every "/" becomes "-".
std::string StoredName(const std::string& typed);
// Whether the name (as stored) is empty or blank: message box 192, true.
bool RefuseEmptyName(const std::string& name);
// Whether another item of the map (not `own`) has the name: message box
// 193 with the name and the error icon, true.
bool RefuseTakenName(const std::string& name, const ApplicationState::NameMap& items, const ExplorerInfo* own);
// Commits the edit; while the store refuses it, message box 224 offers
// Retry and Cancel. True when it was committed.
bool CommitWithRetry(ConfigEditDocument& document);

} // namespace config_view
