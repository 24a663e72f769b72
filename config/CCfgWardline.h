// CCfgWardline: the one record of system-wide settings (messaging logon,
// event defaults, the reset-totals schedule, new-device handling, capture
// limits, database version, the mail server). Stored as row ID 1 of CFGWARDLINE and as the
// first record of a configuration archive; the two forms carry different
// subsets of the fields. Both passwords are held only in protected form:
// the configuration password as a salted slow hash, the messaging password
// encrypted with the user's key (platform/Secrets.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/DateTime.h"
#include "platform/mail/MailService.h"

class CCfgWardline {
public:
    // The version text a compatible configuration database carries.
    static constexpr const char* kDatabaseVersion = "DBV2.0a";

    CCfgWardline() { SetDefaults(); }
    CCfgWardline(const CCfgWardline&) = default;
    CCfgWardline& operator=(const CCfgWardline&) = default;
    virtual ~CCfgWardline() = default;

    // Every field back to its default.
    void SetDefaults();

    // True when the database version is "DBV2.0a" exactly; otherwise the
    // error text becomes string 625 and the result is false.
    bool CheckDBVersion(std::string& errorText) const;

    std::int32_t GetMaxPacketSize() const { return m_MaxPacketSize; }
    void SetMaxPacketSize(std::int32_t value) { m_MaxPacketSize = value; }
    std::int32_t GetCaptureFileSize() const { return m_CaptureFileSize; }
    void SetCaptureFileSize(std::int32_t value) { m_CaptureFileSize = value; }
    bool IsFixedLengthCaptureFile() const { return m_FixedLengthCaptureFile; }
    void SetFixedLengthCaptureFile(bool value) { m_FixedLengthCaptureFile = value; }
    std::int32_t GetCaptureFileFormat() const { return m_CaptureFileFormat; }
    void SetCaptureFileFormat(std::int32_t value) { m_CaptureFileFormat = value; }
    bool IsPacketCaptureEnabled() const { return m_PacketCaptureEnabled; }
    void SetPacketCaptureEnabled(bool value) { m_PacketCaptureEnabled = value; }
    bool IsCsvLoggingEnabled() const { return m_CsvLoggingEnabled; }
    void SetCsvLoggingEnabled(bool value) { m_CsvLoggingEnabled = value; }
    bool IsColumn23Flag() const { return m_Column23Flag; }
    void SetColumn23Flag(bool value) { m_Column23Flag = value; }
    bool IsColumn25Flag() const { return m_Column25Flag; }
    void SetColumn25Flag(bool value) { m_Column25Flag = value; }
    bool IsColumn24Flag() const { return m_Column24Flag; }
    void SetColumn24Flag(bool value) { m_Column24Flag = value; }
    std::int32_t GetCsvLoggingFrequency() const { return m_CsvLoggingFrequency; }
    void SetCsvLoggingFrequency(std::int32_t value) { m_CsvLoggingFrequency = value; }
    std::string GetDBVersion() const { return m_DBVersion; }
    void SetDBVersion(std::string value) { m_DBVersion = std::move(value); }
    bool IsUseDefaultMessagingLogon() const { return m_UseDefaultMessagingLogon; }
    void SetUseDefaultMessagingLogon(bool value) { m_UseDefaultMessagingLogon = value; }
    bool IsCreateLocalDevices() const { return m_CreateLocalDevices; }
    void SetCreateLocalDevices(bool value) { m_CreateLocalDevices = value; }
    bool IsEventMonitorDisabled() const { return m_EventMonitorDisabled; }
    void SetEventMonitorDisabled(bool value) { m_EventMonitorDisabled = value; }
    bool IsNew() const { return m_New; }
    void SetNew(bool value) { m_New = value; }
    std::string GetNewDeviceClass() const { return m_NewDeviceClass; }
    void SetNewDeviceClass(std::string value) { m_NewDeviceClass = std::move(value); }
    std::string GetMessagingUserName() const { return m_MessagingUserName; }
    void SetMessagingUserName(std::string value) { m_MessagingUserName = std::move(value); }

    // The messaging password in the clear, for the messaging logon only.
    // Empty when none is set or when the stored form cannot be decrypted
    // (the user's key is gone).
    std::string GetMessagingPassword() const;
    // Encrypts the plain password with the user's key and keeps that form.
    // False when no key can be had; the previous value then stays.
    bool SetMessagingPassword(const std::string& plain);
    // The protected form as stored in the table and the archive.
    const std::string& GetMessagingPasswordProtected() const { return m_MessagingPassword; }
    // Takes a stored value: a protected form is kept as it is, a plain text
    // left by an earlier writer is protected at once. False when a plain
    // text cannot be protected (no key); the field is then left empty.
    bool SetMessagingPasswordStored(const std::string& stored);

    bool IsPasswordProtected() const { return m_PasswordProtected; }
    void SetPasswordProtected(bool value) { m_PasswordProtected = value; }
    // The protected form (a yescrypt hash, or empty when no password is set).
    std::string GetConfigPassword() const { return m_ConfigPassword; }
    // Hashes the plain password with a new salt; an empty password is kept
    // empty. False when hashing fails; the previous value then stays.
    bool SetConfigPassword(const std::string& plain);
    // Takes a stored value: a hash is kept, a plain text is hashed at once.
    bool SetConfigPasswordStored(const std::string& stored);
    // True when the typed password matches (hash compared in constant time;
    // an empty stored password matches only an empty text).
    bool CheckConfigPassword(const std::string& typed) const;

    bool IsActiveTestingDisabled() const { return m_ActiveTestingDisabled; }
    void SetActiveTestingDisabled(bool value) { m_ActiveTestingDisabled = value; }
    bool IsDataMonitorDisabled() const { return m_DataMonitorDisabled; }
    void SetDataMonitorDisabled(bool value) { m_DataMonitorDisabled = value; }
    // An invalid schedule is first replaced, in the record, by
    // 1899-01-01 00:00:00 (valid); a null one is returned unchanged.
    platform::OleDateTime GetResetTotalsTime();
    // The stored value as it is, for the store and the archive.
    const platform::OleDateTime& GetResetTotalsTimeStored() const { return m_ResetTotalsTime; }
    void SetResetTotalsTime(const platform::OleDateTime& value) { m_ResetTotalsTime = value; }
    bool IsAssignNewDevices() const { return m_AssignNewDevices; }
    void SetAssignNewDevices(bool value) { m_AssignNewDevices = value; }
    bool IsRoutingErrorEvents() const { return m_RoutingErrorEvents; }
    void SetRoutingErrorEvents(bool value) { m_RoutingErrorEvents = value; }
    bool IsUseDefaultLogGroupLevel() const { return m_UseDefaultLogGroupLevel; }
    void SetUseDefaultLogGroupLevel(bool value) { m_UseDefaultLogGroupLevel = value; }
    std::string GetDefaultLogGroup() const { return m_DefaultLogGroup; }
    void SetDefaultLogGroup(std::string value) { m_DefaultLogGroup = std::move(value); }
    std::string GetDefaultLogLevel() const { return m_DefaultLogLevel; }
    void SetDefaultLogLevel(std::string value) { m_DefaultLogLevel = std::move(value); }
    std::int32_t GetEventClearMinutes() const { return m_EventClearMinutes; }
    void SetEventClearMinutes(std::int32_t value) { m_EventClearMinutes = value; }
    bool IsSaveEventStatus() const { return m_SaveEventStatus; }
    void SetSaveEventStatus(bool value) { m_SaveEventStatus = value; }
    std::int32_t GetEventStatusEntries() const { return m_EventStatusEntries; }
    void SetEventStatusEntries(std::int32_t value) { m_EventStatusEntries = value; }

    // The mail server that notifications and reports go out through: host
    // name (empty: no mail), port, the sender's address and how the
    // connection is secured (SmtpTls*).
    static constexpr std::int32_t kSmtpTlsNone = 0;
    static constexpr std::int32_t kSmtpTlsStartTls = 1;
    static constexpr std::int32_t kSmtpTlsImplicit = 2;
    std::string GetSmtpServer() const { return m_SmtpServer; }
    void SetSmtpServer(std::string value) { m_SmtpServer = std::move(value); }
    std::int32_t GetSmtpPort() const { return m_SmtpPort; }
    void SetSmtpPort(std::int32_t value) { m_SmtpPort = value; }
    std::string GetSmtpSender() const { return m_SmtpSender; }
    void SetSmtpSender(std::string value) { m_SmtpSender = std::move(value); }
    std::int32_t GetSmtpTlsMode() const { return m_SmtpTlsMode; }
    void SetSmtpTlsMode(std::int32_t value) { m_SmtpTlsMode = value; }
    // What the mail service sends with: the server settings and, unless the
    // default messaging logon is used, the messaging user and password.
    platform::mail::MailSettings GetMailSettings() const;

    // The stored-only archive items (spare text, spare numbers A to D),
    // carried by every load and save of the archive form.
    std::string GetSpareText() const { return m_SpareText; }
    void SetSpareText(std::string value) { m_SpareText = std::move(value); }
    std::int32_t GetSpareNumberA() const { return m_SpareNumberA; }
    void SetSpareNumberA(std::int32_t value) { m_SpareNumberA = value; }
    std::int32_t GetSpareNumberB() const { return m_SpareNumberB; }
    void SetSpareNumberB(std::int32_t value) { m_SpareNumberB = value; }
    std::int32_t GetSpareNumberC() const { return m_SpareNumberC; }
    void SetSpareNumberC(std::int32_t value) { m_SpareNumberC = value; }
    std::int32_t GetSpareNumberD() const { return m_SpareNumberD; }
    void SetSpareNumberD(std::int32_t value) { m_SpareNumberD = value; }

    // Field by field, the passwords compared in their protected forms and
    // the schedule by value and status.
    bool operator==(const CCfgWardline& other) const;

private:
    std::int32_t m_MaxPacketSize;
    std::int32_t m_CaptureFileSize;
    bool m_FixedLengthCaptureFile;
    std::int32_t m_CaptureFileFormat;
    bool m_PacketCaptureEnabled;
    bool m_CsvLoggingEnabled;
    bool m_Column23Flag;
    bool m_Column25Flag;
    bool m_Column24Flag;
    std::int32_t m_CsvLoggingFrequency;
    std::string m_DBVersion;
    bool m_UseDefaultMessagingLogon;
    bool m_CreateLocalDevices;
    bool m_EventMonitorDisabled;
    bool m_New;
    std::string m_NewDeviceClass;
    std::int32_t m_SpareNumberA;
    std::int32_t m_SpareNumberB;
    std::string m_MessagingUserName;
    std::string m_MessagingPassword; // protected form
    bool m_PasswordProtected;
    std::string m_ConfigPassword; // protected form
    bool m_ActiveTestingDisabled;
    bool m_DataMonitorDisabled;
    platform::OleDateTime m_ResetTotalsTime;
    bool m_AssignNewDevices;
    std::string m_SpareText;
    std::int32_t m_SpareNumberC;
    bool m_RoutingErrorEvents;
    bool m_UseDefaultLogGroupLevel;
    std::string m_DefaultLogGroup;
    std::string m_DefaultLogLevel;
    std::int32_t m_SpareNumberD;
    std::int32_t m_EventClearMinutes;
    bool m_SaveEventStatus;
    std::int32_t m_EventStatusEntries;
    std::string m_SmtpServer;
    std::int32_t m_SmtpPort;
    std::string m_SmtpSender;
    std::int32_t m_SmtpTlsMode;
};
