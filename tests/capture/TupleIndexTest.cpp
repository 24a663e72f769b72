// Tuple indexes: member lists with and without the duplicate test, the two
// element kinds dropping emptied lists, host indexes refusing hostless
// members, the ten indexes keyed by their fields, the look-up of a member
// through the session-protocol index, and the dump text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/hosts/HostAddress.h"
#include "capture/hosts/NameTable.h"
#include "tests/capture/NameTableTestSupport.h"
#include "capture/accounting/TupleIndex.h"

namespace {

// Copies the member pointers in list order, so comparing the result with an expected vector checks
// content, order and repeated entries at once.
std::vector<TAO*> Members(const TAOList& list)
{
    std::vector<TAO*> members;
    for (TAO* member : list.GetMembers())
        members.push_back(member);
    return members;
}

// TestHosts is a base class and is therefore destroyed after m_Tuples: whatever it holds outlives
// the tuples built from its hosts.
class TupleIndexTest : public ::testing::Test, protected TestHosts {
protected:
    // This overload hides the base's two-argument Host, so the call inside has to be qualified.
    HostAddress* Host(const char* ip) { return TestHosts::Host(nullptr, ip); }
    // Each call creates a new object, even for fields used before. Two calls with the same
    // arguments give tuples that are equal by fields but distinct by address, which the duplicate
    // and removal tests depend on.
    Tuple* Make(HostAddress* source, HostAddress* destination, std::uint16_t session, std::uint16_t refSession = 0,
                std::uint16_t interfaceNumber = 1)
    {
        TupleFields fields = TrafficFields(source, destination, 6, session, refSession, interfaceNumber);
        // Fixed values outside the arguments of TrafficFields; TenIndexesKeyTheirOwnField expects
        // exactly 3 and 4.
        fields.m_Presentation = 3;
        fields.m_Application = 4;
        m_Tuples.push_back(std::make_unique<Tuple>(fields));
        return m_Tuples.back().get();
    }

    // Owns the tuples, while lists and indexes are handed raw pointers. Holding them by unique_ptr
    // keeps those addresses valid when the vector grows.
    std::vector<std::unique_ptr<Tuple>> m_Tuples;
};

TEST_F(TupleIndexTest, ListAddsUniqueByTheKeyBitsAndRemovesByIdentity)
{
    HostAddress* a = Host("10.0.0.1");
    HostAddress* b = Host("10.0.0.2");
    Tuple* first = Make(a, b, 80);
    Tuple* equal = Make(a, b, 80);
    Tuple* otherSession = Make(a, b, 443);

    TAOList list;
    EXPECT_TRUE(list.AddUnique(first, KEY_ALL));
    EXPECT_FALSE(list.AddUnique(equal, KEY_ALL));
    EXPECT_EQ(list.GetCount(), 1);
    // Only the named fields count: the session is not among them here.
    EXPECT_FALSE(list.AddUnique(otherSession, KEY_Source | KEY_Destination));
    // Compared by session alone, 443 differs from the 80 of the one member, so the same tuple that
    // was just refused now enters.
    EXPECT_TRUE(list.AddUnique(otherSession, KEY_SessionProtocol));
    // Append makes no duplicate test, so the list now holds first, otherSession and equal, two of
    // them with the same fields.
    EXPECT_TRUE(list.Append(equal));
    EXPECT_EQ(list.GetCount(), 3);

    // With two members matching on all fields, the earlier one is the answer.
    EXPECT_EQ(list.Find(*equal, KEY_ALL), first);
    EXPECT_EQ(list.Find(*Make(a, b, 8080), KEY_ALL), nullptr);

    // Removal goes by address: first has the same fields and stands earlier, yet stays. For the
    // same reason the second removal below fails although an equal member is still listed.
    EXPECT_TRUE(list.Remove(equal));
    EXPECT_TRUE(list.Contains(first));
    EXPECT_FALSE(list.Contains(equal));
    EXPECT_FALSE(list.Remove(equal));
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(TupleIndexTest, ElementDropsAListWhenItsLastMemberGoes)
{
    HostAddress* a = Host("10.0.0.1");
    HostAddress* b = Host("10.0.0.2");
    Tuple* web = Make(a, b, 80);
    Tuple* webAgain = Make(a, b, 80);
    Tuple* mail = Make(a, b, 25);

    HostTupleIndexElement element; // by session protocol
    EXPECT_TRUE(element.Add(web, false));
    EXPECT_FALSE(element.Add(webAgain, false)); // an equal tuple is listed
    EXPECT_TRUE(element.Add(webAgain, true));   // unchecked: listed twice
    EXPECT_TRUE(element.Add(mail, false));
    // Counts lists, not members: three entries are held, two under session 80 and one under 25.
    EXPECT_EQ(element.GetCount(), 2);
    ASSERT_NE(element.FindList(80), nullptr);
    EXPECT_EQ(element.FindList(80)->GetCount(), 2);
    EXPECT_EQ(element.FindListFor(*mail), element.FindList(25));

    EXPECT_TRUE(element.Remove(mail));
    EXPECT_EQ(element.FindList(25), nullptr);
    EXPECT_EQ(element.GetCount(), 1);
    EXPECT_FALSE(element.Remove(mail));
    EXPECT_TRUE(element.Remove(web));
    // The list for 80 survives the loss of web because webAgain is still in it; only the next
    // removal empties and drops it.
    EXPECT_NE(element.FindList(80), nullptr);
    EXPECT_TRUE(element.Remove(webAgain));
    EXPECT_TRUE(element.IsEmpty());

    // This element kind keys its lists by source host. The tuple runs from a to b, so a has a list
    // and b, being only the destination, has none.
    TupleIndexElement bySource;
    EXPECT_TRUE(bySource.Add(web, false));
    EXPECT_EQ(Members(*bySource.FindList(a)), std::vector<TAO*>{web});
    EXPECT_EQ(bySource.FindList(b), nullptr);
}

TEST_F(TupleIndexTest, HostIndexRefusesAMemberWithoutHost)
{
    HostAddress* a = Host("10.0.0.1");
    // The model has a host on both sides, so it is the PointerAssignment copy that leaves the
    // member hostless.
    const Tuple hostless(*Make(a, a, 80), SafeObject::PointerAssignment);
    SourceIndex sources;
    DestinationIndex destinations;
    // One index is tried with the duplicate test and the other without it: the refusal does not
    // hinge on that flag.
    EXPECT_FALSE(sources.Add(const_cast<Tuple*>(&hostless), false));
    EXPECT_FALSE(destinations.Add(const_cast<Tuple*>(&hostless), true));
    EXPECT_TRUE(sources.IsEmpty());
    EXPECT_TRUE(destinations.IsEmpty());
    // The null host is a host like any other.
    Tuple* unknown = Make(&g_NullHostAddress, a, 80);
    EXPECT_TRUE(sources.Add(unknown, false));
    EXPECT_NE(sources.FindElement(&g_NullHostAddress), nullptr);
}

TEST_F(TupleIndexTest, FieldIndexKeepsEmptiedElementsAndIndexesZero)
{
    HostAddress* a = Host("10.0.0.1");
    HostAddress* b = Host("10.0.0.2");
    Tuple* noReference = Make(a, b, 80, 0);
    ReferenceSessionIndex index;
    EXPECT_TRUE(index.Add(noReference, false));
    // Reference session 0 is a key like any other, not a sign for "nothing to index".
    TupleIndexElement* element = index.FindElement(0);
    ASSERT_NE(element, nullptr);
    EXPECT_NE(element->FindList(a), nullptr);

    EXPECT_TRUE(index.Remove(noReference));
    // The same element object is expected, unlike the lists inside an element, which are dropped
    // once empty.
    EXPECT_EQ(index.FindElement(0), element); // the element stays, empty
    EXPECT_TRUE(element->IsEmpty());
    // Two ways to fail: here the element for 0 exists but no longer lists the tuple, in the next
    // check there is no element at all.
    EXPECT_FALSE(index.Remove(noReference));
    EXPECT_FALSE(index.Remove(Make(a, b, 80, 7))); // no element for 7
    index.RemoveAll();
    EXPECT_TRUE(index.IsEmpty());
}

// A member whose tuple changed after it was indexed is still found and
// removed: no list may keep a member that leaves its pool.
TEST_F(TupleIndexTest, RemoveFindsAMemberWhoseTupleChangedSinceItWasAdded)
{
    HostAddress* a = Host("10.0.0.1");
    HostAddress* b = Host("10.0.0.2");
    HostAddress* c = Host("10.0.0.3");
    struct Case {
        const char* m_Name;
        std::function<void(Tuple&)> m_Change;
    };
    // Each change hits a different level in each index. A new session alters the inner key of
    // sources and the outer key of sessions; a new source does the reverse. Together the two cases
    // cover a stale key at both levels.
    const Case cases[] = {
        {"session changed", [](Tuple& tuple) { tuple.SetKeyValue(443, KEY_SessionProtocol); }},
        {"source changed", [c](Tuple& tuple) { tuple.SetHost(c, Tuple::SideSource); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.m_Name);
        Tuple* moved = Make(a, b, 80);
        Tuple* stays = Make(a, b, 25);
        SourceIndex sources;              // host, then session
        SessionProtocolIndex sessions;    // session, then source host
        for (Tuple* tuple : {moved, stays}) {
            ASSERT_TRUE(sources.Add(tuple, false));
            ASSERT_TRUE(sessions.Add(tuple, false));
        }
        // Must come after both additions: the tuple now reports its new key while its entries
        // still sit under host a and session 80.
        test.m_Change(*moved);

        EXPECT_TRUE(sources.Remove(moved));
        EXPECT_TRUE(sessions.Remove(moved));
        EXPECT_EQ(sources.FindElement(a)->FindList(80), nullptr);
        // The element for 80 can be dereferenced although its last list is gone, since an index
        // keeps emptied elements.
        EXPECT_EQ(sessions.FindElement(80)->FindList(a), nullptr);
        EXPECT_FALSE(sources.Remove(moved));
        // The other member is where it was.
        EXPECT_EQ(Members(*sources.FindElement(a)->FindList(25)), std::vector<TAO*>{stays});
        EXPECT_EQ(Members(*sessions.FindElement(25)->FindList(a)), std::vector<TAO*>{stays});
    }
}

TEST_F(TupleIndexTest, TenIndexesKeyTheirOwnField)
{
    HostAddress* a = Host("10.0.0.1");
    HostAddress* b = Host("10.0.0.2");
    // The eight numeric fields all have different values (9, 1, 0x0800, 6, 80, 3, 4, 81), so an
    // index reading the wrong field cannot pass by chance.
    Tuple* tuple = Make(a, b, 80, 81, 9);

    SourceIndex source;
    DestinationIndex destination;
    EXPECT_EQ(source.GetKeyBit(), static_cast<std::uint32_t>(KEY_Source));
    EXPECT_EQ(source.GetKey(*tuple), a);
    EXPECT_EQ(destination.GetKeyBit(), static_cast<std::uint32_t>(KEY_Destination));
    EXPECT_EQ(destination.GetKey(*tuple), b);

    InterfaceIndex interfaces;
    DataLinkProtocolIndex dataLink;
    NetworkProtocolIndex network;
    TransportProtocolIndex transport;
    SessionProtocolIndex session;
    PresentationProtocolIndex presentation;
    ApplicationProtocolIndex application;
    ReferenceSessionIndex reference;
    // The base pointer lets one loop drive the eight indexes with numeric keys; the two host
    // indexes have pointer keys and are checked separately.
    struct Case {
        TupleIndex* m_Index;
        std::uint32_t m_Bit;
        std::uint16_t m_Value;
    };
    const Case cases[] = {
        {&interfaces, KEY_Interface, 9},         {&dataLink, KEY_DataLinkProtocol, 1},
        {&network, KEY_NetworkProtocol, 0x0800}, {&transport, KEY_TransportProtocol, 6},
        {&session, KEY_SessionProtocol, 80},     {&presentation, KEY_PresentationProtocol, 3},
        {&application, KEY_ApplicationProtocol, 4}, {&reference, KEY_ReferenceSession, 81},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.m_Index->GetKeyBit(), c.m_Bit);
        EXPECT_EQ(c.m_Index->GetKey(*tuple), c.m_Value) << c.m_Bit;
        EXPECT_TRUE(c.m_Index->Add(tuple, false));
        ASSERT_NE(c.m_Index->FindElement(c.m_Value), nullptr) << c.m_Bit;
        // Below a numeric key the lists are keyed by source host; below a host key, as in the
        // checks after the loop, by session.
        EXPECT_TRUE(c.m_Index->FindElement(c.m_Value)->FindList(a)->Contains(tuple)) << c.m_Bit;
    }
    EXPECT_TRUE(source.Add(tuple, false));
    EXPECT_TRUE(source.FindElement(a)->FindList(80)->Contains(tuple));
    EXPECT_TRUE(destination.Add(tuple, false));
    EXPECT_TRUE(destination.FindElement(b)->FindList(80)->Contains(tuple));
}

TEST_F(TupleIndexTest, SessionIndexLocatesTheMemberOfATuple)
{
    HostAddress* a = Host("10.0.0.1");
    HostAddress* b = Host("10.0.0.2");
    HostAddress* c = Host("10.0.0.3");
    SessionProtocolIndex index;
    // The first three share session 80 and source a and so land in one list, where only the
    // reference session or the destination tells them apart.
    std::vector<Tuple*> members = {Make(a, b, 80, 80), Make(a, b, 80, 81), Make(a, c, 80, 80), Make(b, a, 80, 80),
                                   Make(a, b, 443, 443)};
    for (Tuple* member : members)
        EXPECT_TRUE(index.Add(member, true));

    // Narrows by session, then by source host, then compares all fields within the list. For a to
    // c with 80/80 that means element 80, the list of a with three members, and the third of them.
    // A miss at any step gives null.
    auto locate = [&](const Tuple& t) -> TAO* {
        const TupleIndexElement* element = index.FindElementFor(t);
        const TAOList* list = element != nullptr ? element->FindListFor(t) : nullptr;
        return list != nullptr ? list->Find(t, KEY_ALL) : nullptr;
    };
    for (Tuple* member : members) {
        // A separate object, so a hit can only come from equal fields, not from the same address.
        const Tuple probe(*member, SafeObject::ShallowCopy);
        EXPECT_EQ(locate(probe), member) << member->Format(false);
    }
    // Element 80 exists but has no list for source c. The next probe gets as far as the list of a
    // and fails there, as no member has reference session 82.
    EXPECT_EQ(locate(*Make(c, b, 80, 80)), nullptr);
    EXPECT_EQ(locate(*Make(a, b, 80, 82)), nullptr);
}

// The text of %p depends on the platform, so the expected dump is built with the same conversion
// instead of a literal.
std::string Pointer(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

TEST_F(TupleIndexTest, DumpsListEachListOfEachKey)
{
    HostAddress* a = Host("10.0.0.1");
    HostAddress* b = Host("10.0.0.2");
    Tuple* first = Make(a, b, 80);
    Tuple* second = Make(a, b, 80, 1);

    TransportProtocolIndex transport;
    transport.Add(first, true);
    transport.Add(second, true);
    // The size in the heading counts keys, the one in the row counts members: one transport value,
    // 6, with two tuples in the order they were added. Every pointer, the last included, is
    // followed by a comma and a space.
    EXPECT_EQ(transport.Format("m_TransportProtocolIndex"),
              "TuplePool::m_TransportProtocolIndex (size 1)\n\nindex\tsize\tvalue\tlist...\n0\t\t2\t\t6\t\t"
                  + Pointer(first) + ", " + Pointer(second) + ", \n\n");

    DestinationIndex destination;
    destination.Add(first, true);
    // A host index prints no value column, so the row goes straight from the size to the members.
    EXPECT_EQ(destination.Format("m_DestinationIndex"),
              "TuplePool::m_DestinationIndex (size 1)\n\nindex\tsize\tlist...\n0\t\t1\t\t" + Pointer(first)
                  + ", \n\n");
}

} // namespace
