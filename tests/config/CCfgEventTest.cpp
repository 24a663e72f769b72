// The event records: protocol filter words and bits, the explorer
// status of a raised event, the field comparison the store tests rely on,
// and the copies with and without the owner name.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "EventTestSupport.h"
#include "config/CCfgEvent.h"

namespace {

using platform::DateTimeStatus;
using platform::OleDateTime;

// Checks the event records through their shared base: filter words and bits with their limits, the
// status mapping, equality and the copy operations. The order of trust matters: one test changes
// the fields one at a time to show that operator== and EventFieldsEqual notice, and the copy test
// then uses those two as its measure. The owner name belongs to the network, class and device
// events, so operator== includes it while EventFieldsEqual looks past it. Records filled by
// event_test::FillEvent give the copies something other than defaults to carry.
TEST(CCfgEventTest, FilterWordsKeepTheirIndexAndIgnoreOthers)
{
    CCfgEvent e;
    // Each word gets its own value, from 0x01010101 in word 0 to 0x08080808 in word 7, so a
    // mixed-up index cannot pass.
    for (int word = 0; word < CCfgEvent::kFilterWordCount; ++word)
        e.SetFilterMask(word, 0x01010101u * static_cast<std::uint32_t>(word + 1));
    // The writes outside the range come after the valid ones, so the loop that follows would show
    // any word they had overwritten.
    e.SetFilterMask(-1, 0xDEADBEEFu);
    e.SetFilterMask(8, 0xDEADBEEFu);
    for (int word = 0; word < CCfgEvent::kFilterWordCount; ++word)
        EXPECT_EQ(e.GetFilterMask(word), 0x01010101u * static_cast<std::uint32_t>(word + 1)) << word;
    EXPECT_EQ(e.GetFilterMask(8), 0u);
    EXPECT_EQ(e.GetFilterMask(-1), 0u);
    EXPECT_EQ(e.GetFilterMask(1000), 0u);
}

TEST(CCfgEventTest, FilterBitsChangeOneBitOfOneWord)
{
    const struct {
        const char* name;
        int index;
        int bit;
        bool on;
        std::uint32_t before; // every word holds this first
        std::uint32_t after;  // the word `index` afterwards (others unchanged)
    } cases[] = {
        {"clear bit 3 of all ones", 0, 3, false, 0xFFFFFFFFu, 0xFFFFFFF7u},
        {"set bit 0", 2, 0, true, 0, 0x00000001u},
        {"set bit 31 of the last word", 7, 31, true, 0, 0x80000000u},
        {"clear bit 31", 5, 31, false, 0xFFFFFFFFu, 0x7FFFFFFFu},
        {"set a bit already set", 1, 4, true, 0x10u, 0x10u},
        {"clear a bit already clear", 1, 4, false, 0, 0},
    };
    // All words start from the same value, and every one is read afterwards, so a change in the
    // wrong word shows as well. Clearing bit 3 of 0xFFFFFFFF, for instance, must give 0xFFFFFFF7
    // in word 0 and leave the other seven full.
    for (const auto& c : cases) {
        CCfgEvent e;
        for (int word = 0; word < CCfgEvent::kFilterWordCount; ++word)
            e.SetFilterMask(word, c.before);
        e.SetFilterBit(c.index, c.bit, c.on);
        for (int word = 0; word < CCfgEvent::kFilterWordCount; ++word)
            EXPECT_EQ(e.GetFilterMask(word), word == c.index ? c.after : c.before) << c.name << ", word " << word;
        EXPECT_EQ(e.IsFilterBitSet(c.index, c.bit), c.on) << c.name;
    }
}

TEST(CCfgEventTest, FilterBitsOutsideTheWordsAreNeitherSetNorRead)
{
    const struct {
        int index;
        // Index and bit are each checked for themselves: bit 32 of word 0 must not carry over into
        // bit 0 of word 1. Shifting a 32-bit value by 32 or by a negative count is undefined in
        // C++, so the range has to be tested before the shift.
        int bit;
    } outside[] = {{0, 32}, {0, -1}, {8, 0}, {-1, 0}, {7, 64}, {100, 1}};
    for (const auto& o : outside) {
        CCfgEvent e;
        for (int word = 0; word < CCfgEvent::kFilterWordCount; ++word)
            e.SetFilterMask(word, 0xFFFFFFFFu);
        // With every bit set, a position that wrapped around into the words would read as true.
        EXPECT_FALSE(e.IsFilterBitSet(o.index, o.bit)) << o.index << "/" << o.bit;
        e.SetFilterBit(o.index, o.bit, false);
        // A stray clear shows only in full words and a stray set only in empty ones, hence the
        // second record.
        CCfgEvent cleared;
        cleared.SetFilterBit(o.index, o.bit, true);
        for (int word = 0; word < CCfgEvent::kFilterWordCount; ++word) {
            EXPECT_EQ(e.GetFilterMask(word), 0xFFFFFFFFu) << o.index << "/" << o.bit;
            EXPECT_EQ(cleared.GetFilterMask(word), 0u) << o.index << "/" << o.bit;
        }
    }
}

TEST(CCfgEventTest, StatusUpdateGivesTheExplorerItemStatus)
{
    // The values 1 to 3 give the next higher number, 2 to 4. Anything else, negative or too large
    // included, gives 0.
    const struct {
        int statusUpdate;
        int itemStatus;
    } cases[] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {-1, 0}, {1000, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CCfgEvent::StatusUpdateToItemStatus(c.statusUpdate), c.itemStatus) << c.statusUpdate;
}

// Each change of one field makes two records unequal: the comparison that
// the copy and store tests rely on sees every field.
TEST(CCfgEventTest, ComparisonSeesEveryField)
{
    // Each change starts from the field's current value, so the result differs whatever the record
    // was filled with. The functions take the base record, which limits the list to fields that
    // all event kinds share.
    const std::vector<std::pair<const char*, std::function<void(CCfgEvent&)>>> changes = {
        {"kind", [](CCfgEvent& e) { e.SetKind(e.GetKind() + 1); }},
        {"primary group", [](CCfgEvent& e) { e.SetPrimaryGroup(e.GetPrimaryGroup() + "x"); }},
        {"primary level", [](CCfgEvent& e) { e.SetPrimaryLevel(e.GetPrimaryLevel() + "x"); }},
        {"secondary group", [](CCfgEvent& e) { e.SetSecondaryGroup(e.GetSecondaryGroup() + "x"); }},
        {"secondary level", [](CCfgEvent& e) { e.SetSecondaryLevel(e.GetSecondaryLevel() + "x"); }},
        {"sample", [](CCfgEvent& e) { e.SetSampleTime(OleDateTime(e.GetSampleTime().GetDate() - 0.5)); }},
        {"measure", [](CCfgEvent& e) { e.SetMeasure(e.GetMeasure() + 1); }},
        {"frequency", [](CCfgEvent& e) { e.SetFrequency(OleDateTime(e.GetFrequency().GetDate() + 1)); }},
        {"threshold", [](CCfgEvent& e) { e.SetThreshold(e.GetThreshold() + 1); }},
        {"count", [](CCfgEvent& e) { e.SetCount(e.GetCount() + 1); }},
        {"filter option", [](CCfgEvent& e) { e.SetFilterOption(e.GetFilterOption() + 1); }},
        {"direction", [](CCfgEvent& e) { e.SetDirection(e.GetDirection() + 1); }},
        {"status update", [](CCfgEvent& e) { e.SetStatusUpdate(e.GetStatusUpdate() + 1); }},
        {"spare 15", [](CCfgEvent& e) { e.SetSpareValue15(e.GetSpareValue15() + 1); }},
        {"compare time", [](CCfgEvent& e) { e.SetCompareTime(OleDateTime(e.GetCompareTime().GetDate() + 1)); }},
        {"utilization basis", [](CCfgEvent& e) { e.SetUtilizationBasis(e.GetUtilizationBasis() + 1); }},
        {"spare 18", [](CCfgEvent& e) { e.SetSpareValue18(e.GetSpareValue18() + 1); }},
        {"baseline mode", [](CCfgEvent& e) { e.SetBaselineMode(e.GetBaselineMode() + 1); }},
        {"baseline time", [](CCfgEvent& e) { e.SetBaselineTime(OleDateTime(e.GetBaselineTime().GetDate() + 1)); }},
        {"baseline null", [](CCfgEvent& e) {
             // Only the status changes here and the date is otherwise left alone, so the
             // comparison must look at the status too. The date is changed in a local copy and
             // then set back as a whole.
             OleDateTime date = e.GetBaselineTime();
             date.SetStatus(DateTimeStatus::null);
             e.SetBaselineTime(date);
         }},
        {"message", [](CCfgEvent& e) { e.SetMessageText(e.GetMessageText() + "x"); }},
        {"reset when normal", [](CCfgEvent& e) { e.SetResetWhenNormal(!e.IsResetWhenNormal()); }},
        {"new", [](CCfgEvent& e) { e.SetNew(!e.IsNew()); }},
        {"filter word 0", [](CCfgEvent& e) { e.SetFilterBit(0, 0, !e.IsFilterBitSet(0, 0)); }},
        {"filter word 7", [](CCfgEvent& e) { e.SetFilterBit(7, 31, !e.IsFilterBitSet(7, 31)); }},
    };
    for (const auto& [field, change] : changes) {
        CCfgDeviceEvent a;
        event_test::FillEvent(a, 1);
        CCfgDeviceEvent b(a);
        // The two must be equal before the change, or the inequality afterwards would say nothing
        // about the field. It also stops the test if the copy constructor misses a compared field.
        ASSERT_TRUE(a == b) << field;
        change(b);
        EXPECT_FALSE(a == b) << field;
        // The new flag is in the list too, so it counts as an event field and not as part of the
        // owner's identity.
        EXPECT_FALSE(a.EventFieldsEqual(b)) << field;
    }
    CCfgDeviceEvent a;
    CCfgDeviceEvent b;
    b.SetOwnerName("router");
    // The owner name is the one difference that the two comparisons judge differently: it makes
    // the records unequal but leaves their event fields equal.
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a.EventFieldsEqual(b));
}

TEST(CCfgEventTest, CopiesTakeTheOwnerNameOnlyWhenTheyAreWholeCopies)
{
    CCfgNetworkEvent network;
    event_test::FillEvent(network, 3);
    network.SetOwnerName("LAN");
    // Cleared so that the copies below must take the flag from the source; a copy that fell back
    // to the default would come out new.
    network.SetNew(false);

    // The copy constructors: every field, the owner and the new flag.
    const CCfgNetworkEvent copy(network);
    EXPECT_TRUE(copy == network);
    EXPECT_EQ(copy.GetOwnerName(), "LAN");
    EXPECT_FALSE(copy.IsNew());

    // CopyFrom: the event fields and the source's new flag; the owner stays.
    CCfgClassEvent other;
    other.SetOwnerName("Servers");
    ASSERT_TRUE(other.IsNew());
    // Source and target are different kinds of event. This works because CopyFrom deals only with
    // the fields of the shared base.
    other.CopyFrom(network);
    EXPECT_EQ(other.GetOwnerName(), "Servers");
    EXPECT_FALSE(other.IsNew());
    EXPECT_TRUE(other.EventFieldsEqual(network));

    // A class event applied to a device.
    const CCfgDeviceEvent applied(other, "router-1");
    EXPECT_EQ(applied.GetOwnerName(), "router-1");
    // Since this comparison includes the new flag, the applied event is not new either: it takes
    // the flag from the class event, which got it from the network event.
    EXPECT_TRUE(applied.EventFieldsEqual(other));

    // Copying a record onto itself changes nothing.
    CCfgDeviceEvent self(applied);
    // The record must survive being source and target at once, so no field may be emptied before
    // it is read.
    self.CopyFrom(self);
    EXPECT_TRUE(self == applied);
}

} // namespace
