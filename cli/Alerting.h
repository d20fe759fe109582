#pragma once
// Alerts for the commands that poll (monitor, record): the alarm options
// taken out of the command's arguments, the rules started on the receiver
// controller, and where each raise, clear and acknowledgement goes: a line
// on stderr, the recording's event log, the live feed (and from it the
// acknowledgements), JSON among monitor's rows, and mail.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/AlarmWatch.h"

namespace zr {
class CLiveFeed;
class CRecordingEvents;
class CAlertMailer;
} // namespace zr

namespace zr::cli {

class CCliReceivers;

struct AlertOptions {
    bool off = false;
    AlertRules rules;
    std::vector<int> armed;   // receiver numbers (0-based); empty: all
    std::string expectFile;   // ADAPTER,MHz lines
    // Mail: smtp:// or smtps:// server, recipients, sender, rate limit.
    std::string mailServer;
    std::vector<std::string> mailTo;
    std::string mailFrom;
    double mailEveryMinutes = 5;
    bool mailInsecure = false;
};

// An --expect line: the adapter (its port or the id `list` shows) and the
// frequency it must stay on.
struct ExpectedTuning {
    std::string adapter;
    int frequencyKhz = 0;
};
// Reads an --expect file; false with why (the line named).
bool ReadExpectFile(const std::string& path, std::vector<ExpectedTuning>& out, std::string& error);

class CCliAlerting {
public:
    CCliAlerting();
    ~CCliAlerting();
    // Takes the alert options out of `args`; false (after the command's message) when wrong.
    bool TakeOptions(const char* command, std::vector<std::string>& args);
    bool On() const { return !m_options.off; }
    // Starts the rules on the identified receivers; false (said why) when
    // --expect or the mail cannot be had. `json`: monitor's JSON Lines.
    bool Start(const char* command, CCliReceivers& receivers, CLiveFeed* live, CRecordingEvents* events, bool json);
    // Every raise, clear and acknowledgement, from the poll loop.
    void Changed(const std::vector<AlarmChange>& changes);
    // On the poll loop's thread: the acknowledgements that arrived.
    void TakeAcknowledgements(CCliReceivers& receivers);
    // An acknowledgement from the broker (any thread): "rx/N/ack" and its payload.
    void Inbound(const std::string& topic, const std::string& payload);
    // Sends what mail waits (briefly) and says what could not go.
    void Finish();

private:
    AlertOptions m_options;
    CCliReceivers* m_receivers = nullptr;
    CLiveFeed* m_live = nullptr;
    CRecordingEvents* m_events = nullptr;
    bool m_json = false;
    std::unique_ptr<CAlertMailer> m_mailer;
    std::mutex m_ackMutex;
    std::vector<std::pair<int, std::optional<AlarmKind>>> m_acks; // recNo (-1 all), kind (none: all)
};

// The alert options' usage lines.
const char* AlertUsage();

struct PollLoopHandlers;
// The poll loop's handlers for alerts (changes, acknowledgements), when on.
void AlertHandlers(CCliAlerting& alerting, CCliReceivers& receivers, PollLoopHandlers& handlers);
// The publisher's handler of acknowledgements, when alerts are on.
std::function<void(const std::string&, const std::string&)> AcknowledgementsTo(CCliAlerting& alerting);

} // namespace zr::cli
