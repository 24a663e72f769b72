// The interface table: entries built from the adapter set at the adapters'
// positions, look-up and bare entries by number, matching with hosts, host
// ownership, copies and the dump.
#include "capture/hosts/InterfaceTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/source/AdapterSet.h"
#include "capture/hosts/HostAddress.h"
#include "capture/source/RegistryNdis.h"
#include "foundation/IpAddress.h"
#include "foundation/MacAddress.h"
#include "foundation/SafeObject.h"
#include "tests/capture/AdapterSetTestSupport.h"
#include "tests/capture/CaptureTestSupport.h"

using adapter_set_test::FakeAdapterSet;
using adapter_set_test::FakeDevice;

namespace {

// Ten billion does not fit 32 bits: cut to an unsigned 32-bit value it would read 1,410,065,408,
// so a link speed narrowed on its way into an entry shows up in the comparison.
constexpr std::uint64_t kTenGbit = 10'000'000'000ULL;

// A host of its own with a MAC address (and an IP address when given).
std::unique_ptr<HostAddress> MakeHost(const char* mac, const char* ip = nullptr)
{
    auto host = std::make_unique<HostAddress>();
    host->SetMacCopy(MacAddress(mac, false), HostAddressAuthoritative);
    if (ip != nullptr)
        host->SetIpCopy(IpAddress(ip, false), HostAddressAuthoritative);
    return host;
}

// Two fake Ethernet adapters: "eth-a" at 10 Gb/s with MAC ...:0a, "eth-b"
// at 100 Mb/s with MAC ...:0b, whose IP address has been learnt.
class InterfaceTableTest : public ::testing::Test {
protected:
    // The adapter details are changed after Initialise, once the adapters exist, and before a test
    // builds its table from the set. A failed ASSERT here also keeps the test body from running,
    // so the tests can rely on two adapters.
    void SetUp() override
    {
        m_Set.m_Devices["eth-a"] = FakeDevice{kTenGbit, true, true, 0x0a};
        m_Set.m_Devices["eth-b"] = FakeDevice{100'000'000, true, true, 0x0b};
        RegistryNdisList enumerator(&m_Set, {"eth-a", "eth-b"});
        ASSERT_TRUE(m_Set.Initialise(enumerator));
        ASSERT_EQ(m_Set.GetCount(), 2);
        // The two adapters get different sizes, as they have different speeds and MAC addresses,
        // so an entry filled from the wrong adapter cannot pass.
        m_Set.GetAdapter(0)->GetInfo().m_MaximumTotalSize = 9014;
        m_Set.GetAdapter(1)->GetInfo().m_MaximumTotalSize = 1514;
        m_Set.GetAdapter(1)->GetInfo().m_VendorDescription = "Example NIC";
        m_Set.GetAdapter(1)->SetIpAddress("192.168.1.20");
    }

    // Declared before m_Set, so it is constructed first and destroyed last: the collector is there
    // for the whole life of the adapter set.
    adapter_set_test::ReportCollector m_Reports;
    FakeAdapterSet m_Set{48};
};

} // namespace

TEST_F(InterfaceTableTest, TwoAdaptersGivePositionsZeroAndOneWithTheirTexts)
{
    const InterfaceTable table(&m_Set);
    ASSERT_EQ(table.GetCount(), 2);

    struct Expected {
        std::uint16_t m_Number;
        const char* m_Name;
        const char* m_Description;
        const char* m_IpText;
        const char* m_MacText;
        std::int32_t m_MaximumTotalSize;
        std::uint64_t m_LinkSpeed;
    };
    // Position, number and adapter index agree here. "eth-a" had no IP address set, so its text is
    // expected empty, and its description is read back from the adapter because SetUp leaves it
    // alone.
    const Expected expected[] = {
        {0, "eth-a", m_Set.GetAdapter(0)->GetInfo().GetVendorDescription().c_str(), "", "02:00:00:00:00:0a", 9014,
         kTenGbit},
        {1, "eth-b", "Example NIC", "192.168.1.20", "02:00:00:00:00:0b", 1514, 100'000'000},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const InterfaceInfo* entry = table.GetAt(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->GetNumber(), expected[i].m_Number);
        EXPECT_EQ(entry->GetName(), expected[i].m_Name);
        EXPECT_EQ(entry->GetDescription(), expected[i].m_Description);
        EXPECT_EQ(entry->GetIpText(), expected[i].m_IpText);
        EXPECT_EQ(entry->GetMacText(), expected[i].m_MacText);
        EXPECT_EQ(entry->GetMedium(), Adapter::Medium802_3);
        EXPECT_EQ(entry->GetMaximumTotalSize(), expected[i].m_MaximumTotalSize);
        EXPECT_EQ(entry->GetLinkSpeed(), expected[i].m_LinkSpeed) << "10 Gb/s must not be cut to 32 bits";
        // An entry built from an adapter points at the shared null host, not at nullptr. The two
        // differ: Format() prints a nullptr host as LOCAL.
        EXPECT_EQ(entry->GetHost(), &g_NullHostAddress);
        EXPECT_EQ(table.IndexOf(entry), i);
    }
    // GetAt answers an index outside the table with nullptr, both one past the end and below zero.
    EXPECT_EQ(table.GetAt(2), nullptr);
    EXPECT_EQ(table.GetAt(-1), nullptr);
}

TEST_F(InterfaceTableTest, FindOrAddReturnsKnownEntriesAndAppendsBareOnes)
{
    InterfaceTable table(&m_Set);
    InterfaceInfo* first = table.GetAt(0);
    InterfaceInfo* second = table.GetAt(1);
    EXPECT_EQ(table.FindOrAdd(0), first);
    EXPECT_EQ(table.FindOrAdd(1), second);
    EXPECT_EQ(table.GetCount(), 2);

    // No adapter has the number 7, so the entry goes to the end, at index 2. From here on a number
    // is no longer the same as a position, and look-up has to compare numbers.
    InterfaceInfo* bare = table.FindOrAdd(7);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(table.GetCount(), 3);
    EXPECT_EQ(table.IndexOf(bare), 2);
    EXPECT_EQ(bare->GetNumber(), 7);
    EXPECT_TRUE(bare->GetName().empty());
    EXPECT_TRUE(bare->GetDescription().empty());
    EXPECT_TRUE(bare->GetIpText().empty());
    EXPECT_TRUE(bare->GetMacText().empty());
    EXPECT_EQ(bare->GetHost(), &g_NullHostAddress);
    EXPECT_EQ(table.FindOrAdd(7), bare) << "a second frame of the number finds the bare entry";
    EXPECT_EQ(table.GetCount(), 3);
}

TEST_F(InterfaceTableTest, BuildReplacesTheEntriesAndANullSetDoesNothing)
{
    InterfaceTable table;
    table.Build(nullptr);
    EXPECT_EQ(table.GetCount(), 0);

    // This entry gives Build something to replace: a count of 2 afterwards, not 3, shows that
    // number 9 is gone and not merely followed by the adapters.
    table.FindOrAdd(9);
    table.Build(&m_Set);
    ASSERT_EQ(table.GetCount(), 2);
    EXPECT_EQ(table.GetAt(0)->GetName(), "eth-a");

    // A null set leaves the two entries in place, so it cannot be used to empty the table;
    // DeleteAll does that.
    table.Build(nullptr);
    EXPECT_EQ(table.GetCount(), 2);
    table.DeleteAll();
    EXPECT_EQ(table.GetCount(), 0);
}

// Two offline adapters over capture files: the same positions and names as
// the set gives them.
TEST(InterfaceTableOffline, TwoFileAdaptersGivePositionsZeroAndOne)
{
    capture_test::ReportCollector reports;
    // Declared before the adapter set, the folder is destroyed after it, so the capture files stay
    // on disk for as long as the adapters over them exist.
    TempFolder folder;
    const std::vector<capture_test::TestFrame> frames = {{capture_test::MakeEthernetFrame(60, 1), 1, 0, 0}};
    const std::string first = folder.Path("first.pcap");
    const std::string second = folder.Path("second.pcap");
    WriteFile(first, capture_test::MakePcapFile(frames));
    WriteFile(second, capture_test::MakePcapFile(frames));

    AdapterSet set(48);
    RegistryNdisList enumerator(&set, {"file:" + first, "file:" + second});
    ASSERT_TRUE(set.Initialise(enumerator));
    ASSERT_EQ(set.GetCount(), 2);

    InterfaceTable table(&set);
    ASSERT_EQ(table.GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The expected values come from the adapter's own info, not from literals: what is checked
        // is that the table carries over whatever the set holds for a file adapter.
        const AdapterInfo& info = set.GetAdapter(i)->GetInfo();
        const InterfaceInfo* entry = table.GetAt(i);
        EXPECT_EQ(entry->GetNumber(), i);
        EXPECT_EQ(entry->GetName(), info.GetName());
        EXPECT_EQ(entry->GetDescription(), info.GetVendorDescription());
        EXPECT_EQ(entry->GetMedium(), info.m_Medium);
        EXPECT_EQ(entry->GetLinkSpeed(), info.m_LinkSpeed);
        // The adapter holds the address as raw bytes and the entry as text, so the bytes are
        // formatted through MacAddress before the two are compared.
        EXPECT_EQ(entry->GetMacText(), MacAddress(info.m_CurrentAddress.data(), false).FormatAddress());
        EXPECT_EQ(table.FindOrAdd(static_cast<std::uint16_t>(i)), entry);
    }
    EXPECT_EQ(table.GetAt(0)->GetName(), "file:" + first);
    EXPECT_EQ(table.GetAt(1)->GetName(), "file:" + second);
}

TEST(InterfaceInfo, FormatOfBareHostedAndLocalEntries)
{
    // An empty name is printed as NULL, and a bare entry's host is the null address, whose own
    // short format is used.
    const InterfaceInfo bare(7);
    EXPECT_EQ(bare.Format(), "ifnum=7 ifname=NULL ifhost=" + g_NullHostAddress.Format(false));

    auto host = MakeHost("02:00:00:00:00:01", "10.0.0.1");
    const std::string hostText = host->Format(false);
    InterfaceInfo named(3, "eth0", "NIC", 0, 1514, 1000, "10.0.0.1", "02:00:00:00:00:01", host.get());
    EXPECT_EQ(named.Format(), "ifnum=3 ifname=eth0 ifhost=" + hostText);

    // A nullptr host means the local machine in the dump, while &g_NullHostAddress prints that
    // address's text. Replacing one by the other would change the output.
    named.SetHost(nullptr);
    EXPECT_EQ(named.Format(), "ifnum=3 ifname=eth0 ifhost=LOCAL");
}

TEST(InterfaceInfo, MatchingByNumberNameAndHost)
{
    auto host = MakeHost("02:00:00:00:00:01");
    auto otherHost = MakeHost("02:00:00:00:00:02");
    const InterfaceInfo withHost(1, "eth1", "", 0, 0, 0, "", "", host.get());

    struct Case {
        const char* m_Name;
        std::uint16_t m_Number;
        const char* m_OtherName;
        HostAddress* m_Host;
        bool m_Matches;
    };
    // The numbers must agree. After that an empty name, a nullptr host or the null host in the
    // other entry leaves its part open, while a filled one must agree. The "eth9" row fails on the
    // name although its host is open; the last row fails on the host although its name is open.
    const Case cases[] = {
        {"bare entry of its own number", 1, "", &g_NullHostAddress, true},
        {"bare entry of another number", 2, "", &g_NullHostAddress, false},
        {"same number and name", 1, "eth1", &g_NullHostAddress, true},
        {"same number, other name", 1, "eth9", &g_NullHostAddress, false},
        {"same number, no host at all", 1, "", nullptr, true},
        {"same number, the very same host", 1, "", host.get(), true},
        {"same number, another host with an address", 1, "", otherHost.get(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        const InterfaceInfo other(c.m_Number, c.m_OtherName, "", 0, 0, 0, "", "", c.m_Host);
        EXPECT_EQ(withHost.Matches(other), c.m_Matches);
    }
    EXPECT_TRUE(withHost.Matches(withHost));

    // Description, medium, sizes and host all differ from withHost, yet the match holds, since
    // just number and name count here.
    const InterfaceInfo sameName(1, "eth1", "x", 5, 6, 7, "", "", nullptr);
    const InterfaceInfo otherName(1, "eth2", "", 0, 0, 0, "", "", nullptr);
    EXPECT_TRUE(withHost.MatchesNumberAndName(sameName));
    EXPECT_FALSE(withHost.MatchesNumberAndName(otherName));
    // The stricter look-up does not take an empty name as a wildcard: the bare entry 1 passes
    // Matches but fails MatchesNumberAndName.
    EXPECT_FALSE(withHost.MatchesNumberAndName(InterfaceInfo(1)));
}

// An entry deletes only a host it owns; a host it merely holds counts the
// entry as a user until released.
TEST(InterfaceInfo, HostOwnershipAndUses)
{
    // Lives outside the inner block so that its use count can still be read after the entry has
    // been destroyed.
    auto shared = MakeHost("02:00:00:00:00:05");
    {
        InterfaceInfo entry(2, "eth2", "", 0, 0, 0, "", "", shared.get());
        EXPECT_EQ(shared->GetUseCount(), 1);
        entry.SetHost(shared.get());
        EXPECT_EQ(shared->GetUseCount(), 1) << "setting the same host changes nothing";

        // A host the entry owns is deleted when replaced (the leak check
        // sees it otherwise).
        auto owned = MakeHost("02:00:00:00:00:06");
        // The owner is set before the host is handed over. With release() the unique_ptr gives up
        // the host, and from then on the entry has to delete it.
        owned->SetOwner(&entry);
        entry.SetHost(owned.release());
        // Taking the owned host dropped the shared one, whose count goes from 1 to 0 without it
        // being deleted.
        EXPECT_EQ(shared->GetUseCount(), 0);
        entry.SetHost(&g_NullHostAddress);
        EXPECT_EQ(entry.GetHost(), &g_NullHostAddress);
        // The entry holds the shared host again when the block ends, so the count of 0 below shows
        // that the destructor releases it too.
        entry.SetHost(shared.get());
    }
    EXPECT_EQ(shared->GetUseCount(), 0);
    EXPECT_TRUE(shared->HasMac()) << "the entry never deletes a host it does not own";
}

TEST(InterfaceInfo, CopiesByCopyType)
{
    auto host = MakeHost("02:00:00:00:00:07", "10.7.7.7");
    auto original = std::make_unique<InterfaceInfo>(4, "eth4", "NIC", 0, 1514, kTenGbit, "10.7.7.7",
                                                    "02:00:00:00:00:07", host.get());

    {
        // A shallow copy points at the same host and counts as a user of its own: one use for the
        // original and one for the copy make 2.
        const InterfaceInfo shallow(*original, SafeObject::ShallowCopy);
        EXPECT_EQ(shallow.GetHost(), host.get());
        EXPECT_EQ(host->GetUseCount(), 2);
        EXPECT_EQ(shallow.GetLinkSpeed(), kTenGbit);
        EXPECT_EQ(shallow.GetName(), "eth4");
        EXPECT_EQ(shallow.GetMacText(), "02:00:00:00:00:07");
    }

    // A null copy leaves out the host but keeps the texts, so the IP text is still there beside
    // the null host.
    const InterfaceInfo none(*original, SafeObject::NullCopy);
    EXPECT_EQ(none.GetHost(), &g_NullHostAddress);
    EXPECT_EQ(none.GetIpText(), "10.7.7.7");

    // A deep copy owns a host of its own and outlives the original and its
    // host.
    const InterfaceInfo deep(*original, SafeObject::DeepCopy);
    ASSERT_NE(deep.GetHost(), nullptr);
    EXPECT_NE(deep.GetHost(), host.get());
    EXPECT_TRUE(deep.GetHost()->IsOwnedBy(&deep));
    // The text is taken while the host still exists. The original is then destroyed before the
    // host, because it has to release its use of it.
    const std::string hostText = host->Format(false);
    original.reset();
    host.reset();
    EXPECT_EQ(deep.GetHost()->Format(false), hostText);
}

TEST_F(InterfaceTableTest, PlaceRemoveFindAndCopy)
{
    // The host outlives the tables that hold it.
    auto host = MakeHost("02:00:00:00:00:0b");
    InterfaceTable table(&m_Set);

    // Place at the position of the number replaces (and frees) the entry.
    InterfaceInfo* placed =
        table.Place(std::make_unique<InterfaceInfo>(1, "eth-b", "", 0, 0, 0, "", "", host.get()));
    EXPECT_EQ(table.GetCount(), 2);
    EXPECT_EQ(table.GetAt(1), placed);
    EXPECT_EQ(table.Place(nullptr), nullptr);

    // A number beyond the last position appends.
    InterfaceInfo* far = table.Place(std::make_unique<InterfaceInfo>(40));
    EXPECT_EQ(table.GetCount(), 3);
    EXPECT_EQ(table.IndexOf(far), 2);

    const InterfaceInfo wanted(1, "eth-b", "", 0, 0, 0, "", "", host.get());
    EXPECT_EQ(table.Find(wanted), placed);
    EXPECT_EQ(table.FindByNumberAndName(wanted), placed);
    // Finds nothing: entries 0 and 40 differ in number, and entry 1 has the name "eth-b".
    const InterfaceInfo missing(1, "eth-z", "", 0, 0, 0, "", "", nullptr);
    EXPECT_EQ(table.Find(missing), nullptr);
    EXPECT_EQ(table.FindByNumberAndName(missing), nullptr);

    // The copy keeps each entry's host (one more use); it survives the
    // original table.
    const std::int32_t uses = host->GetUseCount();
    auto copy = std::make_unique<InterfaceTable>();
    copy->CopyFrom(table);
    ASSERT_EQ(copy->GetCount(), 3);
    EXPECT_NE(copy->GetAt(1), placed);
    EXPECT_EQ(copy->GetAt(1)->GetHost(), host.get());
    EXPECT_EQ(copy->GetAt(0)->GetName(), "eth-a");
    EXPECT_EQ(copy->Format(), table.Format());
    EXPECT_EQ(host->GetUseCount(), uses + 1);

    EXPECT_TRUE(table.Remove(far));
    // Removing an entry that has already left the table, or one that belongs to another table,
    // gives false and leaves the count as it is.
    EXPECT_FALSE(table.Remove(far));
    EXPECT_FALSE(table.Remove(copy->GetAt(0)));
    EXPECT_EQ(table.IndexOf(nullptr), -1);
    EXPECT_EQ(table.GetCount(), 2);
    copy.reset();
    EXPECT_EQ(host->GetUseCount(), uses);
}

TEST(InterfaceTable, DumpText)
{
    auto host = MakeHost("02:00:00:00:00:01");
    InterfaceTable table;
    EXPECT_EQ(table.Format(), "InterfaceTable (size 0)\n\nitem\tifnum\tifhost\t\tifname\n\n");

    table.FindOrAdd(0);
    table.Place(std::make_unique<InterfaceInfo>(1, "eth1", "", 0, 0, 0, "", "", host.get()));
    // A row is the index, a tab and the entry's own format. A blank line closes the dump, also
    // when the table is empty, where it follows the header directly.
    const std::string expected = "InterfaceTable (size 2)\n\n"
                                 "item\tifnum\tifhost\t\tifname\n"
                                 "0\t" +
                                 table.GetAt(0)->Format() + "\n1\tifnum=1 ifname=eth1 ifhost=" +
                                 host->Format(false) + "\n\n";
    EXPECT_EQ(table.Format(), expected);
}
