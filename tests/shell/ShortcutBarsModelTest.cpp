// The shortcut bars as data: the bars built from a stored layout, adding,
// deleting and renaming bars, the entries' state texts, and what becomes of
// the entries of a cut, deleted, replaced or renamed object.
#include "shell/ShortcutBarsModel.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/ExplorerInfo.h"

namespace {

// Configured objects by kind and name, as the application's name maps.
class Objects {
public:
    // Objects live behind unique_ptr, so the returned reference stays valid while others are
    // added. Adding the same kind and name again destroys the earlier object and leaves references
    // to it dangling.
    ExplorerInfo& Add(int kind, const std::string& name, int image = 3)
    {
        auto item = std::make_unique<ExplorerInfo>();
        item->SetKind(kind);
        item->SetName(name);
        item->SetImage(image);
        // Taken before the move, after which item is null.
        ExplorerInfo& added = *item;
        m_Items[{kind, name}] = std::move(item);
        return added;
    }
    // The returned function keeps a pointer to this object and must not outlive it. It returns
    // null for an unknown pair, which is how the model learns that a stored shortcut's object is
    // gone.
    ShortcutBarsModel::FindItem Finder()
    {
        return [this](int kind, const std::string& name) -> ExplorerInfo* {
            const auto found = m_Items.find({kind, name});
            return found != m_Items.end() ? found->second.get() : nullptr;
        };
    }

private:
    // Kind and name together form the key, so a network and a device may both be called "lan".
    std::map<std::pair<int, std::string>, std::unique_ptr<ExplorerInfo>> m_Items;
};

// Copies kind, name and image as they are now and keeps a pointer to the item, which must outlive
// the shortcut. The item's state is not passed along; the model has to take it from the item.
std::unique_ptr<ShortcutInfo> ShortcutTo(ExplorerInfo& item)
{
    return std::make_unique<ShortcutInfo>(&item, item.GetKind(), item.GetName(), item.GetImage());
}

std::vector<std::string> Titles(const ShortcutBarsModel& model)
{
    std::vector<std::string> titles;
    for (int i = 0; i < model.GetBarCount(); ++i)
        titles.push_back(model.GetBar(i)->title);
    return titles;
}

// The bar must exist, since its pointer is used unchecked. The texts are those shown, including
// any state suffix.
std::vector<std::string> Texts(const ShortcutBarsModel& model, int bar)
{
    std::vector<std::string> texts;
    for (const ShortcutBarsModel::Entry& entry : model.GetBar(bar)->entries)
        texts.push_back(entry.text);
    return texts;
}

class ShortcutBarsModelTest : public ::testing::Test {
protected:
    // Bars with the given titles, the last one active.
    void MakeBars(const std::vector<std::string>& titles)
    {
        auto setup = std::make_unique<ShortcutSetupMain>();
        for (const std::string& title : titles)
            setup->bars.push_back({title, {}});
        // The layout is handed over and the finder resolves its entries. The last bar is active
        // afterwards, so a test that needs another one must call SetActiveBar.
        m_Model.CreateBars(std::move(setup), m_Objects.Finder());
    }

    // Declared before the model and therefore destroyed after it, so the model's shortcuts do not
    // point at dead objects during teardown.
    Objects m_Objects;
    ShortcutBarsModel m_Model;
    int m_Changes = 0;
};

TEST_F(ShortcutBarsModelTest, WithoutAStoredLayoutThereIsOneEmptyBarNamedShortcuts)
{
    // Registered before CreateBars so that changes reported while the bars are built are counted.
    // The test asks for more than zero because the exact number of reports is not part of the
    // contract.
    m_Model.SetChanged([this] { ++m_Changes; });
    m_Model.CreateBars(nullptr, m_Objects.Finder());
    EXPECT_EQ(Titles(m_Model), std::vector<std::string>{"Shortcuts"});
    EXPECT_TRUE(m_Model.GetBar(0)->entries.empty());
    EXPECT_EQ(m_Model.GetActiveBar(), 0);
    EXPECT_GT(m_Changes, 0);
}

// Entries are looked up by kind and name. Bar A asks for a network and a class called "lan"; a
// network and a device exist, so one entry remains. Bar B loses both entries but stays as an empty
// bar. The stored activeBar of 0 is not followed: bar 1 ends up active.
TEST_F(ShortcutBarsModelTest, AStoredLayoutKeepsItsBarsDropsWhatIsGoneAndLeavesTheLastBarActive)
{
    ExplorerInfo& lan = m_Objects.Add(ExplorerInfo::KIND_NETWORK, "lan", 7);
    m_Objects.Add(ExplorerInfo::KIND_DEVICE, "lan");
    auto setup = std::make_unique<ShortcutSetupMain>();
    setup->activeBar = 0;
    setup->bars.push_back({"A", {{ExplorerInfo::KIND_NETWORK, "lan"}, {ExplorerInfo::KIND_CLASS, "lan"}}});
    // A device that no longer exists, and a kind no shortcut has.
    setup->bars.push_back({"B", {{ExplorerInfo::KIND_DEVICE, "gone"}, {4, "lan"}}});
    m_Model.CreateBars(std::move(setup), m_Objects.Finder());

    EXPECT_EQ(Titles(m_Model), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Texts(m_Model, 0), std::vector<std::string>{"lan"});
    const ShortcutInfo* shortcut = m_Model.GetShortcut(0, 0);
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->GetItem(), &lan);
    EXPECT_EQ(shortcut->GetKind(), ExplorerInfo::KIND_NETWORK);
    // The layout holds just kind and title, so the picture 7 can only have come from the object
    // found.
    EXPECT_EQ(shortcut->GetImage(), 7);
    EXPECT_TRUE(m_Model.GetBar(1)->entries.empty());
    EXPECT_EQ(m_Model.GetActiveBar(), 1);
}

// The bars and active index before the deletion, whether it is allowed, and both numbers
// afterwards.
struct DeleteBarCase {
    const char* name;
    int bars;
    int active;
    bool deleted;
    int barsAfter;
    int activeAfter;
};

class DeleteBarTest : public ShortcutBarsModelTest, public ::testing::WithParamInterface<DeleteBarCase> {};

// After a deletion the active index is the smaller of the old index and the new last index. With
// three bars and index 2 active, two bars remain and index 1 becomes active; with index 0 active
// it stays 0. A single bar is refused and nothing changes.
TEST_P(DeleteBarTest, TheActiveBarGoesAndTheNextActiveIsTheSameIndexOrTheLast)
{
    const DeleteBarCase& c = GetParam();
    std::vector<std::string> titles;
    for (int i = 0; i < c.bars; ++i)
        titles.push_back(std::string(1, static_cast<char>('A' + i)));
    MakeBars(titles);
    // Needed because MakeBars leaves the last bar active.
    m_Model.SetActiveBar(c.active);
    EXPECT_EQ(m_Model.DeleteActiveBar(), c.deleted);
    EXPECT_EQ(m_Model.GetBarCount(), c.barsAfter);
    EXPECT_EQ(m_Model.GetActiveBar(), c.activeAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteBarTest,
                         ::testing::Values(DeleteBarCase{"TheOnlyBarStays", 1, 0, false, 1, 0},
                                           DeleteBarCase{"TheSecondOfThreeLeavesTheSecondActive", 3, 1, true, 2, 1},
                                           DeleteBarCase{"TheLastOfThreeLeavesTheNewLastActive", 3, 2, true, 2, 1},
                                           DeleteBarCase{"TheFirstOfThreeLeavesTheFirstActive", 3, 0, true, 2, 0},
                                           DeleteBarCase{"TheSecondOfTwoLeavesTheFirst", 2, 1, true, 1, 0}),
                         [](const ::testing::TestParamInfo<DeleteBarCase>& info) { return std::string(info.param.name); });

// The new bar goes to the end and becomes active although bar 0 was active before. Renaming works
// on the active bar, so "Servers" replaces "C"; an empty title is refused with false.
TEST_F(ShortcutBarsModelTest, ANewBarComesLastAndActiveAndARenameNeedsATitle)
{
    MakeBars({"A", "B"});
    m_Model.SetActiveBar(0);
    m_Model.AddBar("C");
    EXPECT_EQ(m_Model.GetActiveBar(), 2);
    EXPECT_FALSE(m_Model.RenameActiveBar(""));
    EXPECT_TRUE(m_Model.RenameActiveBar("Servers"));
    EXPECT_EQ(Titles(m_Model), (std::vector<std::string>{"A", "B", "Servers"}));
}

TEST_F(ShortcutBarsModelTest, AShortcutGoesToTheEndOfTheActiveBarAndLeavesByItsIndex)
{
    MakeBars({"A", "B"});
    ExplorerInfo& srv = m_Objects.Add(ExplorerInfo::KIND_DEVICE, "srv");
    ExplorerInfo& web = m_Objects.Add(ExplorerInfo::KIND_CLASS, "web");
    m_Model.SetActiveBar(0);
    ASSERT_TRUE(m_Model.AddShortcut(ShortcutTo(srv)));
    ASSERT_TRUE(m_Model.AddShortcut(ShortcutTo(web)));
    EXPECT_EQ(Texts(m_Model, 0), (std::vector<std::string>{"srv", "web"}));
    EXPECT_TRUE(m_Model.GetBar(1)->entries.empty());

    // Indexes outside the active bar, above or below, are ignored and remove nothing.
    m_Model.RemoveShortcutAt(5);
    m_Model.RemoveShortcutAt(-1);
    EXPECT_EQ(Texts(m_Model, 0).size(), 2u);
    // Removing entry 0 moves the later ones up, so "web" now has index 0.
    m_Model.RemoveShortcutAt(0);
    EXPECT_EQ(Texts(m_Model, 0), std::vector<std::string>{"web"});
}

// Both ways of making an entry are covered: the first comes from the stored layout and the second
// from AddShortcut. Neither needs a call to UpdateItemState, and with two statuses raised the
// fault is the one shown.
TEST_F(ShortcutBarsModelTest, AShortcutMadeOfAnObjectInTroubleShowsItsStateAtOnce)
{
    ExplorerInfo& srv = m_Objects.Add(ExplorerInfo::KIND_DEVICE, "srv");
    srv.IncrementStatusCount(ExplorerInfo::kStatusHasEvents);
    srv.IncrementStatusCount(ExplorerInfo::kStatusFault);
    auto setup = std::make_unique<ShortcutSetupMain>();
    setup->bars.push_back({"A", {{ExplorerInfo::KIND_DEVICE, "srv"}}});
    m_Model.CreateBars(std::move(setup), m_Objects.Finder());
    m_Model.AddShortcut(ShortcutTo(srv));
    EXPECT_EQ(Texts(m_Model, 0), (std::vector<std::string>{"srv(Fault)", "srv(Fault)"}));
}

// CreateBars has not been called, so the model has no bar at all. Each operation on the active bar
// must then return false instead of reaching for one.
TEST_F(ShortcutBarsModelTest, WithoutABarAShortcutHasNowhereToGo)
{
    ExplorerInfo& srv = m_Objects.Add(ExplorerInfo::KIND_DEVICE, "srv");
    EXPECT_FALSE(m_Model.AddShortcut(ShortcutTo(srv)));
    EXPECT_FALSE(m_Model.DeleteActiveBar());
    EXPECT_FALSE(m_Model.RenameActiveBar("A"));
}

// What the entries of an object read once its raised events are counted.
struct StateCase {
    const char* name;
    // The statuses are counters: each number listed adds one to its count, and each number in the
    // next list takes one away.
    std::vector<int> raised;  // IncrementStatusCount, in order
    std::vector<int> cleared; // then DecrementStatusCount
    std::string text;
};

class StateTextTest : public ShortcutBarsModelTest, public ::testing::WithParamInterface<StateCase> {};

// An entry of another object stands between two entries of the same one, so the test shows that
// UpdateItemState reaches all entries of its object and leaves the neighbour's text alone.
TEST_P(StateTextTest, TheNameIsFollowedDirectlyByTheSuffixOfTheDisplayState)
{
    MakeBars({"A"});
    ExplorerInfo& srv = m_Objects.Add(ExplorerInfo::KIND_DEVICE, "srv");
    ExplorerInfo& other = m_Objects.Add(ExplorerInfo::KIND_DEVICE, "other");
    m_Model.AddShortcut(ShortcutTo(srv));
    m_Model.AddShortcut(ShortcutTo(other));
    m_Model.AddShortcut(ShortcutTo(srv));
    for (int status : GetParam().raised)
        srv.IncrementStatusCount(status);
    for (int status : GetParam().cleared)
        srv.DecrementStatusCount(status);
    // Called once after all counting, so the texts reflect the final counts and not the steps in
    // between.
    m_Model.UpdateItemState(srv);
    EXPECT_EQ(Texts(m_Model, 0), (std::vector<std::string>{GetParam().text, "other", GetParam().text}));
}

INSTANTIATE_TEST_SUITE_P(Cases, StateTextTest,
                         ::testing::Values(StateCase{"NoEvents", {}, {}, "srv"},
                                           StateCase{"EventsNoneRaised", {1}, {}, "srv????"},
                                           StateCase{"AnOkEvent", {1, 2}, {}, "srvOK"},
                                           StateCase{"AWarning", {1, 2, 3}, {}, "srv(Warning)"},
                                           StateCase{"AFault", {1, 3, 4}, {}, "srv(Fault)"},
                                           StateCase{"AClearedFault", {1, 4}, {4}, "srv????"}),
                         [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// Bar B is active at first and gets "srv" and "lan"; bar A gets a second "srv" after the switch.
// The object therefore has entries on two bars when it is removed.
TEST_F(ShortcutBarsModelTest, ACutObjectLeavesEveryBarAndTheLayoutKeepsPlainNames)
{
    MakeBars({"A", "B"});
    ExplorerInfo& srv = m_Objects.Add(ExplorerInfo::KIND_DEVICE, "srv");
    ExplorerInfo& lan = m_Objects.Add(ExplorerInfo::KIND_NETWORK, "lan");
    m_Model.AddShortcut(ShortcutTo(srv));
    m_Model.AddShortcut(ShortcutTo(lan));
    m_Model.SetActiveBar(0);
    m_Model.AddShortcut(ShortcutTo(srv));
    srv.IncrementStatusCount(1);
    srv.IncrementStatusCount(3);
    // Puts a warning suffix on the entries before the layout is taken. The plain "srv" expected
    // below thus proves that the layout stores the name and not the text shown.
    m_Model.UpdateItemState(srv);

    const ShortcutSetupMain setup = m_Model.GetSetup();
    ASSERT_EQ(setup.bars.size(), 2u);
    EXPECT_EQ(setup.activeBar, 0);
    ASSERT_EQ(setup.bars[1].items.size(), 2u);
    EXPECT_EQ(setup.bars[1].items[0].title, "srv");
    EXPECT_EQ(setup.bars[1].items[0].kind, ExplorerInfo::KIND_DEVICE);
    EXPECT_EQ(setup.bars[1].items[1].kind, ExplorerInfo::KIND_NETWORK);

    // Reaches both bars, not just the active one, and goes by the object, so "lan" stays.
    m_Model.RemoveItemsOf(srv);
    EXPECT_TRUE(Texts(m_Model, 0).empty());
    EXPECT_EQ(Texts(m_Model, 1), std::vector<std::string>{"lan"});
}

TEST_F(ShortcutBarsModelTest, AReplacedOrRenamedObjectsShortcutsTakeItsNameAndPictureAndKeepShowingItsState)
{
    MakeBars({"A"});
    ExplorerInfo& srv = m_Objects.Add(ExplorerInfo::KIND_DEVICE, "srv", 3);
    ExplorerInfo& edited = m_Objects.Add(ExplorerInfo::KIND_DEVICE, "server", 5);
    m_Model.AddShortcut(ShortcutTo(srv));
    m_Model.AddShortcut(ShortcutTo(srv));
    srv.IncrementStatusCount(1);
    m_Model.UpdateItemState(srv);
    edited.IncrementStatusCount(1);
    edited.IncrementStatusCount(4);

    m_Model.ReplaceItemInfo(srv, edited);
    EXPECT_EQ(Texts(m_Model, 0), (std::vector<std::string>{"server(Fault)", "server(Fault)"}));
    // The second entry is checked for its pointer and picture, so replacing just the first match
    // would fail here.
    EXPECT_EQ(m_Model.GetShortcut(0, 1)->GetItem(), &edited);
    EXPECT_EQ(m_Model.GetShortcut(0, 1)->GetImage(), 5);
    EXPECT_EQ(m_Model.GetSetup().bars[0].items[0].title, "server");

    // Renamed in place (a class keeps its item), never having shown a state.
    ExplorerInfo& web = m_Objects.Add(ExplorerInfo::KIND_CLASS, "web");
    m_Model.AddShortcut(ShortcutTo(web));
    web.SetName("hosts");
    m_Model.ReplaceItemInfo(web, web);
    EXPECT_EQ(Texts(m_Model, 0).back(), "hosts");
}

} // namespace
