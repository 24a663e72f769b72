// EventEditorOwner: a view that opens the event editor on one of its events.
// The editor tells it, through a queued call once the editor's OK or Cancel
// is done, so that the view refills its event list.
#pragma once

class EventEditorOwner {
public:
    virtual ~EventEditorOwner() = default;
    virtual void OnEventEditorClosed() = 0;
};
