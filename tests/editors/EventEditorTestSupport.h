// What the event window tests share: a fake event-editor host on the test's
// configuration, an owner view that counts how often it was told the editor
// closed, and a fixture that opens the event window on an event of the
// loaded configuration through a document template of its own.
#pragma once

#include <QApplication>
#include <QPainter>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EditorsTestSupport.h"
#include "config/CCfgEvent.h"
#include "config/EventInfo.h"
#include "editors/ConfigEventView.h"
#include "editors/EventDoc.h"
#include "editors/EventEditorHost.h"
#include "editors/EventEditorOwner.h"
#include "editors/EventFrm.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/MainWindowBase.h"

namespace event_editor_test {

class EventEditorHostFake : public EventEditorHost {
public:
    explicit EventEditorHostFake(CWardlineSystemDoc& doc) : m_Doc(doc)
    {
        ProtocolBitMap bits;
        BuildProtocolTableMaps(m_Rows, bits);
        // Sixteen pictures, each a colour of its own, so a test can tell
        // which one a layer shows.
        for (int index = 0; index < 16; ++index) {
            QPixmap picture(16, 16);
            picture.fill(QColor::fromHsv(index * 22, 200, 200));
            m_Images.push_back(picture);
        }
    }

    bool IsEventEditorOpen() override { return m_Open; }
    void SetEventEditorOpen(bool open) override
    {
        m_Open = open;
        m_FlagChanges.push_back(open);
    }
    CWardlineSystemDoc& GetSystemDoc() override { return m_Doc; }
    const ProtocolRowMap& GetProtocolRowMap() override { return m_Rows; }
    std::vector<QPixmap> GetProtocolTreeImages() override { return m_Images; }

    bool m_Open = false;
    std::vector<bool> m_FlagChanges;
    std::vector<QPixmap> m_Images;

private:
    CWardlineSystemDoc& m_Doc;
    ProtocolRowMap m_Rows;
};

// A configuration view that opened the event editor.
class OwnerView : public ui::View, public EventEditorOwner {
public:
    void OnEventEditorClosed() override { ++m_ClosedCalls; }
    int m_ClosedCalls = 0;
};

// Whether `picture` is the same image as `expected` (same pixels).
inline bool SamePicture(const QIcon& icon, const QPixmap& expected)
{
    return !icon.isNull() && icon.pixmap(16, 16).toImage() == expected.toImage();
}

// A configuration with the device srv and its event rows given, a network
// lan with its event rows, and the log group Alarms with the levels High
// and Low; then the event window is opened with Open.
class EventWindowTest : public editors_test::EditorTest {
protected:
    void TearDown() override
    {
        CloseAll();
        editors_test::EditorTest::TearDown();
    }

    // Loads the configuration after the rows of `sql`.
    void LoadSite(const std::string& sql)
    {
        Sql("INSERT INTO CFGDEVICE (DEVName, AddressType, Address) VALUES ('srv', 2, '10.0.0.5');"
            "INSERT INTO CFGNETWORK (NETWORKNAME, AdapterAddress) VALUES ('lan', '');"
            "INSERT INTO CFGLOGGROUP (LOGGROUP_NAME) VALUES ('Alarms');"
            "INSERT INTO CFGLOGGROUP_LEVEL (LOGGROUPNAME, LevelName) VALUES ('Alarms', 'High'), ('Alarms', 'Low');" +
            sql);
        ASSERT_TRUE(Load());
        m_Host = std::make_unique<EventEditorHostFake>(Doc());
    }

    // The first event of the device or network of that name.
    EventInfo* EventOf(const std::string& name)
    {
        ExplorerInfo* item = App().FindItem(0, name);
        if (item == nullptr)
            item = App().FindItem(1, name);
        if (item == nullptr || item->GetEventCount() == 0)
            return nullptr;
        return item->GetEvent(0);
    }

    // Opens the window on `event` for `owner`, as view administration does.
    ConfigEventView* Open(EventInfo* event, ui::View* owner,
                          ConfigEventView::MainPageFactory mainPages = nullptr)
    {
        if (m_Main == nullptr)
            m_Main = std::make_unique<ui::MainWindowBase>();
        if (m_Template == nullptr) {
            m_Template = std::make_unique<ui::DocTemplate>(
                128, [] { return std::make_unique<EventDoc>(); }, [] { return new EventFrm; },
                [this]() -> ui::View* {
                    auto* view = new ConfigEventView(*m_Host);
                    if (m_MainPages)
                        view->SetMainPageFactory(m_MainPages);
                    return view;
                });
        }
        m_MainPages = std::move(mainPages);
        auto* document = static_cast<EventDoc*>(m_Template->CreateNewDocument());
        if (document == nullptr)
            return nullptr;
        document->SetEventInfo(event);
        document->SetOwnerView(owner);
        ui::Frame* frame = m_Template->CreateNewFrame(document);
        if (frame == nullptr)
            return nullptr;
        document->SetTitle(document->FormatTitle());
        m_Template->InitialUpdateFrame(frame, document, true);
        m_Frame = frame;
        return dynamic_cast<ConfigEventView*>(frame->widget());
    }

    // Runs what was posted (the owner's call, the frame's close and its
    // deletion).
    static void Settle()
    {
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void CloseAll()
    {
        m_Template.reset();
        Settle();
        m_Main.reset();
    }

    std::unique_ptr<EventEditorHostFake> m_Host;
    std::unique_ptr<ui::MainWindowBase> m_Main;
    std::unique_ptr<ui::DocTemplate> m_Template;
    ConfigEventView::MainPageFactory m_MainPages;
    QPointer<ui::Frame> m_Frame;
};

} // namespace event_editor_test
