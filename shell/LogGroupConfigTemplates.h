// The log-group configuration window's document template: the editor's
// document (which view administration loads and titles through its
// administered side), the frame and the editor's view, all on the
// application's log-group editor host.
#pragma once

class CWardlineApp;

void InstallLogGroupConfigTemplates(CWardlineApp& app);
