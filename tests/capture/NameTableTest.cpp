// The name tables: one shared entry per address, keys, ownership, the
// look-up switch and clearing.
#include "capture/hosts/NameTable.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/TimeSpan.h"
#include "tests/capture/NameLookupTestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(NameTable, GetOrCreateKeepsOneOwnedInstancePerAddress)
{
    // The checks compare pointers, not texts, so they prove that repeated calls share one object
    // rather than make equal copies.
    MacAddressTable macs;
    const std::uint8_t mac[6] = {0x00, 0xa0, 0xc9, 0x14, 0xc8, 0x29};
    MacAddress* first = macs.GetOrCreate(mac, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(macs.GetOrCreate(mac, true), first);
    EXPECT_EQ(macs.GetCount(), 1u);
    EXPECT_TRUE(first->IsOwnedBy(&macs));
    EXPECT_EQ(first->GetAddressText(), "00:a0:c9:14:c8:29");
    EXPECT_EQ(first->GetStatus(), NameEntry::StatusValid);

    // A value built elsewhere finds the table's instance.
    EXPECT_EQ(macs.FindEntry(MacAddress(mac, false)), first);
    // A null byte pointer is answered with null by both calls, so callers have to test the result
    // before using it.
    EXPECT_EQ(macs.GetOrCreate(nullptr, true), nullptr);
    EXPECT_EQ(macs.FindByBytes(nullptr), nullptr);

    // The false argument builds the table without a request table, so passing true to GetOrCreate
    // below cannot start a look-up and the entry needs no resolver.
    IpAddressTable ips(false);
    const std::uint8_t ip[4] = {192, 168, 1, 7};
    IpAddress* address = ips.GetOrCreate(ip, true);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(ips.GetOrCreate(ip, true), address);
    EXPECT_EQ(address->GetAddressText(), "192.168.1.7");
    EXPECT_EQ(address->GetKind(), IpAddress::KindUnicast);
    EXPECT_EQ(ips.FindEntry(IpAddress("192.168.1.7", false)), address);
    // A find for an unknown address answers null; it does not create the entry as GetOrCreate
    // would.
    EXPECT_EQ(ips.FindEntry(IpAddress("192.168.1.8", false)), nullptr);
}

// Every pair of addresses differs; each must get its own entry. The IPX
// pairs differ only in the first network bytes or only in the last node
// byte.
struct IpxPair {
    const char* a;
    const char* b;
};

void PrintTo(const IpxPair& c, std::ostream* out)
{
    *out << c.a << " and " << c.b;
}

class IpxKeys : public ::testing::TestWithParam<IpxPair> {};

TEST_P(IpxKeys, DifferentAddressesStayApart)
{
    IpxAddressTable table;
    // Both values live outside the table. Their bytes create the entries, and the values
    // themselves later serve as probes, so FindEntry has to match by key and not by object.
    const IpxAddress a(GetParam().a, false);
    const IpxAddress b(GetParam().b, false);
    IpxAddress* first = table.GetOrCreate(a.GetAddressBytes(), false);
    IpxAddress* second = table.GetOrCreate(b.GetAddressBytes(), false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(table.GetCount(), 2u);
    EXPECT_EQ(first->GetAddressText(), GetParam().a);
    EXPECT_EQ(second->GetAddressText(), GetParam().b);
    EXPECT_EQ(table.FindEntry(a), first);
    EXPECT_EQ(table.FindEntry(b), second);
}

// An IPX address has 4 network and 6 node bytes, 80 bits in all, so a 64-bit key would lose 16 of
// them. The first two pairs differ just in the upper two network bytes, 0x0000 against 0x0001 and
// 0xffff against 0x0000. Test names use the index because the addresses contain commas, which
// gtest does not accept in a name.
INSTANTIATE_TEST_SUITE_P(NameTable, IpxKeys,
                         ::testing::Values(IpxPair{"00000001,0000c0a80101", "00010001,0000c0a80101"},
                                           IpxPair{"ffff0001,0000c0a80101", "00000001,0000c0a80101"},
                                           IpxPair{"00000001,0000c0a80101", "00000001,0000c0a80102"},
                                           IpxPair{"12345678,00a0245b1c0f", "12345678,00a0245b1c0e"}),
                         [](const auto& info) { return "Pair" + std::to_string(info.index); });

TEST(NameTable, InsertKeepsTheEntryAlreadyStoredUnderTheKey)
{
    IpAddressTable table(false);
    const std::uint8_t ip[4] = {10, 0, 0, 1};
    IpAddress* stored = table.GetOrCreate(ip, false);
    // The name marks this object, so a replacement with the same address would show up as a lost
    // name.
    stored->SetName("kept");

    // Hosts may point at the stored entry: a second one of the same address
    // must not replace it.
    EXPECT_FALSE(table.Insert(std::make_unique<IpAddress>("10.0.0.1", false), false));
    EXPECT_EQ(table.GetCount(), 1u);
    EXPECT_EQ(table.FindByBytes(ip), stored);
    EXPECT_EQ(stored->GetName(0), "kept");
    EXPECT_FALSE(table.Insert(nullptr, false));
}

TEST(NameTable, RemoveHandsTheEntryBack)
{
    MacAddressTable table;
    const std::uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    MacAddress* stored = table.GetOrCreate(mac, false);
    // Remove matches by address value and passes ownership to the caller. The entry stays alive in
    // the unique_ptr, which keeps the stored pointer valid for the comparison, and its owner is
    // reset so that it no longer refers to the table.
    std::unique_ptr<NameEntry> removed = table.Remove(MacAddress(mac, false));
    EXPECT_EQ(removed.get(), stored);
    EXPECT_EQ(removed->GetOwner(), nullptr);
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.Remove(MacAddress(mac, false)), nullptr);
}

TEST(NameTable, FormatListsTheEntries)
{
    IpAddressTable table(false);
    // The text is compared in full: an empty table still prints its heading and the closing blank
    // line, and an entry adds one line between them.
    EXPECT_EQ(table.Format(), "NameTable (size 0)\n\nindex\t\taddress\tname\n\n");

    const std::uint8_t ip[4] = {10, 1, 2, 3};
    table.GetOrCreate(ip, false)->SetName("router");
    EXPECT_EQ(table.Format(), "NameTable (size 1)\n\nindex\t\taddress\tname\n0\t\t10.1.2.3\trouter\n\n");
    EXPECT_TRUE(table.CheckIntegrity());
}

// The dump lists the entries in the iteration order of a chained hash map
// that saw the same history. A model map is driven alongside the table
// through insertions, repeated insertions, removals and clears (which keep
// the model's grown bucket array), and the listing must follow it exactly.
TEST(NameTable, ListingOrderFollowsTheChainedMapOfTheSameHistory)
{
    // Fixed seeds repeat the same sequence on each run, so a failure can be replayed from the seed
    // and step in its message.
    for (const unsigned seed : {1u, 2u, 3u}) {
        IpAddressTable table(false);
        // The model needs the table's own key and hash types: iteration order depends on the
        // bucket of each hash, and another hash would give an order that cannot be compared.
        std::unordered_map<NameTableKey, int, NameTableKeyHash> model;
        std::mt19937 random(seed);
        // The low 24 bits of n become the last three bytes, so 699 gives 10.0.2.187.
        const auto bytesOf = [](std::uint32_t n) {
            return std::array<std::uint8_t, 4>{10, static_cast<std::uint8_t>(n >> 16),
                                               static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
        };
        const auto keyOf = [](const std::array<std::uint8_t, 4>& b) {
            return NameTableKey{(std::uint64_t{10} << 24) | (std::uint64_t{b[1]} << 16) | (std::uint64_t{b[2]} << 8) |
                                    b[3],
                                0};
        };
        const auto check = [&](int step) {
            std::vector<std::string> expected;
            for (const auto& [key, unused] : model) {
                (void)unused;
                expected.push_back(IpAddress(static_cast<std::uint32_t>(key.m_Value), false, false).GetAddressText());
            }
            std::vector<std::string> listed;
            for (const NameEntry* entry : table.GetEntriesInListingOrder())
                listed.push_back(entry->GetAddressText());
            // ASSERT_EQ leaves just this lambda, so the steps after a mismatch still run.
            ASSERT_EQ(listed, expected) << "seed " << seed << " step " << step;
        };
        for (int step = 0; step < 3000; ++step) {
            // Values 0 to 69 insert, 70 to 97 remove and 98 to 99 clear, which makes about 60
            // clears in 3000 steps.
            const unsigned action = random() % 100;
            // Few distinct addresses, so that insertions repeat and
            // removals find something.
            const auto bytes = bytesOf(static_cast<std::uint32_t>(random() % 700));
            if (action < 70) {
                table.GetOrCreate(bytes.data(), false);
                // try_emplace leaves an existing node alone, as GetOrCreate does for a known
                // address, so a repeat changes neither order.
                model.try_emplace(keyOf(bytes), 0);
            } else if (action < 98) {
                const IpAddress value(static_cast<std::uint32_t>(keyOf(bytes).m_Value), false, false);
                const bool removed = table.Remove(value) != nullptr;
                EXPECT_EQ(removed, model.erase(keyOf(bytes)) == 1);
            } else {
                table.Clear(false);
                model.clear();
            }
            if (step % 50 == 0)
                check(step);
        }
        // The loop last compares at step 2950; this covers the 49 steps after it.
        check(3000);
        EXPECT_EQ(table.GetCount(), model.size());
    }
}

TEST(NameTable, TablesWithoutRequestTableNeverLookUp)
{
    MacAddressTable macs;
    IpxAddressTable ipxs;
    IpAddressTable ips(false);
    EXPECT_FALSE(macs.IsLookupOn());
    EXPECT_EQ(macs.GetRequestTable(), nullptr);
    EXPECT_EQ(ipxs.GetRequestTable(), nullptr);
    EXPECT_EQ(ips.GetRequestTable(), nullptr);

    // Turning the switch on without a request table changes nothing.
    ips.SetLookupOn(true);
    const std::uint8_t ip[4] = {10, 0, 0, 9};
    EXPECT_EQ(ips.GetOrCreate(ip, true)->GetStatus(), NameEntry::StatusValid);
    // With no request table these calls have nothing to attach or expire. The handle is an
    // arbitrary number, and the test passes if both return.
    ips.AttachLookups(ThreadWindowHandle{1});
    ips.ExpireRequests(GetCurrentTimestamp());
}

// Members are destroyed in reverse order, so the socket interface goes before the resolver it was
// built on. The tables are locals of the tests and are gone before any of these members.
class IpTableLookups : public ::testing::Test {
protected:
    FakeResolver m_Resolver;
    ScopedSocketInterface m_Socket{m_Resolver};
    TestMonitorThread m_Monitor;
};

TEST_F(IpTableLookups, TheSwitchDecidesWhetherANewEntryIsLookedUp)
{
    // The answer is set before the look-up starts, because the resolver may be asked as soon as
    // GetOrCreate runs.
    m_Resolver.SetAnswer({10, 0, 0, 1}, {0, {"one.example", {}}});
    IpAddressTable table(true);
    ASSERT_NE(table.GetRequestTable(), nullptr);
    EXPECT_TRUE(table.IsLookupOn());
    table.AttachLookups(m_Monitor.Window());
    EXPECT_TRUE(g_WinSockIf.IsAttached());

    table.SetLookupOn(false);
    // This address differs from the one looked up later, since its entry stays in the table as
    // valid and would be found instead of created.
    const std::uint8_t quiet[4] = {10, 0, 0, 2};
    EXPECT_EQ(table.GetOrCreate(quiet, true)->GetStatus(), NameEntry::StatusValid);

    table.SetLookupOn(true);
    const std::uint8_t looked[4] = {10, 0, 0, 1};
    IpAddress* entry = table.GetOrCreate(looked, true);
    EXPECT_EQ(entry->GetStatus(), NameEntry::StatusLookupInProgress);
    // The same address again starts nothing.
    EXPECT_EQ(table.GetOrCreate(looked, true), entry);
    EXPECT_EQ(table.GetRequestTable()->GetRunningCount(), 1u);

    // The reply reaches the entry when the monitor pumps it into the request table, so the
    // resolved state is checked after this.
    ASSERT_TRUE(m_Monitor.PumpReplies(table.GetRequestTable(), 1));
    EXPECT_EQ(entry->GetStatus(), NameEntry::StatusResolved);
    EXPECT_EQ(entry->GetName(0), "one.example");
    // One call shows that neither the quiet address nor the repeated GetOrCreate reached the
    // resolver.
    EXPECT_EQ(m_Resolver.Calls(), 1);
}

TEST_F(IpTableLookups, ClearWithRebuildGivesAFreshAttachedRequestTable)
{
    m_Resolver.Hold();
    IpAddressTable table(true);
    table.AttachLookups(m_Monitor.Window());
    const std::uint8_t ip[4] = {10, 0, 0, 1};
    table.GetOrCreate(ip, true);
    // The request must still be running here, otherwise the zero counts after the clear would
    // prove nothing.
    ASSERT_EQ(table.GetRequestTable()->GetRunningCount(), 1u);

    table.Clear(true);
    EXPECT_EQ(table.GetCount(), 0u);
    ASSERT_NE(table.GetRequestTable(), nullptr);
    EXPECT_EQ(table.GetRequestTable()->GetRunningCount(), 0u);
    EXPECT_EQ(g_WinSockIf.GetRunningCount(), 0u);
    // The new request table takes over the window, so no second AttachLookups is needed after a
    // rebuild.
    EXPECT_EQ(table.GetRequestTable()->GetWindow(), m_Monitor.Window());

    table.Clear(false);
    EXPECT_EQ(table.GetRequestTable(), nullptr);

    // A rebuild also depends on the switch: with look-ups off, Clear(true) leaves no request
    // table.
    IpAddressTable off(true);
    off.SetLookupOn(false);
    off.Clear(true);
    EXPECT_EQ(off.GetRequestTable(), nullptr);
}

TEST_F(IpTableLookups, AttachingAfterAClearWithoutRebuildLooksUpAgainOnTheTablesClock)
{
    // The table outlives the thread that attached it (as the program's
    // environment outlives a monitor thread); the next one attaches it.
    const Timestamp start = Timestamp::FromFileTime(133'000'000'000'000'000ULL);
    IpAddressTable table(true);
    // The clock stands still, so time moves just through the stamps given to ExpireRequests. It is
    // set once, before the first attach, and has to carry over to the request table built by the
    // second.
    table.SetLookupClock([&] { return start; });
    table.AttachLookups(m_Monitor.Window());
    table.Clear(false);
    ASSERT_EQ(table.GetRequestTable(), nullptr);
    table.AttachLookups(m_Monitor.Window());
    ASSERT_NE(table.GetRequestTable(), nullptr);

    const std::uint8_t ip[4] = {10, 0, 0, 9};
    // WSATRY_AGAIN is a temporary failure, which is what makes the entry due for a retry.
    m_Resolver.SetAnswer({10, 0, 0, 9}, {WSATRY_AGAIN, {}});
    IpAddress* entry = table.GetOrCreate(ip, true);
    ASSERT_TRUE(m_Monitor.PumpReplies(table.GetRequestTable(), 1));
    EXPECT_EQ(entry->GetStatus(), NameEntry::StatusLookupFailed);
    // Retried five seconds after the failure on the table's clock.
    table.ExpireRequests(Timestamp(start, TimeSpan(4'999, TimeUnitMilliseconds)));
    EXPECT_EQ(entry->GetStatus(), NameEntry::StatusLookupFailed);
    table.ExpireRequests(Timestamp(start, TimeSpan(5'000, TimeUnitMilliseconds)));
    EXPECT_EQ(entry->GetStatus(), NameEntry::StatusLookupInProgress);
    ASSERT_TRUE(m_Monitor.PumpReplies(table.GetRequestTable(), 1));
    EXPECT_EQ(m_Resolver.Calls(), 2);

    // A table built without look-ups gets none by attaching.
    IpAddressTable plain(false);
    plain.AttachLookups(m_Monitor.Window());
    EXPECT_EQ(plain.GetRequestTable(), nullptr);
}

} // namespace
