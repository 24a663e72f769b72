// Command ids with their enable/check/text state, and the objects that take
// commands. A command chosen in a menu (or the state asked of it before the
// menu is shown) travels along a route of targets: the menu's owner, then
// the active view, its document, its frame and the main window; the first
// target that answers true has taken it.
#pragma once

#include <QString>

#include <optional>
#include <vector>

class QAction;

namespace ui {

// Command ids of the standard commands that several windows share.
constexpr unsigned ID_EDIT_COPY = 57634;
constexpr unsigned ID_EDIT_CUT = 57635;
constexpr unsigned ID_EDIT_PASTE = 57637;
constexpr unsigned ID_APP_ABOUT = 57664;

// The state of one command as the update pass sets it. Only what a handler
// sets is applied; an entry no target answers for keeps its present state.
class CmdUI {
public:
    explicit CmdUI(unsigned id) : m_nID(id) {}

    unsigned GetId() const { return m_nID; }

    void Enable(bool enable = true) { m_Enabled = enable; }
    // 0 unchecked, 1 checked (2, indeterminate, shows as checked).
    void SetCheck(int check = 1) { m_Check = check; }
    // A radio mark is a check mark drawn as a dot; here it shows as a check.
    void SetRadio(bool on = true) { m_Check = on ? 1 : 0; m_Radio = true; }
    void SetText(const QString& text) { m_Text = text; }

    const std::optional<bool>& Enabled() const { return m_Enabled; }
    const std::optional<int>& Check() const { return m_Check; }
    bool IsRadio() const { return m_Radio; }
    const std::optional<QString>& Text() const { return m_Text; }

    // Puts what was set onto an action (a menu entry or a tool button).
    void ApplyTo(QAction& action) const;

private:
    unsigned m_nID;
    std::optional<bool> m_Enabled;
    std::optional<int> m_Check;
    bool m_Radio = false;
    std::optional<QString> m_Text;
};

class CommandTarget {
public:
    virtual ~CommandTarget() = default;

    // Runs command `id`; true when this target took it.
    virtual bool OnCommand(unsigned id);
    // Sets the state of the command `ui.GetId()`; true when this target
    // answers for it (later targets are then not asked).
    virtual bool OnUpdateCommand(CmdUI& ui);
};

// The route of a command: `first` (when given), then the main window's route
// (active view, its document, the active frame, the main window, the
// application target). Each target appears once.
std::vector<CommandTarget*> CommandRoute(CommandTarget* first = nullptr);

// Hands command `id` to the route; true when a target took it.
bool RouteCommand(unsigned id, CommandTarget* first = nullptr);
// Asks the route for the state of `ui`'s command; true when a target answered.
bool RouteUpdate(CmdUI& ui, CommandTarget* first = nullptr);

// The command id an action carries (0 for none), and how it is given one.
unsigned CommandIdOf(const QAction& action);
void SetCommandId(QAction& action, unsigned id);
// Runs the update pass for one action (nothing for an action without id).
void UpdateAction(QAction& action, CommandTarget* first = nullptr);

} // namespace ui
