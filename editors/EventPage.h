// EventPage: a page of the event configuration window. A page edits the
// event record it is given: it loads the record into its controls once
// (OnInitialUpdate) and writes them back only when the window's OK asks
// (SaveSettings). IsModified says whether the user changed something since
// the page was loaded.
#pragma once

#include <QWidget>

#include <memory>

class CCfgEvent;

class EventPage : public QWidget {
    Q_OBJECT

public:
    EventPage(CCfgEvent& record, QWidget* parent = nullptr) : QWidget(parent), m_Record(record) {}

    // Loads the record into the controls; the page is then unmodified.
    virtual void OnInitialUpdate() = 0;
    // Writes the controls into the record.
    virtual void SaveSettings() = 0;
    bool IsModified() const { return m_Modified; }

protected:
    CCfgEvent& GetRecord() const { return m_Record; }
    void SetModified(bool modified = true) { m_Modified = modified; }

private:
    CCfgEvent& m_Record;
    bool m_Modified = false;
};

// The main page of an event kind (network kinds 1001 to 1012 take the page
// of the device kind 1000 lower); null for a kind without one (1013, 1014
// and any kind outside the table). The page is not loaded yet.
std::unique_ptr<EventPage> CreateMainEventPage(int kind, CCfgEvent& record, QWidget* parent = nullptr);
