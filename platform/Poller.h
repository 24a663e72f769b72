// One wait over everything a thread listens to: its queue's event, its
// timers, its stop event and any number of further descriptors (one per
// network adapter on the monitor thread).
#pragma once

#include <cstddef>
#include <vector>

#include <poll.h>

namespace platform {

class Poller {
public:
    // Adds a descriptor to the wait; one already present is kept once.
    void Add(int fd);
    // Takes a descriptor out of the wait; false when it was not in it.
    bool Remove(int fd);
    void Clear();
    std::size_t Size() const { return m_Fds.size(); }

    // Waits until at least one descriptor is readable or timeoutMs
    // milliseconds have passed (negative: no limit). An error or hang-up on
    // a descriptor counts as ready, so that its owner reads it and finds
    // out. Returns the number of ready descriptors, 0 on timeout, -1 on
    // failure (errno tells why). An interrupted wait resumes with the time
    // that is left.
    int Wait(int timeoutMs);

    // After Wait: whether this descriptor was ready.
    bool IsReady(int fd) const;
    // After Wait: the ready descriptors in the order they were added.
    std::vector<int> ReadyFds() const;

private:
    std::vector<pollfd> m_Fds;
};

// Waits for one descriptor to become readable; true when it did within
// timeoutMs milliseconds (negative: no limit).
bool WaitReadable(int fd, int timeoutMs);

} // namespace platform
