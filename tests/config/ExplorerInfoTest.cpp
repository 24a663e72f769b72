// Explorer items: the display state and the changes posted to the windows,
// titles and texts, the active-test result, serial numbers, and edit copies
// that own their records (made, discarded and committed through the
// system document).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DeviceClassEditTest.h"
#include "SystemDocFakes.h"
#include "config/CCfgLogGroup.h"
#include "config/ExplorerInfo.h"

namespace config_test {
namespace {

// ---- Display state ------------------------------------------------------------------

enum class Op {
    AddEvent,          // an entry whose event does not reset when normal
    AddResettingEvent, // an entry whose event resets when normal
    Raise,             // IncrementStatusCount(status)
    Clear,             // DecrementStatusCount(status)
};

// The add steps ignore status and pass 0. Because posts is a running total, a step that must post
// nothing repeats the number of the step before it.
struct Step {
    Op op;
    int status;
    int shown; // GetDisplayState afterwards
    int posts; // changes posted so far
};

struct StateCase {
    // Also the suffix of the generated test name, so it must be unique in the suite and hold just
    // letters, digits and underscores.
    const char* name;
    int kind;
    std::vector<Step> steps;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failure messages instead of the bytes of the struct.
void PrintTo(const StateCase& c, std::ostream* out)
{
    *out << c.name;
}

class DisplayStateTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(DisplayStateTest, StateAndPosts)
{
    const StateCase& c = GetParam();
    // Declared before the item that keeps its address, so it is destroyed after the item.
    FakeItemServices services;
    ExplorerInfo item;
    item.SetKind(c.kind);
    item.SetServices(&services);
    // The starting level, from which the first step's expected post is counted.
    EXPECT_EQ(item.GetDisplayState(), 0);
    // The event records the entries follow (the document's, in the program).
    std::vector<std::unique_ptr<CCfgDeviceEvent>> records;

    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        switch (step.op) {
        case Op::AddEvent:
        case Op::AddResettingEvent: {
            // Each record is a separate heap object, so the pointer given to its entry stays valid
            // when the vector grows and moves its elements.
            records.push_back(std::make_unique<CCfgDeviceEvent>());
            records.back()->SetResetWhenNormal(step.op == Op::AddResettingEvent);
            auto entry = std::make_unique<EventInfo>();
            // Only a class gets the class type. The network case also runs with device entries and
            // device records, as its transitions depend on the item's kind and the reset flag.
            entry->SetObjectType(c.kind == ExplorerInfo::KIND_CLASS ? EventInfo::kObjectClass
                                                                    : EventInfo::kObjectDevice);
            entry->SetEventRecord(records.back().get());
            EXPECT_TRUE(item.AddEvent(std::move(entry)));
            break;
        }
        case Op::Raise:
            item.IncrementStatusCount(step.status);
            break;
        case Op::Clear:
            item.DecrementStatusCount(step.status);
            break;
        }
        EXPECT_EQ(item.GetDisplayState(), step.shown) << "step " << i;
        EXPECT_EQ(services.PostsOf(&item), step.posts) << "step " << i;
        // The total must equal the posts of this item, which rules out a post made for some other
        // item.
        EXPECT_EQ(services.m_Posted.size(), static_cast<std::size_t>(step.posts)) << "step " << i;
    }
}

const int kDevice = ExplorerInfo::KIND_DEVICE;

// The state shown is the highest of statuses 4, 3 and 2 with a count above zero; below them a
// resetting event gives 2 and a plain event 1, but a class with events stays at 0. A post is
// expected only when the shown state changes. In FaultThenWarning the event gives 1, the fault 4,
// the warning stays hidden behind it, clearing the fault uncovers 3 and clearing the warning
// returns to 1: four posts for five steps. Status 1 is a mark and not a count, so clearing it
// leaves 1.
INSTANTIATE_TEST_SUITE_P(
    Transitions, DisplayStateTest,
    ::testing::Values(
        StateCase{"FirstEventPostsOnceSecondNothing", kDevice, {{Op::AddEvent, 0, 1, 1}, {Op::AddEvent, 0, 1, 1}}},
        StateCase{"ClassNeverReachesHasEvents",
                  ExplorerInfo::KIND_CLASS,
                  {{Op::AddEvent, 0, 0, 0}, {Op::AddResettingEvent, 0, 0, 0}}},
        StateCase{"FaultThenWarning",
                  kDevice,
                  {{Op::AddEvent, 0, 1, 1},
                   {Op::Raise, 4, 4, 2},
                   {Op::Raise, 3, 4, 2},
                   {Op::Clear, 4, 3, 3},
                   // Back to the has-events level, not to 0.
                   {Op::Clear, 3, 1, 4}}},
        StateCase{"DecrementAtZeroPostsNothing",
                  kDevice,
                  {{Op::Clear, 2, 0, 0},
                   {Op::Clear, 4, 0, 0},
                   {Op::AddEvent, 0, 1, 1},
                   {Op::Clear, 3, 1, 1},
                   // The count stayed 0: one raise and one clear take it back.
                   {Op::Raise, 3, 3, 2},
                   {Op::Clear, 3, 1, 3}}},
        StateCase{"OtherStatusValuesChangeNothing",
                  kDevice,
                  {{Op::Raise, 0, 0, 0}, {Op::Raise, 5, 0, 0}, {Op::Raise, -1, 0, 0}, {Op::Clear, 1, 0, 0}}},
        StateCase{"StatusOneMarksEventsOnce", kDevice, {{Op::Raise, 1, 1, 1}, {Op::Raise, 1, 1, 1}, {Op::Clear, 1, 1, 1}}},
        StateCase{"ResetWhenNormalShowsOk",
                  kDevice,
                  {{Op::AddResettingEvent, 0, 2, 1}, {Op::Raise, 4, 4, 2}, {Op::Clear, 4, 2, 3}}},
        StateCase{"ResettingEventAddedLaterIsShown",
                  kDevice,
                  {{Op::AddEvent, 0, 1, 1}, {Op::AddResettingEvent, 0, 2, 2}, {Op::AddEvent, 0, 2, 2}}},
        StateCase{"TwoOkEventsClearOneByOne",
                  ExplorerInfo::KIND_NETWORK,
                  {{Op::AddEvent, 0, 1, 1},
                   {Op::Raise, 2, 2, 2},
                   {Op::Raise, 2, 2, 2},
                   {Op::Clear, 2, 2, 2},
                   {Op::Clear, 2, 1, 3}}}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

TEST(ExplorerInfoState, CountsNeverGoBelowZero)
{
    ExplorerInfo item;
    // Clearing first is the point of the test: if the count went to -1 here, the following raise
    // would bring it to 0 instead of 1.
    item.DecrementStatusCount(ExplorerInfo::kStatusFault);
    item.IncrementStatusCount(ExplorerInfo::kStatusFault);
    EXPECT_EQ(item.GetStatusCount(ExplorerInfo::kStatusFault), 1);
    item.DecrementStatusCount(ExplorerInfo::kStatusFault);
    // One clear more than there were raises; the count must stop at 0.
    item.DecrementStatusCount(ExplorerInfo::kStatusFault);
    EXPECT_EQ(item.GetStatusCount(ExplorerInfo::kStatusFault), 0);
    EXPECT_EQ(item.GetDisplayState(), 0);
    // Without services nothing is posted, and no active events are counted.
    EXPECT_EQ(item.GetActiveEventCount(), 0);
}

TEST(ExplorerInfoState, UpdateDisplayStateReportsOnlyAChange)
{
    ExplorerInfo item;
    // The return value tells whether the stored state changed, and a new item already stores the
    // state that follows from its empty counts.
    EXPECT_FALSE(item.UpdateDisplayState());
    item.IncrementStatusCount(ExplorerInfo::kStatusWarning);
    EXPECT_FALSE(item.UpdateDisplayState()); // already stored by the increment
    EXPECT_EQ(item.GetDisplayState(), 3);
}

TEST(ExplorerInfoState, ActiveEventCountComesFromTheServices)
{
    FakeItemServices services;
    ExplorerInfo item;
    item.SetServices(&services);
    // The fake looks counts up by item address, so the 3 can reach the item only if it passes
    // itself when asking its services.
    services.m_ActiveCounts[&item] = 3;
    EXPECT_EQ(item.GetActiveEventCount(), 3);
}

// ---- Serial numbers ----------------------------------------------------------------------

TEST(ExplorerInfoSerial, EveryItemHasANumberOfItsOwnNeverReused)
{
    // Held on the heap so that it can be destroyed in the middle of the test while the second item
    // lives on.
    auto first = std::make_unique<ExplorerInfo>();
    const std::uint64_t firstSerial = first->GetSerial();
    ExplorerInfo second;
    // Zero is expected not to be given out, so it cannot be mistaken for an item's number.
    EXPECT_NE(firstSerial, 0u);
    EXPECT_GT(second.GetSerial(), firstSerial);
    first.reset();
    // A new item made where the old one was gets a new number.
    ExplorerInfo third;
    // The second number is already greater than the first, so exceeding it proves the third
    // differs from both, even if the memory of the destroyed item is used again.
    EXPECT_GT(third.GetSerial(), second.GetSerial());
}

// ---- Titles and texts ----------------------------------------------------------------------

struct TitleCase {
    int kind;
    const char* name;
    const char* description;
    const char* address;
    // What the getters return is kept apart from what is stored because the two can differ: the
    // log group is given "pager" but must read back an empty description.
    const char* description_read; // GetDescription
    const char* address_read;     // GetAddressText
    const char* title;
};

TEST(ExplorerInfoTexts, DisplayTitleDescriptionAndAddress)
{
    const TitleCase cases[] = {
        {ExplorerInfo::KIND_DEVICE, "Router", "Core", "10.0.0.1", "Core", "10.0.0.1", "Router Core (10.0.0.1)"},
        {ExplorerInfo::KIND_DEVICE, "Router", "Core", "", "Core", "", "Router Core"},
        {ExplorerInfo::KIND_DEVICE, "Router", "", "", "", "", "Router "},
        // No description but an address: one blank before the parenthesis.
        {ExplorerInfo::KIND_DEVICE, "Router", "", "10.0.0.1", "", "10.0.0.1", "Router (10.0.0.1)"},
        {ExplorerInfo::KIND_NETWORK, "lan", "office", "00:11:22:33:44:55", "office", "00:11:22:33:44:55",
         "lan office (00:11:22:33:44:55)"},
        {ExplorerInfo::KIND_CLASS, "Servers", "racks", "", "racks", "", "Servers racks"},
        // A log group shows neither its description nor an address.
        {ExplorerInfo::KIND_LOG_GROUP, "Alarms", "pager", "", "", "", "Alarms "},
    };
    for (const TitleCase& c : cases) {
        // A record of each kind is made for every row but only the one matching the kind is
        // attached. They are declared before the item, which holds pointers to them, and so
        // outlive it.
        CCfgDevice device;
        CCfgNet network;
        CCfgClass deviceClass;
        CCfgLogGroup group;
        ExplorerInfo item;
        item.SetKind(c.kind);
        item.SetName(c.name);
        switch (c.kind) {
        case ExplorerInfo::KIND_DEVICE:
            device.SetDescription(c.description);
            device.SetAddress(c.address);
            item.SetRecord(&device);
            break;
        case ExplorerInfo::KIND_NETWORK:
            network.SetDescription(c.description);
            // For a network the address text comes from the adapter address, where a device uses
            // its configured address.
            network.SetAdapterAddress(c.address);
            item.SetRecord(&network);
            break;
        case ExplorerInfo::KIND_CLASS:
            deviceClass.SetDescription(c.description);
            item.SetRecord(&deviceClass);
            break;
        // Log groups arrive here. The row's address is not stored anywhere, so a log group row
        // must leave it empty.
        default:
            group.SetDescription(c.description);
            item.SetRecord(&group);
            break;
        }
        EXPECT_EQ(item.GetDescription(), c.description_read) << c.title;
        EXPECT_EQ(item.GetAddressText(), c.address_read) << c.title;
        EXPECT_EQ(item.GetDisplayTitle(), c.title);
    }

    // A root item (no record) is its caption and a blank.
    ExplorerInfo root;
    // Both description and address are missing without a record, so the title rule leaves the
    // caption and its blank.
    root.SetName("Device");
    root.SetRoot(true);
    EXPECT_EQ(root.GetDisplayTitle(), "Device ");
    EXPECT_EQ(root.GetDescription(), "");
}

// ---- Active test -------------------------------------------------------------------------

TEST(ExplorerInfoActiveTest, ResultCodes)
{
    const platform::OleDateTime tested(2026, 3, 4, 5, 6, 7);
    struct Case {
        const char* name;
        int kind;
        bool record;
        bool testing;
        bool wasTested;
        int result;
    };
    // Rows differ from the successful last one in as few conditions as possible, to show which
    // check decides. "testing off" has stored results and still gives 1, so the switch comes
    // before the results. The network and class rows also have stored results, so their 0 comes
    // from the kind.
    const Case cases[] = {
        {"network", ExplorerInfo::KIND_NETWORK, true, true, true, 0},
        {"class", ExplorerInfo::KIND_CLASS, true, true, true, 0},
        {"device without record", ExplorerInfo::KIND_DEVICE, false, true, true, 0},
        {"testing off", ExplorerInfo::KIND_DEVICE, true, false, true, 1},
        {"never tested", ExplorerInfo::KIND_DEVICE, true, true, false, 4},
        {"tested", ExplorerInfo::KIND_DEVICE, true, true, true, 11010},
    };
    for (const Case& c : cases) {
        CCfgDevice device;
        // Reaches the item only in device rows that attach this record; for a network or class row
        // the flag has no effect.
        device.SetActiveTestEnabled(c.testing);
        CCfgNet network;
        CCfgClass deviceClass;
        ExplorerInfo item;
        item.SetKind(c.kind);
        if (c.record) {
            if (c.kind == ExplorerInfo::KIND_DEVICE)
                item.SetRecord(&device);
            else if (c.kind == ExplorerInfo::KIND_NETWORK)
                item.SetRecord(&network);
            else
                item.SetRecord(&deviceClass);
        }
        if (c.wasTested) {
            // The stored status is itself the return value for a tested device, hence the 11010 in
            // the last row.
            item.SetLastTestStatus(11010);
            item.SetLastRoundTrip(42);
            item.SetLastTestTime(tested);
            item.SetLastTestText("Request timed out");
        }
        // Starting values that the item does not hold, so that an output left alone can be told
        // from one written with a default or a stored value.
        int roundTrip = -1;
        platform::OleDateTime time(1999, 1, 1, 0, 0, 0);
        std::string text = "before";
        EXPECT_EQ(item.GetActiveTestResult(roundTrip, time, text), c.result) << c.name;
        if (c.result == 11010) {
            EXPECT_EQ(roundTrip, 42);
            EXPECT_EQ(time.GetDate(), tested.GetDate());
            EXPECT_TRUE(time.IsValid());
            // The stored "Request timed out" is not handed back: the caller's text goes from
            // "before" to empty, so it must not be relied on for a message.
            EXPECT_EQ(text, "");
        } else {
            // Nothing is written for the other answers.
            EXPECT_EQ(roundTrip, -1) << c.name;
            EXPECT_EQ(text, "before") << c.name;
        }
    }

    ExplorerInfo fresh;
    // An item that was not tested is marked by an invalid time. The zero status and round trip
    // below could not show this by themselves.
    EXPECT_FALSE(fresh.GetLastTestTime().IsValid());
    EXPECT_EQ(fresh.GetLastTestStatus(), 0);
    EXPECT_EQ(fresh.GetLastRoundTrip(), 0);
}

TEST(ExplorerInfoSwitches, DefaultsAndCopy)
{
    ExplorerInfo item;
    EXPECT_FALSE(item.AreViewSettingsLoaded());
    EXPECT_TRUE(item.IsTrendViewEnabled());
    EXPECT_TRUE(item.IsHostViewEnabled());
    EXPECT_TRUE(item.IsProtocolViewEnabled());
    EXPECT_TRUE(item.IsActive());
    EXPECT_FALSE(item.IsRoot());
    // An item that is not active does not count as live either, though it still exists and can be
    // used, as the copy below shows.
    item.SetActive(false);
    EXPECT_FALSE(item.IsLive());

    ExplorerInfo source;
    source.SetViewSettingsLoaded(true);
    source.SetTrendViewEnabled(false);
    source.SetProtocolViewEnabled(false);
    // The source has the loaded mark, trend and protocol moved away from their defaults and the
    // host switch left on, so the checks show that the switches are taken over one by one and not
    // set together.
    item.CopyViewSettings(source);
    EXPECT_TRUE(item.AreViewSettingsLoaded());
    EXPECT_FALSE(item.IsTrendViewEnabled());
    EXPECT_TRUE(item.IsHostViewEnabled());
    EXPECT_FALSE(item.IsProtocolViewEnabled());
}

// ---- Edit copies ---------------------------------------------------------------------------

// A device item with a record and two events, as the document holds it.
struct StoredDevice {
    // The records come before the item so that they are destroyed after it. The item points at
    // them without owning them, as the tests confirm with OwnsRecords().
    CCfgDevice device;
    CCfgDeviceEvent first;
    CCfgDeviceEvent second;
    ExplorerInfo item;

    StoredDevice()
    {
        device.SetName("web");
        device.SetDescription("front end");
        device.SetAddress("10.0.0.5");
        first.SetKind(1);
        first.SetThreshold(10);
        first.SetOwnerName("web");
        second.SetKind(2);
        second.SetThreshold(20);
        second.SetOwnerName("web");
        // Only the second event resets when normal, so a copy reaches display state 2 only if that
        // event was copied with its flag.
        second.SetResetWhenNormal(true);
        item.SetKind(ExplorerInfo::KIND_DEVICE);
        item.SetName("web");
        item.SetImage(7);
        // An arbitrary handle that is compared and not looked up, since no tree exists in these
        // tests.
        item.SetTreeItem(99);
        item.SetRecord(&device);
        // The order is relied on below: event 0 is expected to follow first (threshold 10) and
        // event 1 second (threshold 20).
        for (CCfgDeviceEvent* record : {&first, &second}) {
            auto entry = std::make_unique<EventInfo>();
            entry->SetObjectType(EventInfo::kObjectDevice);
            entry->SetKind(record->GetKind());
            entry->SetEventRecord(record);
            entry->SetConfigObject(&device);
            item.AddEvent(std::move(entry));
        }
        // These last three settings are run-time state that CopyFrom must leave behind. They are
        // moved off their defaults so that a value carried over by mistake shows in the copy.
        item.IncrementStatusCount(ExplorerInfo::kStatusFault);
        item.SetTrendViewEnabled(false);
        item.SetLastTestStatus(5);
    }
};

TEST(ExplorerInfoCopy, DeviceCopyHasRecordsOfItsOwnWithTheSameContents)
{
    StoredDevice stored;
    ExplorerInfo copy;
    copy.CopyFrom(stored.item);

    EXPECT_EQ(copy.GetKind(), ExplorerInfo::KIND_DEVICE);
    EXPECT_EQ(copy.GetName(), "web");
    EXPECT_EQ(copy.GetImage(), 7);
    // The tree handle is shared with the source, while the serial number is not, so the serial
    // tells an edit copy from the item it was made from.
    EXPECT_EQ(copy.GetTreeItem(), 99u);
    EXPECT_TRUE(copy.IsLive());
    EXPECT_NE(copy.GetSerial(), stored.item.GetSerial());
    EXPECT_TRUE(copy.OwnsRecords());
    EXPECT_FALSE(stored.item.OwnsRecords());

    // A new record, equal in every field (the name included).
    ASSERT_NE(copy.GetDevice(), nullptr);
    // A different address together with equal contents proves a real copy; equality alone would
    // also hold for a shared record.
    EXPECT_NE(copy.GetDevice(), &stored.device);
    EXPECT_TRUE(*copy.GetDevice() == stored.device);
    EXPECT_EQ(copy.GetDevice()->GetName(), "web");

    // Two new event records equal to the source's, on entries owned by the
    // copy and pointing at the copy's record.
    ASSERT_EQ(copy.GetEventCount(), 2);
    const CCfgDeviceEvent* sources[] = {&stored.first, &stored.second};
    for (int i = 0; i < 2; ++i) {
        const EventInfo* entry = copy.GetEvent(i);
        EXPECT_NE(entry, stored.item.GetEvent(i));
        EXPECT_EQ(entry->GetOwner(), &copy);
        // The cast succeeds only if the copy kept the derived type. A record copied as a plain
        // CCfgEvent would lose the owner name that a device event adds.
        auto* record = dynamic_cast<const CCfgDeviceEvent*>(entry->GetEventRecord());
        ASSERT_NE(record, nullptr);
        EXPECT_NE(record, sources[i]);
        EXPECT_TRUE(*record == *sources[i]);
        // std::get throws if the variant holds another alternative, so this also checks that the
        // entry refers to a device. It must be the copy's device, or the entry would lead an
        // editor back to the stored one.
        EXPECT_EQ(std::get<CCfgDevice*>(entry->GetConfigObject()), copy.GetDevice());
    }
    // The counts, last test and switches of the copy are a new item's; its
    // events give it the has-events level and the reset mark.
    EXPECT_EQ(copy.GetStatusCount(ExplorerInfo::kStatusFault), 0);
    // Worked out from the copied events: the plain one gives 1 and the resetting one lifts it to
    // 2. The source's raised fault would show a higher state if its count had come along.
    EXPECT_EQ(copy.GetDisplayState(), 2);
    EXPECT_TRUE(copy.IsResetWhenNormal());
    EXPECT_TRUE(copy.IsTrendViewEnabled());
    EXPECT_EQ(copy.GetLastTestStatus(), 0);

    // The editor changes its copy: the source does not see it.
    copy.GetDevice()->SetDescription("changed");
    // The change goes through the entry, the way an editor reaches an event, so it would alter the
    // stored threshold of 10 if the record were shared.
    copy.GetEvent(0)->GetEventRecord()->SetThreshold(77);
    EXPECT_EQ(stored.device.GetDescription(), "front end");
    EXPECT_EQ(stored.first.GetThreshold(), 10);

    // Discarded: the copy's records go, nothing of it points at them, and
    // the source's records are intact (a wrong delete would show under the
    // address sanitizer).
    copy.DeleteRecords();
    EXPECT_FALSE(copy.OwnsRecords());
    EXPECT_EQ(copy.GetDevice(), nullptr);
    // Entries may stay in the item after the discard, so callers must expect them with a null
    // event record and an empty config object instead of a dangling pointer.
    for (int i = 0; i < copy.GetEventCount(); ++i) {
        EXPECT_EQ(copy.GetEvent(i)->GetEventRecord(), nullptr);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(copy.GetEvent(i)->GetConfigObject()));
    }
    EXPECT_EQ(stored.item.GetDevice(), &stored.device);
    EXPECT_EQ(stored.item.GetEvent(0)->GetEventRecord(), &stored.first);
    EXPECT_EQ(stored.device.GetName(), "web");
    EXPECT_EQ(stored.second.GetThreshold(), 20);
    // A second discard does nothing.
    copy.DeleteRecords();
}

TEST(ExplorerInfoCopy, RecordsGoWithTheCopy)
{
    // Neither discarded nor removed: the copy's destruction frees what it
    // owns (the leak checker would report it otherwise). A removed entry
    // takes its record along.
    StoredDevice stored;
    // On the heap, so that its destruction happens at a chosen point, before the source is
    // checked.
    auto copy = std::make_unique<ExplorerInfo>();
    copy->CopyFrom(stored.item);
    // The entry must be the copy's own. The pointer passed in is not usable after the call, as the
    // entry goes away with its record.
    EXPECT_TRUE(copy->RemoveEvent(copy->GetEvent(0)));
    EXPECT_EQ(copy->GetEventCount(), 1);
    // One event record and the device record are still owned here, without a call to
    // DeleteRecords, so the destructor has to free them.
    copy.reset();
    EXPECT_EQ(stored.item.GetEventCount(), 2);
    EXPECT_EQ(stored.first.GetThreshold(), 10);

    // A copy made again drops what the first copy made, counts included.
    ExplorerInfo again;
    again.CopyFrom(stored.item);
    again.IncrementStatusCount(ExplorerInfo::kStatusFault);
    // Copying into an item already in use must replace and not append. Otherwise there would be 2
    // + 2 = 4 events, and the fault raised just above would still be counted.
    again.CopyFrom(stored.item);
    EXPECT_EQ(again.GetEventCount(), 2);
    EXPECT_EQ(again.GetStatusCount(ExplorerInfo::kStatusFault), 0);
    EXPECT_EQ(again.GetDisplayState(), 2);
}

TEST(ExplorerInfoCopy, NetworkClassAndLogGroupCopies)
{
    CCfgNet network;
    network.SetName("lan");
    network.SetAdapterAddress("00:11:22:33:44:55");
    CCfgNetworkEvent networkEvent;
    // A network kind on a network event class; the copy has to pick the matching record type from
    // its source for the cast further down to succeed.
    networkEvent.SetKind(1005);
    networkEvent.SetOwnerName("lan");
    ExplorerInfo networkItem;
    networkItem.SetKind(ExplorerInfo::KIND_NETWORK);
    networkItem.SetName("lan");
    networkItem.SetRecord(&network);
    // No config object is set on this entry, so the copy of the record cannot depend on it.
    auto entry = std::make_unique<EventInfo>();
    entry->SetObjectType(EventInfo::kObjectNetwork);
    entry->SetEventRecord(&networkEvent);
    networkItem.AddEvent(std::move(entry));

    ExplorerInfo networkCopy;
    networkCopy.CopyFrom(networkItem);
    ASSERT_NE(networkCopy.GetNetwork(), nullptr);
    EXPECT_NE(networkCopy.GetNetwork(), &network);
    EXPECT_TRUE(*networkCopy.GetNetwork() == network);
    ASSERT_EQ(networkCopy.GetEventCount(), 1);
    auto* copiedEvent = dynamic_cast<CCfgNetworkEvent*>(networkCopy.GetEvent(0)->GetEventRecord());
    ASSERT_NE(copiedEvent, nullptr);
    EXPECT_TRUE(*copiedEvent == networkEvent);
    // The discard must delete the copy's network and leave the source's, which lives on the stack
    // and would be corrupted by a delete.
    networkCopy.DeleteRecords();
    EXPECT_EQ(network.GetName(), "lan");

    CCfgClass deviceClass;
    deviceClass.SetName("Servers");
    CCfgClassEvent classEvent;
    classEvent.SetKind(3);
    ExplorerInfo classItem;
    classItem.SetKind(ExplorerInfo::KIND_CLASS);
    classItem.SetRecord(&deviceClass);
    auto classEntry = std::make_unique<EventInfo>();
    classEntry->SetObjectType(EventInfo::kObjectClass);
    classEntry->SetEventRecord(&classEvent);
    classItem.AddEvent(std::move(classEntry));
    ExplorerInfo classCopy;
    classCopy.CopyFrom(classItem);
    ASSERT_NE(classCopy.GetClass(), nullptr);
    EXPECT_NE(classCopy.GetClass(), &deviceClass);
    EXPECT_TRUE(*classCopy.GetClass() == deviceClass);
    ASSERT_EQ(classCopy.GetEventCount(), 1);
    EXPECT_NE(dynamic_cast<CCfgClassEvent*>(classCopy.GetEvent(0)->GetEventRecord()), nullptr);
    // The copied event does not raise the state: a class stays at 0 with events, in a copy as in
    // the original.
    EXPECT_EQ(classCopy.GetDisplayState(), 0);

    // A log group keeps the source's record and gets no events; discarding
    // it frees nothing.
    CCfgLogGroup group;
    group.SetName("Alarms");
    ExplorerInfo groupItem;
    groupItem.SetKind(ExplorerInfo::KIND_LOG_GROUP);
    groupItem.SetRecord(&group);
    ExplorerInfo groupCopy;
    groupCopy.CopyFrom(groupItem);
    // The same address as the source's record, unlike the other kinds. A change made through this
    // copy would change the stored group at once, and the copy must not outlive the group.
    EXPECT_EQ(groupCopy.GetLogGroup(), &group);
    EXPECT_EQ(groupCopy.GetEventCount(), 0);
    EXPECT_FALSE(groupCopy.OwnsRecords());
    groupCopy.DeleteRecords();
    // The pointer survives the discard because the copy did not own it; for the owning kinds it
    // becomes null.
    EXPECT_EQ(groupCopy.GetLogGroup(), &group);

    // An item whose record is gone (its object was deleted) gives an empty
    // copy.
    ExplorerInfo deleted;
    // Only the kind is set. CopyFrom therefore has to test the record itself and cannot conclude
    // from the kind that there is one to copy.
    deleted.SetKind(ExplorerInfo::KIND_DEVICE);
    ExplorerInfo deletedCopy;
    deletedCopy.CopyFrom(deleted);
    EXPECT_EQ(deletedCopy.GetDevice(), nullptr);
    EXPECT_FALSE(deletedCopy.OwnsRecords());
}

TEST(ExplorerInfoCopy, CopyReportsNothingToTheWindows)
{
    FakeItemServices services;
    StoredDevice stored;
    // Attached after the constructor has added the events and raised the fault, so those changes
    // were not posted and the list starts out empty.
    stored.item.SetServices(&services);
    ExplorerInfo copy;
    copy.CopyFrom(stored.item);
    // This changes the copy's shown state and would post if the copy had taken over the services
    // pointer.
    copy.IncrementStatusCount(ExplorerInfo::kStatusFault);
    EXPECT_EQ(copy.GetServices(), nullptr);
    EXPECT_TRUE(services.m_Posted.empty());
}

// ---- Through the system document -------------------------------------------------------------

using ExplorerInfoDocumentTest = DeviceClassEditTest;

TEST_F(ExplorerInfoDocumentTest, LoadedItemsReportTheirStateToTheWindows)
{
    // A reference and not a copy, so that posts made later in the test are seen through it.
    const FakeItemServices& services = m_Fakes->items;
    // web has two device events: one change (0 -> 1); devices without
    // events and classes post nothing.
    EXPECT_EQ(services.PostsOf(Device("web")), 1);
    EXPECT_EQ(services.PostsOf(Device("mail")), 0);
    EXPECT_EQ(services.PostsOf(Class("Servers")), 0);
    // The total covers the remaining items too: lp, uplink and Printers must not have posted
    // either while the document loaded.
    EXPECT_EQ(services.m_Posted.size(), 1u);
    EXPECT_EQ(Device("web")->GetDisplayState(), 1);
    EXPECT_EQ(Device("web")->GetServices(), &m_Fakes->items);

    // The warning outranks the has-events level, so the state goes from 1 to 3 and a second post
    // follows.
    Device("web")->IncrementStatusCount(ExplorerInfo::kStatusWarning);
    EXPECT_EQ(services.PostsOf(Device("web")), 2);

    // The three roots are marked as roots; nothing else is.
    int roots = 0;
    // The count catches a root mark on an ordinary item, which the three checks after it would
    // miss.
    for (const auto& item : m_Doc->GetItems())
        roots += item->IsRoot() ? 1 : 0;
    EXPECT_EQ(roots, 3);
    EXPECT_TRUE(m_Doc->GetDeviceRoot()->IsRoot());
    EXPECT_TRUE(m_Doc->GetNetworkRoot()->IsRoot());
    EXPECT_TRUE(m_Doc->GetLogRoot()->IsRoot());
}

TEST_F(ExplorerInfoDocumentTest, EditCopyCommittedThenDiscarded)
{
    ExplorerInfo* servers = Class("Servers");
    // Kept to show after the commit that the stored record was updated in place, so that pointers
    // to it held elsewhere remain valid.
    CCfgClass* stored = servers->GetClass();
    ExplorerInfo copy;
    copy.CopyFrom(*servers);
    FakeDisplayDocument document;
    // The edit document refers to the copy as the item being edited and to the stored item as its
    // target. Exchanging the two would direct the removal at the stored item.
    document.m_Class = copy.GetClass();
    document.m_EditItem = &copy;
    document.m_Item = servers;

    // The editor removes the class's event from its copy and changes the
    // description, then commits.
    ASSERT_EQ(copy.GetEventCount(), 1);
    // The entry is passed by reference and is gone from the copy afterwards, so it must not be
    // used again.
    EXPECT_TRUE(m_Doc->RemoveClassEvent(document, *copy.GetEvent(0)));
    copy.GetClass()->SetDescription("racks 1 to 4");
    // The commit reads the description from the copy's record, so it has to come before
    // DeleteRecords.
    ASSERT_TRUE(m_Doc->ModifyClass(copy, *servers));
    copy.DeleteRecords();

    // Checked after the discard: had the commit adopted the copy's record, the pointer would
    // differ and the record would now be freed.
    EXPECT_EQ(servers->GetClass(), stored);
    EXPECT_EQ(stored->GetDescription(), "racks 1 to 4");
    EXPECT_EQ(stored->GetName(), "Servers");
    EXPECT_EQ(servers->GetEventCount(), 0);
    // The line break belongs to the output of the sqlite3 tool, which ends each row with one. No
    // rows at all give the empty text expected for the class events.
    EXPECT_EQ(Rows("SELECT Description FROM CFGCLASS WHERE CLASSNAME = 'Servers';"), "racks 1 to 4\n");
    EXPECT_EQ(ClassEventRows(), "");
    // Loading the store into a second document shows that the commit left memory and database
    // alike, including the removed event.
    ExpectReloadAgrees();
}

TEST_F(ExplorerInfoDocumentTest, DiscardedDeviceCopyLeavesTheDocumentAsItWas)
{
    // Holds the memory snapshot and the database dump, and must be taken before the copy is made.
    const DocumentState before = State();
    ExplorerInfo* web = Device("web");
    {
        // The inner scope ends the copy's life before the states are compared, so both the discard
        // and the destructor are covered.
        ExplorerInfo copy;
        copy.CopyFrom(*web);
        copy.GetDevice()->SetAddress("10.9.9.9");
        copy.GetEvent(1)->GetEventRecord()->SetThreshold(99);
        copy.DeleteRecords();
    }
    ExpectSameState(before, State());
    EXPECT_EQ(web->GetDevice()->GetAddress(), "10.0.0.5");
    EXPECT_EQ(web->GetEvent(1)->GetEventRecord()->GetThreshold(), 20);
}

} // namespace
} // namespace config_test
