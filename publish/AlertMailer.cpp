/*
 * Turns alarm changes into e-mail. CMailBatcher decides which raises and clears become which
 * messages and when. CAlertMailer feeds it under a mutex from callers and runs a worker thread
 * that moves due messages into a bounded outbox and sends them one at a time through libcurl. Put
 * only records and wakes the thread. Run sleeps until the next gather deadline, retry time or stop
 * deadline. A failed message stays at the outbox's head and is retried with a growing delay. Stop
 * sets the deadline, joins the thread and reports what was left unsent or dropped.
 */
#include "publish/AlertMailer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "logs/LogExport.h"
#include "platform/Clock.h"
#include "publish/CurlApi.h"
#include "publish/LiveFeed.h"
#include "publish/MqttPublisher.h"

namespace zr {

namespace {

// The first retry delay after a failed send, and the cap the doubling in Run stops at.
constexpr int64_t kFirstRetryMs = 5000;
constexpr int64_t kLongestRetryMs = 5 * 60000;
constexpr std::size_t kNamedInSubject = 4;

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A wall-clock time (ms since 1970) on this PC's local clock.
std::string LocalText(int64_t wallMs)
{
    // Subtracts the change's age on the wall clock, scaled by kFileTimePerMs, from the local now,
    // so a change 2 s old prints as the local time 2 s ago.
    return IsoTime(LocalTimeToFileTime(CurrentClock().Now()) - (WallClockMs() - wallMs) * kFileTimePerMs);
}

std::string Named(const Alarm& a)
{
    return "receiver " + std::to_string(a.recNo + 1) + " " + AlarmName(a.kind);
}

// "HOST: receiver 3 low-rf" or "HOST: 16 alarms: receiver 1 lost, ... and 12 more", with `tail`.
std::string Subject(const std::string& host, const std::vector<AlarmChange>& changes, const std::string& tail)
{
    if (changes.size() == 1)
        return host + ": " + Named(changes.front().alarm) + tail;
    std::string s = host + ": " + std::to_string(changes.size()) + " alarms" + tail + ": ";
    for (std::size_t i = 0; i < changes.size() && i < kNamedInSubject; ++i)
        s += (i ? ", " : "") + Named(changes[i].alarm);
    if (changes.size() > kNamedInSubject)
        s += " and " + std::to_string(changes.size() - kNamedInSubject) + " more";
    return s;
}

bool Begins(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

} // namespace

void CMailBatcher::Put(const AlarmChange& change, int64_t nowMs)
{
    Limit& l = m_limits[{change.alarm.recNo, static_cast<int>(change.alarm.kind)}];
    if (change.state == AlarmState::Raised) {
        // A raise within everyMs of the last mailed one for this receiver and kind (everyMs 0
        // turns this off) is only counted, and mailed is reset so its clear is not mailed either.
        // With everyMs 300000, raises at 0 and 60000 mail only the first; a raise at 300000 or
        // later is mailed with raised = 1.
        if (m_options.everyMs > 0 && l.lastMailedMs >= 0 && nowMs - l.lastMailedMs < m_options.everyMs) {
            ++l.heldBack;
            l.mailed = false;
            return;
        }
        // The first raise not yet taken sets the gathering deadline: now, or gatherMs after the
        // last raise mail if later. With gatherMs 3000 and a mail at 10000, a raise at 11000 waits
        // until 13000. The INT64_MIN/2 start lets the very first raise go at once without
        // overflow.
        l.lastMailedMs = nowMs;
        l.mailed = true;
        // The first raise goes at once; what follows it within the gathering
        // time waits for the rest (a dead hub: one mail, then one for the others).
        if (m_raises.empty())
            m_gatherEndsMs = std::max(nowMs, m_lastRaiseMailMs + m_options.gatherMs);
        AlarmChange c = change;
        c.alarm.raised = l.heldBack; // the raises held back before this one
        l.heldBack = 0;
        m_raises.push_back(c);
    } else if (change.state == AlarmState::Cleared && l.mailed) {
        l.mailed = false;
        m_clears.push_back(change);
    }
}

std::vector<MailMessage> CMailBatcher::TakeDue(int64_t nowMs)
{
    std::vector<MailMessage> out;
    // A clear goes at once; the raise it follows goes before it.
    if (!m_raises.empty() && (nowMs >= m_gatherEndsMs || !m_clears.empty())) {
        // Raises go when the gathering time is over, or earlier when a clear waits, so the raise
        // message always comes before its clear in out.
        MailMessage m;
        m.subject = Subject(m_options.host, m_raises, "");
        for (const AlarmChange& c : m_raises) {
            m.lines.push_back(LocalText(c.alarm.sinceMs) + "  " + AlarmChangeText(c));
            // raised carries the held-back count Put stored; everyMs / 60000 gives whole minutes,
            // 300000 as 5.
            if (c.alarm.raised > 0)
                m.lines.push_back("  (raised " + std::to_string(c.alarm.raised) + " more times before this, not mailed: at most one mail per " +
                                  std::to_string(m_options.everyMs / 60000) + " minutes for one receiver's alarm)");
        }
        m_raises.clear();
        m_lastRaiseMailMs = nowMs;
        out.push_back(std::move(m));
    }
    // Clears are never held: all pending ones go in one message per call.
    if (!m_clears.empty()) {
        MailMessage m;
        m.subject = Subject(m_options.host, m_clears, " cleared");
        for (const AlarmChange& c : m_clears)
            m.lines.push_back(LocalText(c.alarm.untilMs) + "  " + AlarmChangeText(c));
        m_clears.clear();
        out.push_back(std::move(m));
    }
    return out;
}

std::string MailText(const MailMessage& message, const std::string& from, const std::vector<std::string>& to, int64_t wallMs)
{
    std::string toLine;
    for (const std::string& t : to)
        toLine += (toLine.empty() ? "" : ", ") + t;
    std::string subject = message.subject;
    for (char& c : subject)
        if (c == '\r' || c == '\n')
            c = ' '; // a header is one line
    std::string text = "From: " + from + "\r\nTo: " + toLine + "\r\nSubject: " + subject +
                       "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nX-Mailer: zrq6930\r\nX-Alarm-Time-Ms: " + std::to_string(wallMs) +
                       "\r\n\r\n";
    // Any body line starting with '.' gets one more, so ".x" goes as "..x" and the receiving
    // server strips the extra dot again.
    for (const std::string& line : message.lines) {
        // A line that is a lone dot would end the message early on the wire.
        text += (line.rfind('.', 0) == 0 ? "." : "") + line + "\r\n";
    }
    return text;
}

CAlertMailer::CAlertMailer(AlertMailOptions options, std::function<void(const std::string&)> notice)
    : m_options(std::move(options)), m_notice(std::move(notice)), m_batcher(m_options)
{
}

std::string CAlertMailer::Check(AlertMailOptions& options)
{
    const bool smtps = Begins(options.server, "smtps://");
    if (!smtps && !Begins(options.server, "smtp://"))
        return "the mail server is smtp://HOST[:PORT] or smtps://HOST[:PORT]";
    const std::string rest = options.server.substr(smtps ? 8 : 7);
    // The first '@' ends the user part; a ':' before it means a password in the URL, which is
    // refused.
    const std::size_t at = rest.find('@');
    if (at != std::string::npos && rest.substr(0, at).find(':') != std::string::npos)
        return "the address holds a password, which every user of this PC can read in the process list; "
               "give the user alone and the password in ZRQ6930_SMTP_PASSWORD";
    const std::size_t hostAt = at == std::string::npos ? 0 : at + 1;
    // The host must start right after the scheme or '@', not with '/' or ':'. No space or line
    // break may appear anywhere after the scheme.
    if (hostAt >= rest.size() || rest[hostAt] == '/' || rest[hostAt] == ':' || rest.find_first_of(" \r\n") != std::string::npos)
        return "the mail server has no host";
    if (options.to.empty())
        return "no address to mail to";
    for (const std::string& address : options.to)
        if (address.find('@') == std::string::npos || address.find_first_of("<>\r\n ,") != std::string::npos)
            return "not an e-mail address to mail to: \"" + address + "\"";
    // Defaults are written into the caller's options, and the sender, given or made, is checked
    // like the recipients.
    if (options.host.empty())
        options.host = TopicHostName();
    if (options.from.empty())
        options.from = "zrq6930@" + options.host;
    if (options.from.find('@') == std::string::npos || options.from.find_first_of("<>\r\n ,") != std::string::npos)
        return "not an e-mail address to mail from: \"" + options.from + "\"";
    return "";
}

std::unique_ptr<CAlertMailer> CAlertMailer::Start(AlertMailOptions options, std::function<void(const std::string&)> notice, std::string& error)
{
    error = Check(options);
    if (!error.empty())
        return nullptr;
#ifdef ZR_HAVE_CURL
    if (!LoadCurl(error))
        return nullptr;
#else
    error = "this build of the program cannot send mail";
    return nullptr;
#endif
    std::unique_ptr<CAlertMailer> mailer(new CAlertMailer(std::move(options), std::move(notice)));
    // The thread gets a raw pointer; the destructor's Stop joins it before any member is
    // destroyed.
    mailer->m_thread = std::thread([m = mailer.get()] { m->Run(); });
    return mailer;
}

CAlertMailer::~CAlertMailer()
{
    Stop(0);
}

void CAlertMailer::Put(const AlarmChange& change)
{
    {
        std::lock_guard lock(m_mutex);
        m_batcher.Put(change, SteadyMs());
    }
    m_wake.notify_one();
}

void CAlertMailer::Stop(int flushMs)
{
    // A second call, such as the destructor's after an explicit Stop, finds the thread joined and
    // does nothing.
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_stopByMs = SteadyMs() + flushMs;
    }
    m_wake.notify_one();
    m_thread.join();
    std::lock_guard lock(m_mutex);
    const std::size_t left = m_outbox.size() + static_cast<std::size_t>(m_droppedMessages);
    if (left > 0 && m_notice)
        m_notice("Alert mail: " + std::to_string(left) + " messages could not be sent");
}

void CAlertMailer::Run()
{
    int64_t retryMs = kFirstRetryMs, nextAttemptMs = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        const int64_t now = SteadyMs();
        // At the stop every gathered raise is due: nothing waits for a window that will not come.
        for (MailMessage& m : m_batcher.TakeDue(m_stop ? INT64_MAX : now))
            m_outbox.push_back(std::move(m));
        while (m_outbox.size() > kLongestQueue) {
            m_outbox.pop_front();
            ++m_droppedMessages;
        }
        // Stopping ends the loop once the outbox is empty or the flush deadline has passed,
        // whichever comes first.
        if (m_stop && (m_outbox.empty() || now >= m_stopByMs))
            return;
        if (!m_outbox.empty() && now >= nextAttemptMs) {
            // A copy, since the lock is released during Send so that Put can go on while the
            // server is slow.
            const MailMessage message = m_outbox.front();
            lock.unlock();
            const std::string why = Send(message);
            lock.lock();
            if (why.empty()) {
                m_outbox.pop_front();
                retryMs = kFirstRetryMs;
                nextAttemptMs = 0;
            } else {
                if (m_notice)
                    m_notice("Alert mail: cannot send \"" + message.subject + "\" (" + why + "); trying again in " + std::to_string(retryMs / 1000) + " s");
                // The next try waits the current delay, then the delay doubles: 5 s, 10 s, 20 s,
                // and so on, capped at 300 s. A success resets it to 5 s.
                nextAttemptMs = SteadyMs() + retryMs;
                retryMs = std::min(retryMs * 2, kLongestRetryMs);
            }
            continue;
        }
        // Sleeps at most 1 s and at least 1 ms, until the earliest of the gather deadline, the
        // next retry and the stop deadline. Pending clears make NextDueMs 0, so they wait only 1
        // ms. Put and Stop wake it sooner.
        int64_t wait = 1000;
        const int64_t due = m_batcher.NextDueMs();
        if (due >= 0)
            wait = std::min(wait, std::max<int64_t>(due - now, 1));
        if (!m_outbox.empty())
            wait = std::min(wait, std::max<int64_t>(nextAttemptMs - now, 1));
        if (m_stop)
            wait = std::min<int64_t>(wait, std::max<int64_t>(m_stopByMs - now, 1));
        m_wake.wait_for(lock, std::chrono::milliseconds(wait));
    }
}

#ifdef ZR_HAVE_CURL
namespace {

struct Upload {
    std::string text;
    std::size_t at = 0;
};

// libcurl's read callback: hands out the message text at most size*count bytes at a time.
// Returning 0 at the end finishes the upload.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* u = static_cast<Upload*>(user);
    const std::size_t n = std::min(size * count, u->text.size() - u->at);
    std::memcpy(buffer, u->text.data() + u->at, n);
    u->at += n;
    return n;
}

} // namespace

std::string CAlertMailer::Send(const MailMessage& message)
{
    std::string error;
    const CurlApi* api = LoadCurl(error);
    if (!api)
        return error;
    CURL* curl = api->curl_easy_init();
    if (!curl)
        return "cannot make a mail client";
    Upload upload{MailText(message, m_options.from, m_options.to, WallClockMs())};
    curl_slist* recipients = nullptr;
    for (const std::string& to : m_options.to)
        recipients = api->curl_slist_append(recipients, ("<" + to + ">").c_str());
    const std::string from = "<" + m_options.from + ">";
    char curlError[CURL_ERROR_SIZE] = {};
    api->curl_easy_setopt(curl, CURLOPT_URL, m_options.server.c_str());
    api->curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    api->curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    api->curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    api->curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    api->curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    api->curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
    // NOSIGNAL keeps libcurl from using signals for its timeouts, as needed on a worker thread. It
    // gets 10 s to connect and 30 s for the whole message.
    api->curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api->curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    api->curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // A password never goes over the network in the clear: with one, TLS
    // (smtps or STARTTLS) is required; without, STARTTLS where offered.
    api->curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(m_options.password.empty() ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    if (!m_options.password.empty())
        api->curl_easy_setopt(curl, CURLOPT_PASSWORD, m_options.password.c_str());
#ifdef _WIN32
    // Windows keeps its trusted certificates in its own store, not in a file OpenSSL reads.
    api->curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    if (m_options.insecure) {
        api->curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        api->curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    const CURLcode rc = api->curl_easy_perform(curl);
    api->curl_slist_free_all(recipients);
    api->curl_easy_cleanup(curl);
    if (rc == CURLE_OK)
        return "";
    // libcurl's detailed message when it wrote one, else the generic text for the code.
    return curlError[0] ? curlError : api->curl_easy_strerror(rc);
}
#else
std::string CAlertMailer::Send(const MailMessage&)
{
    return "this build of the program cannot send mail";
}
#endif

} // namespace zr
