// LogGroupEditorHost: what the log-group editor and the "Configure Log
// Group" dialog ask of the application: the configuration, the log-group
// map, the one-editor-at-a-time flag, opening the editor and help. Tests
// fake it. User-interface thread only.
#pragma once

class ApplicationState;
class CWardlineSystemDoc;
class ExplorerInfo;

class LogGroupEditorHost {
public:
    virtual ~LogGroupEditorHost() = default;

    // The name maps (the log-group map among them).
    virtual ApplicationState& GetApplicationState() = 0;
    // The configuration and its store.
    virtual CWardlineSystemDoc& GetSystemDoc() = 0;
    // Loads the configuration when it is not loaded yet; false when that
    // failed.
    virtual bool LoadConfigurationIfNeeded() = 0;
    // Marks the log-group editor open or closed (a second one is refused
    // while it is open).
    virtual void SetLogGroupEditorOpen(bool open) = 0;
    // Opens the editor of the group (nothing while one is open).
    virtual void OpenLogGroupConfiguration(ExplorerInfo& logGroup) = 0;
    // Shows the help topic.
    virtual void ShowHelpTopic(unsigned topic) = 0;
};
