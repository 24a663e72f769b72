// The log views on an event log of their own: what each filter lets
// through (device, network, log group with its level, all events with the
// system events), rows kept up to date by the posted hints (also when the
// entry has gone before its hint arrives), acknowledge and reset from the
// row's popup and by double click, sorting by each column, and printing
// every row over as many pages as it takes.
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QIcon>
#include <QPrinter>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/CCfgDevice.h"
#include "config/CCfgEvent.h"
#include "config/CCfgNet.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "events/LogDoc.h"
#include "events/LogTemplateDoc.h"
#include "events/LogView.h"
#include "platform/ui/Pictures.h"
#include "tests/events/EventLogFakeHost.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/PrintPreview.h"
#include "tests/support/TempHome.h"

namespace {

// Devices, networks and their events, an event log on a fake application
// and log views made on it.
class LogViewTest : public ::testing::Test {
protected:
    // The log gets its host before any test raises an event or makes a view on it.
    LogViewTest() { m_Log.Initialize(m_Host); }

    ~LogViewTest() override
    {
        // The views go before the log they show.
        m_Views.clear();
    }

    // Tests fill this by position, as in {"db", false, "H", "Low", "G", "Crit"}, so the order of
    // the fields is part of its use: a field put in the middle would shift the values of the
    // calls. The secondary pair is empty unless given, which leaves the event in one group only.
    struct EventFields {
        std::string object;
        bool network = false;
        std::string primaryGroup = "G";
        std::string primaryLevel = "High";
        std::string secondaryGroup{};
        std::string secondaryLevel{};
        std::string message = "over the limit";
    };

    // Builds the configuration of one event and keeps it in the fixture; the log hears nothing
    // until Raise. The reference stays valid as more events are added, because the vectors hold
    // pointers and growing them does not move the objects.
    EventInfo& AddEvent(const EventFields& fields)
    {
        auto record = std::make_unique<CCfgEvent>();
        record->SetKind(EVENT_HIGH_TRAFFIC_VOLUME);
        record->SetCount(0);
        record->SetPrimaryGroup(fields.primaryGroup);
        record->SetPrimaryLevel(fields.primaryLevel);
        record->SetSecondaryGroup(fields.secondaryGroup);
        record->SetSecondaryLevel(fields.secondaryLevel);
        record->SetMessageText(fields.message);
        auto event = std::make_unique<EventInfo>();
        event->SetKind(EVENT_HIGH_TRAFFIC_VOLUME);
        if (fields.network) {
            auto network = std::make_unique<CCfgNet>();
            network->SetName(fields.object);
            event->SetObjectType(EventInfo::kObjectNetwork);
            // The plain pointer is taken before the ownership moves into the vector. The network
            // itself stays at its address, so the pointer remains good.
            event->SetConfigObject(network.get());
            m_Networks.push_back(std::move(network));
        } else {
            auto device = std::make_unique<CCfgDevice>();
            device->SetName(fields.object);
            event->SetObjectType(EventInfo::kObjectDevice);
            event->SetConfigObject(device.get());
            m_Devices.push_back(std::move(device));
        }
        event->SetEventRecord(record.get());
        // All events share this one item, so a picture set on m_Item applies to each of them.
        event->SetOwner(&m_Item);
        m_Records.push_back(std::move(record));
        m_Events.push_back(std::move(event));
        return *m_Events.back();
    }

    // Raises the event and hands back its active entry. The event must have an entry afterwards,
    // since the pointer is followed unchecked, and the reference must not be used once that entry
    // has been cleared. The default time is taken anew at each call.
    EventActive& Raise(EventInfo& event, const platform::OleDateTime& time = platform::OleDateTime::GetCurrentTime())
    {
        m_Log.RaiseEvent(event, time);
        return *event.GetActive();
    }

    // A view set up as its creator would, filled and registered with the log.
    LogView& MakeView(int kind, int mode, const std::string& name = std::string())
    {
        m_Views.push_back(std::make_unique<LogView>(m_Log));
        LogView& view = *m_Views.back();
        view.Configure(kind);
        view.SetFilterMode(mode);
        // The name goes to the one setter that belongs to the mode. With FILTER_LOG_GROUP an empty
        // name means no restriction, which is how the tests get a view of all events.
        if (mode == LogView::FILTER_DEVICE)
            view.SetDeviceName(name);
        else if (mode == LogView::FILTER_NETWORK)
            view.SetNetworkName(name);
        else
            view.SetLogGroupName(name);
        // Kind, mode and name have to be set by now, as this fill already applies them to the
        // entries in the log. Entries raised later reach the view through the hints it gets once
        // registered.
        view.OnInitialUpdate();
        view.RegisterWithEventLog();
        return view;
    }
    // A view of every event with one row per device "dev000", "dev001", ...
    LogView& ViewWithDeviceRows(int count)
    {
        // The view is made first, so every row arrives by a hint and not by the first fill. As new
        // rows go to the top, the last device ends up in row 0 and "dev000" in the bottom row.
        LogView& view = MakeView(LogView::KIND_ALL_EVENTS, LogView::FILTER_LOG_GROUP);
        for (int i = 0; i < count; ++i) {
            char name[16];
            // Padding to three digits keeps the names equally long up to 999, so none of them is
            // contained in another and a plain text search finds the right one.
            std::snprintf(name, sizeof name, "dev%03d", i);
            Raise(AddEvent({name}));
        }
        Deliver();
        return view;
    }

    // Runs the posted hints.
    static void Deliver() { QCoreApplication::processEvents(); }

    // "object/fourth column/status" of every row, in row order.
    static std::vector<std::string> Rows(const LogView& view)
    {
        // A configured entry gives for example "db/Crit/Active". A system entry has no fourth
        // column, so its two slashes meet: "System//Active".
        std::vector<std::string> rows;
        for (int row = 0; row < view.GetRowCount(); ++row)
            rows.push_back(view.GetRowText(row, LogView::COLUMN_OBJECT) + "/" +
                           view.GetRowText(row, LogView::COLUMN_GROUP) + "/" +
                           view.GetRowText(row, LogView::COLUMN_STATUS));
        return rows;
    }
    // The object names in row order, unsorted, for the tests that check the order itself.
    static std::vector<std::string> Objects(const LogView& view)
    {
        std::vector<std::string> objects;
        for (int row = 0; row < view.GetRowCount(); ++row)
            objects.push_back(view.GetRowText(row, LogView::COLUMN_OBJECT));
        return objects;
    }

    // Destruction runs from the bottom up: views before the log, the log before the events, and
    // the events before the records, networks, devices and item they point to. Moving a member can
    // leave one of these pointers dangling.
    TempFolder m_Folder{"korvane-logview"};
    FakeHost m_Host{m_Folder.Path().string()};
    ExplorerInfo m_Item;
    std::vector<std::unique_ptr<CCfgDevice>> m_Devices;
    std::vector<std::unique_ptr<CCfgNet>> m_Networks;
    std::vector<std::unique_ptr<CCfgEvent>> m_Records;
    std::vector<std::unique_ptr<EventInfo>> m_Events;
    LogDoc m_Log;
    std::vector<std::unique_ptr<LogView>> m_Views;
};

// ---- Filters ------------------------------------------------------------------------------

struct FilterCase {
    const char* name;
    // Also decides the heading of the fourth column: in the cases below KIND_LOG_GROUP has
    // "Level", the other kinds "Group".
    int kind;
    int mode;
    std::string filterName;
    // Sorted "object/fourth column/status" of the rows shown.
    std::vector<std::string> rows;
    // The heading expected over that column, read from the list's model.
    std::string fourthColumn;
};

class LogViewFilter : public LogViewTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(LogViewFilter, ShowsTheEventsItsFilterLetsThrough)
{
    const FilterCase& c = GetParam();
    // Raised before the view exists (its first fill) and after (the hints).
    Raise(AddEvent({"srv", false, "G", "High"}));
    m_Log.AddSystemEvent(492, std::string());
    LogView& view = MakeView(c.kind, c.mode, c.filterName);
    // This event is in H at "Low" and in G at "Crit". A view of group H therefore shows
    // "db/Low/Active", one of group G "db/Crit/Active", and the view of all events names the
    // primary group: "db/H/Active".
    Raise(AddEvent({"db", false, "H", "Low", "G", "Crit"}));
    Raise(AddEvent({"lan", true, "H", "Low"}));
    Deliver();
    std::vector<std::string> rows = Rows(view);
    // The order of the rows is not the subject here. This sort compares case-sensitively, so
    // "System" comes before "db" in the expected lists.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(view.GetList()->model()->headerData(LogView::COLUMN_GROUP, Qt::Horizontal).toString().toStdString(),
              c.fourthColumn);
}

INSTANTIATE_TEST_SUITE_P(
    Views, LogViewFilter,
    ::testing::Values(
        FilterCase{"AllEventsWithTheSystemEvent", LogView::KIND_ALL_EVENTS, LogView::FILTER_LOG_GROUP, "",
                   {"System//Active", "db/H/Active", "lan/H/Active", "srv/G/Active"}, "Group"},
        FilterCase{"ADeviceViewOnlyItsDevice", LogView::KIND_DEVICE, LogView::FILTER_DEVICE, "srv",
                   {"srv/G/Active"}, "Group"},
        FilterCase{"ADeviceNameComparedCaseSensitively", LogView::KIND_DEVICE, LogView::FILTER_DEVICE, "SRV", {},
                   "Group"},
        FilterCase{"ANetworkViewOnlyItsNetwork", LogView::KIND_NETWORK, LogView::FILTER_NETWORK, "lan",
                   {"lan/H/Active"}, "Group"},
        FilterCase{"AGroupViewPrimaryAndSecondaryMembersWithTheirLevels", LogView::KIND_LOG_GROUP,
                   LogView::FILTER_LOG_GROUP, "G", {"db/Crit/Active", "srv/High/Active"}, "Level"},
        FilterCase{"AnotherGroupViewOnlyItsMembers", LogView::KIND_LOG_GROUP, LogView::FILTER_LOG_GROUP, "H",
                   {"db/Low/Active", "lan/Low/Active"}, "Level"}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST_F(LogViewTest, ARowShowsThePictureOfItsObjectAndASystemRowTheSystemEventsPicture)
{
    // Set on the item that owns all events of the fixture, and before the row is made.
    m_Item.SetImage(7); // a server
    LogView& view = MakeView(LogView::KIND_ALL_EVENTS, LogView::FILTER_LOG_GROUP);
    Raise(AddEvent({"srv"}));
    m_Log.AddSystemEvent(492, std::string());
    Deliver();
    ASSERT_EQ(view.GetRowCount(), 2);
    // Icons have no equality operator, so their cache keys are compared. Copies of one icon share
    // a key, which means PictureIcon has to give the same icon for a picture each time it is
    // asked.
    std::vector<qint64> icons;
    for (int row = 0; row < view.GetRowCount(); ++row)
        icons.push_back(
            qvariant_cast<QIcon>(view.GetList()->model()->index(row, LogView::COLUMN_STATUS).data(Qt::DecorationRole))
                .cacheKey());
    // The newest row is at the top.
    EXPECT_EQ(icons, (std::vector<qint64>{ui::PictureIcon(ui::Picture::ItemSystemEvent).cacheKey(),
                                          ui::PictureIcon(ui::Picture::ItemServer).cacheKey()}));
}

TEST_F(LogViewTest, ALogWindowTakesItsGroupFromItsDocument)
{
    Raise(AddEvent({"srv", false, "G", "High"}));
    Raise(AddEvent({"db", false, "H", "Low"}));
    m_Log.AddSystemEvent(492, std::string());
    // Documents of the test's own: not deleted when they lose their views.
    LogTemplateDoc group;
    group.m_bAutoDelete = false;
    // The name a document is opened with becomes the group of its view: "G" here, and the empty
    // name below for all events.
    ASSERT_TRUE(group.OnOpenDocument("G"));
    LogTemplateDoc all;
    all.m_bAutoDelete = false;
    ASSERT_TRUE(all.OnOpenDocument(""));
    auto groupView = std::make_unique<LogView>(m_Log);
    auto allView = std::make_unique<LogView>(m_Log);
    // The view must belong to its document before its initial update, because it takes the group
    // from there. Nothing else is configured on these two views, and they are not registered with
    // the log.
    group.AddView(groupView.get());
    all.AddView(allView.get());
    groupView->OnInitialUpdate();
    allView->OnInitialUpdate();
    EXPECT_EQ(groupView->GetLogGroupName(), "G");
    EXPECT_EQ(Rows(*groupView), std::vector<std::string>{"srv/High/Active"});
    // The two configured events and the system event, where the group view has only the one that
    // is in G.
    EXPECT_EQ(allView->GetRowCount(), 3);
    EXPECT_TRUE(allView->IsShowingSystemEvents());
    EXPECT_FALSE(groupView->IsShowingSystemEvents());
    // Updates of the document reach the view directly.
    EventActive& later = Raise(AddEvent({"web", false, "G", "High"}));
    // No posted hints are run in this test, so the second row can only come from this call. The
    // entry travels as its id, wrapped by ObjectOfEntryId.
    group.UpdateAllViews(nullptr, LogDoc::kHintEventReported, LogDoc::ObjectOfEntryId(later.GetId()));
    EXPECT_EQ(groupView->GetRowCount(), 2);
    // Locals are destroyed in reverse order, so the views die before the documents. They are
    // detached first so that no document is left with a pointer to a view that is gone.
    group.RemoveView(groupView.get());
    all.RemoveView(allView.get());
}

// ---- Hints, acknowledge and reset ---------------------------------------------------------

TEST_F(LogViewTest, AcknowledgingFromTheRowsPopupShowsAckInEveryViewThatShowsIt)
{
    // With this set, the first action offered for an entry is to acknowledge it, and only the next
    // one clears it.
    m_Host.Level("G", "High").SetAcknowledgeRequired(true);
    m_Host.Level("G", "High").SetAutoAcknowledgeMinutes(5);
    LogView& all = MakeView(LogView::KIND_ALL_EVENTS, LogView::FILTER_LOG_GROUP);
    LogView& device = MakeView(LogView::KIND_DEVICE, LogView::FILTER_DEVICE, "srv");
    LogView& group = MakeView(LogView::KIND_LOG_GROUP, LogView::FILTER_LOG_GROUP, "G");
    Raise(AddEvent({"srv", false, "G", "High"}));
    Deliver();
    ASSERT_EQ(device.GetRowCount(), 1);
    EXPECT_EQ(device.ContextPopupOf(0), LogView::kPopupAcknowledge);

    // A command from the popup acts on the hit row, so the test sets it as a click would.
    device.SetHitRow(0);
    EXPECT_TRUE(device.OnCommand(LogView::ID_LOG_ACKNOWLEDGE));
    // The command was given to one view; the other two learn of the change from the hints run
    // here.
    Deliver();
    for (LogView* view : {&all, &device, &group}) {
        ASSERT_EQ(view->GetRowCount(), 1);
        EXPECT_EQ(view->GetRowText(0, LogView::COLUMN_STATUS), "Ack");
    }
    // Now the row's next action is to clear: the popup offers reset, and
    // a double click clears it from every view.
    EXPECT_EQ(group.ContextPopupOf(0), LogView::kPopupReset);
    group.OnRowDoubleClicked(0);
    Deliver();
    EXPECT_EQ(all.GetRowCount() + device.GetRowCount() + group.GetRowCount(), 0);
    EXPECT_TRUE(m_Log.GetActiveEvents().empty());
}

TEST_F(LogViewTest, ResetFromThePopupRemovesTheRowAndACommandWithoutHitRowDoesNothing)
{
    LogView& all = MakeView(LogView::KIND_ALL_EVENTS, LogView::FILTER_LOG_GROUP);
    Raise(AddEvent({"srv"}));
    m_Log.AddSystemEvent(492, std::string());
    Deliver();
    ASSERT_EQ(all.GetRowCount(), 2);
    // The command counts as handled even though no row was hit, and both entries stay in the log.
    EXPECT_TRUE(all.OnCommand(LogView::ID_LOG_RESET));
    EXPECT_EQ(m_Log.GetActiveEvents().size(), 2u);
    // The hit row is set again for each round, since the row it named has been removed. Row 0 is
    // first the system entry, the newer one, and then "srv", so both sorts of entry are reset: 2
    // rows, then 1, then 0.
    for (int left = 2; left > 0; --left) {
        all.SetHitRow(0);
        all.OnCommand(LogView::ID_LOG_RESET);
        Deliver();
        EXPECT_EQ(all.GetRowCount(), left - 1);
    }
    EXPECT_TRUE(m_Log.GetActiveEvents().empty());
}

TEST_F(LogViewTest, AnEntryRemovedWhileItsHintsAreQueuedLeavesEveryViewClean)
{
    LogView& all = MakeView(LogView::KIND_ALL_EVENTS, LogView::FILTER_LOG_GROUP);
    LogView& group = MakeView(LogView::KIND_LOG_GROUP, LogView::FILTER_LOG_GROUP, "G");
    // Shown, then acknowledged and removed with both hints still queued.
    m_Host.Level("G", "High").SetAcknowledgeRequired(true);
    EventActive& shown = Raise(AddEvent({"srv", false, "G", "High"}));
    Deliver();
    m_Log.AcknowledgeEvent(shown);
    // The same entry as shown, reached through its event. After this call the reference must not
    // be used any more.
    m_Log.ClearActiveEvent(*m_Events.back()->GetActive());
    // Reported and removed before the views heard of either.
    EventActive& unseen = Raise(AddEvent({"db", false, "G", "High"}));
    m_Log.RemoveActiveEvent(unseen);
    m_Log.AddSystemEvent(492, std::string());
    // The active events are ordered by id and the newest has the highest, so the last key is that
    // of the system event just added.
    const std::uint64_t system = m_Log.GetActiveEvents().rbegin()->first;
    m_Log.ClearActiveEvent(*m_Log.FindActiveEvent(system));
    Deliver();
    EXPECT_EQ(all.GetRowCount(), 0);
    EXPECT_EQ(group.GetRowCount(), 0);
    // Hints of ids nobody knows any more change nothing.
    for (int hint : {256, 512, 768, 1024, 1280})
        all.OnHint(hint, system);
    EXPECT_EQ(all.GetRowCount(), 0);
}

TEST_F(LogViewTest, AHintFindsItsRowByIdHoweverManyRowsTheViewShows)
{
    // A burst of system events leaves many rows; each later hint (a row
    // added, acknowledged, removed) finds its row by id, reading no row
    // of the list.
    m_Host.Level("G", "High").SetAcknowledgeRequired(true);
    LogView& all = MakeView(LogView::KIND_ALL_EVENTS, LogView::FILTER_LOG_GROUP);
    std::vector<std::uint64_t> reads;
    // Two sizes, so that a search through the rows would show as a count that grows with the list.
    for (const int rows : {10, 600}) {
        // Adds just the rows still lacking and looks again after the hints have run. The second
        // size starts from the 10 rows left by the first and adds numbers 10 to 599.
        while (all.GetRowCount() < rows) {
            for (int i = all.GetRowCount(); i < rows; ++i)
                m_Log.AddSystemEvent(492, "row " + std::to_string(i));
            Deliver();
        }
        // The counter is static and shared by all views, so only the difference from here on says
        // anything about this round.
        const std::uint64_t before = LogView::GetRowIdReads();
        m_Log.AddSystemEvent(492, "one more");
        // Must be read before the next event is raised, as the last key would then belong to
        // "srv".
        const std::uint64_t system = m_Log.GetActiveEvents().rbegin()->first;
        EventActive& raised = Raise(AddEvent({"srv", false, "G", "High"}));
        Deliver();
        EXPECT_EQ(all.GetRowCount(), rows + 2);
        EXPECT_EQ(all.GetRowText(0, LogView::COLUMN_OBJECT), "srv");
        m_Log.AcknowledgeEvent(raised);
        Deliver();
        EXPECT_EQ(all.GetRowText(0, LogView::COLUMN_STATUS), "Ack");
        m_Log.ClearActiveEvent(raised);
        m_Log.ClearActiveEvent(*m_Log.FindActiveEvent(system));
        Deliver();
        // The span measured includes the GetRowText calls above, so reading a row's text must not
        // count as reading its id. GetRowEntryId is left for after the loop.
        reads.push_back(LogView::GetRowIdReads() - before);
        EXPECT_EQ(all.GetRowCount(), rows);
        // With both extra rows gone the last row of the burst is on top again: "row 9" in the
        // first round, "row 599" in the second.
        EXPECT_EQ(all.GetRowText(0, LogView::COLUMN_MESSAGE), "row " + std::to_string(rows - 1));
    }
    EXPECT_EQ(reads[0], 0u);
    EXPECT_EQ(reads[1], 0u);
    // The row of an entry is still told by its position.
    const std::uint64_t top = all.GetRowEntryId(0);
    EXPECT_EQ(all.FindRow(top), 0);
    EXPECT_EQ(all.FindRow(all.GetRowEntryId(all.GetRowCount() - 1)), all.GetRowCount() - 1);
    // No shown entry has id 0, and -1 is the answer for an id without a row.
    EXPECT_EQ(all.FindRow(0), -1);
}

TEST_F(LogViewTest, AViewOfAnUnboundDisplayDocumentShowsNothing)
{
    Raise(AddEvent({"srv"}));
    // Never opened with a name, so the view has nothing to take its filter from. It is declared
    // before the view and therefore outlives it.
    LogTemplateDoc owner;
    LogView view(m_Log);
    view.Configure(LogView::KIND_DEVICE);
    view.SetOwnerDocument(&owner, false);
    view.OnInitialUpdate();
    // The initial update leaves the view uninitialized and unfilled, although the log has an
    // active event.
    EXPECT_FALSE(view.IsInitialized());
    EXPECT_EQ(view.GetRowCount(), 0);
}

// ---- Sorting ------------------------------------------------------------------------------

struct SortCase {
    const char* name;
    int column;
    // The objects from top to bottom after the first click on the column, and in the next field
    // after a second click on it.
    std::vector<std::string> first;
    std::vector<std::string> again;
};

class LogViewSort : public LogViewTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(LogViewSort, OrdersByTheClickedColumnAndReversesOnTheSecondClick)
{
    const SortCase& c = GetParam();
    m_Host.Level("G", "High").SetAcknowledgeRequired(true);
    const platform::OleDateTime day = platform::OleDateTime::GetCurrentTime();
    // Dates count in days, so a minute is 1/1440; the divisor is a double because a whole-number
    // division would give 0. The times lie a day back, which leaves the system event, added
    // without a time of its own, as the latest.
    const auto at = [&day](int minutes) { return platform::OleDateTime(day.GetDate() - 1.0 + minutes / 1440.0); };
    // Raised in the order beta, Alpha, gamma but timed at minutes 1, 3 and 2, so sorting by time
    // gives another order than the order of arrival.
    Raise(AddEvent({"beta", false, "G", "High", "", "", "b message"}), at(1));
    Raise(AddEvent({"Alpha", false, "G", "High", "", "", "C message"}), at(3));
    EventActive& gamma = Raise(AddEvent({"gamma", false, "G", "High", "", "", "a message"}), at(2));
    m_Log.AcknowledgeEvent(gamma);
    m_Log.AddSystemEvent(492, "D text");
    LogView& view = MakeView(LogView::KIND_ALL_EVENTS, LogView::FILTER_LOG_GROUP);
    // The starting order follows arrival, newest on top, and not the time: gamma at minute 2
    // stands above Alpha at minute 3. Acknowledging gamma has not moved it.
    ASSERT_EQ(Objects(view), (std::vector<std::string>{"System", "gamma", "Alpha", "beta"}));
    view.OnColumnClicked(c.column);
    EXPECT_EQ(Objects(view), c.first);
    view.OnColumnClicked(c.column);
    EXPECT_EQ(Objects(view), c.again);
}

// The second click reverses the comparison, not the list: rows that are equal keep their order. By
// status, gamma goes from last to first while System, Alpha, beta stay as they were; by event,
// System changes ends and the other three keep theirs. The group column does not sort at all,
// although its texts differ. Without regard to case the messages run "a", "b", "C", "D"; a
// case-sensitive comparison would put the capitals first.
INSTANTIATE_TEST_SUITE_P(
    Columns, LogViewSort,
    ::testing::Values(
        SortCase{"StatusPutsActiveBeforeAck", LogView::COLUMN_STATUS, {"System", "Alpha", "beta", "gamma"},
                 {"gamma", "System", "Alpha", "beta"}},
        SortCase{"ObjectComparesWithoutCase", LogView::COLUMN_OBJECT, {"Alpha", "beta", "gamma", "System"},
                 {"System", "gamma", "beta", "Alpha"}},
        SortCase{"EventPutsConfiguredEventsBeforeSystemEvents", LogView::COLUMN_EVENT,
                 {"gamma", "Alpha", "beta", "System"}, {"System", "gamma", "Alpha", "beta"}},
        SortCase{"GroupLeavesTheOrder", LogView::COLUMN_GROUP, {"System", "gamma", "Alpha", "beta"},
                 {"System", "gamma", "Alpha", "beta"}},
        SortCase{"DateTimeByTime", LogView::COLUMN_TIME, {"beta", "gamma", "Alpha", "System"},
                 {"System", "Alpha", "gamma", "beta"}},
        SortCase{"MessageComparesWithoutCase", LogView::COLUMN_MESSAGE, {"gamma", "beta", "Alpha", "System"},
                 {"System", "Alpha", "beta", "gamma"}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

// A sort keeps the order shown among rows equal in its column; rows that come
// or change afterwards take their places in the order, and the row of the
// last click follows its entry.
TEST_F(LogViewTest, ASortedListKeepsItsOrderAsRowsComeAndChange)
{
    m_Host.Level("G", "High").SetAcknowledgeRequired(true);
    LogView& view = MakeView(LogView::KIND_ALL_EVENTS, LogView::FILTER_LOG_GROUP);
    EventActive& beta = Raise(AddEvent({"beta"}));
    EventActive& alpha = Raise(AddEvent({"Alpha"}));
    Raise(AddEvent({"gamma"}));
    Deliver();
    // With the newest row on top, beta is in row 2 here and moves to row 1 by the sort, so a hit
    // row kept as a mere number would end up on gamma.
    view.SetHitRow(view.FindRow(beta.GetId()));
    view.OnColumnClicked(LogView::COLUMN_OBJECT);
    ASSERT_EQ(Objects(view), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    // All three are active and so equal in this column, which is why the order by object survives.
    view.OnColumnClicked(LogView::COLUMN_STATUS);
    EXPECT_EQ(Objects(view), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    // A click on a column after another one has been sorted starts forwards again; without the
    // click on the status in between this would reverse the list.
    view.OnColumnClicked(LogView::COLUMN_OBJECT);

    // The new row is not put on top but in its sorted place, after beta because case is ignored.
    // The hit row stays with beta.
    Raise(AddEvent({"Bravo"}));
    Deliver();
    EXPECT_EQ(Objects(view), (std::vector<std::string>{"Alpha", "beta", "Bravo", "gamma"}));
    EXPECT_EQ(view.GetRowText(view.GetHitRow(), LogView::COLUMN_OBJECT), "beta");

    view.OnColumnClicked(LogView::COLUMN_STATUS);
    // Alpha now sorts behind the active rows and moves from row 0 to row 3. Beta moves up from row
    // 1 to row 0, and the hit row has to go with it.
    m_Log.AcknowledgeEvent(alpha);
    Deliver();
    EXPECT_EQ(Objects(view), (std::vector<std::string>{"beta", "Bravo", "gamma", "Alpha"}));
    EXPECT_EQ(view.GetRowText(3, LogView::COLUMN_STATUS), "Ack");
    EXPECT_EQ(view.GetRowText(view.GetHitRow(), LogView::COLUMN_OBJECT), "beta");
    EXPECT_EQ(view.GetRowEntryId(view.GetHitRow()), beta.GetId());
}

// ---- Printing -----------------------------------------------------------------------------

TEST_F(LogViewTest, ThePreviewShowsEveryPageOfRows)
{
    // Without these programs on the machine the test fails; it is not skipped.
    ASSERT_TRUE(HaveProgram("pdfinfo") && HaveProgram("pdftotext"));
    constexpr int kRows = 150;
    LogView& view = ViewWithDeviceRows(kRows);
    ASSERT_EQ(view.GetRowCount(), kRows);

    const PreviewPages pages = PreviewOf(view, (m_Folder.Path() / "preview.pdf").string());
    EXPECT_GT(pages.shown, 1);
    EXPECT_EQ(pages.printed, pages.shown);
    // The oldest and the newest device are the bottom and the top row, so finding both shows that
    // the pages reach from one end of the list to the other.
    for (const char* name : {"dev000", "dev149"})
        EXPECT_NE(pages.text.find(name), std::string::npos) << name;
}

TEST_F(LogViewTest, PrintingPutsEveryRowOnPaperOverAsManyPagesAsItTakes)
{
    constexpr int kRows = 150;
    LogView& view = ViewWithDeviceRows(kRows);
    ASSERT_EQ(view.GetRowCount(), kRows);

    const std::string pdf = (m_Folder.Path() / "log.pdf").string();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    // The printer is set to write a PDF file beforehand, so the test needs no real printer and can
    // read the result back as text.
    ASSERT_TRUE(view.PrintTo(printer));

    // The dash sends the text to standard output, and the errors are joined to it so that a
    // failure shows what the program said.
    const CommandResult text = RunCommand("pdftotext -layout " + Quote(pdf) + " - 2>&1");
    ASSERT_EQ(text.status, 0) << text.output;
    // Every name is looked for, so a row lost at a page break is noticed, which a check of the
    // first and last row would miss.
    for (int i = 0; i < kRows; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "dev%03d", i);
        EXPECT_NE(text.output.find(name), std::string::npos) << name << " is not printed";
    }
    // One page ends with a form feed each.
    const auto pages = std::count(text.output.begin(), text.output.end(), '\f');
    // Only more than one page is required, as the exact number depends on how many rows fit on a
    // page.
    EXPECT_GT(pages, 1);
}

} // namespace
