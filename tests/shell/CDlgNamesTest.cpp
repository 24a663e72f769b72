// The "Name Detail" dialog: which configured devices it lists for a host's
// addresses. Addresses are compared as addresses: MAC letters in either
// case, IP and IPX as parsed values, domain names without regard to case.
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/CCfgDevice.h"
#include "config/ExplorerInfo.h"
#include "config/MemoryApplicationState.h"
#include "shell/CDlgNames.h"

namespace {

// One row of the table below. The name becomes the test's name suffix, so it must be unique and
// made of letters, digits and underscores. An empty text stands for an address the host does not
// have.
struct DetailsCase {
    std::string name;
    std::string dns;
    std::string ip;
    std::string ipx;
    std::string mac;
    std::vector<std::string> listed;
};

class AddressDetailsTest : public ::testing::TestWithParam<DetailsCase> {
protected:
    AddressDetailsTest()
    {
        Add("peer", CCfgDevice::kAddressMac, "02:4B:56:00:00:01");
        Add("other-mac", CCfgDevice::kAddressMac, "02:4B:56:00:00:02");
        Add("by-ip", CCfgDevice::kAddressIp, "10.0.0.1");
        Add("by-ip-zeros", CCfgDevice::kAddressIp, "10.0.0.001");
        Add("by-host-name", CCfgDevice::kAddressIp, "files");
        Add("gateway", CCfgDevice::kAddressDomain, "Gateway.Example.Lan");
        Add("ipx-box", CCfgDevice::kAddressIpx, "00000001,024B56000001");
        Add("unaddressed", CCfgDevice::kAddressNone, "");
    }

    // The item and the device map hold plain pointers, while the two vectors own the objects for
    // the life of the fixture. Moving a unique_ptr into its vector leaves the object where it is,
    // so the pointers taken before the moves stay valid.
    void Add(const std::string& name, int addressType, const std::string& address)
    {
        auto record = std::make_unique<CCfgDevice>();
        record->SetName(name);
        record->SetAddressType(addressType);
        record->SetAddress(address);
        auto item = std::make_unique<ExplorerInfo>();
        item->SetKind(ExplorerInfo::KIND_DEVICE);
        item->SetName(name);
        item->SetRecord(record.get());
        m_State.m_DeviceMap[name] = item.get();
        m_Records.push_back(std::move(record));
        m_Items.push_back(std::move(item));
    }

    // Reads the rows from top to bottom, so comparing the result also checks the order in which
    // devices were listed.
    static std::vector<std::string> Listed(const CDlgNames& dialog)
    {
        std::vector<std::string> names;
        for (int row = 0; row < dialog.DeviceList()->count(); ++row)
            names.push_back(dialog.DeviceList()->item(row)->text().toStdString());
        return names;
    }

    MemoryApplicationState m_State;
    std::vector<std::unique_ptr<CCfgDevice>> m_Records;
    std::vector<std::unique_ptr<ExplorerInfo>> m_Items;
};

// The devices are listed by the texts in the order DNS, IP, IPX, MAC, each
// in the order of the device map; the edits show the texts and no device is
// selected.
TEST_P(AddressDetailsTest, ListsTheDevicesConfiguredByTheHostsAddresses)
{
    const DetailsCase& c = GetParam();
    auto* dialog = new CDlgNames(m_State);
    // The texts have to be in place before OnInitDialog, which fills the edits and the list from
    // them. It is called directly, so no modal loop runs.
    dialog->m_DnsText = c.dns;
    dialog->m_IpText = c.ip;
    dialog->m_IpxText = c.ipx;
    dialog->m_MacText = c.mac;
    dialog->OnInitDialog();

    EXPECT_EQ(Listed(*dialog), c.listed);
    // Qt keeps the current row and the selection apart, so both are checked.
    EXPECT_EQ(dialog->DeviceList()->currentRow(), -1);
    EXPECT_TRUE(dialog->DeviceList()->selectedItems().isEmpty());
    EXPECT_EQ(dialog->DnsEdit()->text().toStdString(), c.dns);
    EXPECT_EQ(dialog->IpEdit()->text().toStdString(), c.ip);
    EXPECT_EQ(dialog->IpxEdit()->text().toStdString(), c.ipx);
    EXPECT_EQ(dialog->MacEdit()->text().toStdString(), c.mac);
    // The checks above are EXPECTs, which carry on after a failure, so the dialog is deleted even
    // when one of them fails.
    delete dialog;
}

INSTANTIATE_TEST_SUITE_P(
    HostAddresses, AddressDetailsTest,
    ::testing::Values(
        DetailsCase{"AHostFindsItsDevicesByIpAndByAMacTextInOtherCase", "", "10.0.0.1", "", "02:4b:56:00:00:01",
                    {"by-ip", "by-ip-zeros", "peer"}},
        DetailsCase{"AHostWithOnlyAMacListsOnlyTheDevicesConfiguredByThatMac", "", "", "", "02:4B:56:00:00:01",
                    {"peer"}},
        DetailsCase{"ADnsNameDifferingInCaseFindsItsDevice", "gateway.example.LAN", "10.9.9.9", "", "",
                    {"gateway"}},
        DetailsCase{"AnIpxAddressInOtherCaseFindsItsDevice", "", "", "00000001,024b56000001", "", {"ipx-box"}},
        DetailsCase{"AnIpTextThatIsNoAddressMatchesItsExactText", "", "files", "", "", {"by-host-name"}},
        DetailsCase{"AnIpTextThatIsNoAddressInOtherCaseMatchesNothing", "", "FILES", "", "", {}},
        DetailsCase{"AHostWithNoTextsListsNothing", "", "", "", "", {}}),
    [](const ::testing::TestParamInfo<DetailsCase>& info) { return info.param.name; });

} // namespace
