// MessageBoxes: the message boxes the configuration shows (an OK box with a
// text), among them the database-error box whose text is made here so that
// every implementation shows the same words.
#pragma once

#include <string>

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;

    // A message box with an OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // The database-error box: the text of FormatDatabaseError in an OK box.
    virtual void ShowDatabaseError(int stringId, const std::string& detail, const std::string& tag)
    {
        ShowMessage(FormatDatabaseError(stringId, detail, tag));
    }

    // For an id above 0: the string of that id, a blank, the tag and a
    // blank, then " : " and the detail when there is one. For an id of 0 or
    // below: the tag, a blank and the detail when there is one, else string
    // 577, a blank, the tag and a blank.
    static std::string FormatDatabaseError(int stringId, const std::string& detail, const std::string& tag);
};
