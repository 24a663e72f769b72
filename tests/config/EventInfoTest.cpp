// Event entries: kind names, the texts of each object type, the active
// event, copies, and the interval countdown in whole minutes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/CCfgClass.h"
#include "config/CCfgDevice.h"
#include "config/CCfgEvent.h"
#include "config/CCfgNet.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"

namespace {

using platform::OleDateTime;

// The rows sit on both sides of each range edge: 0, 16, 1000 and 1015 are the neighbours that must
// fall through to "Other Event". 2013 guards against reducing a kind modulo 1000, which would
// leave 13 and give "Slow Response". 1013 and 1014 have names of their own and do not follow
// device kinds 13 and 14.
TEST(EventInfoKinds, Names)
{
    struct Case {
        int kind;
        const char* name;
    };
    const Case cases[] = {
        {1, "High Traffic Volume"},
        {2, "Low Traffic Volume"},
        {3, "High % Increase in traffic"},
        {4, "High % Decrease in Traffic"},
        {5, "High Bandwidth Utilization"},
        {6, "Low Bandwidth Utilization"},
        {7, "Traffic high vs. Baseline"},
        {8, "Traffic low vs. Baseline"},
        {9, "Traffic rate high vs. Baseline"},
        {10, "Traffic rate low vs. Baseline"},
        {11, "Bandwidth Utilization high vs. Baseline"},
        {12, "Bandwidth Utilization low vs. Baseline"},
        {13, "Slow Response"},
        {14, "Device does not respond"},
        {15, "Device responds"},
        // Network kinds 1001-1012 share the device kind's name.
        {1001, "High Traffic Volume"},
        {1004, "High % Decrease in Traffic"},
        {1005, "High Bandwidth Utilization"},
        {1012, "Bandwidth Utilization low vs. Baseline"},
        {1013, "Error Limit"},
        {1014, "Device Discovery Event"},
        // Anything else.
        {0, "Other Event"},
        {16, "Other Event"},
        {-1, "Other Event"},
        {1000, "Other Event"},
        {1015, "Other Event"},
        {2013, "Other Event"},
    };
    for (const Case& c : cases) {
        EventInfo entry;
        entry.SetKind(c.kind);
        EXPECT_EQ(entry.GetKindName(), c.name) << c.kind;
    }
}

// One entry of each object type over records with known texts.
struct Records {
    // Entries made by Entry() point at these members, so a Records object must outlive the entries
    // taken from it.
    CCfgDevice device;
    CCfgClass deviceClass;
    CCfgNet network;
    CCfgDeviceEvent event;
    ExplorerInfo owner;

    Records()
    {
        device.SetName("web");
        device.SetDescription("front end");
        deviceClass.SetName("Servers");
        deviceClass.SetDescription("racks");
        network.SetName("lan");
        network.SetDescription("office");
        event.SetPrimaryGroup("Ops");
        event.SetPrimaryLevel("High");
        event.SetSecondaryGroup("Pager");
        event.SetSecondaryLevel("Urgent");
        event.SetMessageText("web is busy");
        event.SetResetWhenNormal(true);
        // 7 differs from the 11 expected for the other object types, so a row shows whether the
        // image came from the owner.
        owner.SetImage(7);
    }

    // The event record and the owner are the same for every type; what varies is the config
    // object. Types outside the three branches, such as 0, 4 and 5, get none, so their expected
    // texts cannot come from a record's name or description.
    EventInfo Entry(int objectType)
    {
        EventInfo entry;
        entry.SetObjectType(objectType);
        entry.SetEventRecord(&event);
        entry.SetOwner(&owner);
        if (objectType == EventInfo::kObjectDevice)
            entry.SetConfigObject(&device);
        else if (objectType == EventInfo::kObjectClass)
            entry.SetConfigObject(&deviceClass);
        else if (objectType == EventInfo::kObjectNetwork)
            entry.SetConfigObject(&network);
        return entry;
    }
};

TEST(EventInfoTexts, ByObjectType)
{
    struct Case {
        int objectType;
        const char* objectName;
        const char* description;
        const char* typeText;
        const char* message;
        const char* notify;
        const char* group1;
        const char* group2;
        const char* level1;
        const char* level2;
        int image;
        // The shared event record has its reset flag on, so the false expected for a class entry
        // follows from the object type and not from the record.
        bool resets;
    };
    const Case cases[] = {
        {1, "web", "front end", "Device", "web is busy", "web is busy", "Ops", "Pager", "High", "Urgent", 7, true},
        {3, "lan", "office", "Network", "web is busy", "web is busy", "Ops", "Pager", "High", "Urgent", 7, true},
        // A class event's message is shown in the log, but notifications
        // get none, nor group and level names.
        {2, "Servers", "racks", "", "web is busy", "", "", "", "", "", 11, false},
        {4, "Configure ", "", "", "Configure ", "", "", "", "", "", 11, false},
        {0, "Oops!", "Oops!", "", "Oops!", "", "", "", "", "", 11, false},
        {5, "Oops!", "Oops!", "", "Oops!", "", "", "", "", "", 11, false},
    };
    Records records;
    for (const Case& c : cases) {
        const EventInfo entry = records.Entry(c.objectType);
        SCOPED_TRACE(c.objectType);
        EXPECT_EQ(entry.GetObjectName(), c.objectName);
        EXPECT_EQ(entry.GetObjectDescription(), c.description);
        EXPECT_EQ(entry.GetObjectTypeText(), c.typeText);
        EXPECT_EQ(entry.GetMessageText(), c.message);
        EXPECT_EQ(entry.GetNotifyMessage(), c.notify);
        EXPECT_EQ(entry.GetGroupName(1), c.group1);
        EXPECT_EQ(entry.GetGroupName(2), c.group2);
        // Groups have no fallback as levels do: stage 3 gives an empty text, while GetLevelName(0)
        // gives the primary level.
        EXPECT_EQ(entry.GetGroupName(3), "");
        EXPECT_EQ(entry.GetLevelName(1), c.level1);
        EXPECT_EQ(entry.GetLevelName(0), c.level1); // any stage but 2 is the primary
        EXPECT_EQ(entry.GetLevelName(2), c.level2);
        EXPECT_EQ(entry.GetImageIndex(), c.image);
        EXPECT_EQ(entry.IsResetWhenNormal(), c.resets);
    }
}

TEST(EventInfoTexts, MissingRecordsGiveEmptyTexts)
{
    // An entry of a device whose records are gone (an edit copy discarded,
    // a deleted device) reads nothing through them.
    EventInfo entry;
    // The type alone is set. Event record, config object and owner stay unset, so each getter
    // below has to cope with a missing pointer, and the image falls back to the one for other
    // events although this is a device entry.
    entry.SetObjectType(EventInfo::kObjectDevice);
    EXPECT_EQ(entry.GetObjectName(), "");
    EXPECT_EQ(entry.GetObjectDescription(), "");
    EXPECT_EQ(entry.GetMessageText(), "");
    EXPECT_EQ(entry.GetNotifyMessage(), "");
    EXPECT_EQ(entry.GetGroupName(1), "");
    EXPECT_EQ(entry.GetLevelName(1), "");
    EXPECT_FALSE(entry.IsResetWhenNormal());
    EXPECT_EQ(entry.GetImageIndex(), EventInfo::kImageOtherEvent);
}

TEST(EventInfoActive, CopiesStartWithoutTheActiveEvent)
{
    // The active event is the event log's; the entry only keeps the pointer.
    int standIn = 0;
    // The cast pointer may be stored and compared but not read through, because no EventActive
    // exists at that address.
    auto* active = reinterpret_cast<EventActive*>(&standIn);
    EventInfo entry;
    EXPECT_EQ(entry.GetActive(), nullptr);
    entry.SetActive(active);
    EXPECT_EQ(entry.GetActive(), active);
    // Five minutes less one tick leaves 4, which is neither the starting value nor zero. The copy
    // must carry this 4 over while dropping the active event, so the two are shown to be treated
    // differently.
    StartScheduleCountdown(entry, OleDateTime(1899, 1, 1, 0, 5, 0));
    ASSERT_FALSE(TickScheduleCountdown(entry));

    const EventInfo copy(entry);
    EXPECT_EQ(copy.GetActive(), nullptr);
    EXPECT_EQ(copy.GetCountdown(), 4);
    entry.SetActive(nullptr);
    EXPECT_EQ(entry.GetActive(), nullptr);
}

// ---- Interval countdown -------------------------------------------------------------------

std::vector<int> DueTicks(EventInfo& entry, int ticks)
{
    // Ticks are numbered from 1, so an interval of 15 minutes gives 15 as its first result. The
    // later results show that the countdown restarts itself after coming due, since nothing here
    // starts it again.
    std::vector<int> due;
    for (int tick = 1; tick <= ticks; ++tick)
        if (TickScheduleCountdown(entry))
            due.push_back(tick);
    return due;
}

TEST(EventInfoCountdown, IntervalsComeDueAfterExactlyTheirMinutes)
{
    struct Case {
        OleDateTime schedule;
        int ticks;
        std::vector<int> due;
        std::int64_t started; // minutes right after the start
    };
    // An interval is a date counted from 1899-01-01 00:00, so 1899-01-02 12:00 is 36 hours, or 36
    // * 60 = 2160 minutes. These dates lie before the OLE zero day 1899-12-30, where the fraction
    // still counts forward: the two are -363.0 and -362.5, and plain subtraction would give half a
    // day instead of a day and a half.
    const Case cases[] = {
        // One minute: due at every tick.
        {OleDateTime(1899, 1, 1, 0, 1, 0), 4, {1, 2, 3, 4}, 1},
        {OleDateTime(1899, 1, 1, 0, 15, 0), 45, {15, 30, 45}, 15},
        // A day and a half: exactly at tick 2160, again at 4320.
        {OleDateTime(1899, 1, 2, 12, 0, 0), 4320, {2160, 4320}, 2160},
        // A zero interval is not interval-scheduled: never due.
        {OleDateTime(1899, 1, 1, 0, 0, 0), 10, {}, 0},
        // Another kind of schedule does not count down.
        {OleDateTime(1900, 1, 1, 0, 5, 0), 10, {}, 0},
        {EventInfo::NoSchedule(), 10, {}, 0},
    };
    for (const Case& c : cases) {
        EventInfo entry;
        StartScheduleCountdown(entry, c.schedule);
        EXPECT_EQ(entry.GetScheduleDate().GetDate(), c.schedule.GetDate());
        // Read before DueTicks runs, because the ticks change the countdown.
        EXPECT_EQ(entry.GetCountdown(), c.started) << c.schedule.Format("%Y-%m-%d %H:%M");
        EXPECT_EQ(DueTicks(entry, c.ticks), c.due) << c.schedule.Format("%Y-%m-%d %H:%M");
    }
    // The smallest step around the limit: zero minutes is no interval, one minute already is.
    EXPECT_FALSE(IsScheduleIntervalSet(OleDateTime(1899, 1, 1, 0, 0, 0)));
    EXPECT_TRUE(IsScheduleIntervalSet(OleDateTime(1899, 1, 1, 0, 1, 0)));
}

TEST(EventInfoCountdown, ANewEntryIsNeverDue)
{
    EventInfo entry;
    // The default date is in 1910, not among the 1899 dates that stand for intervals, so ticking
    // has nothing to count down.
    EXPECT_EQ(entry.GetScheduleDate().Format("%Y-%m-%d %H:%M"), "1910-01-01 00:00");
    EXPECT_EQ(DueTicks(entry, 5), std::vector<int>{});
}

} // namespace
