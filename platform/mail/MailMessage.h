// MailMessage: one plain-text mail (recipient, subject, body) and the text of
// an event notification mail, built the same way for every caller.
#pragma once

#include <string>

namespace platform::mail {

struct MailMessage {
    std::string recipient; // one address, "user@host"
    std::string subject;   // one line
    std::string body;      // lines ended by CR LF
};

// What an event notification mail tells: the event, its object, the log
// group level that asked for the mail and the configuration database.
struct EventMailFields {
    std::string kindName;          // the event kind's name
    std::string objectTypeText;    // "Device", "Network" or empty
    std::string objectName;
    std::string objectDescription;
    std::string groupName;         // the log group level's group,
    std::string levelName;         // level name
    std::string levelDescription;  // and description
    std::string databaseFolder;    // folder of the configuration database
    std::string databaseFile;      // its file name
    std::string eventTimeText;     // the event time as notifications show it
};

// The notification mail to one recipient. Subject: "Korvane " + kind + " " +
// object. Body, every line ended by CR LF except the closing footer:
//   Korvane reports: <kind> @ <time "%a %d %b %H:%M">
//   <object type> <object name> <object description>
//   Log Group: <group> <level> <level description>
//   Database: <folder>/<file>
//   <footer>
MailMessage BuildEventMail(const EventMailFields& fields, const std::string& recipient);

// The database's full name: folder and file joined by one "/".
std::string JoinDatabasePath(const std::string& folder, const std::string& file);

} // namespace platform::mail
