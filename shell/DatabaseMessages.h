// DatabaseMessages: the message box of a failed database operation and the
// fatal-error exit, shared by everything that works on the configuration.
#pragma once

#include <string>

#include <QString>

// One OK box without icon showing MessageBoxes::FormatDatabaseError's text.
void ShowDatabaseError(int stringId, const std::string& detail, const std::string& tag);

// The text of the fatal-error box: string 335 "Fatal Error %d - %s" filled
// with the code and the text.
QString FatalErrorText(const std::string& text, int code);
// Shows the fatal-error box (error icon), then ends the process with `code`.
// Codes: 800, 801 and 802 (configuration store).
[[noreturn]] void ExitWithFatalError(const std::string& text, int code);

// Ends the process at once with `code`: the monitor thread, when one runs,
// is stopped first, so no engine thread outlives the program's objects.
[[noreturn]] void EndProcess(int code);
