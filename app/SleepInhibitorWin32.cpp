/*
 * Keeps the system awake through KeepSystemAwake while held, and reports resumes through a native
 * event filter installed on the application that watches WM_POWERBROADCAST. The filter gets its
 * own copy of the callback. The destructor removes the filter, only if the application object
 * still exists, and then releases. OnPrepareForSleep does nothing here.
 */
#include "app/SleepInhibitor.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include "platform/Process.h"

#include <windows.h>

namespace zr {

namespace {

// Windows tells every top-level window of a resume with WM_POWERBROADCAST.
class CPowerBroadcastFilter : public QAbstractNativeEventFilter {
public:
    explicit CPowerBroadcastFilter(std::function<void()> onResume) : m_onResume(std::move(onResume)) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "windows_generic_MSG" || !message)
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_POWERBROADCAST && (msg->wParam == PBT_APMRESUMEAUTOMATIC || msg->wParam == PBT_APMRESUMESUSPEND) && m_onResume) {
            // Both arrive after a sleep the user ended: report it once.
            const DWORD now = ::GetTickCount();
            // Both resume messages may follow one wake, so a second within 5000 ms is dropped: a
            // report at 10000 ms and another message at 10200 ms give 200, and nothing more is
            // reported. Unsigned subtraction keeps the difference right when GetTickCount wraps.
            if (!m_reported || now - m_lastReport > 5000)
                m_onResume();
            m_reported = true;
            m_lastReport = now;
        }
        // Returning false lets Qt go on handling the message.
        return false; // Qt and the window see it as well
    }

private:
    std::function<void()> m_onResume;
    bool m_reported = false;
    DWORD m_lastReport = 0;
};

} // namespace

CSleepInhibitor::CSleepInhibitor(std::function<void()> onResume) : m_onResume(std::move(onResume))
{
    m_filter = std::make_unique<CPowerBroadcastFilter>(m_onResume);
    QCoreApplication::instance()->installNativeEventFilter(m_filter.get());
}

CSleepInhibitor::~CSleepInhibitor()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(m_filter.get());
    Release();
}

void CSleepInhibitor::Acquire()
{
    // The lock counts as held only if KeepSystemAwake succeeded, so a failed Acquire can be tried
    // again.
    if (!m_held)
        m_held = KeepSystemAwake(true);
}

void CSleepInhibitor::Release()
{
    if (m_held)
        KeepSystemAwake(false);
    m_held = false;
}

void CSleepInhibitor::OnPrepareForSleep(bool) {}

} // namespace zr
