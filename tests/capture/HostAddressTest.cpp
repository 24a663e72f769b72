// Hosts: compare rules, merging into host lists, preferred names, the text
// form, copies and entry ownership, the map bucket, and hosts built from one
// side of a frame (0.0.0.0 gives no IP).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "capture/source/Adapter.h"
#include "capture/hosts/HostAddress.h"
#include "capture/hosts/NameTable.h"
#include "tests/capture/NameTableTestSupport.h"
#include "capture/decode/Packet.h"

namespace {

// Fixture for the tests that need real address entries: the inherited name tables supply the Mac()
// and Ip() entries that Host() hangs on a host. The base is protected, so only code inside a
// fixture can reach the tables or pass the fixture on as a TestNameTables&, as the address change
// tests do.
class HostAddressTest : public ::testing::Test, protected TestNameTables {
protected:
    std::unique_ptr<HostAddress> Host(const char* mac, const char* ip,
                                      HostAddressState state = HostAddressAuthoritative)
    {
        auto host = std::make_unique<HostAddress>();
        if (mac != nullptr)
            host->SetMac(Mac(mac), state);
        if (ip != nullptr)
            host->SetIp(Ip(ip), state);
        return host;
    }
};

TEST(HostAddressState, Names)
{
    // The eighth name is the fallback for a number outside the enumeration, so the loop up to 7
    // checks the seven real states and the first number past them in one go.
    const char* names[] = {"UNKNOWN", "INITDST", "INITSRC", "PROV", "AUTH", "MISROUTED", "DUPLICATE", "state?"};
    for (int state = 0; state < 8; ++state)
        EXPECT_STREQ(GetHostAddressStateName(state), names[state]);
    EXPECT_STREQ(GetHostAddressStateName(-1), "state?");
    // State 0 has a name but does not count as valid: the valid range is 1 to 6, from INITDST to
    // DUPLICATE.
    EXPECT_FALSE(IsValidHostAddressState(0));
    EXPECT_TRUE(IsValidHostAddressState(6));
    EXPECT_FALSE(IsValidHostAddressState(7));
}

TEST_F(HostAddressTest, CompareUsesOnlyTheAddressesBothHave)
{
    struct Case {
        const char* m_MacA;
        const char* m_IpA;
        const char* m_MacB;
        const char* m_IpB;
        bool m_Equal;
    };
    // In the first row only the MAC is compared, because the second host has no IP. In the second
    // row the equal MACs do not help: one differing address that both have makes the hosts
    // unequal.
    const Case cases[] = {
        {"00:a0:24:5b:1c:0f", "10.0.0.5", "00:a0:24:5b:1c:0f", nullptr, true},
        {"00:a0:24:5b:1c:0f", "10.0.0.5", "00:a0:24:5b:1c:0f", "10.0.0.6", false},
        {nullptr, "10.0.0.0", nullptr, "10.0.0.5", true}, // a network matches its members
        {"00:a0:24:5b:1c:0f", nullptr, "00:a0:24:5b:1c:10", nullptr, false},
    };
    for (const Case& c : cases) {
        auto a = Host(c.m_MacA, c.m_IpA);
        auto b = Host(c.m_MacB, c.m_IpB);
        EXPECT_EQ(a->IsEqual(*b), c.m_Equal) << a->Format(false) << " / " << b->Format(false);
    }
    // No kind in common: 1 when this host has any address, else 0.
    EXPECT_EQ(Host("00:a0:24:5b:1c:0f", nullptr)->Compare(*Host(nullptr, "10.0.0.5")), 1);
    // With no address on either side the result is 0, so two empty hosts compare as equal.
    HostAddress empty1;
    HostAddress empty2;
    EXPECT_EQ(empty1.Compare(empty2), 0);
    EXPECT_TRUE(Host(nullptr, "10.0.0.5")->IsIdentical(*Host(nullptr, "10.0.0.5")));
    EXPECT_FALSE(Host(nullptr, "10.0.0.0")->IsIdentical(*Host(nullptr, "10.0.0.5")));
    // This host has no MAC at all, and CompareMac reports that as -1 instead of treating the
    // missing address as a match.
    EXPECT_EQ(Host(nullptr, "10.0.0.5")->CompareMac(*Mac("00:a0:24:5b:1c:0f")), -1);
}

TEST_F(HostAddressTest, AddOrMergeGivesTheNewcomersAddressToAMatchingMember)
{
    HostAddressList list;
    // The member starts without an IP, which is what lets the newcomer match it on the MAC alone.
    auto member = Host("00:a0:24:5b:1c:0f", nullptr, HostAddressAuthoritative);
    auto newcomer = Host("00:a0:24:5b:1c:0f", "10.0.0.5", HostAddressInitDst);
    EXPECT_EQ(list.AddOrMerge(member.get()), member.get());
    // The return value tells the caller which host now stands for the address: the existing member
    // after a merge, or the argument itself when it was added.
    EXPECT_EQ(list.AddOrMerge(newcomer.get()), member.get());
    EXPECT_EQ(list.GetCount(), 1);
    // The merge hands over the newcomer's IP entry itself, not a copy, and the state comes with
    // it: the IP is INITDST although the member's MAC is AUTH.
    EXPECT_EQ(member->GetIp(), newcomer->GetIp());
    EXPECT_EQ(member->GetIpState(), HostAddressInitDst);
    // A different IP is not a match.
    auto other = Host("00:a0:24:5b:1c:0f", "10.0.0.6");
    EXPECT_EQ(list.AddOrMerge(other.get()), other.get());
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_TRUE(list.Remove(other.get()));
    EXPECT_FALSE(list.Contains(other.get()));
}

TEST_F(HostAddressTest, MapsKeyAndBucketAndDropEmptyLists)
{
    auto host = Host("00:a0:24:5b:1c:0f", "10.0.0.5");
    HostAddressMacMap macs;
    EXPECT_EQ(macs.GetKey(*host), 0x00a0245b1c0fULL);
    EXPECT_EQ(HostAddressMap::GetBucket(macs.GetKey(*host)), 0xC4u);
    HostAddressIpMap ips;
    EXPECT_EQ(ips.GetKey(*host), 0x0a000005ULL);
    EXPECT_EQ(ips.Add(host.get()), host.get());
    EXPECT_TRUE(ips.Contains(host.get()));
    EXPECT_TRUE(ips.Remove(host.get()));
    EXPECT_EQ(ips.GetCount(), 0);
    // Removing the only host under a key must leave nothing behind that a later look-up could
    // find.
    EXPECT_EQ(ips.Lookup(*host), nullptr);
}

// A map lists its keys (the MAC dump, the self-check) in the iteration
// order of a chained hash map that saw the same additions and removals,
// also when it held one key at a time for a while before a second came.
TEST_F(HostAddressTest, MapListsKeysInTheOrderOfAChainedMapWithTheSameHistory)
{
    std::vector<std::unique_ptr<HostAddress>> hosts;
    for (int i = 0; i < 40; ++i)
        hosts.push_back(Host("00:a0:24:5b:1c:0f", ("10.0." + std::to_string(i % 20) + "." + std::to_string(i)).c_str()));
    // The generator yields the same sequence for the same seed, so the seed and step printed on a
    // failure are enough to repeat it.
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        HostAddressIpMap map;
        // Only the keys and their order matter here; the mapped value is a dummy. The model must
        // see the same operations and nothing more: a reserve(), for example, could change its
        // bucket count and with it the iteration order.
        std::unordered_map<std::uint64_t, int> model;
        std::mt19937 random(seed);
        // The first steps keep one host at a time.
        for (int step = 0; step < 400; ++step) {
            HostAddress* host = hosts[random() % hosts.size()].get();
            const std::uint64_t key = map.GetKey(*host);
            // For the first 30 steps a host is added only when the map is empty; otherwise the
            // step tries to remove the picked host, which succeeds only if it is the one held.
            // After that about two steps in three add and the rest try to remove.
            if (step < 30 ? map.GetCount() == 0 : random() % 3 != 0) {
                map.Add(host);
                // Adding a host that is already there must not disturb the order, and try_emplace
                // likewise leaves an existing key alone.
                model.try_emplace(key, 0);
            } else if (map.Remove(host)) {
                // The key goes from the model only when the map really removed the host. As no two
                // hosts share a key, that removal also empties the key's list.
                model.erase(key);
            }
            std::vector<std::uint64_t> listed;
            map.ForEachList([&listed](std::uint64_t k, const HostAddressList*) { listed.push_back(k); });
            std::vector<std::uint64_t> expected;
            for (const auto& [k, unused] : model) {
                (void)unused;
                expected.push_back(k);
            }
            // The vectors are compared element by element, so a wrong order fails as well as a
            // wrong set. The assertion ends the test at the first difference, since later steps
            // would only repeat it.
            ASSERT_EQ(listed, expected) << "seed " << seed << " step " << step;
        }
    }
}

TEST_F(HostAddressTest, PreferredNameAndFormat)
{
    auto host = Host("00:a0:24:5b:1c:0f", nullptr);
    // The order is a preference, not a demand: IP comes first, but a host without one falls
    // through to its MAC.
    const int order[3] = {HostAddress::OrderIp, HostAddress::OrderMac, HostAddress::OrderIpx};
    EXPECT_EQ(host->GetPreferredName(order, false), "00:a0:24:5b:1c:0f");
    IpAddress* ip = Ip("10.0.0.5");
    ip->SetName("station");
    host->SetIp(ip, HostAddressProvisional);
    EXPECT_EQ(host->GetPreferredName(order, true), "station");
    EXPECT_EQ(host->Format(false), "MAC=00:a0:24:5b:1c:0f (AUTH), IP=10.0.0.5 (PROV)");
    EXPECT_EQ(host->Format(true), "MAC=00:a0:24:5b:1c:0f (AUTH), IP=station (PROV)");
    EXPECT_EQ(g_NullHostAddress.Format(false), "");
    EXPECT_EQ(host->FormatClassName(), "HostAddress");
    EXPECT_NE(host->FormatMembers(DumpSeparatorComma | DumpStyleBare).find("3,00:a0:24:5b:1c:0f,10.0.0.5,,AUTH,PROV"),
              std::string::npos);
}

TEST_F(HostAddressTest, CopiesShareOrOwnTheirEntries)
{
    auto host = Host("00:a0:24:5b:1c:0f", "10.0.0.5");
    HostAddress shallow(*host, SafeObject::ShallowCopy);
    EXPECT_EQ(shallow.GetMac(), host->GetMac());
    EXPECT_EQ(shallow.GetIpState(), HostAddressAuthoritative);

    auto deep = std::make_unique<HostAddress>(*host, SafeObject::DeepCopy);
    EXPECT_NE(deep->GetMac(), host->GetMac());
    EXPECT_TRUE(deep->GetMac()->IsOwnedBy(deep.get()));
    EXPECT_TRUE(deep->IsIdentical(*host));
    deep.reset(); // deletes its own entries only
    // The deep copy is gone by now, so this would fail if it had shared the host's entry and
    // deleted it.
    EXPECT_TRUE(host->GetMac()->IsValid());

    HostAddress bare(*host, SafeObject::NullCopy);
    EXPECT_FALSE(bare.HasAnyAddress());
    // A null copy drops the addresses but keeps their states, so a state alone does not prove that
    // an address is there.
    EXPECT_EQ(bare.GetIpState(), HostAddressAuthoritative);
    EXPECT_FALSE(bare.IsConstant());

    // UpdateFrom takes a copy of an address whose name differs.
    HostAddress ui(*host, SafeObject::DeepCopy);
    // The deep copy was taken before this, so its own entry still has the old name until
    // UpdateFrom runs.
    host->GetIp()->SetName("renamed");
    ui.UpdateFrom(*host);
    EXPECT_EQ(ui.GetIp()->GetName(0), "renamed");
    // The new name arrives in an entry of the copy's own; the update must not make it share the
    // host's.
    EXPECT_NE(ui.GetIp(), host->GetIp());
}

TEST_F(HostAddressTest, FrameSideWithUnsetSourceAddressHasNoIp)
{
    std::vector<std::uint8_t> frame = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0xa0, 0x24, 0x5b, 0x1c, 0x0f, 0x08,
                                       0x00, 0x45, 0,    0,    28,   0,    1,    0,    0,    64,   17,   0,    0,
                                       0,    0,    0,    0,    255,  255,  255,  255,  0,    68,   0,    67,   0,
                                       8,    0,    0};
    // Padding must come before the packet is built: resize can move the vector's storage, and a
    // pointer taken earlier would dangle.
    frame.resize(60, 0);
    Packet packet(frame.data(), static_cast<int>(frame.size()), Adapter::Medium802_3);
    packet.Decode();
    const HostNameTables tables{&m_MacTable, &m_IpTable, &m_IpxTable};
    HostAddress source(packet, true, false, tables);
    EXPECT_EQ(source.GetValidVector(), HostAddress::ValidMac);
    EXPECT_EQ(source.GetMacState(), HostAddressInitSrc);
    // Checked before the destination host is built, because that one does have an IP and works
    // with the same tables.
    EXPECT_EQ(m_IpTable.GetCount(), 0u);
    HostAddress destination(packet, false, false, tables);
    EXPECT_EQ(destination.GetValidVector(), HostAddress::ValidMac | HostAddress::ValidIp);
    EXPECT_EQ(destination.GetIpState(), HostAddressInitDst);
    EXPECT_EQ(destination.GetAddressKind(), 2);
    // The MAC-only flag suppresses the IP even though this side of the frame carries one, as the
    // host before it shows.
    HostAddress macOnly(packet, false, true, tables);
    EXPECT_EQ(macOnly.GetValidVector(), HostAddress::ValidMac);
}

// Changes of a host's addresses in place, and whether they move the address
// changes on: only an address that goes or becomes another does, and only
// on a host that a tuple may hold (one with an owner, or in use). The
// address edits move on for an address gained too, and on a host in a host
// table.
struct AddressChangeCase {
    const char* m_Name;
    // How the host (MAC 00:a0:24:00:00:01, IP 10.0.0.1) is held.
    enum Holder { Owned, InUse, InTable, Free } m_Holder;
    // A plain function pointer takes only lambdas without captures, so the name tables come in as
    // a parameter.
    void (*m_Change)(HostAddress& host, TestNameTables& tables);
    // Expected movement of GetHostAddressChanges(); m_Edits is the same for GetHostAddressEdits().
    // In each case of the table, a change that moves the first also moves the second.
    bool m_Moves;
    bool m_Edits;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AddressChangeCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const AddressChangeCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class HostAddressChangeTest : public HostAddressTest, public ::testing::WithParamInterface<AddressChangeCase> {
protected:
    // The case's host, held as the case says.
    std::unique_ptr<HostAddress> HeldHost()
    {
        // The addresses are set while nobody holds the host yet, and the holder is applied
        // afterwards. Free matches no branch and leaves the host as built.
        std::unique_ptr<HostAddress> host = Host("00:a0:24:00:00:01", "10.0.0.1");
        if (GetParam().m_Holder == AddressChangeCase::Owned)
            host->SetOwner(this);
        else if (GetParam().m_Holder == AddressChangeCase::InUse)
            host->AddUse();
        else if (GetParam().m_Holder == AddressChangeCase::InTable)
            host->SetInHostTable(true);
        return host;
    }
};

TEST_P(HostAddressChangeTest, OnlyALostOrReplacedAddressOfAHeldHostMovesTheAddressChanges)
{
    const AddressChangeCase& c = GetParam();
    std::unique_ptr<HostAddress> host = HeldHost();
    // The counter is shared by all hosts and keeps its value between tests, so only the difference
    // counts. It is read after the host is set up, which keeps the setup out of the result.
    const std::uint64_t before = GetHostAddressChanges();
    c.m_Change(*host, *this);
    EXPECT_EQ(GetHostAddressChanges() != before, c.m_Moves);
}

TEST_P(HostAddressChangeTest, AnAddressGainedLostOrReplacedOnAHeldHostMovesTheAddressEdits)
{
    const AddressChangeCase& c = GetParam();
    std::unique_ptr<HostAddress> host = HeldHost();
    const std::uint64_t before = GetHostAddressEdits();
    c.m_Change(*host, *this);
    EXPECT_EQ(GetHostAddressEdits() != before, c.m_Edits);
}

// Read the two flags together: an address lost or replaced on an owned or used host gives true,
// true; one gained gives false, true; the same address again gives false, false. A host in a table
// moves only the edits, even when its IP goes, and a free host moves neither.
const AddressChangeCase kAddressChanges[] = {
    {"AnotherIpOfAnOwnedHost", AddressChangeCase::Owned,
     [](HostAddress& h, TestNameTables& t) { h.SetIp(t.Ip("10.0.0.2"), HostAddressAuthoritative); }, true, true},
    {"AnotherIpOfAHostInUse", AddressChangeCase::InUse,
     [](HostAddress& h, TestNameTables& t) { h.SetIp(t.Ip("10.0.0.2"), HostAddressAuthoritative); }, true, true},
    {"AnotherMac", AddressChangeCase::Owned,
     [](HostAddress& h, TestNameTables& t) { h.SetMac(t.Mac("00:a0:24:00:00:02"), HostAddressAuthoritative); },
     true, true},
    {"TheIpGone", AddressChangeCase::Owned,
     [](HostAddress& h, TestNameTables&) { h.SetIp(nullptr, HostAddressUnknown); }, true, true},
    {"AnIpxAdded", AddressChangeCase::Owned,
     [](HostAddress& h, TestNameTables& t) {
         const std::uint8_t record[IpxAddress::Length] = {0, 0, 0, 0x2A, 0, 0, 0, 0, 0, 1};
         h.SetIpx(t.m_IpxTable.GetOrCreate(record, false), HostAddressAuthoritative);
     },
     false, true},
    {"MissingAddressesMerged", AddressChangeCase::InUse,
     [](HostAddress& h, TestNameTables& t) {
         HostAddress other(t.Ip("10.0.0.9"), HostAddressAuthoritative, false);
         const std::uint8_t record[IpxAddress::Length] = {0, 0, 0, 0x2A, 0, 0, 0, 0, 0, 1};
         other.SetIpx(t.m_IpxTable.GetOrCreate(record, false), HostAddressAuthoritative);
         h.MergeMissing(other);
     },
     false, true},
    {"TheSameIpInACopyOfItsOwn", AddressChangeCase::Owned,
     [](HostAddress& h, TestNameTables&) { h.SetIpCopy(IpAddress("10.0.0.1", true), HostAddressAuthoritative); },
     false, false},
    {"TheSameIpEntryAgain", AddressChangeCase::Owned,
     [](HostAddress& h, TestNameTables& t) { h.SetIp(t.Ip("10.0.0.1"), HostAddressProvisional); }, false, false},
    {"AnotherIpOfAHostNobodyHolds", AddressChangeCase::Free,
     [](HostAddress& h, TestNameTables& t) { h.SetIp(t.Ip("10.0.0.2"), HostAddressAuthoritative); }, false, false},
    {"TheIpGoneFromAHostInATable", AddressChangeCase::InTable,
     [](HostAddress& h, TestNameTables&) { h.SetIp(nullptr, HostAddressUnknown); }, false, true},
    {"AnIpxAddedToAHostInATable", AddressChangeCase::InTable,
     [](HostAddress& h, TestNameTables& t) {
         const std::uint8_t record[IpxAddress::Length] = {0, 0, 0, 0x2A, 0, 0, 0, 0, 0, 1};
         h.SetIpx(t.m_IpxTable.GetOrCreate(record, false), HostAddressAuthoritative);
     },
     false, true},
};
// The case name becomes the end of the test name, so each m_Name must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(InPlace, HostAddressChangeTest, ::testing::ValuesIn(kAddressChanges),
                         [](const auto& info) { return std::string(info.param.m_Name); });

} // namespace
