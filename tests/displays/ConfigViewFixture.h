// What the class and network configuration window tests share: the
// application started on a database with the networks "LAN" (bound to the
// monitor's adapter, one "High Volume" event) and "WAN" (bound to none), the
// classes "web" (device "srv") and "db" (device "dbsrv"); the configuration
// templates installed on a host that keeps the event editor requests
// instead of opening the editor; the windows opened through view
// administration; and the database read back with the sqlite3 tool.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QStandardItemModel>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/CCfgClass.h"
#include "config/CCfgEvent.h"
#include "config/CConfig.h"
#include "config/CWardlineSystemDoc.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "displays/ClassNetworkConfigTemplates.h"
#include "displays/DisplayTemplates.h"
#include "editors/ConfigEditorHost.h"
#include "editors/ConfigEventList.h"
#include "editors/ConfigViewTexts.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "platform/ui/View.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/DialogScript.h"
#include "tests/support/RefusingTrigger.h"

namespace config_view_test {

using namespace shelltest;

inline constexpr const char* kLanMac = "02:00:00:00:0a:bc";

// The application's configuration side, except that the event editor is
// not opened: the requests are kept.
class RecordingEditorHost : public ConfigEditorHost {
public:
    explicit RecordingEditorHost(ConfigEditorHost& real) : m_Real(real) {}

    ApplicationState& GetApplicationState() override { return m_Real.GetApplicationState(); }
    CWardlineSystemDoc& GetSystemDoc() override { return m_Real.GetSystemDoc(); }
    ExplorerInfo* FindItemInfo(const std::string& name) override { return m_Real.FindItemInfo(name); }
    void OpenEventConfiguration(EventInfo& event, ui::View* owner) override
    {
        m_Opened.push_back(&event);
        m_Calls.push_back(owner != nullptr ? "open" : "open without owner");
    }
    void CloseEventConfiguration(const ui::View*) override { m_Calls.push_back("close"); }
    bool StartDeviceLogging(ExplorerInfo& device) override { return m_Real.StartDeviceLogging(device); }

    std::vector<EventInfo*> m_Opened;
    // "open" and "close", in order; the test adds its own marks.
    std::vector<std::string> m_Calls;

private:
    ConfigEditorHost& m_Real;
};

class ConfigViewTest : public MonitorControlTest {
protected:
    void SetUp() override
    {
        m_Database = MakeConfiguredDatabase({{"LAN", kLanMac}, {"WAN", ""}}, {},
                                            {{"srv", "10.0.0.2", false, "web"}, {"dbsrv", "10.0.0.3", false, "db"}});
        AddRows();
        Start();
    }
    // The windows a test left open close while the configuration is still
    // there.
    void TearDown() override
    {
        CloseWindows();
        MonitorControlTest::TearDown();
    }

    // The class "web" gets a "Low Volume" event and the icon "Router".
    void AddRows()
    {
        CConfig store;
        ASSERT_TRUE(store.Open(std::filesystem::path(m_Database)));
        CCfgClass web;
        web.SetName("web");
        web.SetDescription("front ends");
        web.SetIconName("Router");
        ASSERT_TRUE(store.SaveClass(web, std::string("web"))) << store.GetErrorText();
        CCfgClassEvent event;
        event.SetOwnerName("web");
        event.SetKind(2);
        ASSERT_TRUE(store.SaveClassEvent(event)) << store.GetErrorText();
    }
    // The application on the database, LAN bound to the monitor's adapter.
    void Start()
    {
        StartApp(m_Database);
        ASSERT_NE(m_App, nullptr);
        m_Editors = std::make_unique<RecordingEditorHost>(m_App->GetConfigEditorHost());
        InstallDisplayTemplates(*m_App, *m_App);
        InstallClassNetworkConfigTemplates(*m_App, *m_App, *m_Editors);
        Deliver(AdaptersMessage({kLanMac}));
    }
    // The application ended and started again on the same database.
    void Restart()
    {
        CloseWindows();
        m_App->ExitInstance();
        m_App.reset();
        m_Editors.reset();
        Start();
    }
    void CloseWindows()
    {
        if (!m_App)
            return;
        for (const int which : {CWardlineApp::TEMPLATE_CLASS_CONFIG, CWardlineApp::TEMPLATE_NETWORK_CONFIG,
                                CWardlineApp::TEMPLATE_NETWORK_DISPLAY, CWardlineApp::TEMPLATE_NETWORK_LOGGING})
            if (ui::DocTemplate* documents = m_App->GetTemplate(which))
                for (ui::Document* document : documents->GetDocuments())
                    document->OnCloseDocument();
        Settle();
    }
    static void Settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ExplorerInfo* Class(const std::string& name) { return Find(m_App->GetClassMap(), name); }
    ExplorerInfo* Network(const std::string& name) { return Find(m_App->GetNetworkMap(), name); }
    ExplorerInfo* Device(const std::string& name) { return Find(m_App->GetDeviceMap(), name); }
    static ExplorerInfo* Find(ApplicationState::NameMap& map, const std::string& name)
    {
        const auto found = map.find(name);
        return found != map.end() ? found->second : nullptr;
    }

    // The view of the configuration window of the template (the last one
    // opened), or null.
    template <class ViewT>
    ViewT* OpenedView(int which)
    {
        ui::DocTemplate* documents = m_App->GetTemplate(which);
        if (documents == nullptr || documents->GetDocuments().empty())
            return nullptr;
        ui::Document* document = documents->GetDocuments().back();
        return dynamic_cast<ViewT*>(document->GetFirstView());
    }
    // Whether a window of the template is still open (not closing).
    bool IsOpen(int which)
    {
        Settle();
        ui::DocTemplate* documents = m_App->GetTemplate(which);
        if (documents == nullptr)
            return false;
        for (ui::Document* document : documents->GetDocuments())
            if (ui::View* view = document->GetFirstView())
                if (ui::Frame* frame = view->GetParentFrame(); frame != nullptr && !frame->IsClosing())
                    return true;
        return false;
    }

    template <class WidgetT>
    static WidgetT* Control(QWidget& view, int id)
    {
        return view.findChild<WidgetT*>(QString::number(id));
    }
    static void Press(QWidget& view, int id)
    {
        auto* button = Control<QAbstractButton>(view, id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    // Selects the event list's row, as a click on it does.
    static void SelectEventRow(ConfigEventList& list, int row)
    {
        list.setCurrentIndex(list.GetModel()->index(row, 0));
    }
    // The event menu's entry of that command number.
    static void ChooseMenuCommand(QMenu& menu, int command)
    {
        QAction* action = menu.findChild<QAction*>(QString::number(command));
        ASSERT_NE(action, nullptr) << command;
        action->trigger();
    }

    std::string Rows(const std::string& select) { return SqliteOutput(m_Database, select); }
    std::string Dump() { return SqliteDump(m_Database); }
    void Sql(const std::string& statement)
    {
        const CommandResult result = Sqlite(m_Database, statement);
        ASSERT_EQ(result.status, 0) << result.output;
    }

    std::string m_Database;
    std::unique_ptr<RecordingEditorHost> m_Editors;
};

// Presses the button of that text in a message box.
inline DialogScript::Action PressButtonOf(const char* text)
{
    return [text](QWidget* box) { modal::PressButton(box, QString::fromLatin1(text)); };
}

} // namespace config_view_test
