// The user-interface thread's queue drained on the Qt event loop.
#include "platform/ui/QueueDispatcher.h"

#include <QMetaObject>

namespace ui {

QueueDispatcher::QueueDispatcher(platform::ThreadQueue& queue, DispatchFunction dispatch, QObject* parent)
    : QObject(parent), m_Queue(queue), m_Dispatch(std::move(dispatch))
{
    m_Queue.SetWakeHook([this] { Wake(); });
    // What was posted before the hook existed woke nobody.
    if (m_Queue.Size() > 0)
        Wake();
}

QueueDispatcher::~QueueDispatcher()
{
    // Taking the hook out waits for a hook call in progress (both hold the
    // queue's lock); a drain already scheduled dies with this object.
    m_Queue.SetWakeHook({});
}

void QueueDispatcher::Wake()
{
    if (m_Scheduled.exchange(true))
        return; // a drain is pending and will take this message too
    QMetaObject::invokeMethod(this, &QueueDispatcher::OnScheduledDrain, Qt::QueuedConnection);
}

void QueueDispatcher::OnScheduledDrain()
{
    // Cleared before taking anything: a post from now on schedules a new
    // drain, so no message is left waiting.
    m_Scheduled.store(false);
    Drain();
}

std::size_t QueueDispatcher::Drain()
{
    // At most what is queued now, so that a steady stream of posts cannot
    // keep the event loop from painting; the rest waits for the next turn.
    const std::size_t limit = m_Queue.Size();
    std::size_t dispatched = 0;
    while (dispatched < limit) {
        std::optional<platform::QueueEntry> entry = m_Queue.Get();
        if (!entry)
            break;
        ++dispatched;
        if (m_Dispatch)
            m_Dispatch(*entry);
    }
    if (m_Queue.Size() > 0 && !m_Scheduled.exchange(true))
        QMetaObject::invokeMethod(this, &QueueDispatcher::OnScheduledDrain, Qt::QueuedConnection);
    return dispatched;
}

} // namespace ui
