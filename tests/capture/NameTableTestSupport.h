// Name tables for tests that build hosts by hand: the shared MAC and IP
// entries of address texts, as the host table takes them from frames.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "capture/accounting/Tuple.h"
#include "capture/hosts/HostAddress.h"
#include "capture/hosts/NameTable.h"
#include "foundation/IpAddress.h"
#include "foundation/MacAddress.h"

class TestNameTables {
public:
    MacAddress* Mac(const char* text)
    {
        MacAddress value(text, true);
        return m_MacTable.GetOrCreate(value.GetAddressBytes(), false);
    }
    IpAddress* Ip(const char* text)
    {
        IpAddress value(text, true);
        return m_IpTable.GetOrCreate(value.GetAddressBytes(), false);
    }

    MacAddressTable m_MacTable;
    IpAddressTable m_IpTable{false};
    IpxAddressTable m_IpxTable;
};

// Hosts built by hand from address texts, owned by the test as the host
// table owns the shared hosts of the tuple pool.
class TestHosts : public TestNameTables {
public:
    // Either address may be null.
    HostAddress* Host(const char* mac, const char* ip = nullptr)
    {
        auto host = std::make_unique<HostAddress>();
        host->SetOwner(this);
        if (mac != nullptr)
            host->SetMac(Mac(mac), HostAddressAuthoritative);
        if (ip != nullptr)
            host->SetIp(Ip(ip), HostAddressAuthoritative);
        m_Hosts.push_back(std::move(host));
        return m_Hosts.back().get();
    }

    // Destroyed before the name tables of the base, which own their entries.
    std::vector<std::unique_ptr<HostAddress>> m_Hosts;
};

// The fields of IPv4 traffic between two hosts as the tuple pool keeps them.
inline TupleFields TrafficFields(HostAddress* source, HostAddress* destination, std::uint16_t transport = 6,
                                 std::uint16_t session = 80, std::uint16_t refSession = 0,
                                 std::uint16_t interfaceNumber = 1)
{
    TupleFields fields;
    fields.m_Source = source;
    fields.m_Destination = destination;
    fields.m_Interface = interfaceNumber;
    fields.m_DataLink = 1;
    fields.m_Network = 0x0800;
    fields.m_Transport = transport;
    fields.m_Session = session;
    fields.m_RefSession = refSession;
    return fields;
}
