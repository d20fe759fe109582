/*
 * Workers call Enqueue under m_mutex. The first Enqueue since the last drain sets m_wakePending
 * and wakes the owning thread, either through m_wake (whose notifier calls Drain) or through a
 * posted kWakeEvent. Drain then takes tasks one at a time and clears m_wakePending only when it
 * finds the queue empty. ServeUntil waits on m_changed and drains by itself. RunAndWait blocks its
 * caller until its task has run there.
 */
#include "ui/UiThreadQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QThread>
#include <chrono>
#include <utility>

namespace zr {

namespace {
// Registered once, so this event type is distinct from any other registered type.
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}

CUiThreadQueue::CUiThreadQueue(QObject* parent) : QObject(parent)
{
    // With no usable descriptor, no notifier is made, and Notify falls back to a posted event
    // whenever Signal reports failure.
    if (m_wake.Fd() >= 0) {
        m_notifier = new QSocketNotifier(m_wake.Fd(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &CUiThreadQueue::Drain);
    }
}

CUiThreadQueue::~CUiThreadQueue()
{
    delete m_notifier;
}

void CUiThreadQueue::Enqueue(std::function<void()> task)
{
    bool wake;
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        // std::exchange returns the old flag, so only the Enqueue that finds no wake-up pending
        // sends one. Later ones before the drain ride on it.
        wake = !std::exchange(m_wakePending, true);
    }
    Notify(wake);
}

void CUiThreadQueue::EnqueueAll(std::vector<std::function<void()>> tasks)
{
    bool wake;
    {
        std::lock_guard lock(m_mutex);
        for (auto& task : tasks)
            m_tasks.push_back(std::move(task));
        wake = !std::exchange(m_wakePending, true);
    }
    Notify(wake);
}

void CUiThreadQueue::Notify(bool wakeThread)
{
    // Always notified, even when no thread wake is sent, so a ServeUntil that is waiting sees the
    // new task at once.
    m_changed.notify_all();
    if (!wakeThread)
        return; // a wake-up is on its way and the drain takes everything
    if (m_wake.Signal())
        return;
    QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
}

bool CUiThreadQueue::event(QEvent* e)
{
    if (e->type() == kWakeEvent) {
        Drain();
        return true;
    }
    return QObject::event(e);
}

void CUiThreadQueue::Drain()
{
    // Cleared before taking tasks, so the notifier does not fire again for a wake-up this drain is
    // already serving.
    m_wake.Clear();
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) {
                // Reset in the same locked step that sees the queue empty. An Enqueue racing with
                // the end either lands first and is run here, or finds the flag false and sends a
                // fresh wake-up.
                m_wakePending = false;
                return;
            }
            // The task is moved out and the lock released before it runs, so a task may enqueue
            // more without deadlocking.
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task(); // may open a message box and so run this loop again: each task runs once
    }
}

void CUiThreadQueue::Wake()
{
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

void CUiThreadQueue::ServeUntil(const std::function<bool()>& finished)
{
    while (!finished()) {
        {
            std::unique_lock lock(m_mutex);
            // Sleeps at most 10 ms or until a task is queued. The lock is dropped before Drain,
            // which takes it itself.
            m_changed.wait_for(lock, std::chrono::milliseconds(10), [this] { return !m_tasks.empty(); });
        }
        Drain();
    }
}

std::function<void()> CUiThreadQueue::HandlerTask(const LinkEvent& event)
{
    // Copies the event and reads m_linkHandler only when run, so the handler present at that
    // moment receives it.
    return [this, event] {
        if (m_linkHandler)
            m_linkHandler(event);
    };
}

void CUiThreadQueue::Post(const LinkEvent& event)
{
    Enqueue(HandlerTask(event));
}

void CUiThreadQueue::PostAll(const std::vector<LinkEvent>& events)
{
    // One task per event: a handler that opens a message box runs the
    // queue again, and what follows must still come in order.
    std::vector<std::function<void()>> tasks;
    tasks.reserve(events.size());
    for (const LinkEvent& e : events)
        tasks.push_back(HandlerTask(e));
    EnqueueAll(std::move(tasks));
}

void CUiThreadQueue::PostTask(std::function<void()> task)
{
    Enqueue(std::move(task));
}

void CUiThreadQueue::RunAndWait(const std::function<void()>& fn)
{
    // On the queue's own thread the call runs directly, since waiting for a drain that the same
    // thread must perform would never end.
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    // Capturing fn by reference holds because this call does not return until the task has run.
    Enqueue([done, &fn] {
        fn();
        std::lock_guard lock(done->mutex);
        done->done = true;
        done->cv.notify_one();
    });
    std::unique_lock lock(done->mutex);
    // The predicate guards against spurious wake-ups.
    done->cv.wait(lock, [&] { return done->done; });
}

} // namespace zr
