#pragma once
// Waiting on the broker's socket and on a wake-up from the threads that queue
// messages, one way per platform: poll and a pipe (SocketWaitPosix.cpp),
// select and a loopback datagram socket that sends to itself
// (SocketWaitWin32.cpp), as Windows cannot wait on a pipe and a socket at once.
#include <cstdint>
#include <string>

namespace zr {

enum SocketEvent : unsigned {
    kSocketReadable = 1,
    kSocketWritable = 2,
    kSocketFailed = 4, // an error or hang-up is pending: read it to learn what
};

class CWakeUp {
public:
    CWakeUp() = default;
    ~CWakeUp() { Close(); }
    CWakeUp(const CWakeUp&) = delete;
    CWakeUp& operator=(const CWakeUp&) = delete;

    bool Open(std::string& error);
    void Close();
    // From any thread; the waiter returns at once.
    void Signal();
    // Takes what was signalled, so the next wait blocks again.
    void Drain();
    intptr_t Handle() const { return m_read; }

private:
    intptr_t m_read = -1, m_write = -1;
};

// Waits at most timeoutMs for the wake-up or for `sock` (none when negative)
// to be readable, or writable when wantWrite; the socket's SocketEvents, and
// `woken` when the wake-up was signalled.
unsigned WaitForSocket(const CWakeUp& wake, int sock, bool wantWrite, int timeoutMs, bool& woken);
// For one direction only, without a wake-up (the goodbye at the end).
bool SocketReady(int sock, bool forWrite, int timeoutMs);
// The error a failed socket holds (0 when none), and the system's words for it.
int PendingSocketError(int sock);
std::string SocketErrorText(int code);

} // namespace zr
