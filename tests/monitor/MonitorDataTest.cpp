// The head of the standing queries and their replies: creation and due
// time from an injected clock, the shortest period, copies that are never
// installed, the enumeration texts and the display window's count rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "capture/accounting/DataSetClock.h"
#include "monitor/MonitorData.h"
#include "monitor/MonitorDataItemDisplay.h"
#include "tests/monitor/MonitorActionTestSupport.h"

namespace {

using monitor_test::AtMilliseconds;
using monitor_test::Seconds;

// Concrete MonitorData for these tests: the inherited constructors build it, Activate succeeds
// without doing anything, and the destructor reports through m_Deleted, so a test can see when the
// base class deletes the object.
class TestData : public MonitorData {
public:
    using MonitorData::MonitorData;
    ~TestData() override
    {
        // Most tests build the object on the stack and leave the pointer null. A flag that is set
        // must outlive the object, since it is written during destruction.
        if (m_Deleted != nullptr)
            *m_Deleted = true;
    }
    bool Activate(ActiveDataSet*) override { return true; }

    // Set when the object is destroyed.
    bool* m_Deleted = nullptr;
};

TEST(MonitorData, CreateTimeComesFromTheClockAndTheFirstDueTimeIsOnePeriodLater)
{
    // The clock stands at 3,700 ms and the period is 5 s, so the first due time is 8,700 ms: it
    // counts from the creation time, not from a rounded second.
    const SettableClock clock(AtMilliseconds(3'700));
    const TestData data(0x1234, 3, 2, MonitorData::TARGET_CURRENT, MonitorData::DATA_CUMULATIVE, Seconds(5), 7, clock);
    EXPECT_EQ(data.GetCreateTime(), AtMilliseconds(3'700));
    EXPECT_EQ(data.GetUpdateTime(), AtMilliseconds(8'700));
    EXPECT_EQ(data.GetIdentifier(), 0x1234u);
    EXPECT_EQ(data.GetAttachMode(), 3);
    EXPECT_EQ(data.GetScope(), 2);
    EXPECT_EQ(data.GetTarget(), MonitorData::TARGET_CURRENT);
    EXPECT_EQ(data.GetDataType(), MonitorData::DATA_CUMULATIVE);
    EXPECT_EQ(data.GetRepetitions(), 7u);
    EXPECT_FALSE(data.IsInstalled());
}

TEST(MonitorData, APeriodBelowOneSecondIsRaisedToOneSecond)
{
    // Zero, negative and half-second periods all become 1 s. Exactly 1 s stays, and 1,500 ms stays
    // 1,500 ms, so the rule is a lower limit and not a rounding to whole seconds.
    const struct {
        TimeSpan m_Period;
        TimeSpan m_Stored;
    } cases[] = {
        {TimeSpan(), Seconds(1)},
        {Seconds(-5), Seconds(1)},
        {TimeSpan(500, TimeUnitMilliseconds), Seconds(1)},
        {Seconds(1), Seconds(1)},
        {TimeSpan(1500, TimeUnitMilliseconds), TimeSpan(1500, TimeUnitMilliseconds)},
        {Seconds(300), Seconds(300)},
    };
    const SettableClock clock(AtMilliseconds(0));
    for (const auto& c : cases) {
        const TestData data(1, 3, 2, MonitorData::TARGET_TOTAL, MonitorData::DATA_PERIODIC, c.m_Period, 0, clock);
        EXPECT_EQ(data.GetPeriod(), c.m_Stored) << c.m_Period.GetRaw();
        // The due time has to use the raised period: with -5 s asked for, it is 1 s after creation
        // and not 5 s before it.
        EXPECT_EQ(data.GetUpdateTime(), AddToTimestamp(AtMilliseconds(0), c.m_Stored)) << c.m_Period.GetRaw();
    }
}

TEST(MonitorData, ACopyIsNeverInstalled)
{
    const SettableClock clock(AtMilliseconds(1'000));
    // Both states of the source are tried. With an uninstalled source alone, a constructor that
    // simply copied the flag would pass as well.
    for (const bool installed : {false, true}) {
        TestData source(9, 3, 2, MonitorData::TARGET_LATEST, MonitorData::DATA_PERIODIC, Seconds(10), 4, clock);
        source.SetInstalled(installed);
        const TestData copy(source);
        EXPECT_FALSE(copy.IsInstalled());
        EXPECT_EQ(copy.GetIdentifier(), 9u);
        EXPECT_EQ(copy.GetTarget(), MonitorData::TARGET_LATEST);
        EXPECT_EQ(copy.GetCreateTime(), source.GetCreateTime());
        EXPECT_EQ(copy.GetUpdateTime(), source.GetUpdateTime());
        EXPECT_EQ(copy.GetRepetitions(), 4u);
    }
}

TEST(MonitorData, UninstallDeletesTheObject)
{
    bool deleted = false;
    // The object must come from new, because Uninstall deletes it. After that call the pointer
    // dangles, so the test looks only at its own flag and has no delete of its own.
    auto* data = new TestData(1, 3, 2, MonitorData::TARGET_TOTAL, MonitorData::DATA_PERIODIC, Seconds(1), 0);
    data->m_Deleted = &deleted;
    data->Uninstall();
    EXPECT_TRUE(deleted);
}

TEST(MonitorData, EnumerationTexts)
{
    // The named targets are 0, 1, 2 and 4, so 3 is a gap inside the range and must give the
    // fallback text just as -1 does. Each function has its own fallback: "target?", "type?" or
    // "mode?".
    const struct {
        const char* (*m_Name)(std::int32_t);
        std::int32_t m_Value;
        const char* m_Text;
    } cases[] = {
        {MonitorData::GetTargetName, 0, "TARGET_NONE"},
        {MonitorData::GetTargetName, 1, "TARGET_TOTAL"},
        {MonitorData::GetTargetName, 2, "TARGET_CURRENT"},
        {MonitorData::GetTargetName, 3, "target?"},
        {MonitorData::GetTargetName, 4, "TARGET_LATEST"},
        {MonitorData::GetTargetName, -1, "target?"},
        {MonitorData::GetDataTypeName, 0, "DATA_NONE"},
        {MonitorData::GetDataTypeName, 1, "DATA_PERIODIC"},
        {MonitorData::GetDataTypeName, 2, "DATA_CUMULATIVE"},
        {MonitorData::GetDataTypeName, 3, "type?"},
        {MonitorDataReply::GetModeName, 0, "MODE_INITIALIZE"},
        {MonitorDataReply::GetModeName, 1, "MODE_UPDATE"},
        {MonitorDataReply::GetModeName, 2, "mode?"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.m_Name(c.m_Value), c.m_Text) << c.m_Value;
}

TEST(MonitorData, DumpShowsTheIdentifierInHexAndAnUnknownTargetAsTargetQuestion)
{
    const SettableClock clock(AtMilliseconds(0));
    // Target 3 is one of the values without a name, so the row has to show the fallback text in
    // the target's column.
    const TestData data(0xDEADBEEF, 3, 2, 3, MonitorData::DATA_CUMULATIVE, Seconds(5), 0, clock);
    const std::string row = data.FormatMembers(DumpStyleBare | DumpSeparatorPad);
    // The identifier opens the row; the data type follows the target's
    // column (15 wide).
    EXPECT_EQ(row.rfind("$0xdeadbeef", 0), 0u) << row;
    const std::size_t target = row.find("target?");
    // This has to stop the test: with npos, the target + 15 below would wrap round to 14 and
    // compare against a meaningless column.
    ASSERT_NE(target, std::string::npos) << row;
    // "target?" has 7 characters, so 8 blanks of padding must follow before the data type begins.
    EXPECT_EQ(row.find("DATA_CUMULATIVE"), target + 15) << row;
    EXPECT_EQ(data.FormatMemberHeader(DumpSeparatorPad).rfind("ID", 0), 0u);
    EXPECT_NE(data.FormatDump().find("m_Target=<target?>"), std::string::npos) << data.FormatDump();
}

TEST(MonitorDataReply, CopyKeepsIdentifierModeAndRange)
{
    const TimeRange range(AtMilliseconds(0), AtMilliseconds(5'000));
    const MonitorDataReply reply(42, MonitorDataReply::MODE_UPDATE, range);
    const MonitorDataReply copy(reply);
    EXPECT_EQ(copy.GetIdentifier(), 42u);
    EXPECT_EQ(copy.GetMode(), MonitorDataReply::MODE_UPDATE);
    EXPECT_EQ(copy.GetRange().GetRangeStart(), AtMilliseconds(0));
    EXPECT_EQ(copy.GetRange().GetRangeEnd(), AtMilliseconds(5'000));
    // The bare row starts with the identifier 42 in hex, 0x2a, then the mode as its number, 1 for
    // MODE_UPDATE. Finding the text at position 0 with rfind makes this a test of the prefix.
    EXPECT_EQ(copy.FormatMembers(DumpStyleBare | DumpSeparatorBlank).rfind("$0x2a 1 ", 0), 0u);
}

TEST(MonitorDataItemDisplay, CountZeroMeansAllAndActivityFollowsSpanAndCount)
{
    // Two arguments are first and count, three are span, first and count. A positive count or a
    // positive span makes the window active; a first position of 5 alone does not, nor does a span
    // of -60 s.
    const struct {
        MonitorDataItemDisplay m_Window;
        std::int32_t m_Count;
        bool m_Active;
    } cases[] = {
        {MonitorDataItemDisplay(), -1, false},
        {MonitorDataItemDisplay(5, -1), -1, false},
        {MonitorDataItemDisplay(0, 3), 3, true},
        {MonitorDataItemDisplay(Seconds(60), 0, -1), -1, true},
        {MonitorDataItemDisplay(Seconds(-60), 0, -1), -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.m_Window.GetCount(), c.m_Count);
        EXPECT_EQ(c.m_Window.IsActive(), c.m_Active);
    }
    MonitorDataItemDisplay window(Seconds(60), 10, 25);
    // Zero is stored as -1, the same value a default window has, so readers need to test for only
    // one "all" value. The later 7 shows that a real count can replace it.
    window.SetCount(0);
    EXPECT_EQ(window.GetCount(), -1);
    window.SetCount(7);
    EXPECT_EQ(window.GetCount(), 7);
    MonitorDataItemDisplay copy;
    copy.Copy(window);
    EXPECT_EQ(copy.GetSpan(), Seconds(60));
    EXPECT_EQ(copy.GetFirst(), 10);
    EXPECT_EQ(copy.GetCount(), 7);
}

} // namespace
