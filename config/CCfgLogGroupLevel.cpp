// The log-group level record: its two copies and comparison.
#include "config/CCfgLogGroupLevel.h"

// Builds a log-group level from another one, either under a new name or as a copy with the same
// names, and compares two levels. Both constructors set the identity fields in their initializer
// lists and leave the notification settings to CopySettings, which reads the source through its
// getters. The comparison reads the fields directly, so it also sees held values that those
// getters do not report.
CCfgLogGroupLevel::CCfgLogGroupLevel(const std::string& name, const CCfgLogGroupLevel& source)
    : m_GroupName(name), m_LevelName(name)
{
    CopySettings(source);
}

CCfgLogGroupLevel::CCfgLogGroupLevel(const CCfgLogGroupLevel& source)
    : m_GroupName(source.GetGroupName()), m_New(source.IsNew()), m_Description(source.GetDescription()),
      m_LevelName(source.GetLevelName())
{
    CopySettings(source);
}

void CCfgLogGroupLevel::CopySettings(const CCfgLogGroupLevel& source)
{
    m_ResetMinutes = source.GetResetMinutes();
    // This getter and the two timed-option ones return constants, so the new level holds false, 0
    // and false here whatever the source was given. The reset minutes above do carry over.
    m_ResetEnabled = source.IsResetEnabled();
    m_TimedOptionMinutes = source.GetTimedOptionMinutes();
    m_TimedOptionEnabled = source.IsTimedOptionEnabled();
    m_AutoAcknowledgeMinutes = source.GetAutoAcknowledgeMinutes();
    m_AcknowledgeRequired = source.IsAcknowledgeRequired();
    m_ProgramParameters = source.GetProgramParameters();
    m_ProgramName = source.GetProgramName();
    m_ReportViaProgram = source.IsReportViaProgram();
    m_MultimediaClip = source.GetMultimediaClip();
    m_ReportViaMultimedia = source.IsReportViaMultimedia();
    m_DialogType = source.GetDialogType();
    m_DialogMessage = source.GetDialogMessage();
    m_ReportViaDialog = source.IsReportViaDialog();
    m_EmailText = source.GetEmailText();
    m_EmailAddress = source.GetEmailAddress();
    m_ReportViaEmail = source.IsReportViaEmail();
}

bool CCfgLogGroupLevel::operator==(const CCfgLogGroupLevel& o) const
{
    // A level given 15 timed-option minutes holds 15 while its copy holds 0, so the two compare
    // unequal.
    return m_GroupName == o.m_GroupName && m_New == o.m_New && m_ResetMinutes == o.m_ResetMinutes &&
           m_ResetEnabled == o.m_ResetEnabled && m_TimedOptionMinutes == o.m_TimedOptionMinutes &&
           m_TimedOptionEnabled == o.m_TimedOptionEnabled && m_AutoAcknowledgeMinutes == o.m_AutoAcknowledgeMinutes &&
           m_AcknowledgeRequired == o.m_AcknowledgeRequired && m_ProgramParameters == o.m_ProgramParameters &&
           m_ProgramName == o.m_ProgramName && m_ReportViaProgram == o.m_ReportViaProgram &&
           m_MultimediaClip == o.m_MultimediaClip && m_ReportViaMultimedia == o.m_ReportViaMultimedia &&
           m_DialogType == o.m_DialogType && m_DialogMessage == o.m_DialogMessage &&
           m_ReportViaDialog == o.m_ReportViaDialog && m_EmailText == o.m_EmailText &&
           m_EmailAddress == o.m_EmailAddress && m_ReportViaEmail == o.m_ReportViaEmail &&
           m_Description == o.m_Description && m_LevelName == o.m_LevelName;
}
