// CMainFrame: what a workspace keeps of the main window and its windows.
#include "shell/CMainFrame.h"

#include <QByteArray>
#include <QDockWidget>
#include <QMdiArea>
#include <QTabWidget>

#include "config/CWardlineSystemDoc.h"
#include "platform/ui/Frame.h"
#include "shell/CWardlineApp.h"
#include "shell/ShortcutBarsModel.h"
#include "shell/ViewAdmin.h"

namespace {

using platform::PersistentTreeNode;

constexpr const char* kNodeFrame = "Frame";
constexpr const char* kValueState = "STATE";
constexpr const char* kValueGeometry = "GEOMETRY";
constexpr const char* kValueViewMode = "VIEWMODE";
constexpr const char* kNodeWindows = "Windows";
constexpr const char* kValueCount = "COUNT";
constexpr const char* kValueActive = "ACTIVE";
constexpr const char* kValueKind = "KIND";
constexpr const char* kValueObject = "OBJECT";
constexpr const char* kValueTab = "TAB";
constexpr const char* kValueLeft = "X";
constexpr const char* kValueTop = "Y";
constexpr const char* kValueWidth = "WIDTH";
constexpr const char* kValueHeight = "HEIGHT";
constexpr const char* kValueMaximized = "MAXIMIZED";

// The element-wise copy converts each char to an unsigned byte, so 0xFF stays 255. An empty array
// gives an empty vector.
std::vector<std::uint8_t> Bytes(const QByteArray& data)
{
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

// The tabs of a window whose views stand on tabs (the display windows).
QTabWidget* TabsOf(const ui::Frame& window)
{
    // Null when the window has no widget or its widget is not a QTabWidget, so callers must test
    // the result.
    return qobject_cast<QTabWidget*>(window.widget());
}

// QByteArray copies the bytes here, so the result doesn't depend on the vector's lifetime.
QByteArray ByteArray(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

} // namespace

std::string CMainFrame::GetDatabasePath() const
{
    return m_App.GetSystemDoc().GetDatabasePath();
}

std::string CMainFrame::GetDatabaseName() const
{
    return m_App.GetSystemDoc().GetDatabaseName();
}

// Empty while there is no shortcut window, even though the application's bars model exists for the
// whole run.
std::optional<ShortcutSetupMain> CMainFrame::GetShortcutSetup() const
{
    if (m_ShortcutWindow == nullptr)
        return std::nullopt;
    return m_App.GetShortcutBars().GetSetup();
}

// The application only holds the setup here. CreateShortcutBars builds the bars from it later in
// start-up, after RestoreLayout.
void CMainFrame::SetShortcutSetup(std::unique_ptr<ShortcutSetupMain> setup)
{
    m_App.SetShortcutSetup(std::move(setup));
}

// Writes the main window's values under the frame node, then one indexed child per describable
// window. RestoreWindowLayout reads the same names back, so a change to a key or its meaning must
// be made in both.
void CMainFrame::SaveWindowLayout(PersistentTreeNode& workspace)
{
    PersistentTreeNode* frame = workspace.CreateChild(kNodeFrame);
    frame->SetBinary(kValueGeometry, Bytes(saveGeometry()));
    frame->SetBinary(kValueState, Bytes(saveState()));
    frame->SetInt(kValueViewMode, Workbook()->viewMode() == QMdiArea::TabbedView ? 1 : 0);

    PersistentTreeNode* windows = frame->CreateChild(kNodeWindows);
    const ui::Frame* active = ActiveFrame();
    int count = 0;
    int activeIndex = -1;
    for (ui::Frame* window : Frames()) {
        if (window->IsClosing() || window->isHidden())
            continue;
        const std::optional<ViewAdmin::WindowObject> object = Views().DescribeWindow(*window);
        if (!object)
            continue;
        // Named by the count of windows saved so far, so skipped ones leave no gap: if the second
        // of three is hidden, the others become 0 and 1 and COUNT is 2.
        PersistentTreeNode* node = windows->CreateChild(PersistentTreeNode::IndexName(count));
        node->SetInt(kValueKind, object->kind);
        node->SetString(kValueObject, object->name);
        node->SetInt(kValueTab, TabsOf(*window) != nullptr ? TabsOf(*window)->currentIndex() : 0);
        // A maximized window's geometry is its enlarged one; the normal geometry keeps the size it
        // returns to.
        const QRect place = window->isMaximized() ? window->normalGeometry() : window->geometry();
        node->SetInt(kValueLeft, place.x());
        node->SetInt(kValueTop, place.y());
        node->SetInt(kValueWidth, place.width());
        node->SetInt(kValueHeight, place.height());
        node->SetInt(kValueMaximized, window->isMaximized() ? 1 : 0);
        // Stays -1 when no window is active or the active one was skipped.
        if (window == active)
            activeIndex = count;
        ++count;
    }
    windows->SetInt(kValueCount, count);
    windows->SetInt(kValueActive, activeIndex);
}

// Every value is optional: a missing one leaves the current state or takes a default, and a window
// that can't be reopened is passed over.
void CMainFrame::RestoreWindowLayout(const PersistentTreeNode& workspace)
{
    const PersistentTreeNode* frame = workspace.FindChild(kNodeFrame);
    if (frame == nullptr)
        return;
    if (const auto geometry = frame->GetBinary(kValueGeometry))
        restoreGeometry(ByteArray(*geometry));
    // Qt matches docks and toolbars by object name, so they must already exist under the names
    // they had when saved.
    if (const auto state = frame->GetBinary(kValueState))
        restoreState(ByteArray(*state));
    // Only a stored 0 switches the mode; a missing value counts as tabbed. This comes before the
    // windows are reopened because their placement below depends on the mode.
    if (frame->GetInt(kValueViewMode).value_or(1) == 0)
        Workbook()->setViewMode(QMdiArea::SubWindowView);

    const PersistentTreeNode* windows = frame->FindChild(kNodeWindows);
    if (windows == nullptr)
        return;
    const int activeIndex = windows->GetInt(kValueActive).value_or(-1);
    ui::Frame* activate = nullptr;
    for (const auto& [index, node] : windows->IndexedChildren(windows->GetInt(kValueCount).value_or(0))) {
        const std::optional<std::int32_t> kind = node->GetInt(kValueKind);
        const std::optional<std::string> name = node->GetString(kValueObject);
        if (!kind || !name)
            continue;
        ui::Frame* window = Views().ReopenWindow({*kind, *name});
        if (window == nullptr)
            continue;
        if (QTabWidget* tabs = TabsOf(*window)) {
            const int tab = node->GetInt(kValueTab).value_or(0);
            // The tabs may differ from those at saving: a stored 3 with three tabs, or a disabled
            // tab, leaves the window's own choice.
            if (tab >= 0 && tab < tabs->count() && tabs->isTabEnabled(tab))
                tabs->setCurrentIndex(tab);
        }
        // Stored positions apply only to free subwindows; in tabbed mode they are ignored.
        if (Workbook()->viewMode() == QMdiArea::SubWindowView) {
            const QRect place(node->GetInt(kValueLeft).value_or(0), node->GetInt(kValueTop).value_or(0),
                              node->GetInt(kValueWidth).value_or(0), node->GetInt(kValueHeight).value_or(0));
            // A missing width or height reads as 0, and the window then keeps the geometry it
            // opened with.
            if (place.width() > 0 && place.height() > 0)
                window->setGeometry(place);
            // Maximized after the geometry is set, so that the stored place is the one it returns
            // to.
            if (node->GetInt(kValueMaximized).value_or(0) != 0)
                window->showMaximized();
        }
        // Compares the stored index, not the number of windows reopened, so skipped entries don't
        // shift the match.
        if (index == activeIndex)
            activate = window;
    }
    // Activated after the loop, so that a window reopened later can't take the activation.
    if (activate != nullptr)
        ActivateFrame(activate);
}
