// The log-group and level records: the two level copies, the
// unused reset and timed-option switches, the group copy.
#include <gtest/gtest.h>

#include <string>

#include "config/CCfgLogGroup.h"
#include "config/CCfgLogGroupLevel.h"

namespace {

// A level with every field away from its default.
void FillLevel(CCfgLogGroupLevel& level)
{
    // Group and level get different names, so a copy that mixed up the two would be noticed.
    level.SetGroupName("Ops");
    level.SetLevelName("Critical");
    level.SetDescription("pages the on-call");
    level.SetReportViaEmail(true);
    level.SetEmailAddress("noc@example.org");
    level.SetEmailText("%d is down");
    level.SetReportViaDialog(true);
    level.SetDialogMessage("Check the link");
    level.SetDialogType(CCfgLogGroupLevel::kDialogConfirm);
    level.SetReportViaMultimedia(true);
    level.SetMultimediaClip("/usr/share/sounds/alarm.wav");
    level.SetReportViaProgram(true);
    level.SetProgramName("/usr/local/bin/notify");
    level.SetProgramParameters("--host %h");
    level.SetAcknowledgeRequired(true);
    level.SetAutoAcknowledgeMinutes(45);
    level.SetTimedOptionEnabled(true);
    level.SetTimedOptionMinutes(30);
    // The reset and timed-option switches are set although their queries answer off. Only with
    // them held on can the tests tell whether a copy carries them over or drops them.
    level.SetResetEnabled(true);
    level.SetResetMinutes(15);
    level.SetNew(false);
}

// The notification settings that both level copies take from their source.
void ExpectSettingsOf(const CCfgLogGroupLevel& copy, const CCfgLogGroupLevel& source)
{
    // Names, description and new flag are left out because the two copies treat them differently.
    // The calling tests check those themselves.
    EXPECT_EQ(copy.IsReportViaEmail(), source.IsReportViaEmail());
    EXPECT_EQ(copy.GetEmailAddress(), source.GetEmailAddress());
    EXPECT_EQ(copy.GetEmailText(), source.GetEmailText());
    EXPECT_EQ(copy.IsReportViaDialog(), source.IsReportViaDialog());
    EXPECT_EQ(copy.GetDialogMessage(), source.GetDialogMessage());
    EXPECT_EQ(copy.GetDialogType(), source.GetDialogType());
    EXPECT_EQ(copy.IsReportViaMultimedia(), source.IsReportViaMultimedia());
    EXPECT_EQ(copy.GetMultimediaClip(), source.GetMultimediaClip());
    EXPECT_EQ(copy.IsReportViaProgram(), source.IsReportViaProgram());
    EXPECT_EQ(copy.GetProgramName(), source.GetProgramName());
    EXPECT_EQ(copy.GetProgramParameters(), source.GetProgramParameters());
    EXPECT_EQ(copy.IsAcknowledgeRequired(), source.IsAcknowledgeRequired());
    EXPECT_EQ(copy.GetAutoAcknowledgeMinutes(), source.GetAutoAcknowledgeMinutes());
    // The reset minutes are compared although the reset switch always reads as off in these tests;
    // the delay is copied along with the other settings.
    EXPECT_EQ(copy.GetResetMinutes(), source.GetResetMinutes());
}

TEST(CCfgLogGroupLevelTest, ResetAndTimedOptionAreHeldButAnswerOff)
{
    CCfgLogGroupLevel level;
    level.SetResetEnabled(true);
    level.SetTimedOptionEnabled(true);
    level.SetTimedOptionMinutes(30);
    EXPECT_FALSE(level.IsResetEnabled());
    EXPECT_FALSE(level.IsTimedOptionEnabled());
    // The minutes follow the switch: the 30 set above is held but reads as 0.
    EXPECT_EQ(level.GetTimedOptionMinutes(), 0);
    // Held all the same: the record differs from one never set.
    EXPECT_FALSE(level == CCfgLogGroupLevel());
}

TEST(CCfgLogGroupLevelTest, CopyKeepsNamesAndNewFlagAndDropsTheUnusedSwitches)
{
    CCfgLogGroupLevel source;
    FillLevel(source);
    // The copy constructor reads its source through the same queries, so what they answer, not
    // what is held, ends up in the copy.
    const CCfgLogGroupLevel copy(source);
    EXPECT_EQ(copy.GetGroupName(), "Ops");
    EXPECT_EQ(copy.GetLevelName(), "Critical");
    EXPECT_EQ(copy.GetDescription(), "pages the on-call");
    EXPECT_FALSE(copy.IsNew());
    ExpectSettingsOf(copy, source);

    // The switches come through the queries, so the copy holds them off.
    CCfgLogGroupLevel expected;
    // The expected record is filled like the source and then changed only where the copy may
    // differ. Any other difference makes the equality below fail.
    FillLevel(expected);
    expected.SetResetEnabled(false);
    expected.SetTimedOptionEnabled(false);
    expected.SetTimedOptionMinutes(0);
    EXPECT_TRUE(copy == expected);
    // No query tells the copy and its source apart, yet they are unequal, because operator==
    // compares the held switches and minutes.
    EXPECT_FALSE(copy == source);

    // The copy above was not new and this one is, so the flag really comes from the source and is
    // not fixed by the constructor.
    CCfgLogGroupLevel fresh;
    fresh.SetLevelName("Info");
    EXPECT_TRUE(CCfgLogGroupLevel(fresh).IsNew());
}

TEST(CCfgLogGroupLevelTest, LevelFromAnothersSettingsTakesTheNameTwiceAndNoDescription)
{
    CCfgLogGroupLevel source;
    FillLevel(source);
    // The single name given goes into both the group and the level name, replacing Ops and
    // Critical from the source.
    const CCfgLogGroupLevel level("Backbone", source);
    EXPECT_EQ(level.GetLevelName(), "Backbone");
    EXPECT_EQ(level.GetGroupName(), "Backbone");
    EXPECT_EQ(level.GetDescription(), "");
    // The source is not new, so this constructor sets the flag itself, unlike the plain copy.
    EXPECT_TRUE(level.IsNew());
    ExpectSettingsOf(level, source);
    EXPECT_FALSE(level.IsResetEnabled());

    // This list states all differences from the source: both names, the empty description, the
    // three dropped switch values and the new flag.
    CCfgLogGroupLevel expected;
    FillLevel(expected);
    expected.SetGroupName("Backbone");
    expected.SetLevelName("Backbone");
    expected.SetDescription("");
    expected.SetResetEnabled(false);
    expected.SetTimedOptionEnabled(false);
    expected.SetTimedOptionMinutes(0);
    expected.SetNew(true);
    EXPECT_TRUE(level == expected);
}

TEST(CCfgLogGroupTest, CopyIsNewAndNamesKeepTheirSlash)
{
    CCfgLogGroup group;
    EXPECT_TRUE(group.IsNew());
    EXPECT_EQ(group.GetName(), "");
    EXPECT_EQ(group.GetDescription(), "");

    // Unlike device and class names, a log group name is stored as given, slash included.
    group.SetName("WAN/Core");
    group.SetDescription("backbone links");
    // Cleared so that the copy's new flag can only come from the copy constructor.
    group.SetNew(false);
    EXPECT_EQ(group.GetName(), "WAN/Core");

    const CCfgLogGroup copy(group);
    EXPECT_EQ(copy.GetName(), "WAN/Core");
    EXPECT_EQ(copy.GetDescription(), "backbone links");
    EXPECT_TRUE(copy.IsNew());
    // Name and description agree, so the new flag alone makes the two unequal. A copied group
    // therefore never equals a source that is no longer new.
    EXPECT_FALSE(copy == group);
}

} // namespace
