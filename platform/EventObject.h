// A manual-reset event on an eventfd: set by any thread, waited on alone or
// inside a thread's poll together with its queue, timers and adapters.
#pragma once

namespace platform {

class EventObject {
public:
    // Creates the event in the reset state. Throws std::system_error when
    // the system has no descriptor left.
    EventObject();
    ~EventObject();

    EventObject(const EventObject&) = delete;
    EventObject& operator=(const EventObject&) = delete;

    // Signals the event; it stays signalled until Reset.
    void Set();
    // Clears the event.
    void Reset();
    // True when the event is signalled within timeoutMs milliseconds
    // (negative: wait without limit; 0: just test). Does not reset it.
    bool Wait(int timeoutMs) const;
    // Readable while the event is signalled.
    int fd() const { return m_Fd; }

private:
    int m_Fd;
};

} // namespace platform
