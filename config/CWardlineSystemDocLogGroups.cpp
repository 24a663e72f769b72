// CWardlineSystemDoc: editing operations on log groups and their levels.
//
// A group and its levels reach the store together, in one transaction, and
// the lists, the log-group map and the tree change only after it is
// committed.
#include "config/CWardlineSystemDoc.h"

#include <algorithm>
#include <set>
#include <utility>

#include "config/StoreTransaction.h"

namespace {

// A level of the group `groupName` named `levelName`: the notification
// settings of `source` with an empty description, or a default level.
std::unique_ptr<CCfgLogGroupLevel> MakeLevel(const std::string& groupName, const std::string& levelName,
                                             const CCfgLogGroupLevel* source)
{
    // The level constructor that takes a name and a source supplies the copied settings. Without a
    // source the level starts with the class defaults and has no name yet, so the two setters
    // below are needed on that path.
    auto level = source != nullptr ? std::make_unique<CCfgLogGroupLevel>(levelName, *source)
                                   : std::make_unique<CCfgLogGroupLevel>();
    level->SetLevelName(levelName);
    level->SetGroupName(groupName);
    return level;
}

// Every field of `from` into `to` (the record keeps its identity: the event
// log may hold it), taken through the queries as the copy constructor does.
void AssignLevelFields(CCfgLogGroupLevel& to, const CCfgLogGroupLevel& from)
{
    // Each field is copied by hand, so a field added to the level class must be added here too, or
    // an edit would reach the store but not the record in memory. The new flag is left out; the
    // caller clears it after the commit.
    to.SetGroupName(from.GetGroupName());
    to.SetLevelName(from.GetLevelName());
    to.SetDescription(from.GetDescription());
    to.SetReportViaEmail(from.IsReportViaEmail());
    to.SetEmailAddress(from.GetEmailAddress());
    to.SetEmailText(from.GetEmailText());
    to.SetReportViaDialog(from.IsReportViaDialog());
    to.SetDialogMessage(from.GetDialogMessage());
    to.SetDialogType(from.GetDialogType());
    to.SetReportViaMultimedia(from.IsReportViaMultimedia());
    to.SetMultimediaClip(from.GetMultimediaClip());
    to.SetReportViaProgram(from.IsReportViaProgram());
    to.SetProgramName(from.GetProgramName());
    to.SetProgramParameters(from.GetProgramParameters());
    to.SetAcknowledgeRequired(from.IsAcknowledgeRequired());
    to.SetAutoAcknowledgeMinutes(from.GetAutoAcknowledgeMinutes());
    to.SetTimedOptionEnabled(from.IsTimedOptionEnabled());
    to.SetTimedOptionMinutes(from.GetTimedOptionMinutes());
    to.SetResetEnabled(from.IsResetEnabled());
    to.SetResetMinutes(from.GetResetMinutes());
}

using LevelRenames = std::vector<std::pair<std::string, std::string>>;

// The level name an event reporting to `level` of the renamed group has now.
std::string RenamedLevel(const std::string& level, const LevelRenames& renames)
{
    // The name is looked up once and the first match is returned, so renames do not chain. With
    // the pairs low to high and high to low, "low" becomes "high" and is not turned back.
    for (const auto& [from, to] : renames)
        if (level == from)
            return to;
    return level;
}

// The event records that report to `oldGroup` report to `newGroup` and to
// the renamed levels, as the store has them after RenameLogGroupInEvents.
template <class EventList>
void RenameInEvents(EventList& events, const std::string& oldGroup, const std::string& newGroup,
                    const LevelRenames& renames)
{
    for (const auto& event : events) {
        // The primary and secondary targets are tested separately because one event may report to
        // the same group through both. When only levels were renamed, both group names are equal
        // and setting the group changes nothing.
        if (event->GetPrimaryGroup() == oldGroup) {
            event->SetPrimaryLevel(RenamedLevel(event->GetPrimaryLevel(), renames));
            event->SetPrimaryGroup(newGroup);
        }
        if (event->GetSecondaryGroup() == oldGroup) {
            event->SetSecondaryLevel(RenamedLevel(event->GetSecondaryLevel(), renames));
            event->SetSecondaryGroup(newGroup);
        }
    }
}

} // namespace

// Builds the group, its levels and its explorer item first, then stores group and levels, and only
// then links them into the lists, the map and the tree. Returns null without a message for an
// empty or used name, and null after the database-error box when the store refuses.
ExplorerInfo* CWardlineSystemDoc::CreateLogGroup(const std::string& name, const CCfgLogGroup* source)
{
    NameMap& groups = m_Services.application->GetLogGroupMap();
    // The name must be free in the list as well as in the map, since a group can be held in one
    // without the other.
    const bool listed = std::any_of(m_LogGroups.begin(), m_LogGroups.end(),
                                    [&name](const std::unique_ptr<CCfgLogGroup>& g) { return g->GetName() == name; });
    if (name.empty() || groups.count(name) != 0 || listed)
        return nullptr;

    auto group = source != nullptr ? std::make_unique<CCfgLogGroup>(*source) : std::make_unique<CCfgLogGroup>();
    group->SetName(name);
    std::vector<std::unique_ptr<CCfgLogGroupLevel>> levels;
    // A copy takes over the levels listed under the source's name, so a source without levels
    // gives a group without levels. A group made from nothing starts with the single level
    // "default".
    if (source != nullptr) {
        std::vector<CCfgLogGroupLevel*> sourceLevels;
        GetLogGroupLevels(source->GetName(), sourceLevels);
        for (const CCfgLogGroupLevel* sourceLevel : sourceLevels)
            levels.push_back(MakeLevel(name, sourceLevel->GetLevelName(), sourceLevel));
    } else {
        levels.push_back(MakeLevel(name, "default", nullptr));
    }
    // These are borrowed pointers to records that the levels vector still owns, so that vector
    // must outlive the save.
    std::vector<const CCfgLogGroupLevel*> stored;
    for (const auto& level : levels)
        stored.push_back(level.get());
    // NewItem puts the item into m_Items at once, which is why the failure path below has to take
    // it out again. Reserving here keeps the list insertions after the commit from having to
    // allocate.
    ExplorerInfo* item = NewItem();
    m_LogGroups.reserve(m_LogGroups.size() + 1);
    m_LogGroupLevels.reserve(m_LogGroupLevels.size() + levels.size());

    StoreTransaction transaction(*m_Store);
    // The conditions run in order and stop at the first failure, so nothing is saved without an
    // open transaction and nothing is committed after a negative save result.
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
    // The item gets the plain address before ownership moves into the list. Moving the unique_ptr
    // does not move the group, so the address stays good.
    item->SetRecord(group.get());
    m_LogGroups.push_back(std::move(group));
    groups[name] = item;
    item->SetTreeItem(m_Services.explorer->InsertItem(m_LogRoot != nullptr ? m_LogRoot->GetTreeItem() : kNoTreeItem,
                                                      kImageLogGroup, name, item));
    return item;
}

// Adds a level in memory only. Nothing is stored and the name is not compared with the group's
// other levels. The list owns the record, and the returned pointer survives growth of the list
// because the elements are unique_ptrs.
CCfgLogGroupLevel* CWardlineSystemDoc::CreateLogGroupLevel(const std::string& groupName, const std::string& levelName,
                                                           const CCfgLogGroupLevel* source)
{
    m_LogGroupLevels.push_back(MakeLevel(groupName, levelName, source));
    return m_LogGroupLevels.back().get();
}

// False covers both a refused name and a store failure, but CreateLogGroup shows a box only for
// the latter.
bool CWardlineSystemDoc::CreateNewLogGroup(const std::string& name)
{
    ExplorerInfo* item = CreateLogGroup(name);
    if (item == nullptr)
        return false;
    m_Services.logTabs->ResetLogTabs();
    m_Services.views->OpenLogGroupConfiguration(*item);
    return true;
}

// Expects the group to carry its new name already, with oldName giving the stored one. Returns the
// store's non-negative result, or -1 for a refused name or a store failure. No message is shown
// here, so reporting is left to the caller.
int CWardlineSystemDoc::SaveLogGroup(CCfgLogGroup& group, const std::vector<const CCfgLogGroupLevel*>& levels,
                                     const std::optional<std::string>& oldName)
{
    const std::string name = group.GetName();
    NameMap& groups = m_Services.application->GetLogGroupMap();
    // A missing, empty or unchanged old name counts as no rename. With old name "Alarms" and
    // present name "Alerts" it is one, and "Alerts" must then be free in the map.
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
    // FindIn turns the caller's const pointer into the list's own writable record. A level that is
    // not in the list was stored all the same and is skipped here.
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
            // The node is searched for by its old text, so this must come before the text is
            // changed.
            const ExplorerTreeItem node =
                m_Services.explorer->FindItem(*oldName, ExplorerInfo::KIND_LOG_GROUP, kNoTreeItem);
            if (node != kNoTreeItem)
                m_Services.explorer->SetItemText(node, name);
            item->SetName(name);
            // The map is keyed by name, so the entry is removed and made again under the new key.
            // The item pointer was read beforehand because erasing invalidates the iterator.
            groups.erase(mapped);
            groups[name] = item;
        }
    }
    return stored;
}

bool CWardlineSystemDoc::DeleteLogGroup(CCfgLogGroup& group)
{
    // A copy, not a reference: the group is destroyed further down, while its name is still needed
    // to drop its levels.
    const std::string name = group.GetName();

    StoreTransaction transaction(*m_Store);
    if (!transaction.IsOpen() || !m_Store->DeleteLogGroupLevels(name)) {
        transaction.Rollback();
        ShowDatabaseError("DeleteLogGroup(1)");
        return false;
    }
    // A failed commit is reported under the second tag as well, and the rollback then also brings
    // back the levels deleted above.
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
    // Items must let go of the record before TakeFrom destroys it, or they would keep a dangling
    // pointer.
    for (const auto& held : m_Items)
        if (held->GetLogGroup() == &group)
            held->SetRecord(std::monostate{});
    TakeFrom(m_LogGroups, &group);
    std::erase_if(m_LogGroupLevels,
                  [&name](const std::unique_ptr<CCfgLogGroupLevel>& level) { return level->GetGroupName() == name; });
    m_Services.logTabs->ResetLogTabs();
    // Only the map entry and the record are gone; the item itself is still held by m_Items and can
    // be passed to the views.
    if (item != nullptr)
        m_Services.views->CloseLogWindows(*item);
    return true;
}

// Checks everything, writes the store, then updates memory, so a false return leaves the lists,
// events and tree unchanged. It shows no message. In each entry, listed is the document's record,
// or null for an added level, and edited holds the new values.
bool CWardlineSystemDoc::CommitLogGroupEdit(CCfgLogGroup& group, const CCfgLogGroup& edited,
                                            const std::vector<LogGroupLevelEdit>& levels)
{
    const std::string oldName = group.GetName();
    const std::string name = edited.GetName();
    NameMap& groups = m_Services.application->GetLogGroupMap();
    const bool renamed = name != oldName;
    if (name.empty() || levels.empty())
        return false;
    if (renamed && (groups.count(name) != 0 ||
                    std::any_of(m_LogGroups.begin(), m_LogGroups.end(),
                                [&name](const std::unique_ptr<CCfgLogGroup>& g) { return g->GetName() == name; })))
        return false;

    std::vector<const CCfgLogGroupLevel*> stored;
    std::set<std::string> levelNames;
    LevelRenames levelRenames;
    for (const LogGroupLevelEdit& level : levels) {
        // Level names must be unique within the group: a second "high" makes the insert report
        // false and refuses the whole edit.
        if (level.edited == nullptr || level.edited->GetLevelName().empty() ||
            !levelNames.insert(level.edited->GetLevelName()).second)
            return false;
        // The listed pointer is looked up before it is followed, so one that has left the list is
        // refused and not read.
        if (level.listed != nullptr && FindIn(m_LogGroupLevels, level.listed) == nullptr)
            return false;
        if (level.listed != nullptr && level.listed->GetLevelName() != level.edited->GetLevelName())
            levelRenames.emplace_back(level.listed->GetLevelName(), level.edited->GetLevelName());
        stored.push_back(level.edited);
    }
    m_LogGroupLevels.reserve(m_LogGroupLevels.size() + levels.size());

    StoreTransaction transaction(*m_Store);
    if (!transaction.IsOpen())
        return false;
    if (m_Store->SaveLogGroupAndLevels(edited, stored, renamed ? std::optional<std::string>(oldName) : std::nullopt) <
        0)
        return false;
    // Needed for a level rename alone too, in which case the old and new group names passed are
    // the same.
    if ((renamed || !levelRenames.empty()) && !m_Store->RenameLogGroupInEvents(oldName, name, levelRenames))
        return false;
    if (!transaction.Commit())
        return false;

    // Memory follows the store: the record, then the group's levels in the
    // stored order at the end of the level list (where the rewrite put
    // their rows), then the events and the item.
    group.SetName(name);
    group.SetDescription(edited.GetDescription());
    group.SetNew(false);
    RecordList<CCfgLogGroupLevel> kept;
    // Listed records are moved out and refilled, which keeps their addresses. For a list of A1,
    // B1, A2 and an edit giving A2, A1 and a new A3, kept becomes A2, A1, A3 and the list shrinks
    // to B1.
    for (const LogGroupLevelEdit& level : levels) {
        std::unique_ptr<CCfgLogGroupLevel> record =
            level.listed != nullptr ? TakeFrom(m_LogGroupLevels, level.listed) : nullptr;
        if (record != nullptr)
            AssignLevelFields(*record, *level.edited);
        else
            record = std::make_unique<CCfgLogGroupLevel>(*level.edited);
        record->SetGroupName(name);
        record->SetNew(false);
        kept.push_back(std::move(record));
    }
    // What still bears the old name was left out of the edit and is dropped. This has to run while
    // the kept levels are out of the list: without a group rename they bear that same name and
    // would be erased too.
    std::erase_if(m_LogGroupLevels,
                  [&oldName](const std::unique_ptr<CCfgLogGroupLevel>& level) { return level->GetGroupName() == oldName; });
    for (auto& level : kept)
        m_LogGroupLevels.push_back(std::move(level));
    if (renamed || !levelRenames.empty()) {
        RenameInEvents(m_DeviceEvents, oldName, name, levelRenames);
        RenameInEvents(m_NetworkEvents, oldName, name, levelRenames);
        RenameInEvents(m_ClassEvents, oldName, name, levelRenames);
    }
    if (renamed) {
        auto mapped = groups.find(oldName);
        ExplorerInfo* item = mapped != groups.end() ? mapped->second : nullptr;
        if (item != nullptr) {
            // The views filter by the old name: closed before it changes.
            m_Services.views->CloseLogWindows(*item);
            const ExplorerTreeItem node =
                m_Services.explorer->FindItem(oldName, ExplorerInfo::KIND_LOG_GROUP, kNoTreeItem);
            if (node != kNoTreeItem)
                m_Services.explorer->SetItemText(node, name);
            item->SetName(name);
            groups.erase(mapped);
            groups[name] = item;
        }
        m_Services.logTabs->ResetLogTabs();
    }
    return true;
}
