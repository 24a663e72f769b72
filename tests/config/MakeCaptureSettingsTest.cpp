// The capture settings copy a start-capture request carries, made from a
// configuration loaded from its database: the capture limits of the
// settings row and the networks whose capture switch is on, in the order of
// the network map, with their adapter MAC texts.
#include "config/MakeCaptureSettings.h"

#include "SystemDocSnapshot.h"

namespace config_test {
namespace {

class MakeCaptureSettingsTest : public SystemDocTest {};

TEST_F(MakeCaptureSettingsTest, LimitsAndCapturingNetworksInMapOrder)
{
    Sql("UPDATE CFGWARDLINE SET PacketCaptureEnabled = 1, FixedLengthCaptureFile = 1, CaptureFileSize = 921600, "
        "MaxPacketSize = 128 WHERE ID = 1;"
        "INSERT INTO CFGNETWORK (NETWORKNAME, AdapterAddress, CaptureEnabled) VALUES "
        "('Zeta', '02:00:00:00:00:01', 1),"   // a later name, the same adapter
        "('Alpha', '02:00:00:00:00:01', 1),"
        "('Beta', '02:00:00:00:00:02', 0),"   // capture off
        "('Gamma', '', 1),"                   // bound to no adapter
        "('Delta', '02:AB:00:00:00:03', 1);");  // kept as a MAC text in lower case
    ASSERT_TRUE(Load());
    const CCfgWardline* settings = App().GetSystemSettings();
    ASSERT_NE(settings, nullptr);

    const CaptureSettings copy = MakeCaptureSettings(*settings, App().GetNetworkMap(), "/srv/captures");
    EXPECT_EQ(copy.m_Folder, "/srv/captures");
    EXPECT_TRUE(copy.m_Limits.m_FixedLength);
    EXPECT_EQ(copy.m_Limits.m_SizeLimit, 921600u);
    EXPECT_EQ(copy.m_Limits.m_SnapLength, 128);
    std::vector<std::string> networks;
    for (const CaptureSettings::Network& network : copy.m_Networks)
        networks.push_back(network.m_Name + "=" + network.m_AdapterAddress);
    EXPECT_EQ(networks, (std::vector<std::string>{"Alpha=02:00:00:00:00:01", "Delta=02:ab:00:00:00:03",
                                                  "Zeta=02:00:00:00:00:01"}));
    // The first network of the map for an adapter names its file.
    ASSERT_NE(copy.FindNetwork("02:00:00:00:00:01"), nullptr);
    EXPECT_EQ(copy.FindNetwork("02:00:00:00:00:01")->m_Name, "Alpha");
    EXPECT_EQ(copy.FindNetwork("02:00:00:00:00:02"), nullptr);
    EXPECT_EQ(copy.FindNetwork("02:AB:00:00:00:03"), nullptr);

    // The copy shares nothing with the configuration: a later change of a
    // record leaves it as it was.
    App().GetNetworkMap().at("Alpha")->GetNetwork()->SetCaptureEnabled(false);
    EXPECT_EQ(copy.FindNetwork("02:00:00:00:00:01")->m_Name, "Alpha");
    EXPECT_EQ(MakeCaptureSettings(*settings, App().GetNetworkMap()).FindNetwork("02:00:00:00:00:01")->m_Name,
              "Zeta");
}

TEST_F(MakeCaptureSettingsTest, DefaultsAndANegativeSize)
{
    Sql("UPDATE CFGWARDLINE SET CaptureFileSize = -5, MaxPacketSize = -1 WHERE ID = 1;");
    ASSERT_TRUE(Load());
    const CaptureSettings copy = MakeCaptureSettings(*App().GetSystemSettings(), App().GetNetworkMap());
    // No folder named: the capture folder under the settings folder.
    EXPECT_TRUE(copy.m_Folder.empty());
    EXPECT_FALSE(copy.m_Limits.m_FixedLength);
    // Sizes the capture file refuses: no file can be opened with them.
    EXPECT_EQ(copy.m_Limits.m_SizeLimit, 0u);
    EXPECT_EQ(copy.m_Limits.m_SnapLength, -1);
    EXPECT_TRUE(copy.m_Networks.empty());
}

} // namespace
} // namespace config_test
