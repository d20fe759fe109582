#pragma once
// The scan windows' start: where it stands, and the wait for the receiver
// to confirm it: ten 100 ms ticks; the 11th without a confirmation means the
// start failed.
#include <QBasicTimer>
#include <QTimerEvent>
#include <QWidget>
#include <functional>

#include "link/ToolFacts.h"
#include "ui/MessageBox.h"

namespace zr {

// Where a scan window's start stands: nothing asked, asked and waiting for
// the receiver's word, or confirmed by it.
enum class ScanConfirmation { None, Asked, Confirmed };

class CStartWait {
public:
    void Begin(QObject* timerOwner)
    {
        m_confirmation = ScanConfirmation::Asked;
        m_countdown = kTicks;
        m_timer.start(kTickMs, timerOwner);
    }
    // A timer event: false when it is not this wait's. `timedOut` is set on
    // the tick that ends the wait unconfirmed.
    bool Waiting() const { return m_timer.isActive(); }
    bool OnTimer(int timerId, bool confirmed, bool& timedOut)
    {
        timedOut = false;
        if (timerId != m_timer.timerId())
            return false;
        // A confirmation is one whenever it came, the last tick's included:
        // the wait never reports a failed start the receiver confirmed.
        if (confirmed) {
            m_timer.stop();
            return true;
        }
        if (m_countdown > 0) {
            --m_countdown;
            return true;
        }
        m_timer.stop();
        timedOut = true;
        return true;
    }

    // The receiver confirmed the start (its acknowledgement, or its state
    // seen scanning); Clear: no start stands (stopped, idle, or failed).
    void Confirm() { m_confirmation = ScanConfirmation::Confirmed; }
    void Clear() { m_confirmation = ScanConfirmation::None; }
    ScanConfirmation Confirmation() const { return m_confirmation; }

    // The scan windows' timer events: false when `e` is another timer's. When
    // the wait ends unconfirmed, the user is told, the start cleared, and
    // `backToIdle` gives the window its idle look again.
    bool OnTimerEvent(QTimerEvent* e, QWidget* window, const std::function<void()>& backToIdle)
    {
        bool timedOut = false;
        if (!OnTimer(e->timerId(), m_confirmation == ScanConfirmation::Confirmed, timedOut))
            return false;
        if (timedOut) {
            ShowMessage(window, kCannotStartScanningText);
            Clear();
            backToIdle();
        }
        return true;
    }

private:
    static constexpr int kTicks = 10;
    static constexpr int kTickMs = 100;
    QBasicTimer m_timer;
    int m_countdown = 0;
    ScanConfirmation m_confirmation = ScanConfirmation::None;
};

} // namespace zr
