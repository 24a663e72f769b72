// DatabaseMessages: database-error box and fatal exit.
#include "shell/DatabaseMessages.h"

#include <cstdio>
#include <cstdlib>

#include "config/MessageBoxes.h"
#include "monitor/Monitor.h"
#include "platform/ui/MessageBox.h"

namespace {
// Shows database and fatal errors in message boxes and ends the process; ExitWithFatalError shows
// its box first and then leaves through EndProcess.
constexpr unsigned kStringFatalError = 335;
}

void ShowDatabaseError(int stringId, const std::string& detail, const std::string& tag)
{
    ui::MessageBox(MessageBoxes::FormatDatabaseError(stringId, detail, tag), ui::MB_OK, ui::MB_ICONNONE);
}

QString FatalErrorText(const std::string& text, int code)
{
    return ui::FormatString(ui::LoadString(kStringFatalError), {ui::FormatArg(code), ui::FormatArg(text)});
}

void ExitWithFatalError(const std::string& text, int code)
{
    ui::MessageBox(FatalErrorText(text, code), ui::MB_OK, ui::MB_ICONERROR);
    EndProcess(code);
}

void EndProcess(int code)
{
    // Has to come before std::exit, which destroys static objects while other threads still run.
    if (g_MonitorThread.load() != nullptr)
        StopMonitorThread();
    std::fflush(nullptr);
    std::exit(code);
}
