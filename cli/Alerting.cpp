/*
 * Turns the alert options of the polling commands into alarm rules on the receivers and carries
 * each alarm change to stderr, the recording's event log, JSON on stdout, mail and the live feed.
 * TakeOptions has to run first, removing the alert options from the arguments; Start runs once the
 * receivers are identified and arms them, applies --expect and starts the mailer. AlertHandlers
 * connects Changed and TakeAcknowledgements to the poll loop, and AcknowledgementsTo gives the
 * publisher a handler that feeds Inbound from its own thread. Inbound queues under a mutex and
 * TakeAcknowledgements drains that queue on the poll loop's thread. With --no-alerts, Start does
 * nothing and both hook functions install nothing.
 */
#include "cli/Alerting.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "cli/CliCommon.h"
#include "cli/PollLoop.h"
#include "link/ReceiverNames.h"
#include "logs/LogExport.h"
#include "logs/RecordingEvents.h"
#include "platform/Clock.h"
#include "platform/Utf8Path.h"
#include "publish/AlertMailer.h"
#include "publish/LiveFeed.h"
#include "units/FrequencyText.h"

namespace zr::cli {

namespace {

std::string NowText()
{
    // The current time, turned into file time and written as ISO text, is the prefix of every
    // alert line on stderr.
    return IsoTime(LocalTimeToFileTime(CurrentClock().Now()));
}

// The value of an option taken with its name; false (said why) when missing or out of range.
bool TakeNumber(const char* command, const std::string& option, const std::string& value, double max, double& out, const char* what)
{
    // ParseAmount checks the range up to `max`; on failure the message names the option and the
    // values it takes.
    if (ParseAmount(value, max, out))
        return true;
    std::fprintf(stderr, "zrq6930 %s: %s takes %s\n", command, option.c_str(), what);
    return false;
}

bool TakeAlertOption(const char* command, const std::string& option, const std::string& value, AlertOptions& o)
{
    double v = 0;
    if (option == "--alert-delay") {
        if (!TakeNumber(command, option, value, 3600, v, "a number of seconds from 0 to 3600"))
            return false;
        // Seconds become milliseconds, rounded: 2.5 gives 2500, and 0.0004 gives 0 (0.4 + 0.5 is
        // cut to 0).
        o.rules.delayMs = static_cast<int64_t>(v * 1000 + 0.5);
    } else if (option == "--alert-low-rf") {
        if (!TakeNumber(command, option, value, 99, v, "a level in dBuV from 0 to 99"))
            return false;
        // The level is truncated, not rounded: 20.7 gives 20.
        o.rules.lowRfDbuv = static_cast<int>(v);
    } else if (option == "--alert-rx") {
        // The number must be whole and at least 1: "3" is kept as receiver 2 (0-based), and "2.5"
        // is refused.
        if (!ParseAmount(value, kMaxReceivers, v) || v < 1 || v != static_cast<int>(v)) {
            std::fprintf(stderr, "zrq6930 %s: --alert-rx takes a receiver number from 1 to 16\n", command);
            return false;
        }
        // A number given twice is stored twice; Start only asks whether it is listed, so the
        // repeat changes nothing.
        o.armed.push_back(static_cast<int>(v) - 1);
    } else if (option == "--expect") {
        o.expectFile = value;
    } else if (option == "--alert-mail") {
        o.mailServer = value;
    } else if (option == "--alert-to") {
        o.mailTo.push_back(value);
    } else if (option == "--alert-from") {
        o.mailFrom = value;
    } else if (option == "--alert-mail-every") {
        if (!TakeNumber(command, option, value, 24 * 60, o.mailEveryMinutes, "a number of minutes from 0 to 1440"))
            return false;
    }
    // Options outside kValueOptions never reach here, since TakeOptions checks the list first.
    return true;
}

// The options that take the next argument as their value; each one needs a branch in
// TakeAlertOption, or its value would be consumed and ignored.
const char* const kValueOptions[] = {"--alert-delay", "--alert-low-rf", "--alert-rx", "--expect", "--alert-mail", "--alert-to", "--alert-from", "--alert-mail-every"};

} // namespace

const char* AlertUsage()
{
    return "alerts (on unless --no-alerts): a line on stderr per raise and clear of lost, low-rf, errors, jamming, changed\n"
           "  --alert-delay S       a condition holds S seconds before it is raised, and is gone S seconds before it clears (2)\n"
           "  --alert-low-rf DBUV   low RF: both antennas below DBUV (20); it clears 3 dB above\n"
           "  --alert-rx N          watch receiver N only (repeatable); every receiver when not given\n"
           "  --expect FILE         ADAPTER,MHz lines (the adapter's port or id as zrq6930 list shows it): changed when\n"
           "                        a receiver leaves its frequency; without it, the tuning at the start is kept\n"
           "  --alert-mail smtp://[USER@]HOST[:PORT] | smtps://...   mail each raise and clear (the password, if any, in\n"
           "                        ZRQ6930_SMTP_PASSWORD; with one, TLS is required)\n"
           "  --alert-to ADDRESS    (repeatable)  --alert-from ADDRESS  --alert-mail-every MINUTES (5; 0: no limit)\n"
           "  --alert-mail-insecure do not verify the mail server's certificate\n"
           "  with --json, monitor prints each alarm among its rows as {\"type\": \"alarm\", ...}; with --publish, each receiver's\n"
           "  alarms are kept retained under rx/N/alarms and acknowledged by a message to rx/N/ack (an alarm's name or all)\n";
}

bool ReadExpectFile(const std::string& path, std::vector<ExpectedTuning>& out, std::string& error)
{
    std::ifstream in(PathFromUtf8(path));
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // A trailing CR is dropped, so files with CR LF line ends read the same as LF ones.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines and # lines are skipped but still counted, so an error names the line as it
        // stands in the file.
        if (line.empty() || line[0] == '#')
            continue;
        // The last comma splits the line, so the adapter part may itself hold commas;
        // "COM3,606.125" gives adapter "COM3" and frequency text "606.125".
        const std::size_t comma = line.rfind(',');
        std::string why;
        const int khz = comma == std::string::npos ? -1 : ParseMhz(line.substr(comma + 1), MhzRule::CommandLine, &why);
        // A line with no comma, an empty adapter (comma first) or no positive frequency fails the
        // whole file; the message uses ParseMhz's reason when it gave one.
        if (comma == std::string::npos || comma == 0 || khz <= 0) {
            error = path + " line " + std::to_string(number) + ": " + (why.empty() ? "not ADAPTER,MHz" : line.substr(comma + 1) + " " + why) + " (\"" + line + "\")";
            return false;
        }
        out.push_back({line.substr(0, comma), khz});
    }
    return true;
}

CCliAlerting::CCliAlerting() = default;
CCliAlerting::~CCliAlerting() = default;

bool CCliAlerting::TakeOptions(const char* command, std::vector<std::string>& args)
{
    std::vector<std::string> rest;
    // Arguments that are not alert options are kept in their order; `args` is replaced only after
    // the whole list is read, so a failure leaves it as it was.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--no-alerts") {
            m_options.off = true;
        } else if (a == "--alert-mail-insecure") {
            m_options.mailInsecure = true;
        } else if (std::find(std::begin(kValueOptions), std::end(kValueOptions), a) != std::end(kValueOptions)) {
            // A value option in last place has nothing to take.
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "zrq6930 %s: %s needs a value\n", command, a.c_str());
                return false;
            }
            // ++i consumes the value, so it is not read again as an option.
            if (!TakeAlertOption(command, a, args[++i], m_options))
                return false;
        } else {
            rest.push_back(a);
        }
    }
    args = std::move(rest);
    // Checked after the loop, since --alert-to may come before or after --alert-mail.
    if (!m_options.mailServer.empty() && m_options.mailTo.empty()) {
        std::fprintf(stderr, "zrq6930 %s: --alert-mail needs at least one --alert-to ADDRESS\n", command);
        return false;
    }
    return true;
}

namespace {

// The receiver an --expect line names: by its port or the adapter's id.
const SessionReceiver* ReceiverOfAdapter(const CReceiverSession& session, const std::string& adapter)
{
    // Only receivers with a number are matched, by port or by the id taken from the port's name
    // key; the first match wins.
    for (const SessionReceiver& r : session.Receivers())
        if (r.recNo >= 0 && (SamePort(adapter, r.port) || NameKeyOfPort(r.port).id == adapter))
            return &r;
    return nullptr;
}

} // namespace

bool CCliAlerting::Start(const char* command, CCliReceivers& receivers, CLiveFeed* live, CRecordingEvents* events, bool json)
{
    // With alerts off nothing is stored, so the live feed and mailer stay null and Changed and
    // Finish do nothing with them.
    if (m_options.off)
        return true;
    m_receivers = &receivers;
    m_live = live;
    m_events = events;
    m_json = json;
    // The rules start before any receiver is armed.
    receivers.StartAlerts(m_options.rules);
    std::vector<int> armed;
    for (const SessionReceiver* r : InNumberOrder(receivers.Session())) {
        // An empty --alert-rx list arms every receiver; otherwise only the 0-based numbers listed.
        // The armed numbers are kept for the live feed.
        const bool on = m_options.armed.empty() || std::count(m_options.armed.begin(), m_options.armed.end(), r->recNo) > 0;
        receivers.ArmAlarms(r->recNo, on);
        if (on)
            armed.push_back(r->recNo);
    }
    if (!m_options.expectFile.empty()) {
        std::vector<ExpectedTuning> expected;
        std::string error;
        // A bad --expect file, or an adapter with no receiver, ends Start with false once its
        // message is printed.
        if (!ReadExpectFile(m_options.expectFile, expected, error)) {
            std::fprintf(stderr, "zrq6930 %s: --expect: %s\n", command, error.c_str());
            return false;
        }
        for (const ExpectedTuning& e : expected) {
            const SessionReceiver* r = ReceiverOfAdapter(receivers.Session(), e.adapter);
            if (!r) {
                std::fprintf(stderr, "zrq6930 %s: --expect: no receiver on adapter %s\n", command, e.adapter.c_str());
                return false;
            }
            receivers.ExpectFrequency(r->recNo, e.frequencyKhz);
        }
    }
    if (!m_options.mailServer.empty()) {
        AlertMailOptions mail;
        mail.server = m_options.mailServer;
        mail.to = m_options.mailTo;
        mail.from = m_options.mailFrom;
        // Minutes become milliseconds: 5 gives 300,000, and 0 gives 0, which the usage calls no
        // limit.
        mail.everyMs = static_cast<int64_t>(m_options.mailEveryMinutes * 60000);
        mail.insecure = m_options.mailInsecure;
        // The password is taken only from the environment, never from the command line.
        if (const char* password = std::getenv("ZRQ6930_SMTP_PASSWORD"))
            mail.password = password;
        std::string error;
        // Lines from the mailer are written like alarm lines: timestamped on stderr and added to
        // the event log when there is one.
        m_mailer = CAlertMailer::Start(mail, [this](const std::string& line) {
            std::fprintf(stderr, "%s  %s\n", NowText().c_str(), line.c_str());
            if (m_events)
                m_events->Add(line, false);
        }, error);
        if (!m_mailer) {
            std::fprintf(stderr, "zrq6930 %s: --alert-mail: %s\n", command, error.c_str());
            return false;
        }
    }
    // The live feed hears of the rules and armed receivers only after everything above succeeded.
    if (m_live)
        m_live->AlertsStarted(m_options.rules, armed);
    return true;
}

void CCliAlerting::Changed(const std::vector<AlarmChange>& changes)
{
    // Each receiver touched by this batch is listed once, so the live feed republishes its alarm
    // list once however many of its changes came in.
    std::vector<int> touched;
    for (const AlarmChange& c : changes) {
        const std::string line = AlarmChangeText(c);
        std::fprintf(stderr, "%s  %s\n", NowText().c_str(), line.c_str());
        if (m_events)
            m_events->Add(line, false);
        if (m_json) {
            std::printf("%s\n", AlarmJson(c.alarm, c.state).c_str());
            // Flushed per alarm, so a reader on a pipe sees it at once, not when the buffer fills.
            std::fflush(stdout);
        }
        if (m_mailer)
            m_mailer->Put(c);
        if (std::find(touched.begin(), touched.end(), c.alarm.recNo) == touched.end())
            touched.push_back(c.alarm.recNo);
    }
    // The lists are republished only when the controller has an alarm watch.
    if (m_live && m_receivers)
        if (const CAlarmWatch* watch = m_receivers->Controller().Alarms())
            for (int n : touched)
                m_live->Alarms(n, watch->ListedOf(n));
}

void CCliAlerting::Inbound(const std::string& topic, const std::string& payload)
{
    AlarmAcknowledgement ack;
    // A message that does not parse as an acknowledgement is dropped.
    if (!ParseAcknowledgement(topic, payload, ack))
        return;
    std::lock_guard lock(m_ackMutex);
    // At most 256 acknowledgements wait; more are dropped until the poll loop drains the queue.
    if (m_acks.size() < 256)
        m_acks.emplace_back(ack.recNo, ack.kind);
}

void CCliAlerting::TakeAcknowledgements(CCliReceivers& receivers)
{
    std::vector<std::pair<int, std::optional<AlarmKind>>> acks;
    {
        std::lock_guard lock(m_ackMutex);
        // The queue is swapped out under the lock and handled outside it, so the broker's thread
        // is not held while the receivers act.
        acks.swap(m_acks);
    }
    for (const auto& [recNo, kind] : acks)
        receivers.AcknowledgeAlarms(recNo, kind);
}

void AlertHandlers(CCliAlerting& alerting, CCliReceivers& receivers, PollLoopHandlers& handlers)
{
    if (!alerting.On())
        return;
    // Both handlers hold references, so `alerting` and `receivers` must outlive the poll loop.
    handlers.alarms = [&alerting](const std::vector<AlarmChange>& changes) { alerting.Changed(changes); };
    handlers.turn = [&alerting, &receivers] { alerting.TakeAcknowledgements(receivers); };
}

std::function<void(const std::string&, const std::string&)> AcknowledgementsTo(CCliAlerting& alerting)
{
    // With alerts off the publisher gets an empty function.
    if (!alerting.On())
        return {};
    return [&alerting](const std::string& topic, const std::string& payload) { alerting.Inbound(topic, payload); };
}

void CCliAlerting::Finish()
{
    // The live feed is told alerts stopped and then forgotten, so a later Changed publishes
    // nothing; the mailer is stopped before it is destroyed.
    if (m_live)
        m_live->AlertsStopped();
    m_live = nullptr;
    if (m_mailer)
        m_mailer->Stop();
    m_mailer.reset();
}

} // namespace zr::cli
