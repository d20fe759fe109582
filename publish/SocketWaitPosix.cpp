/*
 * The POSIX side of the socket wait: a non-blocking pipe is the wake-up, and poll watches it
 * together with the broker's socket.
 */
#include "publish/SocketWait.h"

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zr {

bool CWakeUp::Open(std::string& error)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        error = "cannot make a wake-up pipe";
        return false;
    }
    // Both ends are non-blocking: Signal never stalls a producing thread when the pipe is full,
    // since a full pipe is already readable, and Drain stops at EAGAIN instead of blocking.
    // Close-on-exec keeps both ends out of child processes.
    for (int fd : fds) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    m_read = fds[0];
    m_write = fds[1];
    return true;
}

void CWakeUp::Close()
{
    for (intptr_t* fd : {&m_read, &m_write}) {
        if (*fd >= 0)
            ::close(static_cast<int>(*fd));
        *fd = -1;
    }
}

void CWakeUp::Signal()
{
    if (m_write < 0)
        return;
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(static_cast<int>(m_write), &b, 1);
}

void CWakeUp::Drain()
{
    char drain[64];
    while (::read(static_cast<int>(m_read), drain, sizeof drain) > 0) {
    }
}

unsigned WaitForSocket(const CWakeUp& wake, int sock, bool wantWrite, int timeoutMs, bool& woken)
{
    pollfd fds[2] = {{static_cast<int>(wake.Handle()), POLLIN, 0}, {sock, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0}};
    ::poll(fds, sock >= 0 ? 2 : 1, timeoutMs);
    woken = fds[0].revents & POLLIN;
    if (sock < 0)
        return 0;
    const short r = fds[1].revents;
    // POLLERR and POLLHUP come back as kSocketFailed beside any readable or writable bit.
    return (r & POLLIN ? kSocketReadable : 0u) | (r & POLLOUT ? kSocketWritable : 0u) | (r & (POLLERR | POLLHUP) ? kSocketFailed : 0u);
}

bool SocketReady(int sock, bool forWrite, int timeoutMs)
{
    pollfd one{sock, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    // True only when the asked-for direction itself shows in revents; an error or hang-up alone
    // gives false.
    return ::poll(&one, 1, timeoutMs) > 0 && (one.revents & one.events);
}

int PendingSocketError(int sock)
{
    int error = 0;
    socklen_t size = sizeof error;
    // A failed getsockopt counts as no error.
    return ::getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : 0;
}

std::string SocketErrorText(int code)
{
    return std::strerror(code);
}

} // namespace zr
