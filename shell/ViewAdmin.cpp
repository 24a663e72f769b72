// View administration: the find-or-open rules, titles and captions, the
// refusals and the closing of windows.
#include "shell/ViewAdmin.h"

#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "config/CCfgDevice.h"
#include "config/CCfgLogGroupLevel.h"
#include "config/CCfgNet.h"
#include "config/CCfgWardline.h"
#include "config/CWardlineSystemDoc.h"
#include "config/DisplayDocument.h"
#include "config/ExplorerInfo.h"
#include "events/ActiveTestPings.h"
#include "events/ActiveTestMonitorHost.h"
#include "events/CDlg_ActiveTest.h"
#include "events/CDlg_ActiveTestMonitor.h"
#include "events/CDlg_LogActivity.h"
#include "events/CDlgTrace.h"
#include "events/LogDoc.h"
#include "events/LogTemplateDoc.h"
#include "events/LogView.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/View.h"
#include "resources/StringTable.h"
#include "shell/AdministeredDocument.h"
#include "shell/CDlgNames.h"
#include "shell/CWardlineApp.h"

namespace {

constexpr unsigned kStringNetworkNotInUse = 488;
constexpr unsigned kStringNotAvailable = 519;
// The two system event numbers double as string table ids: the text that goes with an event is
// loaded under the event's own number.
constexpr int kSystemEventLoggingFailed = 609;
constexpr int kSystemEventNoAddressType = 3280;

// Caption prefixes end in a space because the name is appended directly, so a class named Pumps
// gives "Class View: Pumps".
constexpr const char* kClassViewCaption = "Class View: ";
constexpr const char* kLogViewCaption = "Log View: ";
constexpr const char* kConfigureCaption = "Configure: ";

// Gives null for a null document as well as for one of another kind, so a caller needs just one
// test.
AdministeredDocument* Administered(ui::Document* document)
{
    return dynamic_cast<AdministeredDocument*>(document);
}

// The configured object a document is about.
ExplorerInfo* ItemOf(ui::Document* document)
{
    // An administered document that holds no item falls through to the DisplayDocument test
    // instead of ending the lookup.
    if (AdministeredDocument* administered = Administered(document))
        if (ExplorerInfo* item = administered->GetExplorerItem())
            return item;
    if (auto* display = dynamic_cast<DisplayDocument*>(document))
        return display->GetExplorerItem();
    return nullptr;
}

// What view administration asks of a log document: its kind, the name it
// was opened with and whether another part of the program made it.
struct LogDocumentInfo {
    // Compared with the LOG_KIND constants of AdministeredDocument, whichever document class the
    // value was read from.
    int kind = 0;
    std::string name;
    // FindLogView and DescribeWindow pass over a document while this is true; OpenLogView sets the
    // document's own flag to false for the windows it makes.
    bool administered = true;
};

// Two unrelated document classes can stand behind a log window, and this reduces both to one
// record so that the searches need not know which they have. An empty optional means the document
// is no log document, which differs from a log document with an empty name.
std::optional<LogDocumentInfo> LogInfoOf(ui::Document* document)
{
    if (auto* log = dynamic_cast<LogTemplateDoc*>(document))
        return LogDocumentInfo{log->GetLogKind(), log->GetLogGroupName(), log->IsAdministered()};
    if (AdministeredDocument* administered = Administered(document))
        return LogDocumentInfo{administered->GetLogKind(), administered->GetFilterName(),
                               administered->IsAdministered()};
    return std::nullopt;
}

// Null when the document has no view. CloseFrame accepts that null, while callers that activate
// the frame have to test for it.
ui::Frame* FrameOfFirstView(ui::Document* document)
{
    ui::View* view = document->GetFirstView();
    return view != nullptr ? view->GetParentFrame() : nullptr;
}

// Closes a frame now, or queues its close (the caller may be one of its
// views, which must not be deleted under it). A frame whose view refuses
// to close stays.
void CloseFrame(ui::Frame* frame, bool now)
{
    // A frame already on its way out is left alone, so overlapping requests do not close it twice.
    if (frame == nullptr || frame->IsClosing())
        return;
    if (now) {
        // Closed and gone before the caller goes on (the object it shows
        // may be deleted next): the frame is not left to the event loop.
        QPointer<ui::Frame> target(frame);
        // The return value of close() tells whether the frame agreed, and the guarded pointer
        // tells whether it still exists afterwards. Without the second test a frame destroyed
        // during close() would be deleted again.
        if (frame->close() && target)
            delete target.data();
        return;
    }
    QPointer<ui::Frame> target(frame);
    // The frame is the timer's context object, so the call is dropped if the frame is destroyed
    // first. The closing state is tested again because another close may have begun before the
    // event loop gets here.
    QTimer::singleShot(0, frame, [target] {
        if (target && !target->IsClosing())
            target->close();
    });
}

} // namespace

ViewAdmin::ViewAdmin(CWardlineApp& app) : m_App(app) {}

// The log activity and trace dialogs have no parent widget to delete them, so they are deleted
// here. Those that have already closed left null guarded pointers, and deleting null does nothing.
ViewAdmin::~ViewAdmin()
{
    delete m_LogActivity.data();
    CloseTraces();
}

// ---- Helpers -------------------------------------------------------------------------

std::vector<ui::Document*> ViewAdmin::DocumentsOf(int templateIndex) const
{
    ui::DocTemplate* docTemplate = m_App.GetTemplate(templateIndex);
    // The list is returned by value, so the loops over it keep valid iterators even when closing a
    // window takes a document off the template's own list. A missing template gives an empty list,
    // and callers then find nothing.
    return docTemplate != nullptr ? docTemplate->GetDocuments() : std::vector<ui::Document*>();
}

// Tells whether a document's first view belongs to the given template. An administered view
// answers for itself, which matters when its document shows a view of another kind; other views
// are judged by the template of their document.
bool ViewAdmin::FirstViewIs(ui::Document* document, int templateIndex) const
{
    ui::View* view = document->GetFirstView();
    if (view == nullptr)
        return false;
    if (auto* administered = dynamic_cast<AdministeredView*>(view))
        return administered->GetViewTemplate() == templateIndex;
    // The null test comes first because a document without a template and an index without a
    // template would otherwise compare equal.
    return document->GetDocTemplate() != nullptr && document->GetDocTemplate() == m_App.GetTemplate(templateIndex);
}

// Items are matched by address, not by name, so two items with equal names stay apart. The first
// match in the template's order is returned, whether or not it has a window.
ui::Document* ViewAdmin::FindItemDocument(int templateIndex, const ExplorerInfo& item) const
{
    for (ui::Document* document : DocumentsOf(templateIndex))
        if (ItemOf(document) == &item)
            return document;
    return nullptr;
}

// Common path of the windows that have a document: make the document, give it its item, make the
// frame, open the document, run the request's prepare step, then show and title it. Null means
// that nothing was left open. The callbacks run before this method returns, which is why callers
// may capture their arguments by reference.
ui::Document* ViewAdmin::OpenWindow(const OpenRequest& request)
{
    ui::DocTemplate* docTemplate = m_App.GetTemplate(request.templateIndex);
    if (docTemplate == nullptr)
        return nullptr;
    ui::Document* document = docTemplate->CreateNewDocument();
    if (document == nullptr)
        return nullptr;
    AdministeredDocument* administered = Administered(document);
    // The item is set before the frame is made and the document is opened, so both steps can
    // already find it.
    if (request.item != nullptr && administered != nullptr)
        administered->SetExplorerItem(request.item);
    ui::Frame* frame = docTemplate->CreateNewFrame(document);
    bool opened = frame != nullptr;
    // With openByName the document loads under request.name; otherwise it starts as a new one and
    // prepare fills it. The event, log group and report editors take the second way.
    if (opened)
        opened = request.openByName ? document->OnOpenDocument(request.name) : document->OnNewDocument();
    // Prepare runs only after a successful open, and returning false from it cancels the window
    // just as a failed open does.
    if (opened && request.prepare)
        opened = request.prepare(document, administered);
    if (!opened) {
        // The frame goes with the document; the document must not close
        // itself when the frame's view leaves.
        docTemplate->RemoveDocument(document);
        // The document was taken off the template's list first, so later searches cannot return a
        // deleted document. The frame may be null here, and deleting null does nothing.
        delete document;
        delete frame;
        return nullptr;
    }
    docTemplate->InitialUpdateFrame(frame, document, true);
    // The title callback runs after prepare, so it can read what prepare loaded; the event
    // editor's title depends on this. Without a callback the request's name serves as the title.
    const std::string title = request.title ? request.title(document, administered) : request.name;
    document->SetTitle(title);
    // The caption is set after the title and only when the request carries one; otherwise the
    // frame keeps the caption it has by then.
    if (request.caption.has_value())
        frame->SetCaption(QString::fromStdString(*request.caption));
    frame->ActivateFrame();
    return document;
}

// ---- Find or open ------------------------------------------------------------------------

bool ViewAdmin::OpenDeviceView(ExplorerInfo& device)
{
    const CCfgDevice* record = device.GetDevice();
    if (record == nullptr || record->GetAddressType() == 0) {
        RaiseSystemEvent(kSystemEventNoAddressType,
                         ui::FormatString(ui::LoadString(kSystemEventNoAddressType), {device.GetName()}).toStdString());
        return false;
    }
    OpenRequest request;
    request.templateIndex = CWardlineApp::TEMPLATE_DEVICE_DISPLAY;
    request.item = &device;
    request.name = device.GetName();
    request.title = [&device](ui::Document*, AdministeredDocument*) { return device.GetDisplayTitle(); };
    return OpenWindow(request) != nullptr;
}

// A class gets one display window: a second request brings the existing one forward.
bool ViewAdmin::OpenClassView(ExplorerInfo& classItem)
{
    for (ui::Document* document : DocumentsOf(CWardlineApp::TEMPLATE_CLASS_DISPLAY)) {
        if (ItemOf(document) != &classItem)
            continue;
        // A document of this class without a view stops the request, and no second document is
        // made beside it.
        if (document->GetFirstView() == nullptr)
            return false;
        if (FirstViewIs(document, CWardlineApp::TEMPLATE_CLASS_DISPLAY)) {
            if (ui::Frame* frame = FrameOfFirstView(document))
                frame->ActivateFrame();
            // Reports success once the view is found, even if it has no frame to activate.
            return true;
        }
    }
    OpenRequest request;
    request.templateIndex = CWardlineApp::TEMPLATE_CLASS_DISPLAY;
    request.item = &classItem;
    request.name = classItem.GetName();
    request.title = [&classItem](ui::Document*, AdministeredDocument*) { return classItem.GetDisplayTitle(); };
    request.caption = kClassViewCaption + classItem.GetName();
    return OpenWindow(request) != nullptr;
}

bool ViewAdmin::OpenNetworkView(ExplorerInfo& network)
{
    const CCfgNet* record = network.GetNetwork();
    // Adapter index -1 marks a network bound to no adapter, and the user is told so by name. An
    // item without a network record passes this test, unlike in StartNetworkLogging. As with
    // devices, existing windows are not searched for.
    if (record != nullptr && record->GetAdapterIndex() == -1) {
        ui::MessageBox(kStringNetworkNotInUse, ui::MB_OK, ui::MB_ICONERROR, network.GetName());
        return false;
    }
    OpenRequest request;
    request.templateIndex = CWardlineApp::TEMPLATE_NETWORK_DISPLAY;
    request.item = &network;
    request.name = network.GetName();
    request.title = [&network](ui::Document*, AdministeredDocument*) { return network.GetDisplayTitle(); };
    return OpenWindow(request) != nullptr;
}

// Finds a log window opened through OpenLogView. An empty filter name stands for all events, and
// any other name must equal the name of a group document exactly.
ui::Document* ViewAdmin::FindLogView(const std::string& filterName) const
{
    for (ui::Document* document : DocumentsOf(CWardlineApp::TEMPLATE_LOG_VIEW)) {
        const std::optional<LogDocumentInfo> log = LogInfoOf(document);
        if (!log || log->administered)
            continue;
        // For the filter "Alarms" a group document named "Alarms" matches and the all-events
        // document does not; for an empty filter the all-events document matches whatever name it
        // holds.
        if ((log->kind == AdministeredDocument::LOG_KIND_GROUP && log->name == filterName) ||
            (log->kind == AdministeredDocument::LOG_KIND_ALL_EVENTS && filterName.empty()))
            return document;
    }
    return nullptr;
}

void ViewAdmin::OpenLogView(const std::string& filterName)
{
    // An existing document ends the request even when it has no frame to bring forward, so one
    // filter does not get two documents.
    if (ui::Document* document = FindLogView(filterName)) {
        if (ui::Frame* frame = FrameOfFirstView(document))
            frame->ActivateFrame();
        return;
    }
    OpenRequest request;
    request.templateIndex = CWardlineApp::TEMPLATE_LOG_VIEW;
    request.name = filterName;
    // Clearing the administered flag is what lets FindLogView and DescribeWindow recognise this
    // window later; without it each request would open another. The classes are tried in the same
    // order as in LogInfoOf, so the flag is written where it is read.
    request.prepare = [](ui::Document* document, AdministeredDocument* log) {
        if (auto* logDocument = dynamic_cast<LogTemplateDoc*>(document))
            logDocument->SetAdministered(false);
        else if (log != nullptr)
            log->SetAdministered(false);
        return true;
    };
    request.caption = kLogViewCaption + filterName;
    OpenWindow(request);
}

void ViewAdmin::OpenItemConfiguration(int templateIndex, ExplorerInfo& item)
{
    OpenRequest request;
    request.templateIndex = templateIndex;
    request.item = &item;
    request.name = item.GetName();
    // Editing begins once the document is open under the item's name and before its views get
    // their initial update.
    request.prepare = [](ui::Document*, AdministeredDocument* document) {
        if (document != nullptr)
            document->BeginEdit();
        return true;
    };
    request.caption = kConfigureCaption + item.GetName();
    OpenWindow(request);
}

// Brings an item's open configuration forward and tells the caller whether to stop. With
// anyFirstView the item's first document decides alone, even without a window; otherwise the
// search goes on until a document's first view is of this template.
bool ViewAdmin::ActivateConfiguration(int templateIndex, ExplorerInfo& item, bool anyFirstView)
{
    for (ui::Document* document : DocumentsOf(templateIndex)) {
        if (ItemOf(document) != &item)
            continue;
        if (anyFirstView) {
            // The window of the first document of the item, when it has one.
            if (ui::Frame* frame = FrameOfFirstView(document))
                frame->ActivateFrame();
            return true;
        }
        if (FirstViewIs(document, templateIndex)) {
            if (ui::Frame* frame = FrameOfFirstView(document))
                frame->ActivateFrame();
            return true;
        }
    }
    return false;
}

void ViewAdmin::OpenDeviceConfiguration(ExplorerInfo& device)
{
    if (ActivateConfiguration(CWardlineApp::TEMPLATE_DEVICE_CONFIG, device, true))
        return;
    // Closing comes before opening because CloseDeviceWindows also covers the device's
    // configuration window and would pick up the new one if the order were reversed.
    CloseDeviceWindows(device);
    OpenItemConfiguration(CWardlineApp::TEMPLATE_DEVICE_CONFIG, device);
}

void ViewAdmin::OpenClassConfiguration(ExplorerInfo& classItem)
{
    if (ActivateConfiguration(CWardlineApp::TEMPLATE_CLASS_CONFIG, classItem, false))
        return;
    // The class's other windows go first, for the same reason of order as with devices:
    // CloseClassWindows looks at the configuration template too.
    CloseClassWindows(classItem);
    OpenItemConfiguration(CWardlineApp::TEMPLATE_CLASS_CONFIG, classItem);
}

void ViewAdmin::OpenNetworkConfiguration(ExplorerInfo& network)
{
    if (ActivateConfiguration(CWardlineApp::TEMPLATE_NETWORK_CONFIG, network, false))
        return;
    // CloseNetworkWindows takes in the displays and the configuration of the network, so it has to
    // run before the new configuration window exists.
    CloseNetworkWindows(network);
    OpenItemConfiguration(CWardlineApp::TEMPLATE_NETWORK_CONFIG, network);
}

void ViewAdmin::OpenEventConfiguration(EventInfo& event, ui::View* owner)
{
    // One event editor at a time in the whole application: while one is open the request is
    // dropped, even if it names another event.
    if (m_App.IsEventEditorOpen())
        return;
    OpenRequest request;
    request.templateIndex = CWardlineApp::TEMPLATE_EVENT_CONFIG;
    request.openByName = false;
    // The owner is stored with the event so that CloseEventConfiguration can later find the
    // editors belonging to that view.
    request.prepare = [&event, owner](ui::Document*, AdministeredDocument* document) {
        if (document != nullptr) {
            document->SetEventInfo(&event);
            document->SetOwnerView(owner);
        }
        return true;
    };
    request.title = [](ui::Document*, AdministeredDocument* document) {
        return document != nullptr ? document->FormatTitle() : std::string();
    };
    OpenWindow(request);
}

void ViewAdmin::CloseEventConfiguration(const ui::View* owner)
{
    // The owner is compared by address and not dereferenced. The frames close at once, not through
    // the event loop, so an editor that agrees to close is gone when this returns.
    for (ui::Document* document : DocumentsOf(CWardlineApp::TEMPLATE_EVENT_CONFIG)) {
        AdministeredDocument* administered = Administered(document);
        if (administered != nullptr && administered->GetOwnerView() == owner)
            CloseFrame(FrameOfFirstView(document), true);
    }
}

void ViewAdmin::OpenLogGroupConfiguration(ExplorerInfo& logGroup)
{
    if (m_App.IsLogGroupEditorOpen())
        return;
    OpenRequest request;
    request.templateIndex = CWardlineApp::TEMPLATE_LOG_GROUP_CONFIG;
    request.item = &logGroup;
    request.openByName = false;
    // A group that fails to load returns false here, and OpenWindow then removes the document and
    // frame before anything is shown.
    request.prepare = [&logGroup](ui::Document*, AdministeredDocument* document) {
        return document == nullptr || document->LoadLogGroup(logGroup.GetName());
    };
    request.title = [&logGroup](ui::Document*, AdministeredDocument* document) {
        return document != nullptr ? document->GetLogGroupName() : logGroup.GetName();
    };
    OpenWindow(request);
}

void ViewAdmin::OpenReportConfiguration(const std::string& reportName)
{
    // Reports are matched by name because their documents are opened without an explorer item.
    for (ui::Document* document : DocumentsOf(CWardlineApp::TEMPLATE_REPORT_CONFIG)) {
        AdministeredDocument* report = Administered(document);
        if (report == nullptr || report->GetReportName() != reportName)
            continue;
        // A document of the report without a window ends the search.
        if (document->GetFirstView() == nullptr)
            return;
        if (FirstViewIs(document, CWardlineApp::TEMPLATE_REPORT_CONFIG)) {
            if (ui::Frame* frame = FrameOfFirstView(document))
                frame->ActivateFrame();
            return;
        }
    }
    OpenRequest request;
    request.templateIndex = CWardlineApp::TEMPLATE_REPORT_CONFIG;
    request.name = reportName;
    request.openByName = false;
    // The name reaches LoadReport here because this request opens the document as a new one,
    // without passing it a name. A failed load cancels the window.
    request.prepare = [reportName](ui::Document*, AdministeredDocument* document) {
        return document == nullptr || document->LoadReport(reportName);
    };
    request.caption = kConfigureCaption + reportName;
    OpenWindow(request);
}

void ViewAdmin::OpenSystemSettings()
{
    // The settings window has no document: every call opens a new one.
    ui::DocTemplate* docTemplate = m_App.GetTemplate(CWardlineApp::TEMPLATE_SYSTEM_SETTINGS);
    if (docTemplate == nullptr)
        return;
    // The null document is passed to both calls, so this window bypasses OpenWindow and the
    // searches through a document's item.
    if (ui::Frame* frame = docTemplate->CreateNewFrame(nullptr))
        docTemplate->InitialUpdateFrame(frame, nullptr, true);
}

// ---- Workspaces ------------------------------------------------------------------------

std::optional<ViewAdmin::WindowObject> ViewAdmin::DescribeWindow(ui::Frame& frame) const
{
    ui::Document* document = frame.GetActiveDocument();
    if (document == nullptr || FrameOfFirstView(document) != &frame)
        return std::nullopt;
    struct Display {
        int templateIndex;
        int kind;
    };
    constexpr Display kDisplays[] = {
        {CWardlineApp::TEMPLATE_DEVICE_DISPLAY, ExplorerInfo::KIND_DEVICE},
        {CWardlineApp::TEMPLATE_NETWORK_DISPLAY, ExplorerInfo::KIND_NETWORK},
        {CWardlineApp::TEMPLATE_CLASS_DISPLAY, ExplorerInfo::KIND_CLASS},
    };
    for (const Display& display : kDisplays) {
        // Both the document's template and its first view must agree with the table row, since a
        // document can have a first view of another template.
        if (document->GetDocTemplate() != m_App.GetTemplate(display.templateIndex) ||
            !FirstViewIs(document, display.templateIndex))
            continue;
        const ExplorerInfo* item = ItemOf(document);
        // A name is all that is kept, and ReopenWindow looks it up again and refuses items that
        // are not live. Temporary items are left out as well.
        if (item == nullptr || !item->IsLive() || item->IsTemporary())
            return std::nullopt;
        return WindowObject{display.kind, item->GetName()};
    }
    if (document->GetDocTemplate() == m_App.GetTemplate(CWardlineApp::TEMPLATE_LOG_VIEW)) {
        const std::optional<LogDocumentInfo> log = LogInfoOf(document);
        if (!log || log->administered)
            return std::nullopt;
        // The all-events window is stored as a log group with an empty name, the same form that
        // ReopenWindow and OpenLogView take as all events.
        if (log->kind == AdministeredDocument::LOG_KIND_ALL_EVENTS)
            return WindowObject{ExplorerInfo::KIND_LOG_GROUP, std::string()};
        if (log->kind == AdministeredDocument::LOG_KIND_GROUP)
            return WindowObject{ExplorerInfo::KIND_LOG_GROUP, log->name};
    }
    return std::nullopt;
}

// Counterpart of DescribeWindow: looks the object up by kind and name, opens it by the ordinary
// route with the ordinary refusals, and then searches for the frame, because the open methods do
// not return one. Null means the object is gone, was refused or has no frame.
ui::Frame* ViewAdmin::ReopenWindow(const WindowObject& object)
{
    if (object.kind == ExplorerInfo::KIND_LOG_GROUP) {
        // All events, or a log group that is still configured.
        if (!object.name.empty() && m_App.FindItem(object.kind, object.name) == nullptr)
            return nullptr;
        OpenLogView(object.name);
        ui::Document* document = FindLogView(object.name);
        return document != nullptr ? FrameOfFirstView(document) : nullptr;
    }
    ExplorerInfo* item = m_App.FindItem(object.kind, object.name);
    if (item == nullptr || !item->IsLive())
        return nullptr;
    int templateIndex = 0;
    bool opened = false;
    switch (object.kind) {
    case ExplorerInfo::KIND_DEVICE:
        templateIndex = CWardlineApp::TEMPLATE_DEVICE_DISPLAY;
        opened = OpenDeviceView(*item);
        break;
    case ExplorerInfo::KIND_NETWORK:
        templateIndex = CWardlineApp::TEMPLATE_NETWORK_DISPLAY;
        opened = OpenNetworkView(*item);
        break;
    case ExplorerInfo::KIND_CLASS:
        templateIndex = CWardlineApp::TEMPLATE_CLASS_DISPLAY;
        opened = OpenClassView(*item);
        break;
    default:
        return nullptr;
    }
    if (!opened)
        return nullptr;
    // The newest window of the template showing the item.
    const std::vector<ui::Document*> documents = DocumentsOf(templateIndex);
    // The search runs from the back because a device or network can have several windows, and the
    // one just opened is wanted, not an older one.
    for (auto it = documents.rbegin(); it != documents.rend(); ++it)
        if (ItemOf(*it) == item && FirstViewIs(*it, templateIndex))
            return FrameOfFirstView(*it);
    return nullptr;
}

// ---- Other operations ----------------------------------------------------------------

ui::Frame* ViewAdmin::ActivateNetworkSummary()
{
    for (ui::Document* document : DocumentsOf(CWardlineApp::TEMPLATE_NETWORK_DISPLAY)) {
        if (!FirstViewIs(document, CWardlineApp::TEMPLATE_NETWORK_DISPLAY))
            continue;
        ui::Frame* frame = FrameOfFirstView(document);
        if (frame == nullptr)
            continue;
        frame->ActivateFrame();
        return frame;
    }
    return nullptr;
}

bool ViewAdmin::StartDeviceLogging(ExplorerInfo& device)
{
    return StartLogging(CWardlineApp::TEMPLATE_DEVICE_LOGGING, device);
}

bool ViewAdmin::StartNetworkLogging(ExplorerInfo& network)
{
    // A network bound to no adapter has no traffic to log.
    const CCfgNet* record = network.GetNetwork();
    if (record == nullptr || record->GetAdapterIndex() == -1)
        return false;
    return StartLogging(CWardlineApp::TEMPLATE_NETWORK_LOGGING, network);
}

// The presence of a document in the logging template is the record that an item is being logged.
// That is why a second start returns true without doing anything, and why a failed start must
// leave no document behind.
bool ViewAdmin::StartLogging(int templateIndex, ExplorerInfo& item)
{
    if (!m_App.IsCsvLoggingEnabled())
        return false;
    if (FindItemDocument(templateIndex, item) != nullptr)
        return true;
    ui::DocTemplate* docTemplate = m_App.GetTemplate(templateIndex);
    if (docTemplate == nullptr)
        return false;
    // A view-less document: made and opened by name, never given a frame.
    ui::Document* document = docTemplate->CreateNewDocument();
    if (document == nullptr)
        return false;
    AdministeredDocument* logging = Administered(document);
    // The item must be set for FindItemDocument to recognise this document on later starts and on
    // stop.
    if (logging != nullptr)
        logging->SetExplorerItem(&item);
    if (!document->OnOpenDocument(item.GetName())) {
        // Taken off the template's list before deletion, so that no search returns a dead pointer.
        docTemplate->RemoveDocument(document);
        delete document;
        return false;
    }
    // A document that is not an administered one cannot log, so it counts as a failed start and is
    // closed like one.
    const bool started = logging != nullptr && logging->StartDataLogging();
    if (!started) {
        m_App.AddSystemEvent(kSystemEventLoggingFailed, LoadResourceString(kSystemEventLoggingFailed) + item.GetName());
        // A document that logs nothing is not kept: it would make the next
        // start find it and report logging that does not happen.
        document->OnCloseDocument();
    }
    return started;
}

void ViewAdmin::StopDeviceLogging(ExplorerInfo& device)
{
    StopLogging(CWardlineApp::TEMPLATE_DEVICE_LOGGING, device);
}

void ViewAdmin::StopNetworkLogging(ExplorerInfo& network)
{
    StopLogging(CWardlineApp::TEMPLATE_NETWORK_LOGGING, network);
}

void ViewAdmin::StopLogging(int templateIndex, ExplorerInfo& item)
{
    // Searches afresh after each close, as the closed document must not be touched again. The loop
    // ends when the template lists no document of the item, so it relies on OnCloseDocument taking
    // the document off that list. With nothing running it does nothing.
    while (ui::Document* document = FindItemDocument(templateIndex, item))
        document->OnCloseDocument();
}

// Hands back its argument after telling the user about a refusal, so a caller can test and report
// in one condition.
bool ViewAdmin::FeatureAvailable(bool available)
{
    if (!available)
        ui::MessageBox(kStringNotAvailable, ui::MB_OK, ui::MB_ICONNONE);
    return available;
}

void ViewAdmin::OpenTraceRouteDialog(const std::string& target, const std::string& address,
                                     const std::string& description)
{
    if (!FeatureAvailable(m_App.GetMonitorState() == 1))
        return;
    // The trace threads are made with the first trace and shared by the dialogs that follow. After
    // CloseTraces the next trace makes a new set.
    if (m_TraceThreads == nullptr)
        m_TraceThreads = std::make_unique<TraceThreads>(TraceExec::PostToQueue(m_App.GetQueue()));
    // Closed dialogs leave null pointers in the list; dropping them here keeps it from growing
    // with each trace.
    std::erase_if(m_TraceDialogs, [](const QPointer<QDialog>& dialog) { return dialog.isNull(); });
    // Modeless and without a parent: it deletes itself when closed. The
    // address text is the device text beside "Device".
    auto* dialog = new CDlgTrace(*m_TraceThreads, m_App.GetRequestRegistry(), target, address, description);
    m_TraceDialogs.emplace_back(dialog);
    dialog->show();
    dialog->activateWindow();
}

void ViewAdmin::CloseTraces()
{
    // The dialogs go first: each unregisters while the registry is there.
    for (const QPointer<QDialog>& dialog : m_TraceDialogs)
        delete dialog.data();
    m_TraceDialogs.clear();
    // The threads go after the dialogs, which were constructed with them.
    m_TraceThreads.reset();
}

void ViewAdmin::OpenActiveTestDialogForAddress(const std::string& target, const std::string& address,
                                               const std::string& description)
{
    // Callers hand the host's IP address text first and its name second:
    // the first is pinged, the second shown as the device's name.
    // The pings of every such dialog run through one ActiveTestPings, made
    // with the first dialog and gone with this object.
    auto* pings = m_Receiver.findChild<ActiveTestPings*>(QString(), Qt::FindDirectChildrenOnly);
    // The shared object is a direct child of m_Receiver, so the search above finds it for later
    // dialogs and Qt deletes it along with its parent.
    if (pings == nullptr)
        pings = new ActiveTestPings(&m_Receiver);
    // Modeless and without a parent: it deletes itself when closed.
    auto* dialog = new CDlg_ActiveTest(*pings, address, target, description);
    dialog->show();
    dialog->activateWindow();
    dialog->PingOnce();
}

void ViewAdmin::OpenActiveTestDialog(ExplorerInfo& device)
{
    // Dialogs are made on the user-interface thread only: a request from
    // another thread is handed over to it.
    if (QThread::currentThread() != m_Receiver.thread()) {
        QPointer<QObject> guard(&m_Receiver);
        ExplorerInfo* item = &device;
        // The queued call runs on the receiver's thread and enters this method again, where the
        // thread test now passes. The checks below are therefore made when the dialog is about to
        // open, not when it was requested.
        QMetaObject::invokeMethod(
            &m_Receiver,
            [this, guard, item] {
                if (guard)
                    OpenActiveTestDialog(*item);
            },
            Qt::QueuedConnection);
        return;
    }
    if (!FeatureAvailable(m_App.IsActiveTesting()))
        return;
    // Only a device known by IP address or domain name can be pinged.
    const CCfgDevice* record = device.GetDevice();
    if (record == nullptr)
        return;
    const int type = record->GetAddressType();
    if (type != CCfgDevice::kAddressIp && type != CCfgDevice::kAddressDomain)
        return;
    // The order follows the callee's parameters: the record's address goes in as the target to
    // ping, and the device name takes the parameter called address.
    OpenActiveTestDialogForAddress(record->GetAddress(), device.GetName(), record->GetDescription());
}

namespace {

// The monitor dialog's view of the application: the devices' last results
// from their items, the local time, and the ends of the dialog.
class AppActiveTestMonitorHost final : public ActiveTestMonitorHost {
public:
    AppActiveTestMonitorHost(CWardlineApp& app, ViewAdmin& views) : m_App(app), m_Views(views) {}
    // Also covers a dialog destroyed without Closed having been called. After Closed the id is
    // already 0, so nothing is unregistered twice.
    ~AppActiveTestMonitorHost() override { Forget(); }

    // Set after construction because the id comes from registering the dialog, and the dialog
    // needs this host to be built. Until then the id is 0, which means none.
    void SetDialogId(std::uint64_t id) { m_DialogId = id; }
    std::uint64_t GetDialogId() const { return m_DialogId; }

    int GetLastResult(const std::string& device, int& roundTrip, platform::OleDateTime& time,
                      std::string& text) override
    {
        const auto found = m_App.GetDeviceMap().find(device);
        // An unknown device, or one mapped to null, gives 0 and leaves the output arguments as the
        // caller set them.
        if (found == m_App.GetDeviceMap().end() || found->second == nullptr)
            return 0;
        return found->second->GetActiveTestResult(roundTrip, time, text);
    }
    platform::OleDateTime Now() override { return platform::OleDateTime::GetCurrentTime(); }
    void Detach() override
    {
        // Needs the id, so it has an effect only before Forget has cleared it.
        if (m_DialogId != 0)
            m_App.DetachActiveTestMonitor(m_DialogId);
    }
    void Closed() override
    {
        // The id is withdrawn first, then the view administration drops its pointer, so the next
        // command can make a new dialog.
        Forget();
        m_Views.ClearActiveTestMonitorDialog();
    }

private:
    // The dialog's id goes: what the scheduler still posts for it is dropped.
    void Forget()
    {
        if (m_DialogId != 0)
            m_App.GetRequestRegistry().Unregister(m_DialogId);
        m_DialogId = 0;
    }

    CWardlineApp& m_App;
    ViewAdmin& m_Views;
    std::uint64_t m_DialogId = 0;
};

} // namespace

// Returns the dialog only when this call made it. Null covers both a refusal and an existing
// dialog that was brought forward.
QDialog* ViewAdmin::OpenActiveTestMonitorDialog()
{
    if (!FeatureAvailable(m_App.IsActiveTesting()))
        return nullptr;
    if (m_ActiveTestMonitor) {
        m_ActiveTestMonitor->activateWindow();
        return nullptr;
    }
    // The scheduler names the dialog by its request id: rows posted for a
    // dialog closed meanwhile find nothing.
    // Modeless and without a parent: it deletes itself when closed, and its
    // host goes with it (the dialog still calls it as it goes).
    auto* host = new AppActiveTestMonitorHost(m_App, *this);
    auto* dialog = new CDlg_ActiveTestMonitor(*host);
    // QObject emits destroyed from its base destructor, after the dialog's own destructor has
    // finished, so the host is still there for calls made during that destructor.
    QObject::connect(dialog, &QObject::destroyed, [host] { delete host; });
    host->SetDialogId(m_App.GetRequestRegistry().Register(*dialog, 0));
    m_ActiveTestMonitor = dialog;
    dialog->show();
    dialog->activateWindow();
    // Attached last, because the scheduler is given the id and the dialog has to be registered
    // under it before rows can reach it.
    m_App.AttachActiveTestMonitor(host->GetDialogId());
    return dialog;
}

void ViewAdmin::OpenLogActivityDialog()
{
    const CCfgWardline* settings = m_App.GetSystemSettings();
    // With no settings, or with zero event status entries configured, the command does nothing and
    // shows no message.
    if (settings == nullptr || settings->GetEventStatusEntries() == 0)
        return;
    if (m_LogActivity) {
        m_LogActivity->activateWindow();
        return;
    }
    LogDoc* log = m_App.GetLogDoc();
    if (log == nullptr)
        return;
    // Modeless and without a parent: it deletes itself when closed, and is
    // forgotten here as it closes, so that the next command makes a new one.
    auto* dialog = new CDlg_LogActivity(*log);
    m_LogActivity = dialog;
    QObject::connect(dialog, &QDialog::finished, &m_Receiver, [this, closed = QPointer<QDialog>(dialog)] {
        // The pointer is cleared only if it still names the dialog that finished, so a late signal
        // from an old dialog cannot forget a newer one. Using m_Receiver as context ends the
        // connection when the receiver goes.
        if (m_LogActivity == closed)
            ClearLogActivityDialog();
    });
    dialog->OnInitDialog();
    dialog->show();
    dialog->activateWindow();
}

CDlgNames* ViewAdmin::OpenAddressDetailsDialog(const std::string& name, const std::string& mac,
                                               const std::string& ip, const std::string& ipx, int)
{
    // Modeless and without a parent: it deletes itself when closed.
    auto* dialog = new CDlgNames(m_App);
    // The four texts are filled in before OnInitDialog, so the initialisation already has them.
    dialog->m_DnsText = name;
    dialog->m_MacText = mac;
    dialog->m_IpText = ip;
    dialog->m_IpxText = ipx;
    dialog->OnInitDialog();
    dialog->show();
    return dialog;
}

void ViewAdmin::RaiseSystemEvent(int id, const std::string& text)
{
    m_App.AddSystemEvent(id, text);
}

// ---- Closing ---------------------------------------------------------------------------

void ViewAdmin::CloseDeviceWindows(ExplorerInfo& device, bool now)
{
    for (ui::Document* document : DocumentsOf(CWardlineApp::TEMPLATE_DEVICE_DISPLAY)) {
        if (ItemOf(document) != &device)
            continue;
        // A temporary device is discarded through its document before the frame closes, while the
        // document is certain to exist.
        if (device.IsTemporary())
            if (AdministeredDocument* administered = Administered(document))
                administered->DiscardTemporaryDevice();
        if (FirstViewIs(document, CWardlineApp::TEMPLATE_DEVICE_DISPLAY))
            CloseFrame(FrameOfFirstView(document), now);
    }
    if (ui::Document* document = FindItemDocument(CWardlineApp::TEMPLATE_DEVICE_CONFIG, device))
        CloseFrame(FrameOfFirstView(document), now);
}

// The closes are queued, so a display may ask for this from within its own view.
void ViewAdmin::CloseTemporaryDeviceDisplays()
{
    for (ui::Document* document : DocumentsOf(CWardlineApp::TEMPLATE_DEVICE_DISPLAY)) {
        const ExplorerInfo* item = ItemOf(document);
        if (item != nullptr && item->IsTemporary() && FirstViewIs(document, CWardlineApp::TEMPLATE_DEVICE_DISPLAY))
            CloseFrame(FrameOfFirstView(document), false);
    }
}

void ViewAdmin::CloseNetworkWindows(ExplorerInfo& network, bool now)
{
    for (ui::Document* document : DocumentsOf(CWardlineApp::TEMPLATE_NETWORK_DISPLAY))
        if (ItemOf(document) == &network)
            CloseFrame(FrameOfFirstView(document), now);
    // The displays above are closed whatever their first view is, but a configuration must show
    // its own kind of view, and the search stops at the first one.
    for (ui::Document* document : DocumentsOf(CWardlineApp::TEMPLATE_NETWORK_CONFIG)) {
        if (ItemOf(document) == &network && FirstViewIs(document, CWardlineApp::TEMPLATE_NETWORK_CONFIG)) {
            CloseFrame(FrameOfFirstView(document), now);
            break;
        }
    }
}

void ViewAdmin::CloseClassWindows(ExplorerInfo& classItem, bool now)
{
    // One search is enough here, since OpenClassView reuses an existing display instead of adding
    // another.
    if (ui::Document* document = FindItemDocument(CWardlineApp::TEMPLATE_CLASS_DISPLAY, classItem))
        CloseFrame(FrameOfFirstView(document), now);
    if (ui::Document* document = FindItemDocument(CWardlineApp::TEMPLATE_CLASS_CONFIG, classItem))
        CloseFrame(FrameOfFirstView(document), now);
}

void ViewAdmin::CloseLogWindows(ExplorerInfo& logGroup)
{
    // Works view by view, because views of one document can show different groups in different
    // frames. Closing is queued, so the view lists do not change while they are walked. All-events
    // windows do not match and stay open.
    for (ui::Document* document : DocumentsOf(CWardlineApp::TEMPLATE_LOG_VIEW)) {
        for (ui::View* view : document->GetViews()) {
            // A log view answers with the group it shows; another view by
            // its document's name.
            bool matches = false;
            if (auto* logView = dynamic_cast<LogView*>(view)) {
                matches = logView->GetFilterMode() == LogView::FILTER_LOG_GROUP &&
                          logView->GetLogGroupName() == logGroup.GetName();
            } else if (const std::optional<LogDocumentInfo> log = LogInfoOf(document)) {
                matches = log->kind == AdministeredDocument::LOG_KIND_GROUP && log->name == logGroup.GetName();
            }
            if (matches)
                CloseFrame(view->GetParentFrame(), false);
        }
    }
}

// Closes at once, so the windows that agree are gone before the caller goes on. A window whose
// view refuses stays open, and no result reports that.
void ViewAdmin::CloseAllConfigurationWindows()
{
    static constexpr int kTemplates[] = {CWardlineApp::TEMPLATE_DEVICE_CONFIG,    CWardlineApp::TEMPLATE_CLASS_CONFIG,
                                         CWardlineApp::TEMPLATE_EVENT_CONFIG,     CWardlineApp::TEMPLATE_LOG_GROUP_CONFIG,
                                         CWardlineApp::TEMPLATE_SYSTEM_SETTINGS, CWardlineApp::TEMPLATE_NETWORK_CONFIG};
    for (int templateIndex : kTemplates)
        for (ui::Document* document : DocumentsOf(templateIndex))
            CloseFrame(FrameOfFirstView(document), true);
}

