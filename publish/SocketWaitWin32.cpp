/*
 * The Windows side of the socket wait: a UDP socket on the loopback, connected to itself, is the
 * wake-up, and select watches it together with the broker's socket. Open starts Windows sockets
 * and Close ends them, so each opened wake-up holds one WSAStartup.
 */
#include "publish/SocketWait.h"

#include <winsock2.h>

#include <cstring>

#include "platform/WinText.h"

namespace zr {

namespace {

SOCKET AsSocket(intptr_t s)
{
    return static_cast<SOCKET>(s);
}

} // namespace

bool CWakeUp::Open(std::string& error)
{
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        error = "cannot start Windows sockets";
        return false;
    }
    // One datagram socket on the loopback, connected to itself: a send wakes select().
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    // The port stays zero so that bind takes a free one; getsockname then reads it back, so
    // connect can aim the socket at itself.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    u_long nonBlocking = 1;
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0 || ::connect(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        error = "cannot make a wake-up socket: " + SystemErrorText(static_cast<unsigned long>(::WSAGetLastError()));
        if (s != INVALID_SOCKET)
            ::closesocket(s);
        ::WSACleanup();
        return false;
    }
    // Reading and writing use the same socket, so Close closes it once.
    m_read = m_write = static_cast<intptr_t>(s);
    return true;
}

void CWakeUp::Close()
{
    if (m_read < 0)
        return;
    ::closesocket(AsSocket(m_read));
    // Cleared before WSACleanup, so a second Close returns at once instead of cleaning up twice.
    m_read = m_write = -1;
    ::WSACleanup();
}

void CWakeUp::Signal()
{
    if (m_write >= 0) {
        const char b = 1;
        ::send(AsSocket(m_write), &b, 1, 0);
    }
}

void CWakeUp::Drain()
{
    char drain[64];
    // The socket is non-blocking, so recv fails once every queued datagram is taken, and the loop
    // ends.
    while (::recv(AsSocket(m_read), drain, sizeof drain, 0) > 0) {
    }
}

unsigned WaitForSocket(const CWakeUp& wake, int sock, bool wantWrite, int timeoutMs, bool& woken)
{
    fd_set reads, writes, faults;
    FD_ZERO(&reads);
    FD_ZERO(&writes);
    FD_ZERO(&faults);
    FD_SET(AsSocket(wake.Handle()), &reads);
    const SOCKET s = AsSocket(sock);
    if (sock >= 0) {
        FD_SET(s, &reads);
        // A connection that fails is told in the faults set, not the writable one.
        FD_SET(s, &faults);
        if (wantWrite)
            FD_SET(s, &writes);
    }
    // Example: 1500 ms gives 1 s and 500000 microseconds.
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // Windows ignores select's first argument; a time-out or an error reports nothing, not even a
    // wake-up.
    if (::select(0, &reads, &writes, &faults, &timeout) <= 0) {
        woken = false;
        return 0;
    }
    woken = FD_ISSET(AsSocket(wake.Handle()), &reads);
    if (sock < 0)
        return 0;
    return (FD_ISSET(s, &reads) ? kSocketReadable : 0u) | (FD_ISSET(s, &writes) ? kSocketWritable : 0u) | (FD_ISSET(s, &faults) ? kSocketFailed : 0u);
}

bool SocketReady(int sock, bool forWrite, int timeoutMs)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(AsSocket(sock), &set);
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // Watches only the chosen direction; no fault set is passed.
    return ::select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &timeout) > 0;
}

int PendingSocketError(int sock)
{
    int error = 0;
    int size = sizeof error;
    // A failed getsockopt counts as no error.
    return ::getsockopt(AsSocket(sock), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 ? error : 0;
}

std::string SocketErrorText(int code)
{
    // The library puts socket errors (WSAE..., from 10000) in errno beside the C library's own.
    return code >= WSABASEERR ? SystemErrorText(static_cast<unsigned long>(code)) : std::string(std::strerror(code));
}

} // namespace zr
