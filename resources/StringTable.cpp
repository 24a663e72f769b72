// String table contents, sorted by number for binary search.
#include "resources/StringTable.h"

#include <algorithm>
#include <iterator>

namespace {

// Maps string numbers to fixed texts in one sorted constant array. FindResourceString does a
// binary search and returns the stored text, and LoadResourceString wraps it for callers that want
// a std::string and no null. Both depend on the array being in strictly rising order of number,
// which the compiler does not enforce; StringTableIsSorted checks it. The data is constant and
// there is no other state, so look-ups need no set-up and can run in any order.
struct StringEntry {
    // The search key. Numbers may have gaps, but a new entry must go in at its sorted place and
    // not simply at the end.
    unsigned id;
    // Points at a literal that lasts as long as the program. Some texts are formats, and their
    // placeholders differ: 189 takes %s, while 195 takes %1, which printf does not understand in
    // that form. Others, such as 613, contain a plain percent sign and must not be passed as a
    // format.
    const char* text;
};

// Keep sorted by id; the test suite checks the order.
constexpr StringEntry kStrings[] = {
    {3, "Korvane Quill Mark 2.01d(S18)"},
    {96, "Name"},
    {98, "Number"},
    {99, "Korvane Name"},
    {101, "Korvane Software\\Korvane\\Workspace\\"},
    {103, "v2.01d"},
    {104, "Shortcuts"},
    {105, "Korvane Explorer"},
    {106, "Log"},
    {108, "KorvaneConfig"},
    {109, "Device"},
    {110, "Network"},
    {111, "Log"},
    {113, "Configure "},
    {115, "Exiting progam. Cannot access configuration database."},
    {120, "- none -"},
    {122, " : Summary"},
    {123, " : Trends"},
    {124, " : Protocols"},
    {125, " : Conversations"},
    {127, " : Log"},
    {128, "Korvane"},
    {130, "User Interface"},
    {141, "Oops!"},
    {146, "Device not found"},
    {147, "Korvane cannot load configuration database."},
    {148, "Type"},
    {150, "High Traffic Volume"},
    {151, "Low Traffic Volume"},
    {152, "High % Increase in traffic"},
    {153, "High % Decrease in Traffic"},
    {155, "Slow Response"},
    {156, "Device does not respond"},
    {189, "Class %s has been defined more than once. First definition will be used."},
    {195, "Class lookup for %1 failed - cannot load event."},
    {196, "Other Event"},
    {206, "Name is already in use. Enter a new name."},
    {209, "High Bandwidth Utilization"},
    {210, "Low Bandwidth Utilization"},
    {211, "Device Discovery Event"},
    {212, "Error Limit"},
    {213, "Device responds"},
    {214, "Traffic high vs. Baseline"},
    {215, "Traffic low vs. Baseline"},
    {216, "Traffic rate high vs. Baseline"},
    {217, "Traffic rate low vs. Baseline"},
    {218, "Bandwidth Utilization high vs. Baseline"},
    {219, "Bandwidth Utilization low vs. Baseline"},
    {228, "Korvane Device"},
    {229, "Korvane Network"},
    {230, "Korvane Class"},
    {231, "Korvane Log Group"},
    {232, "Korvane Log Group Level"},
    {233, "Cannot open the clipboard."},
    {234, "Cannot post record to clipboard"},
    {235, "Pasting a new device"},
    {236, "Pasting a new class"},
    {237, "Pasting a new network I/F"},
    {239, "Packets Out:"},
    {240, "Packets In:"},
    {241, "Bytes Out:"},
    {242, "Bytes In:"},
    {260, "Threshold"},
    {268, "Active"},
    {269, "Ack"},
    {270, "Clear"},
    {291, "Sample"},
    {292, "Frequency"},
    {293, "Every "},
    {294, "Daily at "},
    {295, "Weekly on "},
    {296, "Monthly on "},
    {297, "Annually on "},
    {298, "%H:%M"},
    {299, "%H:%M"},
    {300, "%a @ %H:%M"},
    {301, "Day %d  @ %H:%M"},
    {302, "%d %b @ %H:%M"},
    {317, "%02x:%02x:%02x:%02x:%02x:%02x"},
    {318, "Choose a Korvane record from the pull down menu, then highlight an Adapter before clicking the button."},
    {319, "Select the adapter, then click the button."},
    {320, "Type a new Korvane I/F name into the combo box, then click the button."},
    {322, "Error creating Korvane Network I/F record."},
    {329, "System Started"},
    {330, "System Stopped"},
    {331, "Other"},
    {332, "Error creating new configuration database."},
    {333, "Error accessing configuration database template. "},
    {334, "Database already exists."},
    {335, "Fatal Error %d - %s"},
    {339, "Device %1 missing. Event not loaded."},
    {341, "Define a new database"},
    {342, "Select a different database"},
    {343, "Korvane must stop before new database can be used. OK to stop?"},
    {345, "System"},
    {346, "System"},
    {393, "Enter a database name or browse disk.."},
    {405, "Cannot perform trace for this type of address."},
    {411, "Device added for MAC address "},
    {412, "New IP device"},
    {413, "New IPX device"},
    {414, "IP Packet misrouted"},
    {415, "IPX Packet misroute"},
    {416, "Duplicate IP Address"},
    {417, "Duplicate IPX address"},
    {419, "Create Korvane network objects for all Network adapters?"},
    {460, "ADO Database access error."},
    {484, "New Local Device "},
    {487, "%s not found. Create it?"},
    {488, "Network I/F %1 not in use."},
    {490, "Reset"},
    {491, "Device View : "},
    {492, "Monitor has been reset"},
    {493, "Monitor started"},
    {494, "Attemp to start monitor failed."},
    {506, "Class View: "},
    {515, "Monitor reset"},
    {519, "This feature is not available."},
    {520, "Delete the network interface record?"},
    {557, "Cannot access configuration database - Internal Error!"},
    {558, "Invalid Korvane database type."},
    {560, "Size = 64 bytes "},
    {561, "Size 65 - 127 bytes"},
    {562, "Size 128 - 255 bytes"},
    {563, "Size 256 - 511 bytes"},
    {564, "Size 512 - 1023 bytes"},
    {565, "Size 1024 - 1518 bytes"},
    {566, "Size > 1519 bytes"},
    {567, "Total Packets"},
    {568, "Size < 64 bytes"},
    {569, "Broadcast Packets"},
    {574, "Korvane Quill Mark database (*.kvt)|*.kvt|All files|*.*||"},
    {575, "Monitor active....."},
    {576, "Monitor not started. Waiting for initialization...."},
    {577, "Action not completed due to unspecified error."},
    {579, "Database access error."},
    {594, "Cannot create log output file - logging disabled."},
    {595, "Date,Time,Object,Event,Action,Message"},
    {608, "Not all adapter objects could be created. Do you want to review?"},
    {609, "Cannot start data logging for "},
    {610, "%b-%d-%Y"},
    {611, "%H:%M:%S"},
    {612, "Date,Time,MAC Address,DNS Name,IP Address,IPX Address"},
    {613, "Date,Time,Bytes,Packets,% Bandwidth"},
    {614, "Date,Time,Host MAC,Host IP,Host IPX,Host DNS,TX Bytes,TX Packets,TX % Bandwidth,RX Bytes,RX Packets,RX % Bandwidth"},
    {615, "Date,Time,Protocol,Bytes,Packets"},
    {616, " : Layout"},
    {620, "Network Interface:"},
    {625, "Database not compatible with the version of Korvane."},
    {640, "Last %02d:%02d:%02d(hh:mm:ss)"},
    {641, "Last %01d:%02d:%02d(h:mm:ss)"},
    {642, "Last %02d:%02d(mm:ss)"},
    {645, "Last %01d:%02d (m:ss)"},
    {646, "Last %d(seconds)"},
    {649, "Packet Capture"},
    {655, "Enabled"},
    {656, "Disabled"},
    {3280, "Device %s has no address type: its view cannot be opened."},
};

} // namespace

// Finds the first entry whose number is not below id, then checks that it is the one asked for.
// For 100 the search stops at 101, which does not match, so the result is null; for 99 it stops at
// 99 and returns that text.
const char* FindResourceString(unsigned id)
{
    // lower_bound calls the comparison with the entry first and the number second, hence the two
    // different parameter types. On an unsorted array it could stop at the wrong place and report
    // an existing string as missing.
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const StringEntry& e, unsigned v) { return e.id < v; });
    // The end test must come first: for an id above the last number, 3280, the iterator points
    // past the array and may not be read. The second test catches the gaps, where the search lands
    // on the next higher number.
    if (it == std::end(kStrings) || it->id != id)
        return nullptr;
    // Hands out the table's own text without a copy, so the caller must not free it.
    return it->text;
}

// Returns a copy that the caller may change. A missing number gives an empty string and no error;
// where that difference matters, call FindResourceString and test for null.
std::string LoadResourceString(unsigned id)
{
    const char* text = FindResourceString(id);
    // The test is needed because building a std::string from a null pointer is undefined
    // behaviour.
    return text ? std::string(text) : std::string();
}

// Exposed for the table-order check in the tests.
bool StringTableIsSorted()
{
    // Two checks are needed because is_sorted accepts equal neighbours: 96, 98, 98 passes it, and
    // only adjacent_find notices the repeated 98. Comparing neighbours is enough for that, since
    // equal numbers stand side by side once the order is right. With a duplicate, the search would
    // reach only the first of the two texts.
    return std::is_sorted(std::begin(kStrings), std::end(kStrings),
                          [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; }) &&
           std::adjacent_find(std::begin(kStrings), std::end(kStrings),
                              [](const StringEntry& a, const StringEntry& b) { return a.id == b.id; }) ==
               std::end(kStrings);
}
