// Frame sides already learnt: the side cache on its own (epochs, settled
// entries, keys that differ in one field, keys that share a slot, stale
// slots, growth), which hosts and changes move the learning epoch on, when a
// remembered side is settled, and two host tables that learn the same
// steps, one remembering sides and one learning every side through its
// candidate, which must agree after every step on everything learning shows:
// the hosts with their states, previous states and whether the step touched
// them, what each side returned, the reports, the name tables, the index
// dumps and the self-check. The steps change what a remembered side depends
// on: a second claimant, a removed host, a host added or an address or state
// set from outside, a name-table entry dropped, new name tables, a cleared
// table, MAC-only reporting.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "capture/source/Adapter.h"
#include "capture/hosts/HostTable.h"
#include "capture/hosts/NameTable.h"
#include "capture/decode/Packet.h"
#include "foundation/RunFlags.h"
#include "foundation/Timestamp.h"
#include "tests/capture/CaptureFakes.h"
#include "tests/capture/FrameBuilder.h"

namespace {

using namespace frames;
using namespace frames::host;

// An ARP request from the sender for the target address.
Bytes ArpRequest(const Bytes& senderMac, const Bytes& senderIp, const Bytes& targetIp)
{
    return Arp(1, senderMac, senderIp, Bytes(6, 0), targetIp);
}

// ---------------------------------------------------------------------------
// The cache alone

constexpr unsigned kFirstShift = 58; // 64 slots at first

class HostSideCacheTest : public ::testing::Test {
protected:
    HostAddress* Host(std::size_t index)
    {
        while (m_Hosts.size() <= index)
            m_Hosts.push_back(std::make_unique<HostAddress>());
        return m_Hosts[index].get();
    }

    // Keys whose first slot in a cache of 64 slots is the same.
    static std::vector<HostSideKey> SameSlotKeys(std::size_t count)
    {
        std::vector<HostSideKey> keys;
        const std::uint64_t home = HostSideCache::Hash(HostSideKey{0x024b56000000, 0x0a000001, HostSideKey::FormIp}) >>
                                   kFirstShift;
        for (std::uint64_t station = 0x024b56000000; keys.size() < count; ++station) {
            const HostSideKey key{station, 0x0a000001, HostSideKey::FormIp};
            if (HostSideCache::Hash(key) >> kFirstShift == home)
                keys.push_back(key);
        }
        return keys;
    }

    std::vector<std::unique_ptr<HostAddress>> m_Hosts;
    HostSideCache m_Cache;
};

TEST_F(HostSideCacheTest, EntryHoldsOnlyInTheEpochItWasMadeIn)
{
    const HostSideKey key{0x024b56000001, 0x0a000001, HostSideKey::FormIp};
    EXPECT_EQ(m_Cache.Find(key, 5), nullptr);
    m_Cache.Store(key, 5, Host(0), HostSideCache::EffectIpStateKept);
    const HostSideCache::Entry* entry = m_Cache.Find(key, 5);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_Host, Host(0));
    EXPECT_EQ(entry->GetEffect(), HostSideCache::EffectIpStateKept);
    EXPECT_EQ(entry->GetForm(), HostSideKey::FormIp);
    EXPECT_EQ(entry->GetEpoch(), 5u);
    EXPECT_EQ(m_Cache.Find(key, 6), nullptr);

    // Renewed in a later epoch: the new host and effect, in that epoch only,
    // in the same slot.
    m_Cache.Store(key, 6, Host(1), HostSideCache::EffectNetworkLearn);
    entry = m_Cache.Find(key, 6);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_Host, Host(1));
    EXPECT_EQ(entry->GetEffect(), HostSideCache::EffectNetworkLearn);
    EXPECT_EQ(m_Cache.Find(key, 5), nullptr);
    EXPECT_EQ(m_Cache.GetUsed(), 1u);

    m_Cache.Clear();
    EXPECT_EQ(m_Cache.Find(key, 6), nullptr);
    EXPECT_EQ(m_Cache.GetCapacity(), 0u);
}

TEST_F(HostSideCacheTest, SettledEntryKeepsItsKeyAndEffectUntilRenewed)
{
    const HostSideKey key{0x024b56000001, 0x0a000001, HostSideKey::FormIp};
    const HostSideKey other{0x024b56000002, 0x0a000002, HostSideKey::FormIpx};
    for (const std::uint32_t effect : {HostSideCache::EffectNone, HostSideCache::EffectIpStateKept,
                                       HostSideCache::EffectIpxStateKept, HostSideCache::EffectNetworkLearn}) {
        SCOPED_TRACE(effect);
        m_Cache.Store(key, 5, Host(0), effect);
        m_Cache.Store(other, 5, Host(1), HostSideCache::EffectIpxStateKept);
        const HostSideCache::Entry* entry = m_Cache.Find(key, 5);
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->IsSettled());
        m_Cache.Settle(*entry);
        entry = m_Cache.Find(key, 5);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->IsSettled());
        EXPECT_EQ(entry->GetEffect(), effect);
        EXPECT_EQ(entry->GetForm(), HostSideKey::FormIp);
        EXPECT_EQ(entry->GetEpoch(), 5u);
        EXPECT_EQ(entry->m_Host, Host(0));
        EXPECT_FALSE(m_Cache.Find(other, 5)->IsSettled()) << "only the entry given";
        EXPECT_EQ(m_Cache.Find(key, 6), nullptr) << "settled in its epoch only";

        // Stored again, in the same or a later epoch: not settled.
        m_Cache.Store(key, 5, Host(0), effect);
        EXPECT_FALSE(m_Cache.Find(key, 5)->IsSettled());
        m_Cache.Settle(*m_Cache.Find(key, 5));
        m_Cache.Store(key, 6, Host(0), effect);
        EXPECT_FALSE(m_Cache.Find(key, 6)->IsSettled());
    }

    // Growth keeps the mark of a live entry.
    m_Cache.Store(key, 7, Host(0), HostSideCache::EffectIpStateKept);
    m_Cache.Settle(*m_Cache.Find(key, 7));
    const std::size_t capacity = m_Cache.GetCapacity();
    for (std::uint64_t i = 0; m_Cache.GetCapacity() == capacity; ++i)
        m_Cache.Store(HostSideKey{0x024b56100000 + i, 0x0a000001, HostSideKey::FormIp}, 7, Host(1), 0);
    ASSERT_NE(m_Cache.Find(key, 7), nullptr);
    EXPECT_TRUE(m_Cache.Find(key, 7)->IsSettled());
    EXPECT_EQ(m_Cache.Find(key, 7)->GetEffect(), HostSideCache::EffectIpStateKept);
}

TEST_F(HostSideCacheTest, KeysDifferingInOneFieldStayApart)
{
    const std::uint64_t mac = 0x024b56000001;
    const std::uint64_t ip = 0x0a000001;
    const std::vector<HostSideKey> keys = {
        {mac, ip, HostSideKey::FormIp},
        {mac + 1, ip, HostSideKey::FormIp},                              // another MAC
        {mac, ip + 1, HostSideKey::FormIp},                              // another IP
        {mac, ip, HostSideKey::FormIpx},                                 // the same numbers as IPX
        {mac | (std::uint64_t{1} << 48), ip, HostSideKey::FormIpx},       // another IPX network
        {mac, 0, HostSideKey::FormIp},                                   // 0.0.0.0
        {mac, 0, HostSideKey::FormIpShort},                              // IP without address
        {mac, 0, HostSideKey::FormIpxShort},                             // IPX without address
        {mac, 0, HostSideKey::FormNone},                                 // no network protocol
        {0, 0, HostSideKey::FormNone},                                   // all zero
    };
    for (std::size_t i = 0; i < keys.size(); ++i)
        m_Cache.Store(keys[i], 1, Host(i), static_cast<std::uint32_t>(i % 4));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const HostSideCache::Entry* entry = m_Cache.Find(keys[i], 1);
        ASSERT_NE(entry, nullptr) << "key " << i;
        EXPECT_EQ(entry->m_Host, Host(i)) << "key " << i;
        EXPECT_EQ(entry->GetEffect(), i % 4) << "key " << i;
        EXPECT_EQ(entry->GetForm(), keys[i].m_Form) << "key " << i;
    }
    EXPECT_EQ(m_Cache.Find(HostSideKey{mac, ip + 2, HostSideKey::FormIp}, 1), nullptr);
    EXPECT_EQ(m_Cache.GetUsed(), keys.size());
}

TEST_F(HostSideCacheTest, KeysSharingASlotReuseStaleSlots)
{
    const std::vector<HostSideKey> keys = SameSlotKeys(3);
    const HostSideKey& a = keys[0];
    const HostSideKey& b = keys[1];
    const HostSideKey& c = keys[2];
    m_Cache.Store(a, 1, Host(0), 0);
    m_Cache.Store(b, 1, Host(1), 0);
    ASSERT_EQ(m_Cache.GetCapacity(), 64u);
    EXPECT_EQ(m_Cache.Find(a, 1)->m_Host, Host(0));
    EXPECT_EQ(m_Cache.Find(b, 1)->m_Host, Host(1));
    EXPECT_EQ(m_Cache.Find(c, 1), nullptr);

    // A new epoch: c takes a's stale slot; a and b are not found.
    m_Cache.Store(c, 2, Host(2), 0);
    EXPECT_EQ(m_Cache.GetUsed(), 2u);
    EXPECT_EQ(m_Cache.Find(c, 2)->m_Host, Host(2));
    EXPECT_EQ(m_Cache.Find(a, 2), nullptr);
    EXPECT_EQ(m_Cache.Find(b, 2), nullptr);

    // a comes back into b's stale slot, behind c.
    m_Cache.Store(a, 2, Host(3), 0);
    EXPECT_EQ(m_Cache.GetUsed(), 2u);
    EXPECT_EQ(m_Cache.Find(a, 2)->m_Host, Host(3));
    EXPECT_EQ(m_Cache.Find(c, 2)->m_Host, Host(2));
    EXPECT_EQ(m_Cache.Find(b, 2), nullptr);

    // b, with no stale slot left on the path, goes to a new one.
    m_Cache.Store(b, 2, Host(4), 0);
    EXPECT_EQ(m_Cache.GetUsed(), 3u);
    for (const auto& [key, host] : {std::pair{c, 2}, std::pair{a, 3}, std::pair{b, 4}})
        EXPECT_EQ(m_Cache.Find(key, 2)->m_Host, Host(static_cast<std::size_t>(host)));
}

// Live entries behind stale ones in one run of slots: when the cache makes
// room in its own slots, the stale ones go and every live one is still found
// from its first slot.
TEST_F(HostSideCacheTest, MakingRoomInPlaceKeepsLiveEntriesBehindStaleOnes)
{
    const std::vector<HostSideKey> run = SameSlotKeys(30);
    for (std::size_t i = 0; i < run.size(); ++i)
        m_Cache.Store(run[i], 1, Host(i), 0);
    std::vector<HostSideKey> live;
    for (std::size_t i = 4; i < run.size(); i += 5) {
        m_Cache.Store(run[i], 2, Host(i), 1);
        live.push_back(run[i]);
    }
    ASSERT_EQ(m_Cache.GetCapacity(), 64u);
    // Other keys until the cache makes room (the count of used slots drops).
    for (std::uint64_t station = 0x024b56100000; m_Cache.GetUsed() >= live.size() + 1 && station < 0x024b56100100;
         ++station) {
        const HostSideKey key{station, 0x0a000009, HostSideKey::FormIp};
        const std::size_t used = m_Cache.GetUsed();
        m_Cache.Store(key, 2, Host(100), 1);
        live.push_back(key);
        if (m_Cache.GetUsed() < used)
            break;
    }
    EXPECT_EQ(m_Cache.GetUsed(), live.size());
    EXPECT_EQ(m_Cache.GetCapacity(), 64u);
    for (const HostSideKey& key : live)
        EXPECT_NE(m_Cache.Find(key, 2), nullptr) << key.m_Station;
    for (std::size_t i = 0; i < run.size(); ++i)
        EXPECT_EQ(m_Cache.Find(run[i], 2) != nullptr, i % 5 == 4) << i;
}

TEST_F(HostSideCacheTest, GrowthKeepsEveryLiveEntryAndDropsStaleOnes)
{
    const auto key = [](int i, int round) {
        // Neighbouring stations and addresses, as on one network.
        return HostSideKey{0x024b56000000 + static_cast<std::uint64_t>(i),
                           0x0a000000 + static_cast<std::uint64_t>(i % 251) + (static_cast<std::uint64_t>(round) << 24),
                           HostSideKey::FormIp};
    };
    constexpr int count = 5000;
    for (int i = 0; i < count; ++i)
        m_Cache.Store(key(i, 0), 1, Host(static_cast<std::size_t>(i % 7)), 1);
    for (int i = 0; i < count; ++i) {
        const HostSideCache::Entry* entry = m_Cache.Find(key(i, 0), 1);
        ASSERT_NE(entry, nullptr) << i;
        EXPECT_EQ(entry->m_Host, Host(static_cast<std::size_t>(i % 7)));
    }
    EXPECT_LE(m_Cache.GetUsed() * 2, m_Cache.GetCapacity());

    // A new epoch with as many other keys: the old ones are gone, the slots
    // they held are reused or dropped when the cache grows.
    for (int i = 0; i < count; ++i)
        m_Cache.Store(key(i, 1), 2, Host(static_cast<std::size_t>(i % 5)), 2);
    for (int i = 0; i < count; ++i) {
        ASSERT_NE(m_Cache.Find(key(i, 1), 2), nullptr) << i;
        EXPECT_EQ(m_Cache.Find(key(i, 1), 2)->m_Host, Host(static_cast<std::size_t>(i % 5)));
        EXPECT_EQ(m_Cache.Find(key(i, 0), 2), nullptr) << i;
    }
    EXPECT_LE(m_Cache.GetUsed() * 2, m_Cache.GetCapacity());
    EXPECT_LE(m_Cache.GetCapacity(), 16384u);
}

// ---------------------------------------------------------------------------
// Tables learning with and without the cache

// A host table with its name tables, a second set of name tables to switch
// to, the reports, and what the test took out of them (kept alive, as hosts
// may still point to the entries).
struct World {
    explicit World(bool cacheOn)
        : m_Ip(false), m_OtherIp(false), m_Table(HostNameTables{&m_Mac, &m_Ip, &m_Ipx})
    {
        m_Table.SetAddressStateSink(&m_Sink);
        m_Table.SetSideCacheOn(cacheOn);
    }

    MacAddressTable m_Mac;
    IpAddressTable m_Ip;
    IpxAddressTable m_Ipx;
    MacAddressTable m_OtherMac;
    IpAddressTable m_OtherIp;
    IpxAddressTable m_OtherIpx;
    std::vector<std::unique_ptr<NameEntry>> m_DroppedEntries;
    capture_fakes::AddressStateRecorder m_Sink;
    HostTable m_Table;
    std::vector<std::unique_ptr<HostAddress>> m_Removed;
    std::vector<std::string> m_Sides;
    // When the current step began: hosts whose changed time is not earlier
    // were touched by it.
    Timestamp m_StepStart;
};

void Learn(World& world, const Bytes& frame)
{
    Packet packet(frame.data(), static_cast<int>(frame.size()), Adapter::Medium802_3);
    packet.Decode();
    for (const bool source : {true, false}) {
        const HostAddress* host = source ? world.m_Table.LearnSource(packet) : world.m_Table.LearnDestination(packet);
        world.m_Sides.push_back(host == nullptr ? "null" : host->Format(false));
    }
}

std::string State(const HostAddress& host)
{
    return std::string(" [") + GetHostAddressStateName(host.GetPreviousMacState()) + " " +
           GetHostAddressStateName(host.GetPreviousIpState()) + " " +
           GetHostAddressStateName(host.GetPreviousIpxState()) + "]";
}

// Everything learning shows, with host pointers replaced by the hosts'
// positions in the table; the reports and returned sides since the last
// snapshot.
std::string Snapshot(World& world)
{
    HostTable& table = world.m_Table;
    std::string text = table.CheckIntegrity(true) ? "intact\n" : "broken: " + table.GetIntegrityText();
    std::map<std::string, std::string> names;
    for (int i = 0; i < table.GetCount(); ++i) {
        char pointer[32];
        std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(table.GetAt(i)));
        names[pointer] = "#" + std::to_string(i);
        text += table.GetAt(i)->Format(false) + State(*table.GetAt(i)) +
                (table.GetAt(i)->GetChanged() >= world.m_StepStart ? " touched" : "") + "\n";
    }
    const std::string dump = table.FormatAll(false);
    for (std::size_t i = 0; i < dump.size();) {
        if (dump.compare(i, 2, "0x") == 0) {
            std::size_t end = i + 2;
            while (end < dump.size() && std::isxdigit(static_cast<unsigned char>(dump[end])))
                ++end;
            const auto found = names.find(dump.substr(i, end - i));
            text += found != names.end() ? found->second : "?";
            i = end;
        } else {
            text += dump[i++];
        }
    }
    text += "unindexed " + std::to_string(table.GetUnindexedCount()) + "\n";
    text += "name entries " + std::to_string(world.m_Mac.GetCount()) + " " + std::to_string(world.m_Ip.GetCount()) +
            " " + std::to_string(world.m_Ipx.GetCount()) + " " + std::to_string(world.m_OtherMac.GetCount()) + " " +
            std::to_string(world.m_OtherIp.GetCount()) + " " + std::to_string(world.m_OtherIpx.GetCount()) + "\n";
    for (const capture_fakes::AddressStateReport& report : world.m_Sink.m_Reports)
        text += "report " + std::to_string(report.m_Code) + " " + report.m_Host + "\n";
    for (const std::string& side : world.m_Sides)
        text += "side " + side + "\n";
    world.m_Sink.m_Reports.clear();
    world.m_Sides.clear();
    return text;
}

struct Step {
    std::string m_Name;
    std::function<void(World&)> m_Do;
};

Step Frame(const std::string& name, const Bytes& frame)
{
    return {name, [frame](World& world) { Learn(world, frame); }};
}

// The same frame three times: the last two find their sides remembered.
Step Repeated(const std::string& name, const Bytes& frame)
{
    return {name, [frame](World& world) {
                for (int i = 0; i < 3; ++i)
                    Learn(world, frame);
            }};
}

Step RemoveHostAt(int position)
{
    return {"remove host " + std::to_string(position), [position](World& world) {
                if (world.m_Table.GetCount() == 0)
                    return;
                HostAddress* host = world.m_Table.GetAt(position % world.m_Table.GetCount());
                if (world.m_Table.Remove(host))
                    world.m_Removed.emplace_back(host);
            }};
}

// As the environment merges a host from elsewhere: only when no equal host
// is known. (Such a host can leave the indexes failing the self-check; both
// tables must then fail it alike.)
// MAC 0: a host with an IP address alone.
Step AddStation(std::uint8_t mac, std::uint8_t ip)
{
    return {"add station " + std::to_string(mac) + "/" + std::to_string(ip), [mac, ip](World& world) {
                auto host = std::make_unique<HostAddress>();
                if (mac != 0)
                    host->SetMac(world.m_Mac.GetOrCreate(Mac(mac).data(), false), HostAddressAuthoritative);
                host->SetIp(world.m_Ip.GetOrCreate(Ip(ip).data(), false), HostAddressAuthoritative);
                if (world.m_Table.FindEqual(*host) != nullptr)
                    return;
                host->SetOwner(&world.m_Table);
                world.m_Table.AddHost(host.release());
            }};
}

// A state set on a known host from outside the table.
Step SetIpStateAt(int position, HostAddressState state)
{
    return {"set the IP state of host " + std::to_string(position), [position, state](World& world) {
                if (world.m_Table.GetCount() > 0)
                    world.m_Table.GetAt(position % world.m_Table.GetCount())->SetIpState(state);
            }};
}

// A previous state set on a known host from outside the table.
Step SetPreviousIpStateAt(int position, HostAddressState state)
{
    return {"set the previous IP state of host " + std::to_string(position), [position, state](World& world) {
                if (world.m_Table.GetCount() > 0)
                    world.m_Table.GetAt(position % world.m_Table.GetCount())->SetPreviousIpState(state);
            }};
}

Step SetPreviousMacStateAt(int position, HostAddressState state)
{
    return {"set the previous MAC state of host " + std::to_string(position), [position, state](World& world) {
                if (world.m_Table.GetCount() > 0)
                    world.m_Table.GetAt(position % world.m_Table.GetCount())->SetPreviousMacState(state);
            }};
}

// Addresses merged into a known host from outside, as the environment
// merges a foreign host's missing addresses: IP 10.0.0.node and IPX
// 00000001,<MAC node>, each (when asked) when the host has none.
Step SetAddressesAt(int position, std::uint8_t node, bool withIp = true, bool withIpx = true)
{
    return {"set addresses on host " + std::to_string(position), [position, node, withIp, withIpx](World& world) {
                if (world.m_Table.GetCount() == 0)
                    return;
                HostAddress* host = world.m_Table.GetAt(position % world.m_Table.GetCount());
                Bytes ipx = {0, 0, 0, 1};
                const Bytes mac = Mac(node);
                ipx.insert(ipx.end(), mac.begin(), mac.end());
                if (withIp && !host->HasIp())
                    host->SetIp(world.m_Ip.GetOrCreate(Ip(node).data(), false), HostAddressAuthoritative);
                if (withIpx && !host->HasIpx())
                    host->SetIpx(world.m_Ipx.GetOrCreate(ipx.data(), false), HostAddressAuthoritative);
            }};
}

Step DropIpEntry(std::uint8_t ip)
{
    return {"drop the name entry of 10.0.0." + std::to_string(ip), [ip](World& world) {
                if (NameEntry* entry = world.m_Ip.FindEntryByBytes(Ip(ip).data()))
                    world.m_DroppedEntries.push_back(world.m_Ip.Remove(*entry));
            }};
}

Step DropMacEntry(std::uint8_t mac)
{
    return {"drop the name entry of MAC " + std::to_string(mac), [mac](World& world) {
                if (NameEntry* entry = world.m_Mac.FindEntryByBytes(Mac(mac).data()))
                    world.m_DroppedEntries.push_back(world.m_Mac.Remove(*entry));
            }};
}

Step SwitchNameTables()
{
    return {"other name tables", [](World& world) {
                world.m_Table.SetNameTables(HostNameTables{&world.m_OtherMac, &world.m_OtherIp, &world.m_OtherIpx});
            }};
}

Step ClearTable()
{
    return {"clear", [](World& world) { world.m_Table.Clear(); }};
}

Step MacOnly(const std::string& name, const Bytes& frame, std::uint8_t reportedMac)
{
    return {name, [frame, reportedMac](World& world) {
                world.m_Table.SetMacOnlyAddresses({GetMacKey(Mac(reportedMac))}, false);
                g_RunFlags.m_MacOnlyReporting = true;
                for (int i = 0; i < 2; ++i)
                    Learn(world, frame);
                g_RunFlags.m_MacOnlyReporting = false;
            }};
}

class HostSideLearningTest : public ::testing::Test {
protected:
    ~HostSideLearningTest() override { g_RunFlags.m_MacOnlyReporting = false; }

    // Runs the steps on both tables and compares them after each step;
    // with intact, the self-check must pass after every step.
    void Compare(const std::string& name, const std::vector<Step>& steps, bool intact = true)
    {
        World cached(true);
        World plain(false);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            cached.m_StepStart = GetCurrentTimestamp();
            steps[i].m_Do(cached);
            // The epoch is shared by every table: the plain table's changes
            // must not end the cached table's entries for it (that would
            // hide a change the cached table failed to notice), so the
            // cached table sees only its own.
            const std::uint64_t epoch = GetHostLearningEpoch();
            plain.m_StepStart = GetCurrentTimestamp();
            steps[i].m_Do(plain);
            g_HostLearningEpoch.store(epoch);
            const std::string expected = Snapshot(plain);
            ASSERT_EQ(Snapshot(cached), expected) << name << ", step " << i << ": " << steps[i].m_Name;
            if (intact) {
                ASSERT_EQ(expected.rfind("intact\n", 0), 0u) << name << ", step " << i << ": " << steps[i].m_Name;
            }
        }
        m_Remembered += cached.m_Table.GetSideCache().GetUsed();
        EXPECT_EQ(plain.m_Table.GetSideCache().GetUsed(), 0u);
    }

    std::size_t m_Remembered = 0;
};

TEST_F(HostSideLearningTest, RememberedSidesFollowEveryChange)
{
    const Bytes oneToTwo = IpFrame(1, 1, 2, 2);
    const Bytes twoToOne = IpFrame(2, 2, 1, 1);
    struct Case {
        std::string m_Name;
        std::vector<Step> m_Steps;
        // Whether the self-check must pass after every step (a change from
        // outside may leave the indexes as only a later frame repairs them).
        bool m_Intact = true;
    };
    const std::vector<Case> cases = {
        {"known stations",
         {Repeated("1 to 2", oneToTwo), Repeated("2 to 1", twoToOne), Repeated("1 to 2 again", oneToTwo)}},
        {"a second station claims the address",
         {Repeated("1 to 2", oneToTwo), Frame("3 claims 10.0.0.1", IpFrame(3, 1, 2, 2)),
          Repeated("1 to 2 again", oneToTwo), Repeated("3 again", IpFrame(3, 1, 2, 2))}},
        {"a destination address is claimed by another station",
         {Repeated("1 to 2", oneToTwo), Frame("4 claims 10.0.0.2", IpFrame(4, 2, 1, 1)),
          Repeated("1 to 2 again", oneToTwo), Repeated("2 claims it too", twoToOne)}},
        {"the known host is removed",
         {Repeated("1 to 2", oneToTwo), RemoveHostAt(0), Repeated("1 to 2 again", oneToTwo), RemoveHostAt(1),
          Repeated("and again", oneToTwo)}},
        {"a station is added from outside",
         {Repeated("1 to 2", oneToTwo), AddStation(1, 1), Repeated("1 to 2 again", oneToTwo), AddStation(2, 5),
          Repeated("and again", oneToTwo), AddStation(9, 1), Repeated("after a claim from outside", oneToTwo)},
         false},
        {"a station without MAC is added from outside",
         {AddStation(0, 1), Repeated("1 to 2", oneToTwo), Repeated("2 to 1", twoToOne), AddStation(0, 2),
          Repeated("1 to 2 again", oneToTwo)},
         false},
        {"states set from outside",
         {Repeated("1 to 2", oneToTwo), SetIpStateAt(0, HostAddressDuplicate), Repeated("1 to 2 again", oneToTwo),
          SetIpStateAt(1, HostAddressAuthoritative), Repeated("and again", oneToTwo),
          SetIpStateAt(0, HostAddressAuthoritative), Repeated("once more", oneToTwo)},
         false},
        {"previous states set from outside",
         {Repeated("1 to 2", oneToTwo), SetPreviousIpStateAt(0, HostAddressProvisional),
          Repeated("1 to 2 again", oneToTwo), SetPreviousIpStateAt(1, HostAddressUnknown),
          Repeated("and again", oneToTwo), SetPreviousMacStateAt(0, HostAddressInitSrc),
          Repeated("once more", oneToTwo), SetPreviousIpStateAt(0, HostAddressAuthoritative),
          Repeated("and once more", oneToTwo)},
         false},
        {"addresses merged from outside",
         {Repeated("1 to 2", oneToTwo), Repeated("IPX", Ethernet(Mac(2), Mac(1), 0x8137, Ipx(1, Mac(2), 1, Mac(1)))),
          SetAddressesAt(1, 2), Repeated("IPX again", Ethernet(Mac(2), Mac(1), 0x8137, Ipx(1, Mac(2), 1, Mac(1)))),
          Repeated("1 to 2 again", oneToTwo)},
         false},
        {"an address merged from outside into a station without one",
         {Repeated("IPX", Ethernet(kBroadcast, Mac(5), 0x8137, Ipx(1, kBroadcast, 1, Mac(5)))),
          Repeated("another protocol", Ethernet(kBroadcast, Mac(5), 0x88b5, Bytes(20, 1))),
          Repeated("0.0.0.0", Ethernet(kBroadcast, Mac(5), 0x0800, Ipv4(Bytes(4, 0), Ip(255)))),
          SetAddressesAt(0, 5, true, false),
          Repeated("0.0.0.0 again", Ethernet(kBroadcast, Mac(5), 0x0800, Ipv4(Bytes(4, 0), Ip(255)))),
          Repeated("another protocol again", Ethernet(kBroadcast, Mac(5), 0x88b5, Bytes(20, 1))),
          Repeated("IPX again", Ethernet(kBroadcast, Mac(5), 0x8137, Ipx(1, kBroadcast, 1, Mac(5))))},
         false},
        {"name-table entries are dropped",
         {Repeated("1 to 2", oneToTwo), DropIpEntry(1), Repeated("1 to 2 again", oneToTwo), DropMacEntry(2),
          Repeated("and again", oneToTwo)}},
        {"the name tables are replaced",
         {Repeated("1 to 2", oneToTwo), SwitchNameTables(), Repeated("1 to 2 again", oneToTwo)}},
        {"the table is cleared",
         {Repeated("1 to 2", oneToTwo), ClearTable(), Repeated("1 to 2 again", oneToTwo)}},
        {"MAC-only reporting comes and goes",
         {Repeated("1 to 2", oneToTwo), MacOnly("only MAC 1 reported", oneToTwo, 1),
          Repeated("1 to 2 again", oneToTwo), MacOnly("only MAC 2 reported", twoToOne, 2),
          Repeated("2 to 1", twoToOne)}},
        {"a station learns its address",
         {Repeated("0.0.0.0 to broadcast", Ethernet(kBroadcast, Mac(5), 0x0800, Ipv4(Bytes(4, 0), Ip(255)))),
          Repeated("then 10.0.0.5", Ethernet(kBroadcast, Mac(5), 0x0800, Ipv4(Ip(5), Ip(255)))),
          Repeated("0.0.0.0 again", Ethernet(kBroadcast, Mac(5), 0x0800, Ipv4(Bytes(4, 0), Ip(255))))}},
        {"ARP, IPX and other protocols of known stations",
         {Repeated("1 to 2", oneToTwo),
          Repeated("ARP", Ethernet(kBroadcast, Mac(1), 0x0806, ArpRequest(Mac(1), Ip(1), Ip(2)))),
          Repeated("IPX", Ethernet(Mac(2), Mac(1), 0x8137, Ipx(1, Mac(2), 1, Mac(1)))),
          Repeated("IPX of another network", Ethernet(Mac(2), Mac(1), 0x8137, Ipx(2, Mac(2), 2, Mac(1)))),
          Repeated("IPX of a network differing in its second byte",
                   Ethernet(Mac(2), Mac(1), 0x8137, Ipx(2, Mac(2), 2, Mac(1), 1))),
          Repeated("another protocol", Ethernet(Mac(2), Mac(1), 0x88b5, Bytes(20, 1))),
          Repeated("1 to 2 again", oneToTwo)}},
    };
    for (const Case& c : cases)
        Compare(c.m_Name, c.m_Steps, c.m_Intact);
    EXPECT_GT(m_Remembered, 0u);
}

TEST_F(HostSideLearningTest, RandomTrafficWithChanges)
{
    // Few stations and addresses, so that claims collide: duplicates,
    // misrouted and provisional hosts all occur, and known sides repeat.
    std::mt19937 random(20240611);
    const auto pick = [&random](int low, int high) {
        return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(low, high)(random));
    };
    std::vector<Bytes> frames;
    std::vector<Step> steps;
    for (int i = 0; i < 700; ++i) {
        const int kind = pick(0, 99);
        Bytes frame;
        if (kind < 60) {
            const std::uint8_t srcIp = pick(0, 7); // 0: 0.0.0.0
            const std::uint8_t dstIp = pick(1, 9) == 9 ? 255 : pick(1, 7);
            const Bytes dstMac = pick(0, 9) == 0 ? kBroadcast : Mac(pick(1, 6));
            frame = Ethernet(dstMac, Mac(pick(1, 6)), 0x0800, Ipv4(Ip(srcIp), Ip(dstIp)));
        } else if (kind < 72) {
            const Bytes mac = Mac(pick(1, 6));
            frame = Ethernet(kBroadcast, mac, 0x0806, ArpRequest(mac, Ip(pick(1, 7)), Ip(pick(1, 7))));
        } else if (kind < 82) {
            const Bytes src = Mac(pick(1, 6));
            const Bytes dst = pick(0, 4) == 0 ? kBroadcast : Mac(pick(1, 6));
            frame = Ethernet(dst, src, 0x8137, Ipx(pick(1, 2), dst, pick(1, 2), src, pick(0, 1)));
        } else if (kind < 87) {
            frame = Ethernet(Mac(pick(1, 6)), Mac(pick(1, 6)), 0x88b5, Bytes(20, 1));
        } else if (kind < 97 && !frames.empty()) {
            frame = frames[std::uniform_int_distribution<std::size_t>(0, frames.size() - 1)(random)];
        } else {
            switch (pick(0, 7)) {
            case 0: steps.push_back(RemoveHostAt(pick(0, 20))); break;
            case 1: steps.push_back(AddStation(pick(0, 8), pick(1, 8))); break;
            case 2: steps.push_back(DropIpEntry(pick(1, 7))); break;
            case 3: steps.push_back(DropMacEntry(pick(1, 6))); break;
            case 4: {
                const Bytes frame = IpFrame(pick(1, 6), pick(1, 7), pick(1, 6), pick(1, 7));
                steps.push_back(MacOnly("MAC-only", frame, pick(1, 6)));
                break;
            }
            case 5: steps.push_back(SetIpStateAt(pick(0, 20), static_cast<HostAddressState>(pick(3, 6)))); break;
            case 6: steps.push_back(SetAddressesAt(pick(0, 20), pick(1, 7), pick(0, 1) == 0, pick(0, 1) == 0)); break;
            default: if (pick(0, 3) == 0) steps.push_back(ClearTable()); break;
            }
            continue;
        }
        frames.push_back(frame);
        steps.push_back(pick(0, 2) == 0 ? Frame("frame " + std::to_string(i), frame)
                                        : Repeated("frame " + std::to_string(i), frame));
    }
    Compare("random traffic", steps, false);
    EXPECT_GT(m_Remembered, 0u);
}

TEST_F(HostSideLearningTest, HostsOfTheTableAloneMoveTheEpochOn)
{
    World world(true);
    Learn(world, IpFrame(1, 1, 2, 2));
    HostAddress* host = world.m_Table.GetAt(0);
    EXPECT_TRUE(host->IsInHostTable());
    std::uint64_t epoch = GetHostLearningEpoch();
    host->SetIpState(host->GetIpState());
    EXPECT_EQ(GetHostLearningEpoch(), epoch) << "the same state again changes nothing";
    host->SetIpState(HostAddressDuplicate);
    EXPECT_NE(GetHostLearningEpoch(), epoch);

    // A previous state set to the current state changes no learning; set
    // apart from it, it does.
    epoch = GetHostLearningEpoch();
    host->SetPreviousIpState(host->GetIpState());
    host->SetPreviousMacState(host->GetMacState());
    EXPECT_EQ(GetHostLearningEpoch(), epoch) << "a previous state set to the current one";
    for (const auto set : {&HostAddress::SetPreviousMacState, &HostAddress::SetPreviousIpState,
                           &HostAddress::SetPreviousIpxState}) {
        epoch = GetHostLearningEpoch();
        (host->*set)(HostAddressMisrouted);
        EXPECT_NE(GetHostLearningEpoch(), epoch) << "a previous state set apart from the current one";
        epoch = GetHostLearningEpoch();
        (host->*set)(HostAddressMisrouted);
        EXPECT_EQ(GetHostLearningEpoch(), epoch) << "the same previous state again";
    }

    // A removed host is the caller's: its changes no longer matter to the
    // table, nor do those of copies and of hosts never in a table.
    ASSERT_TRUE(world.m_Table.Remove(host));
    world.m_Removed.emplace_back(host);
    EXPECT_FALSE(host->IsInHostTable());
    HostAddress copy(*host, SafeObject::DeepCopy);
    HostAddress single(world.m_Ip.GetOrCreate(Ip(9).data(), false), HostAddressAuthoritative, false);
    epoch = GetHostLearningEpoch();
    for (HostAddress* other : {host, &copy, &single}) {
        other->SetPreviousIpState(HostAddressInitDst);
        other->SetMacState(HostAddressProvisional);
        other->SetIp(world.m_Ip.GetOrCreate(Ip(8).data(), false), HostAddressMisrouted);
    }
    EXPECT_EQ(GetHostLearningEpoch(), epoch);
}

TEST_F(HostSideLearningTest, ASideLearntAgainFromTheCacheIsSettled)
{
    // Learnt through the candidate and remembered, then once from the cache
    // (which sets its state again): settled. The time still changes on
    // every later frame.
    World world(true);
    const Bytes frame = IpFrame(1, 1, 2, 2);
    Learn(world, frame);
    Learn(world, frame);
    const HostSideKey key{GetMacKey(Mac(1)), 0x0a000001, HostSideKey::FormIp};
    const HostSideCache::Entry* entry = world.m_Table.GetSideCache().Find(key, GetHostLearningEpoch());
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->IsSettled());
    Learn(world, frame);
    entry = world.m_Table.GetSideCache().Find(key, GetHostLearningEpoch());
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->IsSettled());
    HostAddress* host = entry->m_Host;
    const Timestamp before = GetCurrentTimestamp();
    Learn(world, frame);
    EXPECT_GE(host->GetChanged(), before);

    // A previous state set apart from the current one ends it.
    host->SetPreviousIpState(HostAddressInitSrc);
    EXPECT_EQ(world.m_Table.GetSideCache().Find(key, GetHostLearningEpoch()), nullptr);
}

TEST_F(HostSideLearningTest, RememberedSideTakesTheTimeItIsLearntAt)
{
    World world(true);
    const Bytes frame = IpFrame(1, 1, 2, 2);
    Learn(world, frame);
    Learn(world, frame);
    ASSERT_GT(world.m_Table.GetSideCache().GetUsed(), 0u);
    const Timestamp before = GetCurrentTimestamp();
    Packet packet(frame.data(), static_cast<int>(frame.size()), Adapter::Medium802_3);
    packet.Decode();
    HostAddress* source = world.m_Table.LearnSource(packet);
    HostAddress* destination = world.m_Table.LearnDestination(packet);
    const Timestamp after = GetCurrentTimestamp();
    for (const HostAddress* host : {source, destination}) {
        EXPECT_GE(host->GetChanged(), before);
        EXPECT_LE(host->GetChanged(), after);
    }
}

} // namespace
