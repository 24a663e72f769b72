// Entry point of the korvane desktop program.
//
//   korvane [PROMPT | MACONLY | MACONLYREV | DATABASE]
//
// PROMPT opens the database selection even when the configured database
// opens; MACONLY and MACONLYREV switch MAC-only reporting on (the second
// with sides reversed); any other word names the configuration database.
#include <cstdio>
#include <cstring>
#include <string>

#include <QApplication>

#include "displays/ClassNetworkConfigTemplates.h"
#include "displays/DisplayTemplates.h"
#include "displays/ConfigTemplates.h"
#include "displays/ReportConfigTemplates.h"
#include "shell/SettingsTemplates.h"
#include "shell/EventConfigTemplates.h"
#include "shell/LogGroupConfigTemplates.h"
#include "platform/ui/Pictures.h"
#include "shell/CWardlineApp.h"

namespace {

void PrintUsage()
{
    std::printf("usage: korvane [PROMPT | MACONLY | MACONLYREV | DATABASE]\n"
                "       korvane --help | --version\n"
                "\n"
                "  PROMPT      choose the configuration database at start\n"
                "  MACONLY     MAC-only reporting on\n"
                "  MACONLYREV  MAC-only reporting on, sides reversed\n"
                "  DATABASE    the configuration database to use (a .kvt file)\n"
                "\n"
                "Settings and the default database live in $KORVANE_HOME\n"
                "(default $XDG_CONFIG_HOME/korvane).\n");
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            PrintUsage();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("korvane %s\n", KORVANE_VERSION);
            return 0;
        }
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    // The icon theme is chosen here rather than left to a desktop session,
    // which a bare X server or the offscreen platform does not have.
    ui::InstallPictureTheme();
    int result = CWardlineApp::kExitStartupFailed;
    {
        CWardlineApp app;
        InstallDisplayTemplates(app, app);
        InstallSettingsTemplates(app);
        InstallEventConfigTemplates(app);
        InstallDeviceConfigTemplate(app, app, app.GetConfigEditorHost());
        InstallReportConfigTemplates(app, app);
        InstallLogGroupConfigTemplates(app);
        InstallClassNetworkConfigTemplates(app, app, app.GetConfigEditorHost());
        // The word after the program's name, as typed (Qt has taken its own
        // options out of the arguments).
        const QStringList arguments = QApplication::arguments();
        if (arguments.size() > 1)
            app.SetCommandLine(arguments.at(1).toStdString());
        if (app.InitInstance())
            result = QApplication::exec();
        // Settings that could not be saved make a run that went well end
        // with a code that says so.
        const int exitCode = app.ExitInstance();
        if (result == 0)
            result = exitCode;
    }
    return result;
}
