// Every test process that links this file answers host-name look-ups itself:
// before the first test, the program's socket interface gets a resolver that
// knows no name, so that no test ever asks the machine's name servers.
#include <gtest/gtest.h>

#include "tests/capture/NameLookupTestSupport.h"

namespace {

class OfflineResolverEnvironment : public ::testing::Environment {
public:
    void SetUp() override { g_WinSockIf.SetResolver(OfflineResolver()); }
};

[[maybe_unused]] ::testing::Environment* const s_OfflineResolverRegistered =
    ::testing::AddGlobalTestEnvironment(new OfflineResolverEnvironment);

} // namespace
