// The log views of the running program: the "All" tab of the "Log" bar,
// the " : Log" tab of a device window and the log windows view
// administration opens for a log group or for all events. An event of a
// device shows where it belongs and is acknowledged everywhere at once; a
// system event shows only where all events are shown; the "Log" bar starts
// again with one tab "All" (still showing what is active) when a log group
// is deleted. Pictures of the "All" tab and a log window are saved for a
// person.
#include <QCoreApplication>
#include <QPointer>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/CCfgEvent.h"
#include "config/CCfgLogGroupLevel.h"
#include "config/CWardlineSystemDoc.h"
#include "config/EventInfo.h"
#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/DeviceFrm.h"
#include "displays/DisplayTemplates.h"
#include "events/LogDoc.h"
#include "events/LogTemplateDoc.h"
#include "events/LogView.h"
#include "events/OutputWindow.h"
#include "platform/ui/CommandTarget.h"
#include "platform/ui/DocTemplate.h"
#include "shell/CMainFrame.h"
#include "shell/ViewAdmin.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/support/Screenshot.h"

namespace {

using App = CWardlineApp;

class LogViewWindowsTest : public shelltest::MonitorControlTest {
protected:
    void SetUp() override
    {
        StartApp(MakeConfiguredDatabase({}, {}, {{"srv", "10.0.0.2"}, {"db", "10.0.0.3"}}));
        ASSERT_FALSE(HasFatalFailure());
        InstallDisplayTemplates(*m_App, *m_App);
        CWardlineSystemDoc& system = m_App->GetSystemDoc();
        m_GroupG = system.CreateLogGroup("G");
        system.CreateLogGroup("H");
        CCfgLogGroupLevel* high = system.CreateLogGroupLevel("G", "High");
        high->SetAcknowledgeRequired(true);
        high->SetAutoAcknowledgeMinutes(5);
        // The start-up's own system events are reset: the views start empty.
        while (!Log().GetActiveEvents().empty())
            Log().ClearActiveEvent(*Log().GetActiveEvents().begin()->second);
        Settle();
        ASSERT_EQ(AllTab().GetRowCount(), 0);
    }

    ~LogViewWindowsTest() override
    {
        // The rows of the test's events go before the events.
        if (m_App && m_App->GetLogDoc() != nullptr)
            for (const auto& event : m_Events)
                m_App->GetLogDoc()->WithdrawEvent(*event);
        Settle();
    }

    ViewAdmin& Admin() { return m_App->GetViewAdministration(); }
    LogDoc& Log() { return *m_App->GetLogDoc(); }
    ExplorerInfo& Device(const std::string& name) { return *m_App->GetDeviceMap().at(name); }

    // A "High Traffic Volume" event of a device in group G, level High.
    EventInfo& DeviceEvent(const std::string& device)
    {
        auto record = std::make_unique<CCfgEvent>();
        record->SetKind(EVENT_HIGH_TRAFFIC_VOLUME);
        record->SetPrimaryGroup("G");
        record->SetPrimaryLevel("High");
        record->SetMessageText("traffic over the limit");
        auto event = std::make_unique<EventInfo>();
        event->SetKind(EVENT_HIGH_TRAFFIC_VOLUME);
        event->SetObjectType(EventInfo::kObjectDevice);
        event->SetConfigObject(Device(device).GetDevice());
        event->SetEventRecord(record.get());
        event->SetOwner(&Device(device));
        m_Records.push_back(std::move(record));
        m_Events.push_back(std::move(event));
        return *m_Events.back();
    }

    OutputWindow& Output() { return *m_App->GetMainFrame()->GetOutputWindow(); }
    LogView& AllTab() { return *Output().GetLogView(0); }

    // The log tab of the device's (only) window.
    LogView* DeviceTab(const std::string& device)
    {
        for (ui::Document* document : m_App->GetTemplate(App::TEMPLATE_DEVICE_DISPLAY)->GetDocuments())
            for (ui::Frame* frame : document->GetFrames())
                if (auto* deviceFrame = dynamic_cast<DeviceFrm*>(frame))
                    if (deviceFrame->GetDocument() != nullptr &&
                        deviceFrame->GetDocument()->GetExplorerItem() == &Device(device))
                        return qobject_cast<LogView*>(deviceFrame->GetLogView());
        return nullptr;
    }

    // The view of the log window opened with `name`.
    LogView* LogWindow(const std::string& name)
    {
        for (ui::Document* document : m_App->GetTemplate(App::TEMPLATE_LOG_VIEW)->GetDocuments()) {
            auto* log = dynamic_cast<LogTemplateDoc*>(document);
            if (log != nullptr && log->GetLogGroupName() == name)
                return dynamic_cast<LogView*>(document->GetFirstView());
        }
        return nullptr;
    }

    static std::vector<std::string> Column(const LogView* view, int column)
    {
        std::vector<std::string> texts;
        for (int row = 0; view != nullptr && row < view->GetRowCount(); ++row)
            texts.push_back(view->GetRowText(row, column));
        return texts;
    }

    static void Settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ExplorerInfo* m_GroupG = nullptr;
    std::vector<std::unique_ptr<CCfgEvent>> m_Records;
    std::vector<std::unique_ptr<EventInfo>> m_Events;
};

TEST_F(LogViewWindowsTest, ADeviceEventShowsWhereItBelongsAndIsAcknowledgedInEveryView)
{
    ASSERT_TRUE(Admin().OpenDeviceView(Device("srv")));
    ASSERT_TRUE(Admin().OpenDeviceView(Device("db")));
    Admin().OpenLogView("G");
    Admin().OpenLogView("H");
    Settle();
    LogView* srvTab = DeviceTab("srv");
    LogView* dbTab = DeviceTab("db");
    LogView* groupG = LogWindow("G");
    LogView* groupH = LogWindow("H");
    ASSERT_NE(srvTab, nullptr);
    ASSERT_NE(dbTab, nullptr);
    ASSERT_NE(groupG, nullptr);
    ASSERT_NE(groupH, nullptr);
    EXPECT_EQ(srvTab->GetFilterMode(), LogView::FILTER_DEVICE);
    EXPECT_EQ(srvTab->GetDeviceName(), "srv");

    Log().RaiseEvent(DeviceEvent("srv"), platform::OleDateTime::GetCurrentTime());
    Settle();
    const std::vector<std::string> srv{"srv"};
    EXPECT_EQ(Column(&AllTab(), LogView::COLUMN_OBJECT), srv);
    EXPECT_EQ(Column(srvTab, LogView::COLUMN_OBJECT), srv);
    EXPECT_EQ(Column(groupG, LogView::COLUMN_OBJECT), srv);
    EXPECT_EQ(Column(groupG, LogView::COLUMN_GROUP), std::vector<std::string>{"High"});
    EXPECT_EQ(groupH->GetRowCount(), 0);
    EXPECT_EQ(dbTab->GetRowCount(), 0);

    // Acknowledged from the row's popup in the "All" tab; the main window
    // keeps the row as its selected event.
    AllTab().SetHitRow(0);
    EXPECT_EQ(m_App->GetMainFrame()->GetSelectedEvent(), AllTab().GetRowEntryId(0));
    ui::RouteCommand(LogView::ID_LOG_ACKNOWLEDGE, &AllTab());
    Settle();
    const std::vector<std::string> ack{"Ack"};
    EXPECT_EQ(Column(&AllTab(), LogView::COLUMN_STATUS), ack);
    EXPECT_EQ(Column(srvTab, LogView::COLUMN_STATUS), ack);
    EXPECT_EQ(Column(groupG, LogView::COLUMN_STATUS), ack);
    SaveScreenshot(*m_App->GetMainFrame(), QStringLiteral("LogViewAllTab"));
    groupG->GetParentFrame()->resize(760, 220);
    Settle();
    SaveScreenshot(*groupG->GetParentFrame(), QStringLiteral("LogViewGroupWindow"));

    // Closing the device window takes its tab off the event log's list.
    srvTab->GetParentFrame()->close();
    Settle();
    Log().RaiseEvent(DeviceEvent("srv"), platform::OleDateTime::GetCurrentTime());
    Settle();
    EXPECT_EQ(AllTab().GetRowCount(), 2);
}

TEST_F(LogViewWindowsTest, ASystemEventShowsOnlyWhereAllEventsAreShown)
{
    ASSERT_TRUE(Admin().OpenDeviceView(Device("srv")));
    Admin().OpenLogView("G");
    Admin().OpenLogView("");
    Settle();
    m_App->AddSystemEvent(492, std::string());
    Settle();
    const std::vector<std::string> system{"System"};
    EXPECT_EQ(Column(&AllTab(), LogView::COLUMN_OBJECT), system);
    EXPECT_EQ(Column(LogWindow(""), LogView::COLUMN_OBJECT), system);
    EXPECT_EQ(DeviceTab("srv")->GetRowCount(), 0);
    EXPECT_EQ(LogWindow("G")->GetRowCount(), 0);
}

TEST_F(LogViewWindowsTest, DeletingALogGroupLeavesOneTabAllWithTheActiveEntriesAndClosesItsWindow)
{
    Admin().OpenLogView("G");
    Settle();
    Log().RaiseEvent(DeviceEvent("db"), platform::OleDateTime::GetCurrentTime());
    m_App->AddSystemEvent(492, std::string());
    Settle();
    ASSERT_EQ(AllTab().GetRowCount(), 2);
    // Held weakly: the old tab's memory may be reused by the new one.
    const QPointer<LogView> before = &AllTab();

    ASSERT_NE(m_GroupG, nullptr);
    ASSERT_TRUE(m_App->GetSystemDoc().DeleteLogGroup(*m_GroupG->GetLogGroup()));
    Settle();
    ASSERT_EQ(Output().GetTabWindow()->count(), 1);
    EXPECT_EQ(Output().GetTabWindow()->tabText(0).toStdString(), "All");
    EXPECT_NE(&AllTab(), before);
    EXPECT_EQ(AllTab().GetRowCount(), 2);
    EXPECT_EQ(LogWindow("G"), nullptr);

    // As after a configuration load: the tabs start again with what is active.
    m_App->ResetLogTabs();
    Settle();
    ASSERT_EQ(Output().GetTabWindow()->count(), 1);
    EXPECT_EQ(AllTab().GetRowCount(), 2);
    // The new tab hears of later events.
    m_App->AddSystemEvent(493, std::string());
    Settle();
    EXPECT_EQ(AllTab().GetRowCount(), 3);
}

} // namespace
