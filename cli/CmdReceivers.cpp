// list, identify and monitor.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <thread>
#include <utility>

#include "cli/Alerting.h"
#include "cli/CliCommon.h"
#include "cli/Usage.h"
#include "platform/SerialPort.h"
#include "link/Commands.h"
#include "link/PollPacer.h"
#include "link/PollProgramme.h"
#include "cli/PollLoop.h"
#include "cli/Publishing.h"
#include "link/ReceiverSession.h"
#include "link/ReplyFields.h"
#include "link/ToolFacts.h"
#include "link/ReceiverNames.h"
#include "link/UsbSerialFtdi.h"
#include "publish/ReceiverJson.h"

namespace zr::cli {

namespace {

bool HasFlag(const std::vector<std::string>& args, const char* flag)
{
    return std::find(args.begin(), args.end(), flag) != args.end();
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The monitor's table: the window's columns, each cell without the window's
// centring blanks, left-aligned in a column as wide as its widest text.
constexpr int kMonitorWidths[kColumnCount] = {3, 4, 7, 10, 10, 4, 3, 9, 14};

constexpr int kRfWidth = 4;

// The window's cells, then `more` (the RF levels, a name) in columns of
// their own: the last as wide as it is.
std::string MonitorLine(const RowTexts& cells, const std::vector<std::string>& more = {})
{
    std::vector<std::string> all(cells.begin(), cells.end());
    all.insert(all.end(), more.begin(), more.end());
    std::string line;
    for (std::size_t c = 0; c < all.size(); ++c) {
        const std::string cell = Trimmed(all[c]);
        line += cell;
        const int width = c < kColumnCount ? kMonitorWidths[c] : kRfWidth;
        if (c + 1 < all.size())
            line += std::string(static_cast<std::size_t>(std::max<int>(1, width + 1 - static_cast<int>(cell.size()))), ' ');
    }
    return Trimmed(line);
}

RowTexts MonitorHeader()
{
    RowTexts header;
    for (int c = 0; c < kColumnCount; ++c)
        header[static_cast<std::size_t>(c)] = kColumnHeaders[c];
    return header;
}

} // namespace

int CmdList(const std::vector<std::string>& args)
{
    if (!args.empty())
        return UsageError("list");
    CUSBSerialFTDI::DeviceList devices;
    CUSBSerialFTDI::EnumerateDevices(devices);
    if (devices.empty())
        std::fprintf(stderr, "%s\n", kNoAdapterText);
    const std::map<std::string, std::string> names = ReceiverNamesByPort();
    for (const auto& d : devices) {
        // A port this user may not open is named as such, with the usual fix.
        // So is a port another program holds.
        const std::string access = PortAccessNote(d.portName);
        std::string more = d.serial.empty() ? "" : "\tserial " + d.serial;
        if (const auto name = names.find(d.portName); name != names.end())
            more += "\tname \"" + name->second + "\"";
        if (!access.empty())
            more += "\t" + access;
        std::printf("%s\t%s\t%s%s\n", d.portName.c_str(), d.manufacturer.c_str(), d.deviceDesc.c_str(), more.c_str());
        if (const AdapterKey key = NameKeyOf(d, devices); !key.warning.empty())
            std::fprintf(stderr, "%s\n", key.warning.c_str());
    }
    return kExitOk;
}

int CmdIdentify(const std::vector<std::string>& args)
{
    const bool json = HasFlag(args, "--json");
    if (args.size() != (json ? 1u : 0u)) {
        return UsageError("identify");
    }
    CCliReceivers receivers;
    const CReceiverSession& session = receivers.Session();
    const int count = receivers.Identify();
    for (const SessionReceiver* r : InNumberOrder(session)) {
        const ReplySlot f0 = receivers.Controller().Reply(r->recNo, kF0);
        const ReplySlot m0 = receivers.Controller().Reply(r->recNo, kM0);
        const std::string model = ReplyFieldText(m0.data(), M0Field::Model);
        const std::string band = BandCodeFromModel(m0.data());
        const int32_t freq = ReadReplyField(f0.data(), F0Field::Frequency, 0);
        const std::string state = ReplyFieldText(f0.data(), F0Field::State);
        const std::string bank = ReplyFieldText(f0.data(), F0Field::Bank);
        const std::string channel = ReplyFieldText(f0.data(), F0Field::Channel);
        std::string versions[3];
        for (int v = 0; v < 3; ++v)
            versions[v] = VersionCellText(receivers.Controller().Reply(r->recNo, kV0 + v).data(), true);
        const std::string name = receivers.NameOf(r->port);
        if (json) {
            std::printf("{\"no\": %d, \"port\": %s, %s\"model\": %s, \"band\": %s, \"state\": %s, \"bank\": %s, \"channel\": %s, "
                        "\"frequency_khz\": %d, \"cpu\": %s, \"dsp\": %s, \"fpga\": %s}\n",
                        r->recNo + 1, JsonString(r->port).c_str(), name.empty() ? "" : ("\"name\": " + JsonString(name) + ", ").c_str(), JsonString(model).c_str(), JsonString(band).c_str(),
                        JsonString(state).c_str(), JsonString(bank).c_str(), JsonString(channel).c_str(),
                        freq, JsonString(versions[0]).c_str(), JsonString(versions[1]).c_str(), JsonString(versions[2]).c_str());
        } else {
            std::printf("%2d  %-20s  %s %-3s  state %s  bank %s  channel %s  %d kHz  CPU %s  DSP %s  FPGA %s%s\n", r->recNo + 1, r->port.c_str(),
                        model.c_str(), band.c_str(), state.c_str(), bank.c_str(), channel.c_str(), freq,
                        versions[0].c_str(), versions[1].c_str(), versions[2].c_str(), name.empty() ? "" : ("  \"" + name + "\"").c_str());
        }
    }
    for (auto& r : session.Receivers()) {
        if (r.recNo >= 0)
            continue;
        const std::string why = !r.error.empty() ? r.error : r.identified ? "not numbered (more than 16 receivers)" : "not identified";
        if (json)
            std::printf("{\"port\": %s, \"error\": %s}\n", JsonString(r.port).c_str(), JsonString(why).c_str());
        else
            std::printf("    %-20s  %s\n", r.port.c_str(), why.c_str());
    }
    std::fflush(stdout);
    if (count == 0) {
        std::fprintf(stderr, "%s\n", kNoReceiverText);
        if (session.Receivers().empty())
            std::fprintf(stderr, "%s\n", kNoAdapterText);
        return kExitUsage;
    }
    return kExitOk;
}

namespace {

// What monitor prints: the table (or JSON Lines) of the receivers' rows,
// with the RF levels where asked for and the names where there are. The
// first row of every receiver is held until each has one, so the table
// starts in receiver order; changes follow as they come.
class CMonitorOutput {
public:
    CMonitorOutput(const CCliReceivers& receivers, const std::vector<const SessionReceiver*>& monitored, bool json, bool rf)
        : m_receivers(receivers), m_json(json), m_rf(rf), m_firstRows(kMaxReceivers), m_waitingFor(monitored.size())
    {
        m_named = std::any_of(monitored.begin(), monitored.end(), [&](const SessionReceiver* r) { return !receivers.NameOf(r->port).empty(); });
        if (json)
            return;
        std::printf("%s\n", MonitorLine(MonitorHeader(), More("RF A", "RF B", "Name")).c_str());
        std::fflush(stdout);
    }

    // `rf`: RF A and RF B in dBuV, when the receiver reported them.
    void Print(const SessionReceiver& r, const RowTexts& t, int32_t frequencyKhz, const std::pair<int, int>* rf = nullptr)
    {
        const std::string name = m_receivers.NameOf(r.port);
        std::string line;
        if (m_json) {
            line = "{" + ReceiverRowFields(t, r.port, frequencyKhz);
            if (rf)
                line += ", \"rf_a\": " + std::to_string(rf->first) + ", \"rf_b\": " + std::to_string(rf->second);
            line += (name.empty() ? "" : ", \"name\": " + JsonString(name)) + "}";
        } else {
            line = MonitorLine(t, More(rf ? std::to_string(rf->first) : "-", rf ? std::to_string(rf->second) : "-", name));
        }
        Emit(r.recNo, std::move(line));
    }

private:
    std::vector<std::string> More(const std::string& rfA, const std::string& rfB, const std::string& name) const
    {
        std::vector<std::string> more;
        if (m_rf)
            more = {rfA, rfB};
        if (m_named)
            more.push_back(name);
        return more;
    }

    void Emit(int recNo, std::string line)
    {
        std::string& first = m_firstRows[static_cast<std::size_t>(recNo)];
        if (m_waitingFor > 0) {
            // A later row of a receiver already held replaces it.
            m_waitingFor -= first.empty() ? 1 : 0;
            first = std::move(line);
            if (m_waitingFor > 0)
                return;
            for (const std::string& row : m_firstRows)
                if (!row.empty())
                    std::printf("%s\n", row.c_str());
        } else {
            std::printf("%s\n", line.c_str());
        }
        std::fflush(stdout);
    }

    const CCliReceivers& m_receivers;
    bool m_json, m_rf;
    bool m_named = false;
    std::vector<std::string> m_firstRows;
    std::size_t m_waitingFor;
};

// With --rf the receivers are polled as a Background Log polls them (F4,
// 100 ms; no log is written), whose replies carry the RF levels: the row
// takes bank, channel and frequency from them and the rest from the last F0.
// A row goes out when a cell changes, or when the levels did and a second
// has passed since its last line, so a row does not scroll by ten times a second.
class CLevelRows {
public:
    explicit CLevelRows(const CCliReceivers& receivers) : m_receivers(receivers) {}

    // The row and levels of an F4 reply; false when nothing worth a line changed.
    bool Take(const SessionReceiver& r, const ReplySlot& f4, StateRecord& record, std::pair<int, int>& rf)
    {
        record = StateRecordFromF0(m_receivers.Controller().Reply(r.recNo, kF0).data());
        const StateRecord fromF4 = StateRecordFromF4(f4.data());
        // Bank, channel and frequency, where the F0 reply keeps them (its payload starts after the code).
        const auto from = static_cast<std::ptrdiff_t>(2 + F0Field::Bank.pos), to = static_cast<std::ptrdiff_t>(2 + F0Field::Frequency.pos + F0Field::Frequency.width);
        std::copy(fromF4.begin() + from, fromF4.begin() + to, record.begin() + from);
        rf = {ReadReplyField(f4.data(), F4Field::RfA), ReadReplyField(f4.data(), F4Field::RfB)};
        Last& last = m_last[static_cast<std::size_t>(r.recNo)];
        const auto now = std::chrono::steady_clock::now();
        const bool rowChanged = !last.record || *last.record != record;
        if (!rowChanged && (rf == last.rf || now - last.printed < std::chrono::seconds(1)))
            return false;
        last = {record, rf, now};
        return true;
    }

private:
    struct Last {
        std::optional<StateRecord> record;
        std::pair<int, int> rf{-1, -1};
        std::chrono::steady_clock::time_point printed;
    };
    const CCliReceivers& m_receivers;
    std::array<Last, kMaxReceivers> m_last{};
};

// [--json] [--rf] [--seconds N]; -1 when whole, else the exit code (said why).
int ParseMonitorOptions(const std::vector<std::string>& args, bool& json, bool& rf, double& seconds)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--rf") {
            rf = true;
        } else if (args[i] == "--seconds" && i + 1 < args.size()) {
            if (!ParseAmount(args[++i], HUGE_VAL, seconds)) {
                std::fprintf(stderr, "zrq6930 monitor: --seconds takes a number of seconds, 0 or more\n");
                return kExitUsage;
            }
        } else {
            return UsageError("monitor");
        }
    }
    return -1;
}

} // namespace

int CmdMonitor(const std::vector<std::string>& givenArgs)
{
    std::vector<std::string> args = givenArgs;
    CCliPublishing publishing;
    CCliAlerting alerting;
    if (!publishing.TakeOptions("monitor", args) || !alerting.TakeOptions("monitor", args))
        return kExitUsage;
    bool json = false, rf = false;
    double seconds = -1;
    if (const int exit = ParseMonitorOptions(args, json, rf, seconds); exit >= 0)
        return exit;
    InstallStopHandlers();
    CCliReceivers receivers;
    if (!receivers.OpenAndIdentify() || !publishing.Start("monitor", AcknowledgementsTo(alerting)))
        return kExitUsage;
    CLiveFeed* const live = publishing.Feed();
    if (live)
        live->SetNames(receivers.Names());
    std::vector<const SessionReceiver*> monitored = InNumberOrder(receivers.Session());
    std::vector<RowTexts> shown(kMaxReceivers);
    CMonitorOutput output(receivers, monitored, json, rf);
    CLevelRows levels(receivers);
    PollLoopHandlers handlers;
    handlers.reply = [&](const SessionReceiver& r, const ReceiverReply& reply) {
        StateRecord record;
        std::pair<int, int> rfLevels;
        if (reply.kind == kF4 && levels.Take(r, reply.reply, record, rfLevels)) {
            const RowTexts t = FormatReceiverRow(record, r.recNo);
            if (live)
                live->Row(r.recNo, r.port, record);
            output.Print(r, t, ShownFrequencyKhz(record, t), &rfLevels);
        }
        if (reply.kind != kF0)
            return true;
        const StateRecord rec = StateRecordFromF0(reply.reply.data());
        RowTexts t = FormatReceiverRow(rec, r.recNo);
        if (live)
            live->Row(r.recNo, r.port, rec);
        if (t != shown[static_cast<std::size_t>(r.recNo)]) {
            shown[static_cast<std::size_t>(r.recNo)] = t;
            output.Print(r, t, ShownFrequencyKhz(rec, t));
        }
        return true;
    };
    handlers.lost = [&](const SessionReceiver& r) {
        StateRecord rec{};
        const ReplySlot f0 = receivers.Controller().Reply(r.recNo, kF0);
        std::copy_n(f0.begin(), std::min<std::size_t>(rec.size(), static_cast<std::size_t>(ReplyLength(kF0))), rec.begin());
        output.Print(r, FormatReceiverRow(WithState(rec, '1'), r.recNo), 0);
        if (live)
            live->Lost(r.recNo);
        if (const std::string error = receivers.Controller().LinkError(r.recNo); !error.empty())
            std::fprintf(stderr, "%s: %s\n", r.port.c_str(), error.c_str());
    };
    if (!alerting.Start("monitor", receivers, live, nullptr, json))
        return kExitUsage;
    AlertHandlers(alerting, receivers, handlers);
    // Watched, a lost receiver is asked again until it is back, as a recording does.
    if (alerting.On()) {
        handlers.recovery = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
        receivers.AcceptRetuned(true); // no log to keep apart: one retuned on its adapter is taken back
    }
    const LoopEnd end = receivers.RunPollLoop(monitored, rf ? kProgrammeBackgroundLog : kProgrammeIdle, seconds, handlers);
    receivers.CloseAll();
    alerting.Finish();
    publishing.Finish();
    if (end == LoopEnd::OutputFailed)
        return kExitFailure; // main tells why
    if (end == LoopEnd::AllLost) {
        std::fprintf(stderr, "All receivers lost.\n");
        return kExitFailure;
    }
    return kExitOk;
}

int CmdName(const std::vector<std::string>& args)
{
    ReceiverChoice wanted;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (IsReceiverOption(args[i]) && i + 1 < args.size()) {
            if (!ParseReceiverOption("name", args[i], args[i + 1], wanted))
                return kExitUsage;
            ++i;
        } else if (args[i].rfind("--", 0) == 0 && !args[i].empty()) {
            return UsageError("name");
        } else {
            texts.push_back(args[i]);
        }
    }
    if (wanted.Count() != 1 || texts.size() != 1)
        return UsageError("name");
    CCliReceivers receivers;
    std::vector<const SessionReceiver*> chosen;
    if (!receivers.OpenAndIdentify() || !SelectReceivers("name", receivers.Session(), wanted, chosen))
        return kExitUsage;
    const SessionReceiver& r = *chosen.front();
    receivers.CloseAll();
    std::string error, warning;
    if (!SetReceiverName(r.port, texts.front(), error, warning)) {
        std::fprintf(stderr, "zrq6930 name: %s\n", error.c_str());
        return kExitFailure;
    }
    if (!warning.empty())
        std::fprintf(stderr, "%s\n", warning.c_str());
    std::printf("%s\n", ReceiverLabel(receivers.Session(), r, texts.front()).c_str());
    return kExitOk;
}

} // namespace zr::cli
