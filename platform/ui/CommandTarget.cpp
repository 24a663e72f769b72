// Command state, command targets and the route a command travels.
#include "platform/ui/CommandTarget.h"

#include <QAction>
#include <QVariant>

#include <algorithm>

#include "platform/ui/MainWindowBase.h"

namespace ui {

// Offers a command to a list of targets until one returns true. RouteCommand and RouteUpdate both
// build that list afresh with CommandRoute, so running a command and asking for its state follow
// the same order. UpdateAction reads the id from the action, lets the route fill a CmdUI and
// applies it only if a target answered.
void CmdUI::ApplyTo(QAction& action) const
{
    if (m_Enabled)
        action.setEnabled(*m_Enabled);
    if (m_Check) {
        // Has to come before setChecked, which Qt ignores on an action that is not checkable.
        action.setCheckable(true);
        action.setChecked(*m_Check != 0);
    }
    if (m_Text)
        action.setText(*m_Text);
}

bool CommandTarget::OnCommand(unsigned)
{
    return false;
}

bool CommandTarget::OnUpdateCommand(CmdUI&)
{
    return false;
}

std::vector<CommandTarget*> CommandRoute(CommandTarget* first)
{
    std::vector<CommandTarget*> route;
    if (first != nullptr)
        route.push_back(first);
    if (MainWindowBase* main = MainWindowBase::Instance()) {
        for (CommandTarget* target : main->CommandRoute()) {
            // If `first` is also in the main window's route, it keeps its place at the front and
            // is asked once.
            if (std::find(route.begin(), route.end(), target) == route.end())
                route.push_back(target);
        }
    }
    return route;
}

bool RouteCommand(unsigned id, CommandTarget* first)
{
    for (CommandTarget* target : CommandRoute(first)) {
        if (target->OnCommand(id))
            return true;
    }
    return false;
}

bool RouteUpdate(CmdUI& ui, CommandTarget* first)
{
    for (CommandTarget* target : CommandRoute(first)) {
        if (target->OnUpdateCommand(ui))
            return true;
    }
    return false;
}

namespace {
constexpr const char* kCommandProperty = "korvaneCommandId";
}

unsigned CommandIdOf(const QAction& action)
{
    const QVariant id = action.property(kCommandProperty);
    // An action that was never given an id has no such property and reads as 0.
    return id.isValid() ? id.toUInt() : 0;
}

void SetCommandId(QAction& action, unsigned id)
{
    action.setProperty(kCommandProperty, id);
}

void UpdateAction(QAction& action, CommandTarget* first)
{
    const unsigned id = CommandIdOf(action);
    if (id == 0)
        return;
    CmdUI ui(id);
    if (RouteUpdate(ui, first))
        ui.ApplyTo(action);
}

} // namespace ui
