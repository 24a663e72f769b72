// The tabs of the display windows.
#include "displays/DisplayFrameTabs.h"

#include <QTabWidget>

#include "displays/CDisplayDoc.h"
#include "displays/DisplayHost.h"
#include "displays/DisplayPlaceholderView.h"
#include "events/LogDoc.h"
#include "events/LogView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Pictures.h"

namespace display_tabs {

// Builds and removes the tabs of a display window through free functions that keep no state of
// their own. MakeTabWindow comes first, because AddViewTab needs its tab widget; AddViewTab has
// the frame create each view and puts it under its label, with TabPicture's picture where there is
// one. RemoveViewTab undoes this for one view.
std::optional<ui::Picture> TabPicture(unsigned labelId)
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

QTabWidget* MakeTabWindow(ui::Frame& frame)
{
    auto* tabs = new QTabWidget(&frame);
    tabs->setIconSize(QSize(16, 16));
    frame.setWidget(tabs);
    return tabs;
}

ui::View* AddViewTab(ui::Frame& frame, QTabWidget& tabs, const ui::CreateContext& context, ui::Document* document,
                     unsigned labelId, std::function<ui::View*()> makeView)
{
    const QString label = ui::LoadString(labelId);
    // The document and maker of this tab go into a copy, so the caller can use the same context
    // for the next tab.
    ui::CreateContext tabContext = context;
    tabContext.m_pCurrentDoc = document;
    // Calling an empty std::function would throw, so a missing maker is replaced by one for the
    // placeholder. It captures the label by value and does not depend on this call's local
    // variable.
    if (makeView)
        tabContext.m_NewView = std::move(makeView);
    else
        tabContext.m_NewView = [label]() -> ui::View* { return new DisplayPlaceholderView(label); };
    ui::View* view = frame.CreateView(tabContext, &tabs);
    // A view that could not be made adds no tab, so the tabs added later move up one position; the
    // caller sees the null result.
    if (view != nullptr) {
        const std::optional<ui::Picture> picture = TabPicture(labelId);
        if (picture)
            tabs.addTab(view, ui::PictureIcon(*picture), label);
        else
            tabs.addTab(view, label);
    }
    return view;
}

void RemoveViewTab(QTabWidget& tabs, QPointer<ui::View>& view)
{
    if (!view)
        return;
    const int index = tabs.indexOf(view);
    if (index >= 0)
        tabs.removeTab(index);
    // QTabWidget::removeTab only detaches the page, so the view is deleted separately. The
    // QPointer then reads null and a second call returns at the top.
    delete view.data();
}

ui::View* NewLogTabView(const QString& label, int viewKind, ui::Document* document)
{
    const auto* display = dynamic_cast<const CDisplayDoc*>(document);
    // A null document, one that is no CDisplayDoc, a missing host and a host without a log all
    // leave this null and lead to the placeholder.
    LogDoc* log = display != nullptr && display->GetHost() != nullptr ? display->GetHost()->GetLogDoc() : nullptr;
    if (log == nullptr)
        return new DisplayPlaceholderView(label);
    auto* view = new LogView(*log);
    view->Configure(viewKind);
    view->SetFilterMode(LogView::FILTER_LOG_GROUP);
    return view;
}

} // namespace display_tabs
