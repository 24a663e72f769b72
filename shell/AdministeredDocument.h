// AdministeredDocument, AdministeredView: what view administration asks of
// the documents and views it opens, finds and closes. A document class takes
// the part that fits it (a display or configuration document the item and
// the edit, a log document its filter, an editor document its record); the
// defaults do nothing.
#pragma once

#include <string>

class EventInfo;
class ExplorerInfo;

namespace ui {
class View;
} // namespace ui

class AdministeredDocument {
public:
    // The kinds of a log document.
    static constexpr int LOG_KIND_GROUP = 1;
    static constexpr int LOG_KIND_ALL_EVENTS = 4;

    virtual ~AdministeredDocument() = default;

    // ---- Display, configuration and data-logging documents -------------------
    // The configured object the document is about (nullptr for none). Bound
    // before the document is opened.
    virtual ExplorerInfo* GetExplorerItem() { return nullptr; }
    virtual void SetExplorerItem(ExplorerInfo*) {}
    // Makes the edit copy a configuration window works on.
    virtual void BeginEdit() {}
    // Starts the data-log files of a view-less logging document.
    virtual bool StartDataLogging() { return false; }
    // The temporary device goes with the document's windows.
    virtual void DiscardTemporaryDevice() {}

    // ---- Log documents ----------------------------------------------------------
    // LOG_KIND_GROUP (opened with a log group's name), LOG_KIND_ALL_EVENTS
    // (opened with an empty name), or 0.
    virtual int GetLogKind() const { return 0; }
    // The name the log document was opened with.
    virtual std::string GetFilterName() const { return {}; }
    // Set on log documents that view administration did not make: they are
    // never reused for a log view.
    virtual bool IsAdministered() const { return true; }
    virtual void SetAdministered(bool) {}

    // ---- Event, log-group and report editors -------------------------------------
    virtual void SetEventInfo(EventInfo*) {}
    virtual void SetOwnerView(ui::View*) {}
    virtual ui::View* GetOwnerView() const { return nullptr; }
    virtual std::string FormatTitle() const { return {}; }
    // False when the group cannot be loaded (the window is not opened).
    virtual bool LoadLogGroup(const std::string&) { return true; }
    virtual std::string GetLogGroupName() const { return {}; }
    virtual bool LoadReport(const std::string&) { return true; }
    virtual std::string GetReportName() const { return {}; }
};

class AdministeredView {
public:
    virtual ~AdministeredView() = default;
    // The document template (CWardlineApp::TemplateIndex) whose first view
    // this view is, or -1 when it is no template's first view (a second tab
    // of a window). A view that does not take part counts as the first view
    // of the template its document belongs to.
    virtual int GetViewTemplate() const = 0;
};
