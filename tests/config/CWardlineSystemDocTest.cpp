// The system document: loading, roots, look-ups and the icon table.
#include "SystemDocFakes.h"

namespace config_test {
namespace {

TEST_F(SystemDocTest, FreshDocumentIsNotOpen)
{
    EXPECT_FALSE(m_Doc->IsDatabaseOpen());
    EXPECT_EQ(Tree().NodeCount(), 0u);
}

} // namespace
} // namespace config_test
