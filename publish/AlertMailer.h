#pragma once
// Alarms by e-mail, from a queue and a thread of their own: a mail server
// that is down, slow or refusing never delays a poll or a record. Raises that
// come within a few seconds of each other go in one message (a dead USB hub
// is one mail, not sixteen); the clear of a mailed raise goes at once; one
// receiver's alarm is mailed at most once per `everyMs`, the raises held
// back summed up in its next message. Sent through libcurl's SMTP, loaded
// when mailing starts.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/AlarmWatch.h"

namespace zr {

struct AlertMailOptions {
    std::string server;              // smtp://host[:port] or smtps://host[:port], a user allowed before '@'
    std::string password;            // from the environment or the keyring, never the command line
    std::string from;                // the sender ("zrq6930@HOST" when empty)
    std::vector<std::string> to;
    std::string host;                // this PC, in every subject
    int64_t everyMs = 5 * 60000;     // one receiver's alarm at most this often (0: no limit)
    int64_t gatherMs = 3000;         // a raise goes at once; those that follow within this go together in one message
    bool insecure = false;           // do not verify the server's certificate
};

struct MailMessage {
    std::string subject;
    std::vector<std::string> lines;
};

// Which changes make which messages, and when; no clock or thread of its own.
class CMailBatcher {
public:
    explicit CMailBatcher(const AlertMailOptions& options) : m_options(options) {}
    void Put(const AlarmChange& change, int64_t nowMs);
    // The messages due by `nowMs`.
    std::vector<MailMessage> TakeDue(int64_t nowMs);
    // When the next message is due (-1: none waits).
    int64_t NextDueMs() const { return m_raises.empty() ? (m_clears.empty() ? -1 : 0) : m_gatherEndsMs; }

private:
    struct Limit {
        int64_t lastMailedMs = -1;
        int heldBack = 0;     // raises not mailed since
        bool mailed = false;  // the latest raise was mailed (its clear goes too)
    };
    const AlertMailOptions& m_options;
    std::map<std::pair<int, int>, Limit> m_limits; // by receiver and alarm
    std::vector<AlarmChange> m_raises, m_clears;
    int64_t m_gatherEndsMs = 0;
    int64_t m_lastRaiseMailMs = INT64_MIN / 2;
};

class CAlertMailer {
public:
    // Checks the options and starts the thread; nullptr with why (no TLS
    // with a password, a bad address, no libcurl in this build).
    // The options' faults, as Start would refuse them ("" when none); fills
    // in the sender and host where they were left empty.
    static std::string Check(AlertMailOptions& options);
    static std::unique_ptr<CAlertMailer> Start(AlertMailOptions options, std::function<void(const std::string&)> notice, std::string& error);
    ~CAlertMailer();
    void Put(const AlarmChange& change);
    // Sends what is due within `flushMs`, then stops; what could not go is said.
    void Stop(int flushMs = 5000);

    static constexpr std::size_t kLongestQueue = 200; // messages waiting; the oldest go first
private:
    CAlertMailer(AlertMailOptions options, std::function<void(const std::string&)> notice);
    void Run();
    // One message through SMTP; "" when the server took it, else why not.
    std::string Send(const MailMessage& message);

    AlertMailOptions m_options;
    std::function<void(const std::string&)> m_notice;
    CMailBatcher m_batcher;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<MailMessage> m_outbox;
    uint64_t m_droppedMessages = 0;
    bool m_stop = false;
    int64_t m_stopByMs = 0;
    std::thread m_thread;
};

// The text of a message as SMTP carries it (headers, blank line, body, CRLF).
std::string MailText(const MailMessage& message, const std::string& from, const std::vector<std::string>& to, int64_t wallMs);

} // namespace zr
