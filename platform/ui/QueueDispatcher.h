// Runs a thread queue's messages on the Qt event loop of the thread that
// owns the dispatcher. Posting threads only wake the loop: the queue's wake
// hook schedules one drain (however many messages arrive before it runs);
// the drain takes the queued entries in order and hands each to the
// dispatch function on the Qt thread.
#pragma once

#include <QObject>

#include <atomic>
#include <cstddef>
#include <functional>

#include "platform/ThreadQueue.h"

namespace ui {

class QueueDispatcher : public QObject {
    Q_OBJECT

public:
    using DispatchFunction = std::function<void(const platform::QueueEntry&)>;

    // Installs the wake hook of `queue`; entries already queued are drained
    // at the next turn of the event loop.
    QueueDispatcher(platform::ThreadQueue& queue, DispatchFunction dispatch, QObject* parent = nullptr);
    // Removes the wake hook; what is still queued stays in the queue.
    ~QueueDispatcher() override;

    QueueDispatcher(const QueueDispatcher&) = delete;
    QueueDispatcher& operator=(const QueueDispatcher&) = delete;

    // Takes and dispatches what the queue holds now (on the dispatcher's
    // thread); returns how many entries were dispatched.
    std::size_t Drain();

private:
    // From any thread, with the queue locked: schedules a drain unless one
    // is pending.
    void Wake();
    void OnScheduledDrain();

    platform::ThreadQueue& m_Queue;
    DispatchFunction m_Dispatch;
    std::atomic<bool> m_Scheduled{false};
};

} // namespace ui
