// The walks over display documents after a configured object changed.
#include "shell/RebindableDocument.h"

#include "config/CCfgDevice.h"
#include "config/CCfgNet.h"
#include "config/ExplorerInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A display document that writes down what it was asked.
class RecordingDocument : public RebindableDocument {
public:
    // All documents of a test write into one log, which they hold by reference. The log therefore
    // shows the order across the documents, and it has to outlive them.
    RecordingDocument(const void* record, std::vector<std::string>& log, std::string name)
        : m_Record(record), m_Log(log), m_Name(std::move(name))
    {
    }
    // The walks find the documents of a changed object by comparing this pointer, so the identity
    // of the record counts and not its contents. Null means that the document shows none.
    const void* GetShownRecord() const override { return m_Record; }
    void UpdateRecord(ExplorerInfo* replacement) override
    {
        // Null asks the document to keep its record and read it again; an item asks it to move
        // over to that item.
        m_Log.push_back(m_Name + (replacement ? " rebound" : " refreshed"));
    }
    void UpdateTitle() override { m_Log.push_back(m_Name + " retitled"); }
    void CloseWindows() override { m_Log.push_back(m_Name + " closed"); }

private:
    const void* m_Record;
    std::vector<std::string>& m_Log;
    std::string m_Name;
};

class RebindTest : public ::testing::Test {
protected:
    RebindTest()
    {
        // The items point at records that are members of the same fixture. m_OtherNetwork gets no
        // item, as the tests use it only as a record that must not match.
        m_DeviceItem.SetRecord(&m_Device);
        m_OtherItem.SetRecord(&m_OtherDevice);
        m_NetworkItem.SetRecord(&m_Network);
    }

    CCfgDevice m_Device;
    CCfgDevice m_OtherDevice;
    CCfgNet m_Network;
    CCfgNet m_OtherNetwork;
    ExplorerInfo m_DeviceItem;
    ExplorerInfo m_OtherItem;
    ExplorerInfo m_NetworkItem;
    std::vector<std::string> m_Log;
};

// The device documents of one walk: which record each shows ('d' the
// changed device, 'o' another, '-' none), with or without a replacement, and
// what each was asked, followed by the class and network documents.
struct DeviceWalkCase {
    // The expected list names the device documents alone. The lines of the class and network
    // documents are the same in every case and are added by the test.
    const char* name;
    const char* shown;
    bool replaced;
    std::vector<std::string> expected;
};

// GoogleTest finds this function through the type's namespace and prints the case's name instead
// of its raw bytes.
void PrintTo(const DeviceWalkCase& c, std::ostream* out) { *out << c.name; }

class DeviceWalkTest : public RebindTest, public ::testing::WithParamInterface<DeviceWalkCase> {};

TEST_P(DeviceWalkTest, EveryDocumentOfTheDeviceTakesTheChange)
{
    const DeviceWalkCase& c = GetParam();
    // Owns the documents while the walk gets plain pointers. Growing the vector moves the owners
    // and not the documents, so pointers taken earlier stay valid.
    std::vector<std::unique_ptr<RecordingDocument>> documents;
    DocumentRebind::DocumentList devices;
    for (const char* shown = c.shown; *shown != '\0'; ++shown) {
        const void* record = *shown == 'd' ? &m_Device : *shown == 'o' ? &m_OtherDevice : nullptr;
        // The size is read before the document is added, so the names start at d1 and follow the
        // letters of the case.
        const std::string name = "d" + std::to_string(devices.size() + 1);
        documents.push_back(std::make_unique<RecordingDocument>(record, m_Log, name));
        devices.push_back(documents.back().get());
    }
    RecordingDocument deviceClass(nullptr, m_Log, "c1");
    RecordingDocument network(&m_Network, m_Log, "n1");

    ExplorerInfo* replacement = c.replaced ? &m_OtherItem : nullptr;
    DocumentRebind::RebindDevices(devices, {&deviceClass}, {&network}, m_DeviceItem, replacement);
    std::vector<std::string> expected = c.expected;
    // The class document is retitled and the network document refreshed whether the device was
    // replaced or removed, and both come after the device documents.
    expected.insert(expected.end(), {"c1 retitled", "n1 refreshed"});
    EXPECT_EQ(m_Log, expected);
}

// In "odo" only the second document shows the changed device: it is rebound with a replacement and
// closed without one. Its neighbours are refreshed in both cases, and so is a document showing no
// record.
const DeviceWalkCase kDeviceWalkCases[] = {
    {"OneWindowIsRebound", "odo", true, {"d1 refreshed", "d2 rebound", "d3 refreshed"}},
    {"OneWindowIsClosed", "odo", false, {"d1 refreshed", "d2 closed", "d3 refreshed"}},
    {"EveryWindowOfTheDeviceIsRebound", "dod", true, {"d1 rebound", "d2 refreshed", "d3 rebound"}},
    {"EveryWindowOfTheDeviceIsClosed", "dd-", false, {"d1 closed", "d2 closed", "d3 refreshed"}},
    {"NoWindowOfTheDevice", "o-", true, {"d1 refreshed", "d2 refreshed"}},
};

INSTANTIATE_TEST_SUITE_P(Rebind, DeviceWalkTest, ::testing::ValuesIn(kDeviceWalkCases),
                         [](const ::testing::TestParamInfo<DeviceWalkCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and each must occur once.
                             return std::string(info.param.name);
                         });

TEST_F(RebindTest, DeviceWalkWithoutAMatchRefreshesEveryDocument)
{
    RecordingDocument first(&m_OtherDevice, m_Log, "d1");
    RecordingDocument second(nullptr, m_Log, "d2");
    // No document shows the device, so the missing replacement closes nothing. The empty class and
    // network lists are allowed and add no lines.
    DocumentRebind::RebindDevices({&first, &second}, {}, {}, m_DeviceItem, nullptr);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"d1 refreshed", "d2 refreshed"}));
}

TEST_F(RebindTest, NetworkWalkActsOnEveryDocumentOfTheItem)
{
    // Unlike the device walk, the network walk leaves documents of other networks alone, so n1
    // must not appear in the log at all.
    RecordingDocument other(&m_OtherNetwork, m_Log, "n1");
    RecordingDocument shown(&m_Network, m_Log, "n2");
    RecordingDocument second(&m_Network, m_Log, "n3");
    // The replacement may be the item itself; its documents are then still rebound and not merely
    // refreshed.
    DocumentRebind::RebindNetworks({&other, &shown, &second}, m_NetworkItem, &m_NetworkItem);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"n2 rebound", "n3 rebound"}));

    m_Log.clear();
    DocumentRebind::RebindNetworks({&other, &shown, &second}, m_NetworkItem, nullptr);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"n2 closed", "n3 closed"}));

    // An item without a record matches no document, not one showing none.
    m_Log.clear();
    // Both the item's record and the document's are null here. A plain comparison would find them
    // equal and close n4.
    ExplorerInfo root;
    RecordingDocument empty(nullptr, m_Log, "n4");
    DocumentRebind::RebindNetworks({&empty}, root, nullptr);
    EXPECT_TRUE(m_Log.empty());

    // Despite its name this walk asks for a refresh and not for a new title, and it reaches every
    // document it is given.
    DocumentRebind::RetitleNetworks({&other, &shown});
    EXPECT_EQ(m_Log, (std::vector<std::string>{"n1 refreshed", "n2 refreshed"}));
}

} // namespace
