// What the tabbed display windows (device, class and network) share: the
// tab window that fills the frame, a tab whose view the frame makes, the
// removal of a tab with its view, and the view of a window's " : Log" tab.
//
// User-interface thread only.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "platform/ui/Frame.h"
#include "platform/ui/Pictures.h"
#include "platform/ui/View.h"

class QTabWidget;

namespace display_tabs {

// The picture of the tab labelled with string `labelId` (every display
// window gives a tab of the same label the same picture); none for another.
std::optional<ui::Picture> TabPicture(unsigned labelId);

// The tabbed window that fills a display frame.
QTabWidget* MakeTabWindow(ui::Frame& frame);

// A tab's view, made as the frame makes its views: it joins `document`
// (none: a view without document) and sits in the tab window under the
// string `labelId` with that tab's picture. Without a maker the tab holds a placeholder.
ui::View* AddViewTab(ui::Frame& frame, QTabWidget& tabs, const ui::CreateContext& context, ui::Document* document,
                     unsigned labelId, std::function<ui::View*()> makeView = {});

// Takes the tab of `view` out of the window and deletes the view (it leaves
// its document); nothing when the view is gone already.
void RemoveViewTab(QTabWidget& tabs, QPointer<ui::View>& view);

// The view of a display window's " : Log" tab: the event log's events of
// the given view kind (LogView::KIND_DEVICE, KIND_NETWORK), all of them
// until the frame is bound to its object. The event log is the host's of
// the window's display document; without one the tab holds a placeholder.
ui::View* NewLogTabView(const QString& label, int viewKind, ui::Document* document);

} // namespace display_tabs
