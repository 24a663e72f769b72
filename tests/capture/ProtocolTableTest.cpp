// Tests of the protocol table: fixed rows, auxiliary rows, the two maps and the
// parent-aware look-up.
#include "capture/decode/ProtocolTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Every fixed row is what a look-up of its own number, layer and parent
// finds (an alias row names the row it stands for), and its name is its
// text; past the fixed rows comes the end row, then nothing.
TEST(ProtocolTableTest, EveryFixedRowIsFoundByItsOwnNumberAndParent)
{
    for (int i = 0; i < kProtocolTableRowCount; ++i) {
        SCOPED_TRACE(i);
        const ProtocolTableRow& row = *GetProtocolTableRow(i);
        int alias = -7;
        const int found = FindProtocolTableEntry(row.number, row.layerCode, row.parentRow, alias);
        ASSERT_GE(found, 0);
        ASSERT_LT(found, kProtocolTableRowCount);
        const ProtocolTableRow& match = *GetProtocolTableRow(found);
        EXPECT_EQ(match.layerCode, row.layerCode);
        EXPECT_EQ(match.number, row.number);
        EXPECT_EQ(alias, match.aliasRow);
        std::string name;
        ASSERT_TRUE(GetProtocolTableName(i, name));
        EXPECT_EQ(name, row.text);
    }
    const ProtocolTableRow* end = GetProtocolTableRow(kProtocolTableRowCount);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->layerCode, ProtocolLayerEnd);
    EXPECT_EQ(GetProtocolTableRow(kProtocolTableRowCount + 1), nullptr);
    EXPECT_EQ(GetProtocolTableRow(-1), nullptr);
}

TEST(ProtocolTableTest, EveryRowIsWellFormed)
{
    for (int i = 0; i < kProtocolTableRowCount; ++i) {
        SCOPED_TRACE(i);
        const ProtocolTableRow& row = *GetProtocolTableRow(i);
        EXPECT_GE(row.layerCode, 1);
        EXPECT_LE(row.layerCode, 6);
        EXPECT_GE(row.group, 0);
        EXPECT_LE(row.group, 7);
        EXPECT_GE(row.bit, 0);
        EXPECT_LE(row.bit, 31);
        if (row.layerCode == ProtocolLayerDataLink) {
            EXPECT_EQ(row.parentRow, kProtocolRowNone);
        } else {
            // A parent is a fixed row one or more layers down.
            ASSERT_LT(row.parentRow, kProtocolTableRowCount);
            EXPECT_GT(GetProtocolTableRow(row.parentRow)->layerCode, row.layerCode);
        }
        if (row.flags & kProtocolFlagAlias) {
            ASSERT_GT(row.aliasRow, 0);
            ASSERT_LT(row.aliasRow, kProtocolTableRowCount);
            const ProtocolTableRow& target = *GetProtocolTableRow(row.aliasRow);
            EXPECT_EQ(target.layerCode, row.layerCode);
            EXPECT_EQ(target.flags & kProtocolFlagAlias, 0);
        } else {
            EXPECT_EQ(row.aliasRow, 0);
        }
    }
}

TEST(ProtocolTableTest, MapsGiveEveryRowItsOwnFilterBit)
{
    ProtocolRowMap rowMap;
    ProtocolBitMap bitMap;
    EXPECT_EQ(BuildProtocolTableMaps(rowMap, bitMap), kProtocolTableRowCount);

    // group * 32 + bit: every fixed row has a place of its own, none shared.
    EXPECT_EQ(bitMap.size(), static_cast<std::size_t>(kProtocolTableRowCount));
    for (int i = 0; i < kProtocolTableRowCount; ++i) {
        const ProtocolTableRow& row = *GetProtocolTableRow(i);
        auto it = bitMap.find(ProtocolBitKey(row.group, row.bit));
        ASSERT_NE(it, bitMap.end());
        EXPECT_EQ(it->second, i);
    }
    // Bits 16 to 31 of a group no longer land on the next group's low bits.
    EXPECT_EQ(bitMap.at(ProtocolBitKey(0, 16)), 3);  // IDP
    EXPECT_EQ(bitMap.at(ProtocolBitKey(1, 0)), 18);  // ICMP
    EXPECT_EQ(bitMap.at(ProtocolBitKey(5, 26)), 117);
    EXPECT_EQ(bitMap.at(ProtocolBitKey(5, 28)), 142);

    // Aliases give way to the row they stand for; rows of different layers
    // with the same number and parent stay apart.
    EXPECT_EQ(rowMap.at(ProtocolRowKey(5, 0x8137, 0)), 147);
    EXPECT_EQ(rowMap.at(ProtocolRowKey(5, 0x0BAD, 0)), 146);
    EXPECT_EQ(rowMap.at(ProtocolRowKey(3, 0, 4)), 144);
    EXPECT_EQ(rowMap.at(ProtocolRowKey(1, 0, 4)), 145);
    EXPECT_EQ(rowMap.at(ProtocolRowKey(3, 512, 21)), 64);
    EXPECT_EQ(rowMap.at(ProtocolRowKey(3, 512, 23)), 67);
}

struct FindCase {
    const char* what;
    int number;
    int layerCode;
    int parent;
    int row;
    int alias;
};

TEST(ProtocolTableTest, FindsFixedRowsBelowTheirParent)
{
    const FindCase cases[] = {
        {"IP over Ethernet", 0x0800, 5, 0, 4, 0},
        {"IP over WAN", 0x0800, 5, 86, 4, 0},
        {"VINES alias", 0x0BAE, 5, 0, 7, 146},
        {"Ethernet", 1, 6, kProtocolRowNone, 0, 0},
        {"other data link", 0, 6, kProtocolRowNone, 94, 150},
        {"TCP over IP", 6, 4, 4, 21, 0},
        {"SPX below the IPX alias row", 277, 4, 11, 31, 0},
        {"IP fragment", 255, 4, 4, 114, 152},
        {"REXEC is 512 over TCP", 512, 3, 21, 64, 0},
        {"BIFF is 512 over UDP", 512, 3, 23, 67, 0},
        {"DNS over UDP finds the port row", 53, 3, 23, 47, 0},
        {"ICMP echo", 0xE008, 3, 18, 124, 0},
        {"NetBIOS SMP NAME_QUERY", 0xE10A, 3, 166, 178, 0},
        {"NetBIOS command below another kind", 0xE10A, 3, 163, 178, 0},
        {"NetBIOS kind 336", 336, 4, 15, 113, 0},
        {"DNS query", 256, 2, 47, 158, 0},
        {"NFS below RPC", 1, 2, 56, 81, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int alias = -7;
        EXPECT_EQ(FindProtocolTableEntry(c.number, c.layerCode, c.parent, alias), c.row);
        EXPECT_EQ(alias, c.alias);
    }
    int alias = 0;
    EXPECT_EQ(FindProtocolTableEntry(1, 0, 0, alias), -1);
    EXPECT_EQ(FindProtocolTableEntry(1, 7, 0, alias), -1);
}

TEST(ProtocolTableTest, UnknownNumbersGetOneAuxiliaryRowEach)
{
    const std::size_t before = GetAuxiliaryProtocolCount();
    const int first = kAuxiliaryProtocolBase + static_cast<int>(before);

    int alias = 0;
    EXPECT_EQ(FindProtocolTableEntry(1234, 4, 4, alias), first);
    EXPECT_EQ(alias, 152);
    std::string name;
    ASSERT_TRUE(GetProtocolTableName(first, name));
    EXPECT_EQ(name, "(protocol 1234)");

    // Asked again: the same row, not a new one.
    alias = 0;
    EXPECT_EQ(FindProtocolTableEntry(1234, 4, 4, alias), first);
    EXPECT_EQ(alias, 152);

    // An unknown port below TCP: parent is the session catch-all.
    const int port = FindProtocolTableEntry(8080, 3, 21, alias);
    EXPECT_EQ(port, first + 1);
    EXPECT_EQ(alias, 153);
    // The same port below UDP is the same port: one row.
    EXPECT_EQ(FindProtocolTableEntry(8080, 3, 23, alias), port);

    EXPECT_EQ(GetAuxiliaryProtocolCount(), before + 2);
    const AUXPROTTABLE* aux = GetAuxiliaryProtocolRow(before + 1);
    ASSERT_NE(aux, nullptr);
    EXPECT_EQ(aux->layerCode, 3);
    EXPECT_EQ(aux->number, 8080);
    EXPECT_EQ(aux->parentRow, 153);
    EXPECT_EQ(GetAuxiliaryProtocolRow(before + 2), nullptr);
}

// A layer's catch-all number means nothing was decoded there, whatever the
// layer below: it is the catch-all row in every number space, so no two
// "(protocol 0)" rows (below the ARP request and the ARP reply, below TCP
// SYNs and ARP) read alike.
TEST(ProtocolTableTest, TheCatchAllNumberIsTheCatchAllRowBelowAnyParent)
{
    int alias = 0;
    const int arpRequest = FindProtocolTableEntry(257, 4, 10, alias);
    ASSERT_GE(arpRequest, 0);
    const std::size_t before = GetAuxiliaryProtocolCount();
    const FindCase cases[] = {
        {"session 0 below the ARP reply", 0, 3, 33, 153, 0},
        {"session 0 below an ARP request", 0, 3, arpRequest, 153, 0},
        {"session 0 below TCP", 0, 3, 21, 153, 0},
        {"session 0 below UDP", 0, 3, 23, 153, 0},
        {"session 0 below ICMP", 0, 3, 18, 153, 0},
        {"transport 255 below ARP", 255, 4, 10, 152, 0},
        {"presentation 0 below DNS", 0, 2, 47, 154, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        alias = -7;
        EXPECT_EQ(FindProtocolTableEntry(c.number, c.layerCode, c.parent, alias), c.row);
        EXPECT_EQ(alias, c.alias);
    }
    EXPECT_EQ(GetAuxiliaryProtocolCount(), before);
    std::string name;
    ASSERT_TRUE(GetProtocolTableName(153, name));
    EXPECT_EQ(name, "(other Session layer protocols)");
}

// Ports 57344 to 58111 share their numbers with the ICMP types and NetBIOS
// commands; IPX packet types 64 to 68 share theirs with the NetBIOS kinds.
// Below a parent of another number space they must not find those rows.
TEST(ProtocolTableTest, NumbersOfOtherSpacesStayApart)
{
    int alias = 0;
    const int tcpPort = FindProtocolTableEntry(0xE008, 3, 21, alias);
    EXPECT_GE(tcpPort, kAuxiliaryProtocolBase);
    EXPECT_EQ(alias, 153);
    EXPECT_EQ(FindProtocolTableEntry(0xE008, 3, 23, alias), tcpPort);
    EXPECT_EQ(FindProtocolTableEntry(0xE008, 3, 18, alias), 124);

    const int netbiosPort = FindProtocolTableEntry(0xE10A, 3, 21, alias);
    EXPECT_GE(netbiosPort, kAuxiliaryProtocolBase);
    EXPECT_NE(netbiosPort, tcpPort);
    EXPECT_EQ(FindProtocolTableEntry(0xE1FF, 3, 15, alias), 80);
    EXPECT_GE(FindProtocolTableEntry(0xE1FF, 3, 23, alias), kAuxiliaryProtocolBase);

    // An ICMP type the table lacks and the port with the same number are two
    // auxiliary rows.
    const int icmpType = FindProtocolTableEntry(0xE0F0, 3, 18, alias);
    const int udpPort = FindProtocolTableEntry(0xE0F0, 3, 23, alias);
    EXPECT_GE(icmpType, kAuxiliaryProtocolBase);
    EXPECT_GE(udpPort, kAuxiliaryProtocolBase);
    EXPECT_NE(icmpType, udpPort);

    // IPX packet type 64 is not the NetBIOS kind 336.
    const int ipxType = FindProtocolTableEntry(336, 4, 147, alias);
    EXPECT_GE(ipxType, kAuxiliaryProtocolBase);
    EXPECT_EQ(alias, 152);
    EXPECT_EQ(FindProtocolTableEntry(336, 4, 11, alias), ipxType);
    EXPECT_EQ(FindProtocolTableEntry(336, 4, 15, alias), 113);
    // Below the IPX type 64 row, a session number is no NetBIOS command.
    EXPECT_GE(FindProtocolTableEntry(0xE10A, 3, ipxType, alias), kAuxiliaryProtocolBase);
}

TEST(ProtocolTableTest, NamesByIndex)
{
    std::string text = "stale";
    EXPECT_FALSE(GetProtocolTableName(kProtocolTableRowCount, text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(GetProtocolTableName(-1, text));
    EXPECT_FALSE(GetProtocolTableName(kAuxiliaryProtocolBase + 100000, text));
}

} // namespace
