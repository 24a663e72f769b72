// DisplayFrm: the tabbed display windows' common frame.
#include "displays/DisplayFrm.h"

#include <QCloseEvent>

#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/DisplayHost.h"
#include "displays/DisplayPlaceholderView.h"
#include "events/LogDoc.h"
#include "events/LogView.h"
#include "platform/ui/MessageBox.h"

// Runs a tabbed window from a table of entries that the derived frame passes in. OnCreateClient
// makes one view per entry; InitialUpdateFrame then calls BindDocument, which lets the derived
// BindWindow set up the window, disables or removes the tabs the item switches off and selects the
// opening tab. The table arrives as a span, which does not own its entries, so it must outlive the
// frame. m_TabViews has one slot per entry and is indexed by tab id, so the ids must run from 0
// without gaps.
DisplayFrm::DisplayFrm(std::span<const TabEntry> tabs, SwitchedOff switchedOff, ShownTab shownTab, QWidget* parent)
    : ui::Frame(parent), m_Tabs(tabs), m_SwitchedOff(switchedOff), m_ShownTab(shownTab), m_TabViews(tabs.size())
{
}

DisplayFrm::~DisplayFrm() = default;

// A label id without a case here is no error: its tab shows the text alone.
std::optional<ui::Picture> DisplayFrm::TabPicture(unsigned labelId)
{
    switch (labelId) {
    case 122: return ui::Picture::TabSummary;       // " : Summary"
    case 123: return ui::Picture::TabTrends;        // " : Trends"
    case 124: return ui::Picture::TabProtocols;     // " : Protocols"
    case 125: return ui::Picture::TabConversations; // " : Conversations"
    case 127: return ui::Picture::TabLog;           // " : Log"
    case 616: return ui::Picture::TabLayout;        // " : Layout"
    default: return std::nullopt;
    }
}

ui::View* DisplayFrm::NewLogTabView(const QString& label, int viewKind, ui::Document* document)
{
    const auto* display = dynamic_cast<const CDisplayDoc*>(document);
    LogDoc* log = display != nullptr && display->GetHost() != nullptr ? display->GetHost()->GetLogDoc() : nullptr;
    // The maker still has to return a view when no event log can be reached, since OnCreateClient
    // fails on a null one; hence the placeholder.
    if (log == nullptr)
        return new DisplayPlaceholderView(label);
    auto* view = new LogView(*log);
    view->Configure(viewKind);
    view->SetFilterMode(LogView::FILTER_LOG_GROUP);
    return view;
}

bool DisplayFrm::OnCreateClient(ui::CreateContext& context)
{
    m_TabWindow = new QTabWidget(this);
    m_TabWindow->setIconSize(QSize(16, 16));
    setWidget(m_TabWindow);
    for (const TabEntry& entry : m_Tabs) {
        // Each view is made as the frame makes its views: it joins the
        // frame's document (none for the event log's view) and sits in the
        // tab window under its label with that label's picture.
        const QString label = ui::LoadString(entry.labelId);
        ui::CreateContext tabContext = context;
        if (entry.showsEventLog)
            tabContext.m_pCurrentDoc = nullptr;
        // Taken from the frame's context, not from tabContext, whose document was just cleared for
        // a log tab: that view joins no document, but its maker needs this one to find the event
        // log.
        ui::Document* const document = context.m_pCurrentDoc;
        tabContext.m_NewView = [make = entry.makeView, document] { return make(document); };
        ui::View* view = CreateView(tabContext, m_TabWindow);
        if (view != nullptr) {
            const std::optional<ui::Picture> picture = TabPicture(entry.labelId);
            if (picture)
                m_TabWindow->addTab(view, ui::PictureIcon(*picture), label);
            else
                m_TabWindow->addTab(view, label);
        }
        // Stored even when null, so that the check after the loop finds the failure and refuses
        // the window.
        m_TabViews[static_cast<std::size_t>(entry.tab)] = view;
        if (entry.showsEventLog)
            m_LogView = view;
    }
    for (const QPointer<ui::View>& view : m_TabViews)
        if (!view)
            return false;
    // The shown tab is the active view: the main window's commands (the
    // conversation buttons among them) reach it.
    if (m_ShownTab == ShownTab::IsActiveView)
        connect(m_TabWindow, &QTabWidget::currentChanged, this, [this](int index) {
            // The connection is made after the tabs are in, so the change signal Qt sends for the
            // first added tab does not reach it. For index -1, when no tab is left, widget() is
            // null and the active view stays as it is.
            if (auto* view = qobject_cast<ui::View*>(m_TabWindow->widget(index)))
                SetActiveView(view);
        });
    return true;
}

void DisplayFrm::InitialUpdateFrame(ui::Document* document, bool makeVisible)
{
    // Binding precedes the base class's update, so that update already meets the final set of
    // tabs. A document of another type binds as null: BindWindow still runs, but no tab is
    // switched off.
    BindDocument(dynamic_cast<CDisplayDoc*>(document));
    ui::Frame::InitialUpdateFrame(document, false);
    if (makeVisible)
        ActivateFrame();
}

void DisplayFrm::BindDocument(CDisplayDoc* document)
{
    // Only the first call counts, since removed tabs are not made again; a later call with another
    // document changes nothing.
    if (m_Bound)
        return;
    m_Bound = true;
    m_Document = document;
    BindWindow(document);

    ExplorerInfo* item = document != nullptr ? document->GetExplorerItem() : nullptr;
    if (item != nullptr && m_TabWindow) {
        // From the last tab to the first.
        for (auto entry = m_Tabs.rbegin(); entry != m_Tabs.rend(); ++entry) {
            // Entries without a test, such as the summary and log tabs of a device, stay whatever
            // the item says.
            if (entry->enabledBy == nullptr)
                continue;
            const bool enabled = (item->*(entry->enabledBy))();
            // Disabling takes no tab out, so there the tab id still equals the widget's index.
            // Removal shifts the indexes, which is why RemoveTab looks the view up instead.
            QPointer<ui::View>& view = m_TabViews[static_cast<std::size_t>(entry->tab)];
            if (m_SwitchedOff == SwitchedOff::Disabled)
                m_TabWindow->setTabEnabled(entry->tab, enabled);
            else if (!enabled)
                RemoveTab(view);
        }
    }

    if (!m_TabWindow || m_TabWindow->count() == 0)
        return;
    int tab = OpeningTab(document);
    // The number is a position among the tabs that are left. With 3 of 5 remaining, a wish for tab
    // 4 fails the range test and opens tab 0.
    if (tab < 0 || tab >= m_TabWindow->count())
        tab = 0;
    m_TabWindow->setCurrentIndex(tab);
}

int DisplayFrm::OpeningTab(const CDisplayDoc*) const
{
    return 0;
}

ui::View* DisplayFrm::GetTabView(int tab) const
{
    // Callers must expect null both for an id out of range and for a tab that was removed.
    if (tab < 0 || static_cast<std::size_t>(tab) >= m_TabViews.size())
        return nullptr;
    return m_TabViews[static_cast<std::size_t>(tab)];
}

void DisplayFrm::RemoveTab(QPointer<ui::View>& view)
{
    if (!view)
        return;
    const int index = m_TabWindow->indexOf(view);
    if (index >= 0)
        m_TabWindow->removeTab(index);
    // Deleting the view also empties the slot in m_TabViews that the reference names, so
    // GetTabView returns null for it from then on.
    delete view.data();
}

void DisplayFrm::OnRefreshDisplay()
{
    // A closing frame may outlive its document.
    if (m_Document != nullptr && !IsClosing())
        m_Document->RefreshAllViews();
}

void DisplayFrm::closeEvent(QCloseEvent* event)
{
    // Ends the event log registration before the base class handles the close, while the view
    // still exists. A placeholder, or a window without a log tab, gives null here and is skipped.
    if (auto* log = qobject_cast<LogView*>(m_LogView.data()))
        log->UnregisterFromEventLog();
    ui::Frame::closeEvent(event);
}
