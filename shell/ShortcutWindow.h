// ShortcutWindow: the "Shortcuts" bar of the main window: the shortcut bars
// stacked like drawers (a tool box), one list of shortcuts per bar, drawn
// from the application's ShortcutBarsModel with the explorer's pictures.
// Clicking a shortcut opens its object's window; a shortcut's context menu
// offers its object's commands, the empty area's adds, deletes and renames
// bars. A shortcut whose object was deleted stays and opens nothing.
//
// User-interface thread only.
#pragma once

#include <QListView>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <vector>

#include "platform/ui/CommandTarget.h"

class QMenu;
class QToolBox;
class ShortcutBarsModel;
class ShortcutHost;
class ShortcutInfo;
class ShortcutListModel;
class ShortcutWindow;

// The list of one bar.
class ShortcutWindowList : public QListView, public ui::CommandTarget {
    Q_OBJECT

public:
    // The commands of its context menus (menu 222).
    enum Command : unsigned {
        ID_DEVICE_VIEW = 32871,
        ID_NETWORK_VIEW = 32800,
        ID_CLASS_VIEW = 32962,
        ID_LOG_VIEW = 32801,
        ID_ACTIVE_TEST = 157,
        ID_TRACE = 159,
        ID_DEVICE_MODIFY = 32953,
        ID_NETWORK_MODIFY = 32954,
        ID_CLASS_MODIFY = 32955,
        ID_LOG_MODIFY = 32942,
        ID_DELETE_SHORTCUT = 32928,
        ID_ADD_BAR = 32930,
        ID_DELETE_BAR = 32931,
        ID_RENAME_BAR = 32960,
        ID_NO_ACTION = 32961,
    };
    // The popups of menu 222 by position.
    enum Popup : int {
        POPUP_DEVICE = 0,
        POPUP_NETWORK = 1,
        POPUP_CLASS = 3,
        POPUP_DEFAULT = 4,
        POPUP_LOG = 6,
    };

    ShortcutWindowList(ShortcutWindow& window, int bar, QWidget* parent = nullptr);
    ~ShortcutWindowList() override;

    int GetBar() const { return m_Bar; }
    // Shows the bar's entries as they are now.
    void Refresh();

    // The context menu of a right-click at `position` (in the viewport):
    // the entry under it is remembered (or none) and the popup of its kind
    // made; null for a kind without a menu.
    std::unique_ptr<QMenu> MakeContextMenu(const QPoint& position);
    // The entry the commands act on (-1: none).
    int GetRememberedItem() const { return m_Remembered; }
    void RememberItem(int row) { m_Remembered = row; }

    bool OnCommand(unsigned id) override;
    bool OnUpdateCommand(ui::CmdUI& ui) override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The remembered shortcut when its object is still live; else null.
    ShortcutInfo* LiveShortcut() const;
    // The bar-title dialog; its title, empty when cancelled.
    QString AskTitle(bool rename);
    void Trace(ShortcutInfo& shortcut);

    ShortcutWindow& m_Window;
    int m_Bar;
    int m_Remembered = -1;
    ShortcutListModel* m_ListModel = nullptr;
};

class ShortcutWindow : public QWidget {
    Q_OBJECT

public:
    ShortcutWindow(ShortcutBarsModel& model, ShortcutHost& host, QWidget* parent = nullptr);
    ~ShortcutWindow() override;

    ShortcutBarsModel& GetModel() const { return m_Model; }
    ShortcutHost& GetHost() const { return m_Host; }
    QToolBox* GetToolBox() const { return m_ToolBox; }
    // The list of bar `bar`, or null.
    ShortcutWindowList* GetList(int bar) const;
    // The pictures of the items (image set 1) in the large size.
    const std::vector<QPixmap>& GetLargeImages() const { return m_LargeImages; }
    const std::vector<QPixmap>& GetSmallImages() const { return m_SmallImages; }

    // A click on entry `row` of bar `bar`: its object's window, when the
    // object is still live: a device's or network's display, a class's
    // summary, a log group's log view.
    void OpenShortcut(int bar, int row);
    // Brings the bars and their lists up to the model.
    void Refresh();

private:
    ShortcutBarsModel& m_Model;
    ShortcutHost& m_Host;
    QToolBox* m_ToolBox = nullptr;
    std::vector<QPixmap> m_SmallImages;
    std::vector<QPixmap> m_LargeImages;
    bool m_Refreshing = false;
};
