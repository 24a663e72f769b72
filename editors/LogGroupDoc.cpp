// LogGroupDoc: loading copies of a log group, adding and removing levels,
// and committing or dropping the edits.
#include "editors/LogGroupDoc.h"

#include <algorithm>
#include <cctype>

#include "config/ApplicationState.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "editors/LogGroupEditorHost.h"
#include "platform/ui/MessageBox.h"

LogGroupDoc::LogGroupDoc(LogGroupEditorHost& host) : m_Host(host) {}

// Covers a document destroyed without OnCloseDocument. m_MarkedOpen makes sure the host is told
// only once.
LogGroupDoc::~LogGroupDoc()
{
    if (m_MarkedOpen)
        m_Host.SetLogGroupEditorOpen(false);
}

// Marks the editor open without loading a group; until LoadLogGroup succeeds the name and
// description read as empty and Save returns false.
bool LogGroupDoc::OnNewDocument()
{
    m_Host.SetLogGroupEditorOpen(true);
    m_MarkedOpen = true;
    return true;
}

bool LogGroupDoc::OnOpenDocument(const std::string& pathName)
{
    // Only the part after the last backslash names the group: "Groups\Ops" loads "Ops", and a name
    // without a backslash is used whole.
    const std::size_t slash = pathName.find_last_of('\\');
    return LoadLogGroup(slash == std::string::npos ? pathName : pathName.substr(slash + 1));
}

void LogGroupDoc::OnCloseDocument()
{
    if (m_MarkedOpen) {
        // Cleared here so that the destructor does not report the closing a second time.
        m_MarkedOpen = false;
        m_Host.SetLogGroupEditorOpen(false);
    }
    ui::Document::OnCloseDocument();
}

std::string LogGroupDoc::GetLogGroupName() const
{
    return m_Group != nullptr ? m_Group->GetName() : std::string();
}

std::string LogGroupDoc::GetLogGroupDescription() const
{
    return m_Group != nullptr ? m_Group->GetDescription() : std::string();
}

void LogGroupDoc::SetLogGroupName(const std::string& name)
{
    // The new name goes to the working copy; the configuration's record keeps the old one until
    // Save.
    if (m_Group != nullptr)
        m_Group->SetName(name);
}

void LogGroupDoc::SetLogGroupDescription(const std::string& description)
{
    if (m_Group != nullptr)
        m_Group->SetDescription(description);
}

bool LogGroupDoc::LoadLogGroup(const std::string& name)
{
    CWardlineSystemDoc& systemDoc = m_Host.GetSystemDoc();
    // The configuration has to be loaded before the map is searched for the group.
    if (!systemDoc.IsDatabaseOpen())
        m_Host.LoadConfigurationIfNeeded();
    ApplicationState::NameMap& groups = m_Host.GetApplicationState().GetLogGroupMap();
    auto mapped = groups.find(name);
    ExplorerInfo* item = mapped != groups.end() ? mapped->second : nullptr;
    CCfgLogGroup* record = item != nullptr ? item->GetLogGroup() : nullptr;
    // On failure the method returns before any member is changed, so a group loaded earlier stays
    // in place.
    if (record == nullptr) {
        ui::MessageBox(kStringGroupNotFound, ui::MB_OK);
        return false;
    }
    m_Item = item;
    m_Listed = record;
    m_LoadedName = record->GetName();
    // Unreadable levels do not stop the opening: the group's copy is already made, and the window
    // shows it with an empty level list after the message.
    if (!TakeCopies())
        ui::MessageBox(kStringCannotReadLevels, ui::MB_OK);
    if (!m_MarkedOpen) {
        m_Host.SetLogGroupEditorOpen(true);
        m_MarkedOpen = true;
    }
    return true;
}

// Replaces all working copies with fresh ones from the configuration. Every pointer handed out by
// GetLevels or AddLevel is invalid afterwards.
bool LogGroupDoc::TakeCopies()
{
    m_Levels.clear();
    m_Group = m_Listed != nullptr ? std::make_unique<CCfgLogGroup>(*m_Listed) : nullptr;
    if (m_Group == nullptr)
        return false;
    std::vector<CCfgLogGroupLevel*> listed;
    if (!m_Host.GetSystemDoc().GetLogGroupLevels(m_Listed->GetName(), listed))
        return false;
    for (CCfgLogGroupLevel* level : listed)
        m_Levels.push_back(Level{level, std::make_unique<CCfgLogGroupLevel>(*level), false});
    return true;
}

// The pointers lead to the document's own copies; callers may edit through them but must not
// delete them.
std::vector<CCfgLogGroupLevel*> LogGroupDoc::GetLevels() const
{
    std::vector<CCfgLogGroupLevel*> levels;
    for (const Level& level : m_Levels)
        if (!level.removed)
            levels.push_back(level.copy.get());
    return levels;
}

// The comparison is exact, so "High" and "high" are different names. Levels marked removed still
// count, which keeps their names taken.
bool LogGroupDoc::HasLevelNamed(const std::string& levelName) const
{
    return std::any_of(m_Levels.begin(), m_Levels.end(),
                       [&levelName](const Level& level) { return level.copy->GetLevelName() == levelName; });
}

CCfgLogGroupLevel* LogGroupDoc::AddLevel(const std::string& levelName)
{
    if (m_Group == nullptr || levelName.empty() || HasLevelNamed(levelName))
        return nullptr;
    auto level = std::make_unique<CCfgLogGroupLevel>();
    // The new level gets the group's name as loaded or last saved, not a name typed since then.
    level->SetGroupName(m_LoadedName);
    level->SetLevelName(levelName);
    // The null record marks the level as new. Growing the vector moves only the owning pointers,
    // so level pointers handed out earlier stay valid.
    m_Levels.push_back(Level{nullptr, std::move(level), false});
    return m_Levels.back().copy.get();
}

bool LogGroupDoc::MarkLevelRemoved(CCfgLogGroupLevel* level)
{
    for (Level& held : m_Levels) {
        if (held.copy.get() == level && !held.removed) {
            // The entry and its copy are kept, so a control still holding the pointer does no
            // harm. False means the level is unknown or already removed.
            held.removed = true;
            return true;
        }
    }
    return false;
}

bool LogGroupDoc::Save()
{
    if (m_Group == nullptr || m_Listed == nullptr)
        return false;
    // The group may have been deleted (from the explorer) while the window
    // was open: its record is gone, and nothing is saved.
    const auto& groups = m_Host.GetSystemDoc().GetLogGroups();
    // Only the addresses are compared, so m_Listed is not followed before it has been found in the
    // list.
    if (std::none_of(groups.begin(), groups.end(), [this](const auto& group) { return group.get() == m_Listed; }))
        return false;
    // A removed level is passed on by its absence from this list.
    std::vector<CWardlineSystemDoc::LogGroupLevelEdit> kept;
    for (const Level& level : m_Levels)
        if (!level.removed)
            kept.push_back({level.listed, level.copy.get()});
    std::stable_sort(kept.begin(), kept.end(), [](const auto& left, const auto& right) {
        return LevelNameLess(left.edited->GetLevelName(), right.edited->GetLevelName());
    });
    if (!m_Host.GetSystemDoc().CommitLogGroupEdit(*m_Listed, *m_Group, kept))
        return false;
    // The copies stay the window's (its controls show them); the kept
    // levels' records are still the configuration's own, so a later save
    // finds them again.
    m_LoadedName = m_Listed->GetName();
    return true;
}

void LogGroupDoc::Revert()
{
    TakeCopies();
}

// Orders names without regard to case and falls back on the exact text when they differ only in
// case. "alpha" comes before "Beta"; "High" and "high" tie in both comparisons, and the plain
// comparison then puts "High" first.
bool LogGroupDoc::LevelNameLess(const std::string& left, const std::string& right)
{
    // The unsigned parameter matters: tolower is undefined for the negative values a plain char
    // can hold.
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    const bool leftFirst = std::lexicographical_compare(
        left.begin(), left.end(), right.begin(), right.end(),
        [&lower](char a, char b) { return lower(static_cast<unsigned char>(a)) < lower(static_cast<unsigned char>(b)); });
    const bool rightFirst = std::lexicographical_compare(
        right.begin(), right.end(), left.begin(), left.end(),
        [&lower](char a, char b) { return lower(static_cast<unsigned char>(a)) < lower(static_cast<unsigned char>(b)); });
    if (leftFirst != rightFirst)
        return leftFirst;
    return left < right;
}
