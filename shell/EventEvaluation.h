// EventEvaluation: the event handler's evaluation of a value measured for a
// configured event (an alarm threshold crossed in the monitor, a failed
// active test), as the application hands it on. EventAlarmRequest is the
// registry owner of such a request: an alarm installed in the monitor, or
// an active test's response event, names its event entry by the id of one.
#pragma once

#include "foundation/RequestRegistry.h"

class EventInfo;

class EventEvaluation {
public:
    virtual ~EventEvaluation() = default;

    // `value` as measured (truncated toward zero); `crossedUpward` when the
    // upper level was crossed rising.
    virtual void EvaluateEvent(EventInfo& event, int value, bool crossedUpward) = 0;
};

class EventAlarmRequest final : public RequestOwner {
public:
    explicit EventAlarmRequest(EventInfo& event) : m_Event(event) {}
    EventInfo& GetEvent() const { return m_Event; }

private:
    EventInfo& m_Event;
};
