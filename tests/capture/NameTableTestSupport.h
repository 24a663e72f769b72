// Name tables for tests that build hosts by hand: the shared MAC and IP
// entries of address texts, as the host table takes them from frames.
#pragma once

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
