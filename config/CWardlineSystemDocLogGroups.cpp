// CWardlineSystemDoc: editing operations on log groups and their levels.
//
// A group and its levels reach the store together, in one transaction, and
// the lists, the log-group map and the tree change only after it is
// committed.
#include "config/CWardlineSystemDoc.h"

#include <algorithm>

#include "config/StoreTransaction.h"

namespace {

// A level of the group `groupName` named `levelName`: the notification
// settings of `source` with an empty description, or a default level.
std::unique_ptr<CCfgLogGroupLevel> MakeLevel(const std::string& groupName, const std::string& levelName,
                                             const CCfgLogGroupLevel* source)
{
    auto level = source != nullptr ? std::make_unique<CCfgLogGroupLevel>(levelName, *source)
                                   : std::make_unique<CCfgLogGroupLevel>();
    level->SetLevelName(levelName);
    level->SetGroupName(groupName);
    return level;
}

} // namespace

ExplorerInfo* CWardlineSystemDoc::CreateLogGroup(const std::string& name, const CCfgLogGroup* source)
{
    NameMap& groups = m_Services.application->GetLogGroupMap();
    const bool listed = std::any_of(m_LogGroups.begin(), m_LogGroups.end(),
                                    [&name](const std::unique_ptr<CCfgLogGroup>& g) { return g->GetName() == name; });
    if (name.empty() || groups.count(name) != 0 || listed)
        return nullptr;

    auto group = source != nullptr ? std::make_unique<CCfgLogGroup>(*source) : std::make_unique<CCfgLogGroup>();
    group->SetName(name);
    std::vector<std::unique_ptr<CCfgLogGroupLevel>> levels;
    if (source != nullptr) {
        std::vector<CCfgLogGroupLevel*> sourceLevels;
        GetLogGroupLevels(source->GetName(), sourceLevels);
        for (const CCfgLogGroupLevel* sourceLevel : sourceLevels)
            levels.push_back(MakeLevel(name, sourceLevel->GetLevelName(), sourceLevel));
    } else {
        levels.push_back(MakeLevel(name, "default", nullptr));
    }
    std::vector<const CCfgLogGroupLevel*> stored;
    for (const auto& level : levels)
        stored.push_back(level.get());
    ExplorerInfo* item = NewItem();
    m_LogGroups.reserve(m_LogGroups.size() + 1);
    m_LogGroupLevels.reserve(m_LogGroupLevels.size() + levels.size());

    StoreTransaction transaction(*m_Store);
    if (!transaction.IsOpen() || m_Store->SaveLogGroupAndLevels(*group, stored) < 0 || !transaction.Commit()) {
        std::erase_if(m_Items, [item](const std::unique_ptr<ExplorerInfo>& held) { return held.get() == item; });
        transaction.Rollback();
        ShowDatabaseError("CreateLogGroup");
        return nullptr;
    }

    group->SetNew(false);
    for (auto& level : levels) {
        level->SetNew(false);
        m_LogGroupLevels.push_back(std::move(level));
    }
    item->SetName(name);
    item->SetKind(ExplorerInfo::KIND_LOG_GROUP);
    item->SetSecondKind(4);
    item->SetImage(kImageLogGroup);
    item->SetRecord(group.get());
    m_LogGroups.push_back(std::move(group));
    groups[name] = item;
    item->SetTreeItem(m_Services.explorer->InsertItem(m_LogRoot != nullptr ? m_LogRoot->GetTreeItem() : kNoTreeItem,
                                                      kImageLogGroup, name, item));
    return item;
}

CCfgLogGroupLevel* CWardlineSystemDoc::CreateLogGroupLevel(const std::string& groupName, const std::string& levelName,
                                                           const CCfgLogGroupLevel* source)
{
    m_LogGroupLevels.push_back(MakeLevel(groupName, levelName, source));
    return m_LogGroupLevels.back().get();
}

bool CWardlineSystemDoc::CreateNewLogGroup(const std::string& name)
{
    ExplorerInfo* item = CreateLogGroup(name);
    if (item == nullptr)
        return false;
    m_Services.logTabs->ResetLogTabs();
    m_Services.views->OpenLogGroupConfiguration(*item);
    return true;
}

int CWardlineSystemDoc::SaveLogGroup(CCfgLogGroup& group, const std::vector<const CCfgLogGroupLevel*>& levels,
                                     const std::optional<std::string>& oldName)
{
    const std::string name = group.GetName();
    NameMap& groups = m_Services.application->GetLogGroupMap();
    const bool renamed = oldName && !oldName->empty() && *oldName != name;
    if (name.empty())
        return -1;
    if (renamed && groups.count(name) != 0)
        return -1;

    StoreTransaction transaction(*m_Store);
    if (!transaction.IsOpen())
        return -1;
    const int stored = m_Store->SaveLogGroupAndLevels(group, levels, renamed ? oldName : std::nullopt);
    if (stored < 0 || !transaction.Commit())
        return -1;

    group.SetNew(false);
    // Memory follows the store: the levels stored belong to the group under
    // its present name.
    for (const auto& level : m_LogGroupLevels)
        if (renamed && level->GetGroupName() == *oldName)
            level->SetGroupName(name);
    for (const CCfgLogGroupLevel* level : levels) {
        if (CCfgLogGroupLevel* listed = FindIn(m_LogGroupLevels, level)) {
            listed->SetGroupName(name);
            listed->SetNew(false);
        }
    }
    if (renamed) {
        auto mapped = groups.find(*oldName);
        ExplorerInfo* item = mapped != groups.end() ? mapped->second : nullptr;
        if (item != nullptr) {
            // The views filter by the old name: closed before it changes.
            m_Services.views->CloseLogWindows(*item);
            const ExplorerTreeItem node =
                m_Services.explorer->FindItem(*oldName, ExplorerInfo::KIND_LOG_GROUP, kNoTreeItem);
            if (node != kNoTreeItem)
                m_Services.explorer->SetItemText(node, name);
            item->SetName(name);
            groups.erase(mapped);
            groups[name] = item;
        }
    }
    return stored;
}

bool CWardlineSystemDoc::DeleteLogGroup(CCfgLogGroup& group)
{
    const std::string name = group.GetName();

    StoreTransaction transaction(*m_Store);
    if (!transaction.IsOpen() || !m_Store->DeleteLogGroupLevels(name)) {
        transaction.Rollback();
        ShowDatabaseError("DeleteLogGroup(1)");
        return false;
    }
    if (!m_Store->DeleteLogGroup(group) || !transaction.Commit()) {
        transaction.Rollback();
        ShowDatabaseError("DeleteLogGroup(2)");
        return false;
    }

    NameMap& groups = m_Services.application->GetLogGroupMap();
    ExplorerInfo* item = nullptr;
    auto mapped = groups.find(name);
    if (mapped != groups.end()) {
        item = mapped->second;
        if (item != nullptr && item->GetTreeItem() != kNoTreeItem)
            m_Services.explorer->DeleteItem(*item);
        groups.erase(mapped);
    }
    for (const auto& held : m_Items)
        if (held->GetLogGroup() == &group)
            held->SetRecord(std::monostate{});
    TakeFrom(m_LogGroups, &group);
    std::erase_if(m_LogGroupLevels,
                  [&name](const std::unique_ptr<CCfgLogGroupLevel>& level) { return level->GetGroupName() == name; });
    m_Services.logTabs->ResetLogTabs();
    if (item != nullptr)
        m_Services.views->CloseLogWindows(*item);
    return true;
}
