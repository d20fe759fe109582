/*
 * Holds a logind sleep-and-idle inhibitor lock over the system D-Bus while asked, and reports
 * resumes from logind's PrepareForSleep signal through the callback given at construction. Acquire
 * keeps a duplicate of the returned file descriptor; the lock lasts until Release closes it, which
 * the destructor also does. Without a system bus the constructor and Acquire do nothing.
 */
#include "app/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <unistd.h>

namespace zr {

namespace {
constexpr char kService[] = "org.freedesktop.login1";

// Without a system bus there is no login manager to ask; do not even start
// Qt's D-Bus thread then.
bool SystemBusPresent()
{
    const QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // The bus counts as present when its address variable is set or the usual socket file exists.
    return !address.isEmpty() || ::access("/run/dbus/system_bus_socket", F_OK) == 0;
}
constexpr char kPath[] = "/org/freedesktop/login1";
constexpr char kInterface[] = "org.freedesktop.login1.Manager";
} // namespace

CSleepInhibitor::CSleepInhibitor(std::function<void()> onResume) : m_onResume(std::move(onResume))
{
    if (!SystemBusPresent())
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected())
        bus.connect(kService, kPath, kInterface, "PrepareForSleep", this, SLOT(OnPrepareForSleep(bool)));
}

CSleepInhibitor::~CSleepInhibitor()
{
    Release();
}

void CSleepInhibitor::Acquire()
{
    // A second Acquire while the lock is held does nothing.
    if (m_fd >= 0 || !SystemBusPresent())
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return; // no login manager: nothing to hold
    QDBusInterface manager(kService, kPath, kInterface, bus);
    if (!manager.isValid())
        return;
    QDBusReply<QDBusUnixFileDescriptor> reply =
        manager.call("Inhibit", "sleep:idle", "ZR-Q6930 Maintenance Software", "Receivers are connected", "block");
    if (reply.isValid() && reply.value().isValid())
        m_fd = ::dup(reply.value().fileDescriptor());
    m_held = m_fd >= 0;
}

void CSleepInhibitor::Release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_held = false;
}

void CSleepInhibitor::OnPrepareForSleep(bool sleeping)
{
    // PrepareForSleep(false) means the system has woken; true, going to sleep, is ignored.
    if (!sleeping && m_onResume)
        m_onResume();
}

} // namespace zr
