// The text of event notification mails.
#include "platform/mail/MailMessage.h"

#include "resources/StringTable.h"

namespace platform::mail {

namespace {

// Puts an event's fields and texts from the string table together into a subject and a CR LF
// separated body. It only concatenates: checks on the recipient and subject, and header encoding,
// happen when the mail is sent.
constexpr const char* kLineEnd = "\r\n";

} // namespace

std::string JoinDatabasePath(const std::string& folder, const std::string& file)
{
    // Without a folder the file stands alone, as a leading "/" would turn it into an absolute
    // path. "/data" and "/data/" both give "/data/x.db" for "x.db".
    if (folder.empty())
        return file;
    if (folder.back() == '/')
        return folder + file;
    return folder + "/" + file;
}

MailMessage BuildEventMail(const EventMailFields& f, const std::string& recipient)
{
    MailMessage message;
    message.recipient = recipient;
    message.subject = LoadResourceString(57344) + " " + f.kindName + " " + f.objectName;
    message.body = LoadResourceString(274) + f.kindName + " @ " + f.eventTimeText + kLineEnd;
    message.body += f.objectTypeText + " " + f.objectName + " " + f.objectDescription + kLineEnd;
    message.body += LoadResourceString(272) + f.groupName + " " + f.levelName + " " + f.levelDescription + kLineEnd;
    message.body += LoadResourceString(273) + JoinDatabasePath(f.databaseFolder, f.databaseFile) + kLineEnd;
    message.body += LoadResourceString(275);
    return message;
}

} // namespace platform::mail
