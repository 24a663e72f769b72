// The document templates of the display windows: device, class and network
// windows and the view-less device data-logging documents. The program installs
// them before its start-up makes the templates; tests install them on their
// application object.
#pragma once

class CWardlineApp;

void InstallDisplayTemplates(CWardlineApp& app);
