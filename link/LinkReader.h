#pragma once
// How a session's links get their bytes. One strategy per platform, chosen
// by the build (LinkReaderPosix.cpp: one epoll loop for every port;
// LinkReaderWin32.cpp: a read thread per link), and owned by whoever owns
// the links (a session, a test), never by the process: two sessions never
// share a reader by accident.
//
// A reader, for each link it serves: reads the port and feeds the bytes to
// the link; before the link's time is up (a poll's deadline, or a worker
// that asks) reads what the port already holds, so a reader the machine was
// slow to run never counts a reply that is there as missing; then lets the
// link serve its poll; at the link's stop closes the port and lets it go.
#include <memory>
#include <string>
#include <vector>

namespace zr {

class CReceiverLink;

class ILinkReader {
public:
    virtual ~ILinkReader() = default;
    // Serves `link` from now on; false (and `error` set) when that cannot be
    // had (no thread, no event descriptor): that link alone fails.
    virtual bool Add(CReceiverLink& link, std::string& error) = 0;
    // Any thread: the reader looks again at these links' stop, trigger,
    // drain request and deadline, with one wake-up where it serves them all.
    virtual void Wake(const std::vector<CReceiverLink*>& links) = 0;
    // After the link's stop was asked for: returns once the reader has let it
    // go (its port closed, its LinkClosed posted). At once for a link it does
    // not serve.
    virtual void WaitReleased(const CReceiverLink& link) = 0;
};

// This build's strategy; its threads start with the first link it serves.
std::unique_ptr<ILinkReader> MakeLinkReader();

} // namespace zr
