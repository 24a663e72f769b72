// StationSelection: the selection tuple of one station named on the command
// line, for the replay modes that ask a standing query about a station.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "capture/accounting/Tuple.h"

namespace replay {

// The station's address as a KEY_Source or KEY_Destination tuple whose host
// holds its own copy of the address. The text is dotted IPv4, or a MAC
// address written out in full: six groups of one or two hexadecimal digits
// joined by one kind of separator (":", "-" or "."), three groups of four
// joined by ".", or twelve digits. Names are not looked up. Null for any
// other text or side, for 0.0.0.0 and for a network address (which stands
// for more than one station).
std::unique_ptr<Tuple> MakeStationSelection(std::string_view text, TupleKey side = KEY_Source);

// The words of a refusal of MakeStationSelection, the same for every mode:
// "'TEXT' is not the address of one station (IPv4 dotted or MAC)".
std::string StationRefusal(std::string_view text);

} // namespace replay
