// The system settings record: defaults, the version check, the reset
// schedule's repair and the protected passwords.
#include "config/CCfgWardline.h"

#include "platform/Secrets.h"
#include "resources/StringTable.h"

namespace {

// Holds the behaviour of the settings record that goes beyond plain get and set. Each password has
// two ways in: one takes plain text and protects it, the other takes a stored value, keeps it if
// it is already protected and otherwise hands it to the first. GetMailSettings gathers the server
// fields and decrypts the messaging password only when an explicit logon is needed. The
// configuration password is never turned back into text, only verified. Reading the reset schedule
// can change the record, because an invalid date is repaired in place.
bool SameDateTime(const platform::OleDateTime& a, const platform::OleDateTime& b)
{
    return a.GetStatus() == b.GetStatus() && a.GetDate() == b.GetDate();
}

} // namespace

void CCfgWardline::SetDefaults()
{
    // The constructor relies on this function alone to initialise the numbers and flags, which
    // have no initialisers of their own, so a new field needs a line here.
    m_MaxPacketSize = 0;
    m_CaptureFileSize = 0;
    m_FixedLengthCaptureFile = false;
    m_CaptureFileFormat = 0;
    m_PacketCaptureEnabled = false;
    m_CsvLoggingEnabled = false;
    m_Column23Flag = false;
    m_Column25Flag = false;
    m_Column24Flag = false;
    m_CsvLoggingFrequency = 0;
    // This text differs from kDatabaseVersion, so CheckDBVersion fails until a matching version
    // has been set.
    m_DBVersion = "???";
    m_UseDefaultMessagingLogon = true;
    m_CreateLocalDevices = false;
    m_EventMonitorDisabled = false;
    m_New = true;
    m_NewDeviceClass.clear();
    m_SpareNumberA = 0;
    m_SpareNumberB = 0;
    m_MessagingUserName.clear();
    m_MessagingPassword.clear();
    m_PasswordProtected = false;
    m_ConfigPassword.clear();
    m_ActiveTestingDisabled = false;
    m_DataMonitorDisabled = false;
    m_ResetTotalsTime = platform::OleDateTime(1910, 1, 1, 8, 0, 0);
    m_AssignNewDevices = false;
    m_SpareText.clear();
    m_SpareNumberC = 0;
    m_RoutingErrorEvents = true;
    m_UseDefaultLogGroupLevel = false;
    m_DefaultLogGroup.clear();
    m_DefaultLogLevel.clear();
    m_SpareNumberD = 0;
    m_EventClearMinutes = 10;
    m_SaveEventStatus = false;
    m_EventStatusEntries = 100;
    m_SmtpServer.clear();
    // 587 is the standard mail submission port, which goes with the STARTTLS mode set below.
    m_SmtpPort = 587;
    m_SmtpSender.clear();
    m_SmtpTlsMode = kSmtpTlsStartTls;
}

bool CCfgWardline::CheckDBVersion(std::string& errorText) const
{
    if (m_DBVersion == kDatabaseVersion)
        return true;
    // The error text is written only on a mismatch; on success the caller's string keeps what it
    // held.
    errorText = LoadResourceString(625);
    return false;
}

std::string CCfgWardline::GetMessagingPassword() const
{
    if (m_MessagingPassword.empty())
        return {};
    // A failed decryption gives the same empty result as no password, so callers cannot tell the
    // two apart here.
    return platform::OpenSecret(m_MessagingPassword).value_or(std::string());
}

bool CCfgWardline::SetMessagingPassword(const std::string& plain)
{
    if (plain.empty()) {
        m_MessagingPassword.clear();
        return true;
    }
    // The result is held in a local first, so a failure returns before the member is touched and
    // the old password stays.
    auto sealed = platform::SealSecret(plain);
    if (!sealed)
        return false;
    m_MessagingPassword = std::move(*sealed);
    return true;
}

bool CCfgWardline::SetMessagingPasswordStored(const std::string& stored)
{
    // The form of the text decides: an empty or already sealed value is stored as it is, since
    // sealing it again would make GetMessagingPassword return the sealed text instead of the
    // password.
    if (stored.empty() || platform::IsSealedSecret(stored)) {
        m_MessagingPassword = stored;
        return true;
    }
    // SetMessagingPassword keeps the old value when it fails, so the field is cleared first;
    // otherwise a failed load would leave the previous password in place.
    m_MessagingPassword.clear();
    return SetMessagingPassword(stored);
}

platform::mail::MailSettings CCfgWardline::GetMailSettings() const
{
    platform::mail::MailSettings mail;
    mail.server = m_SmtpServer;
    mail.port = m_SmtpPort;
    mail.sender = m_SmtpSender;
    // The number is cast without conversion, so the kSmtpTls constants have to keep the same
    // values as the TlsMode enumerators.
    mail.tlsMode = static_cast<platform::mail::TlsMode>(m_SmtpTlsMode);
    mail.useDefaultLogon = m_UseDefaultMessagingLogon;
    // With the default logon, the user name and password keep their initial MailSettings values
    // and nothing is decrypted.
    if (!m_UseDefaultMessagingLogon) {
        mail.userName = m_MessagingUserName;
        mail.password = GetMessagingPassword();
    }
    return mail;
}

bool CCfgWardline::SetConfigPassword(const std::string& plain)
{
    if (plain.empty()) {
        m_ConfigPassword.clear();
        return true;
    }
    // As with the messaging password, the member changes only once the hash exists.
    auto hash = platform::HashPassword(plain);
    if (!hash)
        return false;
    m_ConfigPassword = std::move(*hash);
    return true;
}

bool CCfgWardline::SetConfigPasswordStored(const std::string& stored)
{
    if (stored.empty() || platform::IsPasswordHash(stored)) {
        m_ConfigPassword = stored;
        return true;
    }
    // Cleared first for the same reason as in SetMessagingPasswordStored: if hashing fails, the
    // result is false and no earlier hash remains.
    m_ConfigPassword.clear();
    return SetConfigPassword(stored);
}

bool CCfgWardline::CheckConfigPassword(const std::string& typed) const
{
    // An empty member means no password is set, not a hash, so it is settled here and
    // VerifyPassword is not called for it.
    if (m_ConfigPassword.empty())
        return typed.empty();
    return platform::VerifyPassword(typed, m_ConfigPassword);
}

platform::OleDateTime CCfgWardline::GetResetTotalsTime()
{
    // The replacement is written to the member, so this getter cannot be const, and afterwards
    // GetResetTotalsTimeStored and operator== see the repaired date as well.
    if (m_ResetTotalsTime.GetStatus() == platform::DateTimeStatus::invalid)
        m_ResetTotalsTime = platform::OleDateTime(1899, 1, 1, 0, 0, 0);
    return m_ResetTotalsTime;
}

bool CCfgWardline::operator==(const CCfgWardline& o) const
{
    // Configuration passwords are compared as salted hashes, so setting the same plain text
    // separately in two records can leave them unequal, while a copied record keeps the same hash.
    // A new field has to be added to this list, or changes to it go unnoticed.
    return m_MaxPacketSize == o.m_MaxPacketSize && m_CaptureFileSize == o.m_CaptureFileSize &&
           m_FixedLengthCaptureFile == o.m_FixedLengthCaptureFile && m_CaptureFileFormat == o.m_CaptureFileFormat &&
           m_PacketCaptureEnabled == o.m_PacketCaptureEnabled && m_CsvLoggingEnabled == o.m_CsvLoggingEnabled &&
           m_Column23Flag == o.m_Column23Flag && m_Column25Flag == o.m_Column25Flag &&
           m_Column24Flag == o.m_Column24Flag && m_CsvLoggingFrequency == o.m_CsvLoggingFrequency &&
           m_DBVersion == o.m_DBVersion && m_UseDefaultMessagingLogon == o.m_UseDefaultMessagingLogon &&
           m_CreateLocalDevices == o.m_CreateLocalDevices && m_EventMonitorDisabled == o.m_EventMonitorDisabled &&
           m_New == o.m_New && m_NewDeviceClass == o.m_NewDeviceClass && m_SpareNumberA == o.m_SpareNumberA &&
           m_SpareNumberB == o.m_SpareNumberB && m_MessagingUserName == o.m_MessagingUserName &&
           m_MessagingPassword == o.m_MessagingPassword && m_PasswordProtected == o.m_PasswordProtected &&
           m_ConfigPassword == o.m_ConfigPassword && m_ActiveTestingDisabled == o.m_ActiveTestingDisabled &&
           m_DataMonitorDisabled == o.m_DataMonitorDisabled && SameDateTime(m_ResetTotalsTime, o.m_ResetTotalsTime) &&
           m_AssignNewDevices == o.m_AssignNewDevices && m_SpareText == o.m_SpareText &&
           m_SpareNumberC == o.m_SpareNumberC && m_RoutingErrorEvents == o.m_RoutingErrorEvents &&
           m_UseDefaultLogGroupLevel == o.m_UseDefaultLogGroupLevel && m_DefaultLogGroup == o.m_DefaultLogGroup &&
           m_DefaultLogLevel == o.m_DefaultLogLevel && m_SpareNumberD == o.m_SpareNumberD &&
           m_EventClearMinutes == o.m_EventClearMinutes && m_SaveEventStatus == o.m_SaveEventStatus &&
           m_EventStatusEntries == o.m_EventStatusEntries && m_SmtpServer == o.m_SmtpServer &&
           m_SmtpPort == o.m_SmtpPort && m_SmtpSender == o.m_SmtpSender && m_SmtpTlsMode == o.m_SmtpTlsMode;
}
