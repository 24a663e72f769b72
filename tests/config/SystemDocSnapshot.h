// The system document's memory as text (record lists, name maps, items with
// their event entries, the fake tree and the event registrations), so that a
// test can show that a failed operation left it exactly as it was.
#pragma once

#include <sstream>
#include <string>

#include "SystemDocFakes.h"

namespace config_test {

inline std::string RecordText(const ExplorerInfo::Record& record)
{
    if (const auto* device = std::get_if<CCfgDevice*>(&record))
        return "device " + (*device)->GetName();
    if (const auto* deviceClass = std::get_if<CCfgClass*>(&record))
        return "class " + (*deviceClass)->GetName();
    if (const auto* network = std::get_if<CCfgNet*>(&record))
        return "network " + (*network)->GetName();
    if (const auto* group = std::get_if<CCfgLogGroup*>(&record))
        return "log group " + (*group)->GetName();
    return "none";
}

inline std::string MemorySnapshot(const CWardlineSystemDoc& doc, SystemDocFakes& fakes)
{
    std::ostringstream out;
    auto words = [&out](const auto& record) {
        for (int i = 0; i < 4; ++i)
            out << ' ' << record.GetReportWord(i);
    };
    for (const auto& network : doc.GetNetworks()) {
        out << "network " << network->GetName() << " new=" << network->IsNew() << " desc=" << network->GetDescription();
        words(*network);
        out << '\n';
    }
    for (const auto& device : doc.GetDevices()) {
        out << "device " << device->GetName() << " class=" << device->GetDeviceClass() << " new=" << device->IsNew();
        words(*device);
        out << '\n';
    }
    for (const auto& deviceClass : doc.GetClasses())
        out << "class " << deviceClass->GetName() << '\n';
    for (const auto& event : doc.GetDeviceEvents())
        out << "device event " << event->GetOwnerName() << ' ' << event->GetKind() << '\n';
    for (const auto& event : doc.GetClassEvents())
        out << "class event " << event->GetOwnerName() << ' ' << event->GetKind() << '\n';
    for (const auto& event : doc.GetNetworkEvents())
        out << "network event " << event->GetOwnerName() << ' ' << event->GetKind() << ' ' << event->GetMessageText()
            << " new=" << event->IsNew() << '\n';
    for (const auto& group : doc.GetLogGroups())
        out << "log group " << group->GetName() << ' ' << group->GetDescription() << " new=" << group->IsNew() << '\n';
    for (const auto& level : doc.GetLogGroupLevelList())
        out << "level " << level->GetGroupName() << '/' << level->GetLevelName() << ' ' << level->GetDescription()
            << '\n';
    for (const auto& report : doc.GetReports())
        out << "report " << report->GetName() << " id=" << report->GetId() << " new=" << report->IsNew() << '\n';
    auto map = [&out](const char* kind, const ApplicationState::NameMap& names) {
        for (const auto& [name, item] : names)
            out << kind << " map " << name << " -> " << (item != nullptr ? item->GetName() : "null") << '\n';
    };
    map("class", fakes.application.m_ClassMap);
    map("device", fakes.application.m_DeviceMap);
    map("network", fakes.application.m_NetworkMap);
    map("log group", fakes.application.m_LogGroupMap);
    for (const auto& item : doc.GetItems()) {
        out << "item " << item->GetName() << " kind=" << item->GetKind() << " live=" << item->IsLive()
            << " node=" << item->GetTreeItem() << " record=" << RecordText(item->GetRecord()) << '\n';
        for (int i = 0; i < item->GetEventCount(); ++i) {
            const EventInfo* entry = item->GetEvent(i);
            out << "  entry kind=" << entry->GetKind() << " registered=" << fakes.events.m_Registered.count(entry)
                << '\n';
        }
    }
    out << "tree\n" << fakes.explorer.Dump();
    out << "registered " << fakes.events.m_Registered.size() << '\n';
    return out.str();
}

// Runs an editing operation the store has been made to refuse and checks
// what it must leave: it fails, the database file and the document's memory
// are as they were, and it showed exactly one database-error box with `tag`
// (an empty tag: no message at all). With `forgetEarlierMessages`, messages
// shown before the run do not count.
template <class Run>
void ExpectRefusedOperation(const std::filesystem::path& database, const CWardlineSystemDoc& doc,
                            SystemDocFakes& fakes, bool forgetEarlierMessages, Run run, const std::string& tag)
{
    const std::string store = Dump(database);
    const std::string memory = MemorySnapshot(doc, fakes);
    if (forgetEarlierMessages)
        fakes.messages.Clear();

    EXPECT_FALSE(run());
    EXPECT_EQ(Dump(database), store);
    EXPECT_EQ(MemorySnapshot(doc, fakes), memory);
    if (tag.empty()) {
        EXPECT_TRUE(fakes.messages.m_Texts.empty());
        return;
    }
    EXPECT_EQ(fakes.messages.m_DatabaseErrorTags, std::vector<std::string>{tag});
    ASSERT_EQ(fakes.messages.m_Texts.size(), 1u);
    EXPECT_EQ(fakes.messages.m_Texts[0], "Database access error. " + tag + "  : refused by the test");
}

} // namespace config_test
