// StationSelection: a station's selection tuple from its address text.
#include "tools/replay/StationSelection.h"

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "capture/hosts/HostAddress.h"
#include "foundation/IpAddress.h"
#include "foundation/MacAddress.h"

namespace replay {
namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// MacAddress also reads mixed separators and groups split anywhere: the
// command line takes only the full forms, one separator throughout.
bool IsMacText(const std::string& text)
{
    std::vector<std::string> groups(1);
    char separator = 0;
    for (const char c : text) {
        if (IsHexDigit(c)) {
            groups.back() += c;
            continue;
        }
        if ((c != ':' && c != '-' && c != '.') || (separator != 0 && c != separator) || groups.back().empty())
            return false;
        separator = c;
        groups.emplace_back();
    }
    const auto sized = [&groups](std::size_t low, std::size_t high) {
        for (const std::string& group : groups)
            if (group.size() < low || group.size() > high)
                return false;
        return true;
    };
    if (groups.size() == 1)
        return groups[0].size() == 12;
    if (groups.size() == 3)
        return separator == '.' && sized(4, 4);
    return groups.size() == 6 && sized(1, 2);
}

} // namespace

std::unique_ptr<Tuple> MakeStationSelection(std::string_view text, TupleKey side)
{
    if (side != KEY_Source && side != KEY_Destination)
        return nullptr;
    const std::string address(text);
    std::unique_ptr<HostAddress> host;
    in_addr dotted{};
    if (inet_pton(AF_INET, address.c_str(), &dotted) == 1) {
        IpAddress ip(address, true);
        host = std::make_unique<HostAddress>(&ip, HostAddressAuthoritative, true);
    } else {
        MacAddress mac;
        if (!IsMacText(address) || !mac.SetFromText(address, true))
            return nullptr;
        host = std::make_unique<HostAddress>(&mac, HostAddressAuthoritative, true);
    }
    // 0.0.0.0 gives no address at all; a network address stands for every
    // station in it.
    if (host->GetValidVector() == 0 || host->IsNetworkAddress())
        return nullptr;
    auto selection = std::make_unique<Tuple>(host.get(), side);
    host.release(); // the selection owns its host now
    return selection;
}

std::string StationRefusal(std::string_view text)
{
    return "'" + std::string(text) + "' is not the address of one station (IPv4 dotted or MAC)";
}

} // namespace replay
