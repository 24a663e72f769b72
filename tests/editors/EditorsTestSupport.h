// What the editor dialog tests share: a configuration database in a
// temporary KORVANE_HOME with the system document loaded from it, adapter
// snapshots made by hand, and the rows of the database read back with the
// sqlite3 tool.
#pragma once

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "../config/SystemDocFakes.h"
#include "capture/source/AdapterSet.h"
#include "config/ExplorerInfo.h"
#include "editors/CDlg_AssignAdapter.h"
#include "tests/support/DialogScript.h"
#include "tests/support/RefusingTrigger.h"

namespace editors_test {

// One adapter of a snapshot: its position, product name, MAC address and
// vendor description.
inline AdapterInfo MakeAdapter(int position, const std::string& name, std::array<std::uint8_t, 6> mac,
                               const std::string& vendor = "Vendor card")
{
    AdapterInfo adapter;
    adapter.m_InterfaceNumber = position;
    adapter.m_ProductName = name;
    adapter.m_VendorDescription = vendor;
    for (std::size_t i = 0; i < mac.size(); ++i)
        adapter.m_CurrentAddress[i] = mac[i];
    adapter.m_State = AdapterInfo::StateRunning;
    return adapter;
}

// Three adapters: eth0, eth1 and wlan0, with upper-case-worthy MAC bytes.
inline AdapterInfoSet ThreeAdapters()
{
    return AdapterInfoSet({
        MakeAdapter(0, "eth0", {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x5E}, "Intel Gigabit"),
        MakeAdapter(1, "eth1", {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x5F}, "Realtek Fast"),
        MakeAdapter(2, "wlan0", {0xAC, 0xDE, 0x48, 0x00, 0x11, 0x22}, "Wireless"),
    });
}

class EditorTest : public config_test::SystemDocTest {
protected:
    CWardlineSystemDoc& Doc() { return *m_Doc; }
    // Rows of CFGNETWORK (name, address, capture), then a loaded document.
    void LoadNetworks(const std::string& values)
    {
        if (!values.empty())
            Sql("INSERT INTO CFGNETWORK (NETWORKNAME, AdapterAddress, CaptureEnabled) VALUES " + values + ";");
        ASSERT_TRUE(Load());
    }
    ExplorerInfo* Item(const std::string& name)
    {
        auto it = App().m_NetworkMap.find(name);
        return it == App().m_NetworkMap.end() ? nullptr : it->second;
    }
    // The record of the network list with that name, or null.
    CCfgNet* Network(const std::string& name)
    {
        for (const auto& network : m_Doc->GetNetworks())
            if (network->GetName() == name)
                return network.get();
        return nullptr;
    }
    // One line per row of the query's result.
    std::string Query(const std::string& sql) { return config_test::Sqlite(DatabaseFile(), sql).output; }
    // "name|address|capture" per network row, in ID order.
    std::string NetworkRows()
    {
        return Query("SELECT NETWORKNAME || '|' || AdapterAddress || '|' || CaptureEnabled FROM CFGNETWORK ORDER BY "
                     "ID");
    }
    // From now on the store refuses every change to an existing network row
    // (only those where the SQL condition `when` holds, when one is given).
    void RefuseNetworkUpdates(const std::string& when = "")
    {
        Sql(RefusingTrigger("UPDATE", "CFGNETWORK", "refused", when));
    }
};

// The texts of a list's rows, column by column joined with "|", one row a
// line.
inline std::string ListText(const QTreeWidget& list)
{
    std::string text;
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list.topLevelItem(row);
        for (int column = 0; column < list.columnCount(); ++column) {
            if (column > 0)
                text += "|";
            text += item->text(column).toStdString();
        }
        text += "\n";
    }
    return text;
}

// Selects and makes current the adapter list's row, as a click on it does.
inline void SelectAdapterRow(CDlg_AssignAdapter& dialog, int row)
{
    QTreeWidgetItem* item = dialog.AdapterList()->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    dialog.AdapterList()->setCurrentItem(item);
    item->setSelected(true);
}

using modal::PressCancel;
using modal::PressNo;
using modal::PressOk;
using modal::PressYes;

} // namespace editors_test
