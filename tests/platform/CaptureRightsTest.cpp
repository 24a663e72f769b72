// The capture-rights check agrees with the packet driver: without the
// right to make packet sockets it says no, and opening a live interface
// fails with "permission denied" as well.
#include <gtest/gtest.h>
#include <linux/capability.h>

#include <cerrno>
#include <string>

#include "platform/CaptureRights.h"
#include "platform/PacketDriver.h"
#include "tests/support/ScopedCapabilityDrop.h"

namespace {

TEST(CaptureRightsTest, WithoutCapNetRawCaptureIsRefusedAndTheLiveOpenFailsAlike)
{
    const ScopedCapabilityDrop drop({CAP_NET_RAW});
    if (!drop.Active())
        GTEST_SKIP() << "the test cannot change its own capabilities";
    std::string why;
    EXPECT_FALSE(platform::HasCaptureRights(&why));
    EXPECT_EQ(why, "Operation not permitted");

    EXPECT_EQ(platform::W32N_OpenAdapterA("lo"), -1);
    EXPECT_EQ(platform::W32N_GetLastError(), static_cast<std::uint32_t>(EPERM));
}

} // namespace
