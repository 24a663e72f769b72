// LogTemplateDoc and LogFrm: the document and frame of the log windows.
#include "events/LogTemplateDoc.h"

// Turns the way a log document was opened into a kind and a group name, which an unconfigured
// LogView reads once in OnInitialUpdate; the name is only kept here, not looked up.
bool LogTemplateDoc::OnNewDocument()
{
    m_LogKind = KIND_ALL_EVENTS;
    m_LogGroupName.clear();
    return ui::Document::OnNewDocument();
}

bool LogTemplateDoc::OnOpenDocument(const std::string& pathName)
{
    m_LogKind = pathName.empty() ? KIND_ALL_EVENTS : KIND_LOG_GROUP;
    m_LogGroupName = pathName;
    return ui::Document::OnOpenDocument(pathName);
}

bool LogTemplateDoc::OnCommand(unsigned id)
{
    // Returning true ends the command, so the base class sees no save.
    if (id == ID_FILE_SAVE)
        return true;
    return ui::Document::OnCommand(id);
}

bool LogTemplateDoc::OnUpdateCommand(ui::CmdUI& ui)
{
    if (ui.GetId() == ID_FILE_SAVE) {
        ui.Enable(true);
        return true;
    }
    return ui::Document::OnUpdateCommand(ui);
}

LogFrm::LogFrm(QWidget* parent) : ui::Frame(parent) {}

LogFrm::~LogFrm() = default;
