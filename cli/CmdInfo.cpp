// fbs and id: what the FBS Detail and ID View windows show, read once.
#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliCommon.h"
#include "cli/Usage.h"
#include "cli/PollLoop.h"
#include "link/Commands.h"
#include "link/ReceiverRow.h"
#include "link/ReplyFields.h"

namespace zr::cli {

namespace {

// ReadAll gives up on a receiver after this many seconds.
constexpr double kReadSeconds = 10; // a receiver answers a whole ring within a second or two

struct Options {
    ReceiverChoice wanted;
    bool json = false;
};

// Parses [--rx N]... [--json]; false after printing the usage.
bool ParseOptions(const char* command, const std::vector<std::string>& args, bool receiverOption, Options& o)
{
    // --rx is taken only when `receiverOption` is set (fbs, not id), and only with a value after
    // it; anything else prints the usage.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            o.json = true;
        } else if (receiverOption && IsReceiverOption(args[i]) && i + 1 < args.size()) {
            if (!ParseReceiverOption(command, args[i], args[i + 1], o.wanted))
                return false;
            ++i;
        } else {
            UsageError(command);
            return false;
        }
    }
    return true;
}

// Identifies, then polls the receivers with `programme` until `complete`
// holds for each of them. Returns the receivers read; exit code in `exitCode`.
std::vector<const SessionReceiver*> ReadAll(const char* command, CCliReceivers& receivers, const Options& o, const PollProgramme& programme,
                                      const std::function<bool(int recNo)>& complete, int& exitCode)
{
    // Every chosen receiver ends as done, busy, lost, or none of these when the loop ends first;
    // only the done ones are returned.
    exitCode = kExitOk;
    if (!receivers.OpenAndIdentify()) {
        exitCode = kExitUsage;
        return {};
    }
    std::vector<const SessionReceiver*> chosen, served;
    if (!SelectReceivers(command, receivers.Session(), o.wanted, chosen)) {
        exitCode = kExitUsage;
        return {};
    }
    // The loop is given its own copy of the chosen list.
    served = chosen;
    std::vector<const SessionReceiver*> done, busy, lost;
    auto listed = [](const std::vector<const SessionReceiver*>& v, const SessionReceiver* r) { return std::find(v.begin(), v.end(), r) != v.end(); };
    PollLoopHandlers handlers;
    handlers.reply = [&](const SessionReceiver& r, const ReceiverReply& reply) {
        // A receiver already counted as done or busy is not looked at again by later replies.
        if (!listed(done, &r) && !listed(busy, &r)) {
            if (complete(r.recNo))
                done.push_back(&r);
            else if (ReceiverModeFromState(ReplyChar(reply.state.data(), F0Field::State)) == kModeChannelScanRx)
                busy.push_back(&r); // refused with E1 reason 05: it will not answer while it scans
        }
        // The loop goes on while some chosen receiver is unaccounted for: with 3 chosen, 2 done
        // and 1 lost, 3 < 3 is false and it ends.
        return done.size() + busy.size() + lost.size() < chosen.size();
    };
    handlers.lost = [&](const SessionReceiver& r) {
        lost.push_back(&r);
        std::fprintf(stderr, "%s: Comm Error\n", r.port.c_str());
    };
    const LoopEnd end = receivers.RunPollLoop(served, programme, kReadSeconds, handlers);
    std::vector<const SessionReceiver*> read;
    for (const SessionReceiver* r : chosen) {
        if (listed(done, r)) {
            read.push_back(r);
            continue;
        }
        // Any receiver not read makes the exit code a failure.
        exitCode = kExitFailure;
        if (listed(busy, r))
            std::fprintf(stderr, "%s is busy with its own channel scan and refused the request (E1 reason 05).\n", receivers.Label(*r).c_str());
        else if (!listed(lost, r) && end != LoopEnd::Stopped)
            std::fprintf(stderr, "%s did not answer every request within %.0f s.\n", receivers.Label(*r).c_str(), kReadSeconds);
    }
    return read;
}

// A reply of `kind` is in the slot when its first two bytes equal that kind's two-character code.
bool HasReply(const ReplySlot& slot, int kind)
{
    return slot[0] == static_cast<uint8_t>(KindCode(kind)[0]) && slot[1] == static_cast<uint8_t>(KindCode(kind)[1]);
}

} // namespace

int CmdFbs(const std::vector<std::string>& args)
{
    Options o;
    if (!ParseOptions("fbs", args, true, o))
        return kExitUsage;
    InstallStopHandlers();
    CCliReceivers receivers;
    int exitCode = kExitOk;
    const CReceiverController& controller = receivers.Controller();
    // FBS is read in full only when every filter, 1 to kFbsFilterCount, has its F5 reply.
    auto allFilters = [&](int recNo) {
        for (int n = 1; n <= kFbsFilterCount; ++n)
            if (!HasReply(controller.FbsRecord(recNo, n), kF5))
                return false;
        return true;
    };
    for (const SessionReceiver* r : ReadAll("fbs", receivers, o, kProgrammeFbs, allFilters, exitCode)) {
        // The F0 FBS field: 1 is On, 0 is Off, any other value shows "-".
        const int32_t fbs = ReadReplyField(controller.Reply(r->recNo, kF0).data(), F0Field::Fbs);
        // JSON gives one line per receiver, its number 1-based, its filters in an array closed
        // after the loop.
        std::string line = o.json ? "{\"no\": " + std::to_string(r->recNo + 1) + ", \"port\": " + JsonString(r->port) + ", \"filters\": [" : "";
        if (!o.json)
            std::printf("%s, FBS %s\n%-10s  %-10s  %-8s  %s\n", receivers.Label(*r).c_str(), fbs == 1 ? "On" : fbs == 0 ? "Off" : "-",
                        "Filter No.", "Freq.[kHz]", "Gain[dB]", "On/Off");
        for (int n = 1; n <= kFbsFilterCount; ++n) {
            ReplySlot filter = controller.FbsRecord(r->recNo, n);
            if (fbs == 0)
                filter[kFbsOnOffByte] = 0; // as the window shows it: the receiver's FBS is off
            const FbsCells c = FbsCellTexts(filter.data());
            if (o.json)
                line += std::string(n > 1 ? ", " : "") + "{\"filter\": " + std::to_string(n) + ", \"freq_khz\": " + JsonString(c.frequency) +
                        ", \"gain_db\": " + JsonString(c.gain) + ", \"on_off\": " + JsonString(c.onOff) + "}";
            else
                std::printf("%-10X  %-10s  %-8s  %s\n", static_cast<unsigned>(n), c.frequency.c_str(), c.gain.c_str(), c.onOff.c_str());
        }
        if (o.json)
            std::printf("%s]}\n", line.c_str());
    }
    return exitCode;
}

int CmdId(const std::vector<std::string>& args)
{
    Options o;
    if (!ParseOptions("id", args, false, o))
        return kExitUsage;
    InstallStopHandlers();
    CCliReceivers receivers;
    int exitCode = kExitOk;
    const CReceiverController& controller = receivers.Controller();
    // The ID is read once an F6 reply is in the receiver's F6 slot.
    auto hasId = [&](int recNo) { return HasReply(controller.Reply(recNo, kF6), kF6); };
    for (const SessionReceiver* r : ReadAll("id", receivers, o, kProgrammeIdView, hasId, exitCode)) {
        const std::string id = IdCellText(controller.Reply(r->recNo, kF6).data());
        if (o.json)
            std::printf("{\"no\": %d, \"port\": %s, \"id\": %s}\n", r->recNo + 1, JsonString(r->port).c_str(), JsonString(id).c_str());
        else
            std::printf("%2d  %-20s  %s\n", r->recNo + 1, r->port.c_str(), id.c_str());
    }
    return exitCode;
}

} // namespace zr::cli
