// Selection criteria: a tuple is wanted when a selection matches it on the
// fields the selection defines and no exception does; copies (reversed or
// not) own hosts of their own; the sets own and delete their tuples.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "monitor/MonitorDataCriteria.h"
#include "monitor/TupleSet.h"
#include "tests/monitor/MonitorActionTestSupport.h"

namespace {

// The tests below hold hosts as raw pointers and never delete them, while tuples travel as
// unique_ptr and are moved into the criteria that keep them.
class CriteriaTest : public monitor_test::HostFixture {};

TEST_F(CriteriaTest, SelectionsAndExceptions)
{
    // Two hosts, both directions and two protocols (6 is TCP, 17 is UDP) give four tuples, so a
    // filter on host, direction or protocol each splits them differently. aByMac repeats the MAC
    // of a without its IP address.
    HostAddress* a = Host("00:00:00:00:00:0a", "10.0.0.1");
    HostAddress* b = Host("00:00:00:00:00:0b", "10.0.0.2");
    HostAddress* aByMac = Host("00:00:00:00:00:0a");
    HostAddress* noAddress = Host(nullptr);
    const auto tcpAToB = Traffic(a, b, 6);
    const auto udpAToB = Traffic(a, b, 17);
    const auto tcpBToA = Traffic(b, a, 6);
    const auto udpBToA = Traffic(b, a, 17);

    // The unique_ptr vectors make a Case movable but not copyable, which is why cases are pushed
    // one by one instead of being listed in a braced initializer.
    struct Case {
        const char* m_Name;
        std::vector<std::unique_ptr<Tuple>> m_Selections;
        std::vector<std::unique_ptr<Tuple>> m_Exceptions;
        bool m_TcpAToB, m_UdpAToB, m_TcpBToA, m_UdpBToA;
    };
    std::vector<Case> cases;
    auto add = [&cases](const char* name, std::vector<std::unique_ptr<Tuple>> selections,
                        std::vector<std::unique_ptr<Tuple>> exceptions, bool tcpAToB, bool udpAToB, bool tcpBToA,
                        bool udpBToA) {
        cases.push_back(Case{name, std::move(selections), std::move(exceptions), tcpAToB, udpAToB, tcpBToA, udpBToA});
    };
    // The fold pushes its arguments from left to right, and with no arguments it yields an empty
    // vector, so list() stands for "none".
    auto list = [](auto... tuples) {
        std::vector<std::unique_ptr<Tuple>> v;
        (v.push_back(std::move(tuples)), ...);
        return v;
    };
    // Without a selection the answer is no, not yes: criteria have to be opened explicitly, as the
    // open selection cases further down do.
    add("no selection matches nothing", list(), list(), false, false, false, false);
    add("no selection matches nothing, even with exceptions", list(), list(Select(6, KEY_TransportProtocol)), false,
        false, false, false);
    // The selecting host has no IP address, yet it matches traffic whose source has one: only what
    // the selecting host defines is compared.
    add("source host by its MAC alone", list(Select(aByMac, KEY_Source)), list(), true, true, false, false);
    // TCP from a passes the selection and is then taken out by the exception; UDP from a passes
    // both steps.
    add("source host, TCP excepted", list(Select(aByMac, KEY_Source)), list(Select(6, KEY_TransportProtocol)), false,
        true, false, false);
    add("destination host", list(Select(a, KEY_Destination)), list(), false, false, true, true);
    add("a host without an address restricts nothing", list(Select(noAddress, KEY_Source)), list(), true, true, true,
        true);
    // Selections are alternatives. UDP from b fails the source test but passes on protocol 17; TCP
    // from b fails both and is the one refused.
    add("either of two selections", list(Select(a, KEY_Source), Select(17, KEY_TransportProtocol)), list(), true,
        true, false, true);
    // KEY_Source with an address-less host restricts nothing, so as an exception it vetoes every
    // tuple the selection let in.
    add("an exception that matches everything", list(Select(a, KEY_Source)), list(Select(noAddress, KEY_Source)),
        false, false, false, false);

    // A default-constructed tuple defines no field and therefore matches all traffic.
    add("an open selection", list(std::make_unique<Tuple>()), list(), true, true, true, true);
    add("an open selection beside a narrower one", list(Select(a, KEY_Source), std::make_unique<Tuple>()), list(),
        true, true, true, true);
    add("an open selection, UDP excepted", list(std::make_unique<Tuple>()), list(Select(17, KEY_TransportProtocol)),
        true, false, true, false);

    // The reference is not const because the loop moves the tuples out of the case; a case can be
    // used only once.
    for (Case& c : cases) {
        MonitorDataCriteria criteria;
        for (auto& selection : c.m_Selections)
            EXPECT_TRUE(criteria.AddSelection(std::move(selection)));
        for (auto& exception : c.m_Exceptions)
            EXPECT_TRUE(criteria.AddException(std::move(exception)));
        EXPECT_EQ(criteria.Matches(*tcpAToB), c.m_TcpAToB) << c.m_Name;
        EXPECT_EQ(criteria.Matches(*udpAToB), c.m_UdpAToB) << c.m_Name;
        EXPECT_EQ(criteria.Matches(*tcpBToA), c.m_TcpBToA) << c.m_Name;
        EXPECT_EQ(criteria.Matches(*udpBToA), c.m_UdpBToA) << c.m_Name;
        // Said to take every tuple only where no host may narrow it later: a
        // host without an address takes everything now but may learn one.
        const std::string name = c.m_Name;
        // The expectation hangs on the case names, so renaming either of these two cases means
        // changing this line as well. An open selection with an exception is expected to answer
        // false.
        const bool every = name == "an open selection" || name == "an open selection beside a narrower one";
        EXPECT_EQ(criteria.MatchesEveryTuple(), every) << c.m_Name;
    }
}

TEST_F(CriteriaTest, AReversedCopySwapsTheSelectionsHostsButNotTheExceptions)
{
    HostAddress* a = Host("00:00:00:00:00:0a");
    HostAddress* b = Host("00:00:00:00:00:0b");
    MonitorDataCriteria criteria;
    criteria.AddSelection(Select(a, KEY_Source));
    criteria.AddException(Select(b, KEY_Destination));

    // The second argument asks for the reversed copy.
    const MonitorDataCriteria reversed(criteria, true);
    const Tuple* selection = reversed.GetSelections().GetAt(0);
    ASSERT_NE(selection, nullptr);
    // Only the hosts change places; the key still says KEY_Source. The checks on traffic below
    // show that the host now in the destination decides all the same.
    EXPECT_EQ(selection->GetKey(), static_cast<std::uint32_t>(KEY_Source));
    // Either form of an empty source will do, no host at all or one with no valid field, since
    // neither restricts anything.
    EXPECT_TRUE(selection->GetSource() == nullptr || selection->GetSource()->GetValidVector() == 0);
    ASSERT_NE(selection->GetDestination(), nullptr);
    EXPECT_TRUE(selection->GetDestination()->IsEqual(*a));
    // The exception named b as destination and still does: reversal leaves the exceptions alone.
    const Tuple* exception = reversed.GetExceptions().GetAt(0);
    ASSERT_NE(exception, nullptr);
    ASSERT_NE(exception->GetDestination(), nullptr);
    EXPECT_TRUE(exception->GetDestination()->IsEqual(*b));

    // Traffic to a is now selected; from a no longer.
    EXPECT_TRUE(reversed.Matches(*Traffic(Host("00:00:00:00:00:0c"), a)));
    EXPECT_FALSE(reversed.Matches(*Traffic(a, Host("00:00:00:00:00:0c"))));
    // The original is unchanged.
    EXPECT_TRUE(criteria.Matches(*Traffic(a, Host("00:00:00:00:00:0c"))));

    const MonitorDataCriteria straight(criteria, false);
    ASSERT_NE(straight.GetSelections().GetAt(0), nullptr);
    EXPECT_NE(straight.GetSelections().GetAt(0)->GetSource(), nullptr);
}

TEST_F(CriteriaTest, CopiesOwnTheirTuplesAndHosts)
{
    HostAddress* a = Host("00:00:00:00:00:0a");
    MonitorDataCriteria criteria;
    criteria.AddSelection(Select(a, KEY_Source));
    criteria.AddSelection(Select(6, KEY_TransportProtocol));
    // Kept to compare addresses later, to tell a real copy from a shared pointer.
    const Tuple* original = criteria.GetSelections().GetAt(0);
    EXPECT_TRUE(original->IsOwnedBy(&criteria.GetSelections()));

    MonitorDataCriteria copy;
    // The target starts with an exception the source lacks, so CopyFrom has to replace the old
    // contents; merging would leave this one behind.
    copy.AddException(Select(17, KEY_TransportProtocol));
    copy.CopyFrom(criteria);
    ASSERT_EQ(copy.GetSelections().GetSize(), 2u);
    EXPECT_TRUE(copy.GetExceptions().IsEmpty());
    const Tuple* copied = copy.GetSelections().GetAt(0);
    EXPECT_NE(copied, original);
    EXPECT_TRUE(copied->IsOwnedBy(&copy.GetSelections()));
    // Hosts of its own: the copy lives on after the source's hosts.
    EXPECT_NE(copied->GetSource(), a);
    EXPECT_TRUE(copied->GetSource()->IsEqual(*a));
    // Ownership runs in a chain: the set owns the tuple, and the tuple owns its host.
    EXPECT_TRUE(copied->GetSource()->IsOwnedBy(copied));

    // Copying a set into itself keeps it.
    TupleSet& selections = const_cast<TupleSet&>(copy.GetSelections());
    // A copy that emptied the target before reading the source would lose both tuples here.
    selections.CopyFrom(selections);
    EXPECT_EQ(selections.GetSize(), 2u);

    copy.Clear();
    EXPECT_TRUE(copy.GetSelections().IsEmpty());
    EXPECT_FALSE(copy.Matches(*Traffic(a, a)));
}

TEST_F(CriteriaTest, SetDumpCountsItsMembers)
{
    TupleSet set;
    // rfind with position 0 can only find the text at the very start, so comparing with 0 is a
    // "starts with" test that leaves the rest of the dump open.
    EXPECT_EQ(set.FormatDump(DumpStyleNamed).rfind("TupleSet (empty)\n", 0), 0u);
    EXPECT_EQ(set.FormatMemberHeader(), "");
    EXPECT_FALSE(set.Matches(*Traffic(nullptr, nullptr)));
    set.Add(Select(6, KEY_TransportProtocol));
    set.Add(Select(17, KEY_TransportProtocol));
    EXPECT_EQ(set.FormatDump(DumpStyleNamed).rfind("TupleSet (2 elements)\n", 0), 0u);
    EXPECT_EQ(set.FormatMemberHeader(DumpSeparatorBlank).rfind("Key Srce Dest If", 0), 0u);
    // Rows are counted from 0, so row 1 is the second tuple, the one with protocol 17.
    EXPECT_NE(set.FormatElementRow(1, DumpSeparatorBlank).find("17"), std::string::npos);
    // With two members, index 2 is the first one past the end and gives null.
    EXPECT_EQ(set.GetAt(2), nullptr);

    MonitorDataCriteria criteria;
    criteria.AddSelection(Select(6, KEY_TransportProtocol));
    const std::string dump = criteria.FormatDump();
    EXPECT_NE(dump.find("m_Selections=<TupleSet (1 elements)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("m_Exceptions=<TupleSet (empty)"), std::string::npos) << dump;
}

} // namespace
