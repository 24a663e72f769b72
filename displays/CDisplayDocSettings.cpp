// The display document's view settings and layout elements in the
// application's profile.
#include "displays/CDisplayDoc.h"

#include "shell/CWardlineApp.h"

void CDisplayDoc::LoadBaseSettings(const std::string&) {}

void CDisplayDoc::SaveSettings() {}

void CDisplayDoc::SaveColumnWidths(int) {}

void CDisplayDoc::LoadLayoutElements() {}

void CDisplayDoc::SaveLayoutElements() {}

void CDisplayDoc::ClearLayoutElements()
{
    m_LayoutElements.clear();
    m_LayoutCount = 0;
}
