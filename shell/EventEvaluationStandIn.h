// EventEvaluationStandIn: stands in for the event handler's evaluation until
// the event handler exists: no event is raised or cleared.
#pragma once

#include "shell/EventEvaluation.h"

class EventEvaluationStandIn : public EventEvaluation {
public:
    void EvaluateEvent(EventInfo&, int, bool) override {}
};
