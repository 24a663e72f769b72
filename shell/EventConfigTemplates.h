// The event configuration window's document template: the event document
// as view administration sees it, the frame, and the event view on the
// application's event-editor host.
#pragma once

class CWardlineApp;

void InstallEventConfigTemplates(CWardlineApp& app);
