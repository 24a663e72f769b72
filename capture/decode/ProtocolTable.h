// ProtocolTable: the known protocols by layer as the user interface names,
// lists and filters them, plus the auxiliary rows made for numbers it asks
// about that the fixed table does not know.
//
// Row order and the (group, bit) places are a stored format: event protocol
// filters keep (group, bit) pairs and read them back through the rows. Rows
// are never moved or removed.
//
// Layer codes run the other way from OSI layer numbers: 6 data link,
// 5 network, 4 transport, 3 session, 2 presentation, 1 application
// (8 minus the layer number of a decoder).
//
// Number spaces. A protocol number only means something together with the
// protocol below it: session number 0xE008 is "ICMP Echo" under ICMP and the
// ordinary port 57352 under TCP or UDP; transport number 336 is a NetBIOS
// frame kind under NetBIOS data and IPX packet type 64 under IPX. Every row
// therefore lives in the number space that its parent opens (ports below
// TCP/UDP, ICMP types below ICMP, NetBIOS commands below the NetBIOS kinds,
// IP protocol numbers below IP/IPv6, and so on; a parent without a known
// space opens a space of its own). `FindProtocolTableEntry` matches a number
// only against rows of the same layer and the same number space, preferring
// the row whose parent is exactly the one asked; auxiliary rows are kept per
// (layer, number, number space). So no number is merged with a protocol of
// another space, while e.g. DNS over UDP still finds the DNS row that the
// table lists below TCP.
//
// Filter keys. A stored protocol filter is eight 32-bit groups; the key of a
// row's place is group * 32 + bit (`ProtocolBitKey`), so all 256 places are
// distinct and every fixed row has a place of its own ("NetBIOS control"
// sits at 5.28, the free bit next to "IP encapsulated NetBIOS SMP" at 5.26).
//
// The table and its auxiliary rows belong to the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

// Layer codes of the table.
enum ProtocolLayerCode : int {
    ProtocolLayerEnd = 0, // ends the fixed table
    ProtocolLayerApplication = 1,
    ProtocolLayerPresentation = 2,
    ProtocolLayerSession = 3,
    ProtocolLayerTransport = 4,
    ProtocolLayerNetwork = 5,
    ProtocolLayerDataLink = 6,
};

// The layer code of an OSI layer number (2 data link ... 7 application).
constexpr int ProtocolLayerCodeOf(int osiLayer) { return 8 - osiLayer; }

// Number of fixed rows (0 to 197).
constexpr int kProtocolTableRowCount = 198;
// The parent row of a data-link row (it has none). For every other layer a
// parent of 200 or more is an auxiliary row; data-link look-ups ignore the
// parent.
constexpr int kProtocolRowNone = 200;
// Auxiliary rows are addressed as this base + their position.
constexpr int kAuxiliaryProtocolBase = 200;
// Flags of a fixed row.
constexpr int kProtocolFlagAlias = 0x100; // stands for the row in `aliasRow`

// One known protocol.
struct ProtocolTableRow {
    int layerCode;
    int number;
    int textId;            // string-table number of the name
    int group;             // 0 to 7
    int bit;               // 0 to 31
    std::uint16_t parentRow; // kProtocolRowNone for data-link rows
    std::uint16_t reserved;
    int flags;
    int aliasRow;          // 0 when the row is no alias
    const char* text;      // the name (string `textId`)
};

// A row made at run time for a number the fixed table does not know.
struct AUXPROTTABLE {
    int layerCode = 0;
    int number = 0;
    std::string name;        // "(protocol %d)"
    int parentRow = 0;       // the catch-all row of its layer
    std::uint32_t numberSpace = 0; // the space the number was asked in
};

// The fixed row `index` (0 to 198; row 198 is the end row with layer code 0),
// or nullptr outside that range.
const ProtocolTableRow* GetProtocolTableRow(int index);

// The auxiliary rows made so far, and one of them by position.
std::size_t GetAuxiliaryProtocolCount();
const AUXPROTTABLE* GetAuxiliaryProtocolRow(std::size_t position);

// Key of a (group, bit) filter place: group * 32 + bit.
constexpr std::uint32_t ProtocolBitKey(int group, int bit)
{
    return static_cast<std::uint32_t>(group) * 32u + static_cast<std::uint32_t>(bit);
}

// Key of a (number, parent) pair within a layer. The layer takes part so that
// rows of different layers with the same number and parent (the session and
// application catch-alls below IP) stay apart.
constexpr std::uint64_t ProtocolRowKey(int layerCode, int number, int parentRow)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(layerCode)) << 48)
        | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(parentRow) & 0xFFFFu) << 32)
        | static_cast<std::uint32_t>(number);
}

using ProtocolRowMap = std::unordered_map<std::uint64_t, int>;
using ProtocolBitMap = std::unordered_map<std::uint32_t, int>;

// Fills the two maps from the fixed table in row order: ProtocolRowKey ->
// row and ProtocolBitKey -> row; a later row replaces an earlier one with the
// same key (an alias and the row it stands for). Returns the number of fixed
// rows (198).
int BuildProtocolTableMaps(ProtocolRowMap& rowMap, ProtocolBitMap& bitMap);

// The table index of protocol `number` at `layerCode` below the row
// `parentRow` (fixed or auxiliary; ignored for data-link rows). `alias`
// receives the found row's alias row (0 for an ordinary row) or, for an
// auxiliary row, its parent row (the catch-all of its layer). A number the
// table does not know in that number space gets an auxiliary row, made once;
// the layer's catch-all number (255 at the transport layer, 0 at the others)
// is the catch-all row itself in every space.
// Returns -1 (alias 0) for a layer code outside 1 to 6.
int FindProtocolTableEntry(int number, int layerCode, int parentRow, int& alias);

// The name of table index `index`: a fixed row's text or an auxiliary row's
// name. False (text emptied) for an index that names no row.
bool GetProtocolTableName(int index, std::string& text);
