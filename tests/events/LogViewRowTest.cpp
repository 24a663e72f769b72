// The rows of the event lists made without a window: a log view's row of a
// configured entry (its fourth column the group or the level the filter
// passed it at, its status) and of a system entry, and a "Log Activity"
// row's texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/CCfgDevice.h"
#include "config/CCfgEvent.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "events/EventActive.h"
#include "events/LogActivityRow.h"
#include "events/LogDoc.h"
#include "events/LogViewRow.h"
#include "tests/events/EventLogFakeHost.h"
#include "tests/support/TempHome.h"

namespace {

// Wednesday 4 March 2026, 10:30.
const platform::OleDateTime kTime(2026, 3, 4, 10, 30, 0);

// A device "srv" whose "High Traffic Volume" event is in group "G" at level
// "High" and in group "S" at level "Crit", on an event log of its own.
class LogViewRowTest : public ::testing::Test {
protected:
    LogViewRowTest()
    {
        // The log is initialized on the host before a test makes an EventActive on it.
        m_Log.Initialize(m_Host);
        m_Device.SetName("srv");
        m_Record.SetKind(EVENT_HIGH_TRAFFIC_VOLUME);
        // The two pairs differ in every text, so a row that mixes up primary and secondary, or
        // group and level, fails its comparison.
        m_Record.SetPrimaryGroup("G");
        m_Record.SetPrimaryLevel("High");
        m_Record.SetSecondaryGroup("S");
        m_Record.SetSecondaryLevel("Crit");
        m_Record.SetMessageText("over the limit");
        m_Event.SetKind(EVENT_HIGH_TRAFFIC_VOLUME);
        m_Event.SetObjectType(EventInfo::kObjectDevice);
        // The event is given addresses of the fixture's own members, so they must live as long as
        // it does.
        m_Event.SetConfigObject(&m_Device);
        m_Event.SetEventRecord(&m_Record);
        m_Event.SetOwner(&m_Item);
    }

    // The declaration order matters. m_Host is built from the path of m_Folder, and members are
    // destroyed in reverse, so the log goes first, then the event, then the item, record and
    // device it points to, and the folder last.
    TempFolder m_Folder{"korvane-logrow"};
    FakeHost m_Host{m_Folder.Path().string()};
    CCfgDevice m_Device;
    CCfgEvent m_Record;
    ExplorerInfo m_Item;
    EventInfo m_Event;
    LogDoc m_Log;
};

struct FourthColumnCase {
    const char* name;
    // True asks for the primary group, and the stage then has no influence on the text.
    bool groupColumn;
    // Read only when groupColumn is false: 1 picks the primary level, 2 the secondary one.
    int levelStage;
    std::string text;
};

class LogViewRowFourthColumn : public LogViewRowTest, public ::testing::WithParamInterface<FourthColumnCase> {};

TEST_P(LogViewRowFourthColumn, ShowsTheGroupOrTheLevelOfTheStage)
{
    // The entry is constructed directly instead of being raised through the log, so its id is
    // chosen here and the 7 can be checked in the row.
    const EventActive entry(m_Log, 7, m_Event, kTime);
    const LogViewRow row = LogViewRow::FromEvent(entry, GetParam().levelStage, GetParam().groupColumn);
    EXPECT_EQ(row.GetText(LogViewRow::COLUMN_GROUP), GetParam().text);
    EXPECT_EQ(row.m_EntryId, 7u);
    EXPECT_FALSE(row.m_System);
    EXPECT_EQ(row.GetText(LogViewRow::COLUMN_STATUS), "Active");
    EXPECT_EQ(row.GetText(LogViewRow::COLUMN_OBJECT), "srv");
    EXPECT_EQ(row.GetText(LogViewRow::COLUMN_EVENT), "High Traffic Volume");
    EXPECT_EQ(row.GetText(LogViewRow::COLUMN_TIME), "Wed 04 Mar 10:30");
    EXPECT_EQ(row.GetText(LogViewRow::COLUMN_MESSAGE), "over the limit");
    // The row also keeps the time as a date number. The text shows neither year nor seconds, so it
    // could not stand in for this value.
    EXPECT_EQ(row.m_Time, kTime.GetDate());
}

// The second case is the telling one: at stage 2 the column still reads "G", not "S", because a
// group column stays with the primary group. Without a group column the same entry reads "High" at
// stage 1 and "Crit" at stage 2.
INSTANTIATE_TEST_SUITE_P(
    Rows, LogViewRowFourthColumn,
    ::testing::Values(FourthColumnCase{"TheGroupInAViewWithAGroupColumn", true, 1, "G"},
                      FourthColumnCase{"ThePrimaryGroupWhateverTheStage", true, 2, "G"},
                      FourthColumnCase{"ThePrimaryLevelAtStageOne", false, 1, "High"},
                      FourthColumnCase{"TheSecondaryLevelAtStageTwo", false, 2, "Crit"}),
    [](const ::testing::TestParamInfo<FourthColumnCase>& info) { return std::string(info.param.name); });

TEST_F(LogViewRowTest, AnAcknowledgedEntrysRowShowsAck)
{
    EventActive entry(m_Log, 7, m_Event, kTime);
    // The stage is set on the entry itself, so the row's "Ack" comes from this field alone and no
    // acknowledge in the log is involved.
    entry.m_Stage = EventActive::kStageAcknowledged;
    const LogViewRow row = LogViewRow::FromEvent(entry, 1, true);
    EXPECT_TRUE(row.m_Acked);
    EXPECT_EQ(row.GetText(LogViewRow::COLUMN_STATUS), "Ack");
}

TEST_F(LogViewRowTest, ASystemEntrysRowIsTheSystemWithItsMessageAndTextAndNoFourthColumn)
{
    SystemEventInfo started;
    started.m_MessageId = 493;
    started.m_Text = "on eth0";
    // Left as constructed, without a message number. It is later passed with the same entry, whose
    // own information has number 493, which shows that the event text is taken from the second
    // argument of FromSystem.
    SystemEventInfo unnamed;
    // The entry owns a copy of the information, so started remains usable for the calls below.
    const EventActive entry(m_Log, 9, std::make_unique<SystemEventInfo>(started), kTime);

    const LogViewRow row = LogViewRow::FromSystem(entry, started);
    EXPECT_TRUE(row.m_System);
    EXPECT_EQ(row.GetText(LogViewRow::COLUMN_STATUS), "Active");
    EXPECT_EQ(row.GetText(LogViewRow::COLUMN_OBJECT), "System");
    EXPECT_EQ(row.GetText(LogViewRow::COLUMN_EVENT), "Monitor started");
    EXPECT_EQ(row.GetText(LogViewRow::COLUMN_GROUP), "");
    EXPECT_EQ(row.GetText(LogViewRow::COLUMN_MESSAGE), "on eth0");
    // Without a message number the event column is empty.
    EXPECT_EQ(LogViewRow::FromSystem(entry, unnamed).GetText(LogViewRow::COLUMN_EVENT), "");
    EXPECT_EQ(row.GetText(LogViewRow::COLUMN_COUNT), "");
}

TEST(LogActivityRowTest, ShowsTheObjectTheEventWithASystemEventsTextTheTimeAndTheAction)
{
    LogTransaction ack;
    ack.m_ObjectName = "srv";
    ack.m_ObjectType = LogTransaction::OBJECT_DEVICE;
    ack.m_Kind = EVENT_HIGH_TRAFFIC_VOLUME;
    ack.m_Action = LogTransaction::ACTION_ACK;
    ack.m_Time = kTime;
    // The four texts are compared as a whole, in the order object, event, time, action.
    EXPECT_EQ(LogActivityRow(ack).m_Texts,
              (LogActivityRow::Texts{"srv", "High Traffic Volume", "Wed 04 Mar 10:30", "Ack"}));

    // The action is left at its default, which the row shows as "Active". The message and its text
    // share one column here, joined by a space, while a log view's row keeps them apart in its
    // event and message columns.
    LogTransaction started;
    started.m_ObjectName = "System";
    started.m_ObjectType = LogTransaction::OBJECT_SYSTEM;
    started.m_Kind = LogTransaction::KIND_SYSTEM;
    started.m_MessageId = 493;
    started.m_MessageText = "on eth0";
    started.m_Time = kTime;
    EXPECT_EQ(LogActivityRow(started).m_Texts,
              (LogActivityRow::Texts{"System", "Monitor started on eth0", "Wed 04 Mar 10:30", "Active"}));
}

} // namespace
