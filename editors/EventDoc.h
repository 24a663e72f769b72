// EventDoc: the document of an event configuration window. It holds the
// edited event entry and the configuration view that opened the window (its
// owner). The owner's document owns the event, so when the owner goes the
// window closes at once and forgets the event: nothing is written into an
// event that may already be gone.
// User-interface thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>

#include "platform/ui/Document.h"
#include "platform/ui/View.h"

class EventInfo;

class EventDoc : public ui::Document {
public:
    EventDoc();
    ~EventDoc() override;

    void SetEventInfo(EventInfo* event) { m_EventInfo = event; }
    // The edited event; null once the owner has gone.
    EventInfo* GetEventInfo() const { return m_EventInfo; }
    // The event's kind (0 without an event).
    int GetKind() const;

    // The owner view; the window closes, writing nothing, when it goes.
    void SetOwnerView(ui::View* owner);
    ui::View* GetOwnerView() const { return m_OwnerView.data(); }
    // True while the window may still write into the event: it has one, and
    // the owner it was opened for (if any) is still there.
    bool IsEventAlive() const { return m_EventInfo != nullptr && !m_OwnerLost; }

    // "<object name>:Configure <kind name>", e.g. "Server1:Configure High
    // Traffic Volume"; empty without an event.
    std::string FormatTitle() const;

private:
    void OnOwnerDestroyed();

    EventInfo* m_EventInfo = nullptr;
    QPointer<ui::View> m_OwnerView;
    bool m_OwnerLost = false;
    // The owner's destruction is watched through this object, so that the
    // watch ends with the document.
    std::unique_ptr<QObject> m_OwnerWatch;
};
