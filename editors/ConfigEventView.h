// ConfigEventView: the form view of the event configuration window. Its tab
// window holds the event kind's main page under "Main" (none for a kind
// without one), then "Filter" and "Report". The pages edit the event's
// record only when OK asks them to; OK then tells the owner view (queued,
// once the click has returned) and closes the window. Cancel tells the
// owner and closes without writing. Closing the window any other way, or
// the owner going, writes nothing and tells nobody. While the window is open
// the application's event-editor-open flag is set.
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/View.h"

class CCfgEvent;
class EventDoc;
class EventEditorHost;
class EventPage;
class EventPSFilter;
class EventPSReport;
class QTabWidget;

class ConfigEventView : public ui::View {
    Q_OBJECT

public:
    static constexpr int IDD = 220;
    static constexpr int ID_OK = 1;
    static constexpr int ID_CANCEL = 2;

    // Makes the main page of an event kind (null for a kind without one).
    using MainPageFactory = std::function<std::unique_ptr<EventPage>(int kind, CCfgEvent& record)>;

    explicit ConfigEventView(EventEditorHost& host, QWidget* parent = nullptr);
    ~ConfigEventView() override;

    // The kind pages are CreateMainEventPage's unless another maker is set
    // before the initial update.
    void SetMainPageFactory(MainPageFactory factory) { m_MainPageFactory = std::move(factory); }

    // Sets the event-editor-open flag, builds the pages and loads them, and
    // sizes the frame.
    void OnInitialUpdate() override;
    // Every page writes into the record; the owner is told; the window closes.
    void OnOK();
    // The owner is told; the window closes; nothing is written.
    void OnCancel();

    EventDoc* GetEventDoc() const;
    // The edited record of a device, class or network event; null for any
    // other event and once the owner has gone.
    CCfgEvent* GetCfgEvent() const;
    // The edited event's object type (0 without one).
    int GetObjectType() const;
    void SetModified(bool modified) { m_Modified = modified; }
    bool IsModified() const { return m_Modified; }

    QTabWidget* GetTabs() const { return m_Tabs; }
    EventPage* GetMainPage() const { return m_MainPage; }
    EventPSFilter* GetFilterPage() const { return m_FilterPage; }
    EventPSReport* GetReportPage() const { return m_ReportPage; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TellOwner();
    void ReleaseEditorFlag();
    void CloseWindow();

    EventEditorHost& m_Host;
    MainPageFactory m_MainPageFactory;
    QTabWidget* m_Tabs = nullptr;
    EventPage* m_MainPage = nullptr;
    EventPSFilter* m_FilterPage = nullptr;
    EventPSReport* m_ReportPage = nullptr;
    bool m_Modified = false;
    bool m_Built = false;
    bool m_HoldsEditorFlag = false;
    bool m_Finished = false;
};
