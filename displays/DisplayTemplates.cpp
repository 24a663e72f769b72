// The display windows' document templates.
#include "displays/DisplayTemplates.h"

#include "shell/CWardlineApp.h"

void InstallDisplayTemplates(CWardlineApp&) {}
