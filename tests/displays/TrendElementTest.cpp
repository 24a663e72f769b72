// Trend elements: the first reply gives each element its own copy of its
// host, later replies refresh that copy in place; a reply updates as many
// elements as it has items.
#include <gtest/gtest.h>

#include "displays/TrendElement.h"
#include "tests/displays/ReplyBuilders.h"

namespace {

using namespace displays_test;

// Drives a TrendElementList with hand-made replies and reads the elements back by position. Each
// test first sizes the list with AddMissingElements, then passes a reply's array to
// UpdateTrendElements, which pairs item i with element i. Reply counts are running totals: m_Total
// takes the new figure and m_Current the growth since the previous reply. The hosts put into the
// replies come from the TestHosts base, so a test can compare an element's host with the one it
// supplied.
class TrendElementTest : public ::testing::Test, protected TestHosts {};

TEST_F(TrendElementTest, TheFirstReplyGivesEachElementItsOwnCopyOfItsHost)
{
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.10");
    HostAddress* b = Host("00:00:00:00:00:0b");
    TrendElementList elements;
    elements.AddMissingElements(2);
    {
        const auto reply = MakeTrendReply({{a, {100, 1}}, {b, {200, 2}}});
        elements.UpdateTrendElements(*reply->GetArray());
    }
    // The reply is gone; the copies stay, owned by their elements.
    for (std::size_t i = 0; i < 2; ++i) {
        const TrendElement& element = *elements.GetAt(i);
        // Stops the test here on a null host, because the next lines dereference it.
        ASSERT_NE(element.GetHost(), nullptr);
        EXPECT_EQ(element.GetHost()->GetOwner(), &element);
        EXPECT_TRUE(element.GetHost()->IsEqual(i == 0 ? *a : *b));
        // Equal content alone would also hold for a shared pointer, so the address must differ
        // from the supplied host's as well.
        EXPECT_NE(element.GetHost(), i == 0 ? a : b);
    }
    EXPECT_EQ(elements.GetAt(1)->m_Total.GetOctets(), 200);
}

TEST_F(TrendElementTest, ALaterReplyRefreshesTheHostCopyInPlace)
{
    // Both hosts have the same MAC address and only the second has an IP address, so the second
    // reply describes the same station with more known about it.
    HostAddress* macOnly = Host("00:00:00:00:00:0a");
    HostAddress* learnt = Host("00:00:00:00:00:0a", "10.0.0.10");
    TrendElementList elements;
    elements.AddMissingElements(1);
    // The temporary reply lives until the end of this statement, long enough for the call to read
    // its array.
    elements.UpdateTrendElements(*MakeTrendReply({{macOnly, {100, 1}}})->GetArray());
    const HostAddress* copy = elements.GetAt(0)->GetHost();
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->HasIp());

    elements.UpdateTrendElements(*MakeTrendReply({{learnt, {150, 2}}})->GetArray());
    EXPECT_EQ(elements.GetAt(0)->GetHost(), copy);
    EXPECT_TRUE(copy->HasIp());
    // The total went from 100 to 150, so the last period carried 50.
    EXPECT_EQ(elements.GetAt(0)->m_Current.GetOctets(), 50);
}

TEST_F(TrendElementTest, AReplyWithFewerItemsUpdatesOnlyTheFirstElements)
{
    HostAddress* host = Host("00:00:00:00:00:0a");
    TrendElementList elements;
    elements.AddMissingElements(5);
    // All three items name the same host, yet each fills its own element: totals 10, 20, 30, then
    // 0 and 0.
    elements.UpdateTrendElements(
        *MakeTrendReply({{host, {10, 1}}, {host, {20, 1}}, {host, {30, 1}}})->GetArray());
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements.GetAt(i)->m_Total.GetOctets(), i < 3 ? static_cast<std::int64_t>(10 * (i + 1)) : 0);
        EXPECT_EQ(elements.GetAt(i)->GetHost() != nullptr, i < 3);
    }
}

TEST_F(TrendElementTest, MissingElementsAreAddedButNeverRemoved)
{
    TrendElementList elements;
    elements.AddMissingElements(3);
    TrendElement* first = elements.GetAt(0);
    // The argument is the wanted count, not an increment: asking for 2 leaves 3 elements, asking
    // for 4 adds one.
    elements.AddMissingElements(2);
    EXPECT_EQ(elements.GetCount(), 3u);
    elements.AddMissingElements(4);
    EXPECT_EQ(elements.GetCount(), 4u);
    // Growing the list must not move existing elements, or pointers held to them would dangle.
    EXPECT_EQ(elements.GetAt(0), first);
    // A new element is ready for the view: no colour yet, active and
    // marked for resampling.
    EXPECT_EQ(elements.GetAt(3)->m_Index, -1);
    EXPECT_TRUE(elements.GetAt(3)->m_Active);
    EXPECT_TRUE(elements.GetAt(3)->m_Resample);
}

TEST_F(TrendElementTest, ResetLeavesEmptyElementsThatTheNextReplyFillsAgain)
{
    HostAddress* host = Host("00:00:00:00:00:0a");
    TrendElementList elements;
    elements.AddMissingElements(1);
    elements.UpdateTrendElements(*MakeTrendReply({{host, {100, 1}}})->GetArray());
    elements.GetAt(0)->m_SampleOctetSum = 42.0;
    elements.GetAt(0)->m_Samples.emplace_back();

    elements.ResetTrendElements();
    const TrendElement& element = *elements.GetAt(0);
    EXPECT_EQ(element.GetHost(), nullptr);
    EXPECT_EQ(element.m_Total.GetOctets(), 0);
    EXPECT_EQ(element.m_SampleOctetSum, 0.0);

    // Everything the next reply counts is new.
    elements.UpdateTrendElements(*MakeTrendReply({{host, {130, 2}}})->GetArray());
    // Without the reset this would be 130 - 100 = 30.
    EXPECT_EQ(element.m_Current.GetOctets(), 130);
    EXPECT_NE(element.GetHost(), nullptr);
}

TEST_F(TrendElementTest, AnItemWithoutASourceHostLeavesTheElementWithoutOne)
{
    TrendElementList elements;
    elements.AddMissingElements(1);
    // A null host does not make the item skipped; its 100 octets still count.
    elements.UpdateTrendElements(*MakeTrendReply({{nullptr, {100, 1}}})->GetArray());
    EXPECT_EQ(elements.GetAt(0)->GetHost(), nullptr);
    EXPECT_EQ(elements.GetAt(0)->m_Total.GetOctets(), 100);
}

} // namespace
