// CCfgLogGroupLevel: the configuration record of one level of a log group:
// how an event raised at this level is reported (e-mail, dialog box, sound
// clip, program) and how it ends (acknowledgement required, automatic
// acknowledgement after some minutes). One row of CFGLOGGROUP_LEVEL; the
// level belongs to the group whose name it carries.
//
// The reset and timed-option switches are carried (set and loaded) but not
// in use: IsResetEnabled and IsTimedOptionEnabled always answer false and
// GetTimedOptionMinutes 0, so copies and saves see them so too.
#pragma once

#include <cstdint>
#include <string>

class CCfgLogGroupLevel {
public:
    // Dialog types of the dialog notification.
    static constexpr std::int32_t kDialogInfo = 0;
    static constexpr std::int32_t kDialogConfirm = 1;

    CCfgLogGroupLevel() = default;
    // A level with the notification settings of `source` (taken through its
    // queries): level name and group name both become `name`, the
    // description is empty, and the record is new.
    CCfgLogGroupLevel(const std::string& name, const CCfgLogGroupLevel& source);
    // The source's names and description, its settings through its queries,
    // and its new flag.
    CCfgLogGroupLevel(const CCfgLogGroupLevel& source);
    CCfgLogGroupLevel& operator=(const CCfgLogGroupLevel&) = delete;
    virtual ~CCfgLogGroupLevel() = default;

    std::string GetGroupName() const { return m_GroupName; }
    void SetGroupName(std::string value) { m_GroupName = std::move(value); }
    std::string GetLevelName() const { return m_LevelName; }
    void SetLevelName(std::string value) { m_LevelName = std::move(value); }
    std::string GetDescription() const { return m_Description; }
    void SetDescription(std::string value) { m_Description = std::move(value); }

    bool IsReportViaEmail() const { return m_ReportViaEmail; }
    void SetReportViaEmail(bool value) { m_ReportViaEmail = value; }
    std::string GetEmailAddress() const { return m_EmailAddress; }
    void SetEmailAddress(std::string value) { m_EmailAddress = std::move(value); }
    std::string GetEmailText() const { return m_EmailText; }
    void SetEmailText(std::string value) { m_EmailText = std::move(value); }

    bool IsReportViaDialog() const { return m_ReportViaDialog; }
    void SetReportViaDialog(bool value) { m_ReportViaDialog = value; }
    std::string GetDialogMessage() const { return m_DialogMessage; }
    void SetDialogMessage(std::string value) { m_DialogMessage = std::move(value); }
    std::int32_t GetDialogType() const { return m_DialogType; }
    void SetDialogType(std::int32_t value) { m_DialogType = value; }

    bool IsReportViaMultimedia() const { return m_ReportViaMultimedia; }
    void SetReportViaMultimedia(bool value) { m_ReportViaMultimedia = value; }
    std::string GetMultimediaClip() const { return m_MultimediaClip; }
    void SetMultimediaClip(std::string value) { m_MultimediaClip = std::move(value); }

    bool IsReportViaProgram() const { return m_ReportViaProgram; }
    void SetReportViaProgram(bool value) { m_ReportViaProgram = value; }
    std::string GetProgramName() const { return m_ProgramName; }
    void SetProgramName(std::string value) { m_ProgramName = std::move(value); }
    std::string GetProgramParameters() const { return m_ProgramParameters; }
    void SetProgramParameters(std::string value) { m_ProgramParameters = std::move(value); }

    bool IsAcknowledgeRequired() const { return m_AcknowledgeRequired; }
    void SetAcknowledgeRequired(bool value) { m_AcknowledgeRequired = value; }
    std::int32_t GetAutoAcknowledgeMinutes() const { return m_AutoAcknowledgeMinutes; }
    void SetAutoAcknowledgeMinutes(std::int32_t value) { m_AutoAcknowledgeMinutes = value; }

    // Not in use: always false.
    bool IsTimedOptionEnabled() const { return false; }
    void SetTimedOptionEnabled(bool value) { m_TimedOptionEnabled = value; }
    // Not in use: always 0.
    std::int32_t GetTimedOptionMinutes() const { return 0; }
    void SetTimedOptionMinutes(std::int32_t value) { m_TimedOptionMinutes = value; }
    // Not in use: always false.
    bool IsResetEnabled() const { return false; }
    void SetResetEnabled(bool value) { m_ResetEnabled = value; }
    std::int32_t GetResetMinutes() const { return m_ResetMinutes; }
    void SetResetMinutes(std::int32_t value) { m_ResetMinutes = value; }

    bool IsNew() const { return m_New; }
    void SetNew(bool value) { m_New = value; }

    // Every field as held, the unused switches and the new flag included.
    bool operator==(const CCfgLogGroupLevel& other) const;

private:
    // The notification settings (reset minutes to report via e-mail) from
    // the source's queries.
    void CopySettings(const CCfgLogGroupLevel& source);

    std::string m_GroupName;
    bool m_New = true;
    std::int32_t m_ResetMinutes = 0;
    bool m_ResetEnabled = false;
    std::int32_t m_TimedOptionMinutes = 0;
    bool m_TimedOptionEnabled = false;
    std::int32_t m_AutoAcknowledgeMinutes = 0;
    bool m_AcknowledgeRequired = false;
    std::string m_ProgramParameters;
    std::string m_ProgramName;
    bool m_ReportViaProgram = false;
    std::string m_MultimediaClip;
    bool m_ReportViaMultimedia = false;
    std::int32_t m_DialogType = kDialogInfo;
    std::string m_DialogMessage;
    bool m_ReportViaDialog = false;
    std::string m_EmailText;
    std::string m_EmailAddress;
    bool m_ReportViaEmail = false;
    std::string m_Description;
    std::string m_LevelName;
};
