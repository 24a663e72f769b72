// Feeding hand-built frames to a host table and reading back what it holds,
// for the host-table tests of the capture and monitor suites.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/decode/Packet.h"
#include "capture/hosts/HostTable.h"
#include "capture/source/Adapter.h"

namespace host_table_test {

// Decodes an Ethernet frame and has the table learn both its ends.
inline bool LearnFrame(HostTable& table, const std::vector<std::uint8_t>& frame)
{
    Packet packet(frame.data(), static_cast<int>(frame.size()), Adapter::Medium802_3);
    packet.Decode();
    return table.LearnFrame(packet);
}

// The hosts of the table, in table order, as their short formats.
inline std::vector<std::string> HostFormats(const HostTable& table)
{
    std::vector<std::string> hosts;
    for (int i = 0; i < table.GetCount(); ++i)
        hosts.push_back(table.GetAt(i)->Format(false));
    return hosts;
}

} // namespace host_table_test
