// ConfigLogGroupView: the log-group editor's window (form 194 "Log Group
// Configuration"): the group's name and description, its levels in a list
// sorted by name, the selected level's description, report switches,
// acknowledgement and minutes, and the four notification pages of the level
// in a tab window. It edits the copies its LogGroupDoc holds: OK commits
// them (offering Retry while the configuration refuses), Cancel drops them.
// Controls carry their ids as object names.
#pragma once

#include <array>

#include "platform/ui/View.h"

class CCfgLogGroupLevel;
class ConfigLogPSNotifyPage;
class LogGroupDoc;
class LogGroupEditorHost;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

class ConfigLogGroupView : public ui::View {
    Q_OBJECT

public:
    static constexpr unsigned kHelpTopic = 194;
    static constexpr int kGroupNameLimit = 32;
    static constexpr int kGroupDescriptionLimit = 60;
    static constexpr int kMinutesLimit = 60;
    // Messages of the window.
    static constexpr unsigned kStringLevelNameInUse = 206;
    static constexpr unsigned kStringCannotAddLevel = 207;
    static constexpr unsigned kStringCannotSave = 204;
    static constexpr unsigned kStringCannotOpenLevel = 418;
    // Tab titles.
    static constexpr unsigned kStringTabEmail = 200;
    static constexpr unsigned kStringTabProgram = 201;
    static constexpr unsigned kStringTabMultimedia = 202;
    static constexpr unsigned kStringTabDialog = 203;

    explicit ConfigLogGroupView(LogGroupEditorHost& host, QWidget* parent = nullptr);

    void OnInitialUpdate() override;

    // The buttons' commands.
    void OnAddLevel();
    void OnDeleteLevel();
    void OnOK();
    void OnCancel();

    LogGroupDoc* GetLogGroupDoc() const;
    QTabWidget* GetTabs() const { return m_Tabs; }
    // The level whose fields the form shows, or null.
    CCfgLogGroupLevel* GetCurrentLevel() const { return m_CurrentLevel; }
    // False when the group had no level to show: the form then stores
    // nothing.
    bool IsReady() const { return m_Ready; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnLevelSelected(int index);
    // The selected entry's level (the first entry when none is selected) in
    // the form and on every page.
    void ShowLevel(bool pagesStore);
    // The pages and the form into the current level and the group.
    void StoreLevel();
    CCfgLogGroupLevel* LevelAt(int index) const;
    // Adds the level's entry at its place in the sorted list; its index.
    int InsertLevelEntry(CCfgLogGroupLevel* level);
    void CloseWindow();

    LogGroupEditorHost& m_Host;
    QLineEdit* m_GroupName;
    QLineEdit* m_GroupDescription;
    QComboBox* m_Levels;
    QLineEdit* m_LevelDescription;
    QCheckBox* m_ViaEmail;
    QCheckBox* m_ViaDialog;
    QCheckBox* m_ViaProgram;
    QCheckBox* m_ViaMultimedia;
    QCheckBox* m_AcknowledgeRequired;
    QSpinBox* m_AutoAcknowledge;
    QSpinBox* m_ResetMinutes;
    QTabWidget* m_Tabs;
    std::array<ConfigLogPSNotifyPage*, 4> m_Pages{};
    int m_Current = -1;
    CCfgLogGroupLevel* m_CurrentLevel = nullptr;
    bool m_Ready = false;
};
