// LogGroupDoc: the document of the log-group editor. It edits copies: of the
// group's record and of each of its levels, with the levels added and
// removed in the window; nothing reaches the configuration until Save, which
// commits them all in one transaction. Cancel (Revert) drops the copies, so
// the store and the configuration in memory stay as they were.
// User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/CCfgLogGroup.h"
#include "config/CCfgLogGroupLevel.h"
#include "platform/ui/Document.h"

class ExplorerInfo;
class LogGroupEditorHost;

class LogGroupDoc : public ui::Document {
public:
    // String numbers of the document's messages.
    static constexpr unsigned kStringGroupNotFound = 146;
    static constexpr unsigned kStringCannotReadLevels = 410;

    explicit LogGroupDoc(LogGroupEditorHost& host);
    // A document that marked the editor open and was never closed (a
    // refused open) marks it closed.
    ~LogGroupDoc() override;

    // Marks the log-group editor open.
    bool OnNewDocument() override;
    // Loads the group named by the path's part after its last backslash.
    bool OnOpenDocument(const std::string& pathName) override;
    // Marks the log-group editor closed, then closes.
    void OnCloseDocument() override;

    void SetExplorerInfo(ExplorerInfo* item) { m_Item = item; }
    ExplorerInfo* GetExplorerInfo() const { return m_Item; }
    // The edited group's name and description (empty before a load).
    std::string GetLogGroupName() const;
    std::string GetLogGroupDescription() const;
    void SetLogGroupName(const std::string& name);
    void SetLogGroupDescription(const std::string& description);

    // Takes copies of the group of that name and of its levels. Unknown
    // group: box 146, false. Levels that cannot be read: box 410, and the
    // document has no levels. Marks the editor open.
    bool LoadLogGroup(const std::string& name);

    // The levels being edited (removed ones left out), in list order: the
    // group's levels as loaded, then those added.
    std::vector<CCfgLogGroupLevel*> GetLevels() const;
    // True when a level of the window (a removed one included) has exactly
    // that name.
    bool HasLevelNamed(const std::string& levelName) const;
    // A new level with default settings, appended to the levels; null when
    // the name is empty or a level of the window has it.
    CCfgLogGroupLevel* AddLevel(const std::string& levelName);
    // The level leaves the window (Save removes it); false when it is not
    // one of the levels.
    bool MarkLevelRemoved(CCfgLogGroupLevel* level);

    // Commits the group and its kept levels (in the order levels are shown,
    // LevelNameLess) in one transaction; a rename of the group goes with the
    // loaded name. False when the configuration refused (no level, a name in
    // use, the store failed); then nothing changed and the copies stay as
    // they are.
    bool Save();
    // Drops every edit: the copies are taken again from the configuration as
    // it stands. Writes nothing.
    void Revert();

    // The order in which levels are shown and saved: alphabetical, letters
    // compared without case (names equal so are ordered by their bytes).
    static bool LevelNameLess(const std::string& left, const std::string& right);

private:
    struct Level {
        // The configuration's record this copy was taken from; null for a
        // level added in the window.
        CCfgLogGroupLevel* listed = nullptr;
        std::unique_ptr<CCfgLogGroupLevel> copy;
        bool removed = false;
    };

    // Copies of the listed group and of its listed levels; false (nothing
    // copied) when the levels cannot be read.
    bool TakeCopies();

    LogGroupEditorHost& m_Host;
    ExplorerInfo* m_Item = nullptr;
    // The group's name when it was loaded: a different name on Save is a
    // rename.
    std::string m_LoadedName;
    CCfgLogGroup* m_Listed = nullptr;
    std::unique_ptr<CCfgLogGroup> m_Group;
    std::vector<Level> m_Levels;
    bool m_MarkedOpen = false;
};
