// LogTemplateDoc: the document of a log window. It stores nothing: it only
// says what the window shows, all events (opened with an empty name) or
// the events of one log group (opened with the group's name). It never
// asks to be saved, and saving it does nothing.
//
// LogFrm: the frame of a log window; its caption is the one its opener
// gives it, not the document's name.
#pragma once

#include <string>

#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"

class LogTemplateDoc : public ui::Document {
public:
    // The kinds of a log document (as LogView's).
    static constexpr int KIND_LOG_GROUP = 1;
    static constexpr int KIND_ALL_EVENTS = 4;
    static constexpr unsigned ID_FILE_SAVE = 57603;

    // All events.
    bool OnNewDocument() override;
    // A log group's name gives KIND_LOG_GROUP, an empty name KIND_ALL_EVENTS.
    bool OnOpenDocument(const std::string& pathName) override;
    // File/Save is taken and does nothing.
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommand(ui::CmdUI& ui) override;

    int GetLogKind() const { return m_LogKind; }
    const std::string& GetLogGroupName() const { return m_LogGroupName; }

    // Set on log documents view administration did not make: they are never
    // reused for another log window.
    bool IsAdministered() const { return m_Administered; }
    void SetAdministered(bool administered) { m_Administered = administered; }

private:
    int m_LogKind = KIND_ALL_EVENTS;
    std::string m_LogGroupName;
    bool m_Administered = true;
};

class LogFrm : public ui::Frame {
    Q_OBJECT
public:
    explicit LogFrm(QWidget* parent = nullptr);
    ~LogFrm() override;
};
