// The system settings window's document template: a placeholder document,
// the frame and the settings view on the application's settings host.
#pragma once

class CWardlineApp;

void InstallSettingsTemplates(CWardlineApp& app);
