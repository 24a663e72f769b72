// Two threads parse, format, classify and compare addresses (and look up
// port service names) at the same time, reading the shared null constants
// and range tables: nothing may be shared that either writes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundation/IpAddress.h"
#include "foundation/IpPort.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "foundation/MacAddressRange.h"
#include "foundation/NbAddress.h"

namespace {

// Runs a mix of address work; returns the number of wrong results.
int Work(int seed)
{
    int wrong = 0;
    // Failures are counted in a local variable, so the two threads share nothing of the test's own
    // while they work.
    const auto check = [&wrong](bool ok) { wrong += ok ? 0 : 1; };
    for (int i = 0; i < 300; ++i) {
        // Gives 1 to 250. Seed 1 starts at 8 and seed 2 at 15, so the threads mostly handle
        // different values at the same moment, though both go through the whole range.
        const int n = (seed * 7 + i) % 250 + 1;
        const std::string octet = std::to_string(n);

        IpAddress ip("10.1." + octet + ".255", true);
        check(ip.GetAddressText() == "10.1." + octet + ".255");
        check(ip.GetKind() == IpAddress::KindBroadcast);
        // 256 is one more than an octet can hold, so the text must be refused.
        check(!IpAddress("10.1." + octet + ".256", true).IsValid());
        check(CompareIpAddresses(IpAddress("10.0.0.0", true), ip, true) == 0);
        check(CompareIpAddresses(g_NullIpAddress, ip, true) == 0);
        check(g_NullIpAddress.GetDisplayText(3) == "unknown(0.0.0.0)");

        // n is at most 250 (fa), so two digits and the closing zero fit exactly.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", n);
        const std::string macText = std::string("09:00:07:00:00:") + hex;
        MacAddress mac(macText, true);
        check(mac.GetAddressText() == macText);
        check(mac.GetKind() == (n <= 0xfc ? MacAddress::KindWellKnownMulticast : MacAddress::KindOrdinary));
        check(CompareMacAddresses(g_NullMacAddress, mac) == 1);
        check(g_NullMacAddress.GetName(0) == "unknown");
        check(MacRangesContain(g_BroadcastMacRanges, MacAddress("ff:ff:ff:ff:ff:ff", false)));

        IpxAddress ipx(std::string("000000") + hex + ",ffffffffffff", true);
        check(ipx.GetKind() == IpxAddress::KindBroadcast);
        check(CompareIpxAddresses(g_NullIpxAddress, ipx, false) == 1);
        check(g_NullIpxAddress.GetAddressText() == "00000000,000000000000");

        NbAddress nb("HOST" + octet);
        // Compares only the start, the 4 letters of HOST and the digits, because the text may be
        // longer than the name given.
        check(nb.GetAddressText().compare(0, 4 + octet.size(), "HOST" + octet) == 0);
        check(g_NullNbAddress.GetAddressText() == "000000000000000");

        // Ports 40001 to 40250 fit in 16 bits, and each must still give some service name.
        IpPort port(static_cast<std::uint16_t>(40000 + n), "tcp", false);
        check(!port.GetServiceName().empty());
        check(port.GetNumericText() == std::to_string(40000 + n));
        IpPort web(80, "tcp", false);
        check(!web.GetServiceName().empty());
    }
    return wrong;
}

TEST(AddressConcurrency, TwoThreadsFormatAndParseAtOnce)
{
    // Each thread adds its count once at its end, possibly at the same moment as the other, hence
    // the atomic.
    std::atomic<int> wrong{0};
    std::thread first([&] { wrong += Work(1); });
    std::thread second([&] { wrong += Work(2); });
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
