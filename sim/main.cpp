// zrq6930-sim: simulated receivers on pseudo-terminals. Prints one port path
// per line, then answers until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "link/Commands.h"
#include "sim/Simulator.h"

namespace {

// Set by the signal handler and read by the main loop; a volatile sig_atomic_t is the one object
// type a handler may portably write.
volatile std::sig_atomic_t g_stop = 0;

// Only raises the flag; the loop around pause() notices it once the signal has interrupted the
// wait.
void OnSignal(int)
{
    g_stop = 1;
}

// Errors print to stderr by default; only --help passes stdout and exits with 0.
void Usage(std::FILE* to = stderr)
{
    std::fprintf(to,
                 "usage: zrq6930-sim [--count N] [--band CODE] [--fault I:LIST]... [--wire-log DIR]\n"
                 "  --band CODE puts every receiver on one band (G1, H1, C4, ...); else they take four in turn\n"
                 "  I is the receiver index (1-based); LIST is comma-separated:\n"
                 "  silent, wrong-model, corrupt, noise, split=N, hangup=N (on request N),\n"
                 "  corrupt=PERCENT, delay=MS, state=C, busy=F4F1, reject=CODE:REASON,\n"
                 "  silence=AT:FOR[:EVERY] (silent FOR ms from AT ms after the start, again every EVERY ms),\n"
                 "  rf=AT:FOR:LEVEL (both antennas at LEVEL dBuV for FOR ms from AT ms),\n"
                 "  flags=AT:FOR:sync|data|jam (flagged in every reply for FOR ms from AT ms),\n"
                 "  retune=AT:BANK:CHANNEL:KHZ (as if someone changed it on the receiver AT ms after the start)\n"
                 "  --wire-log DIR appends every byte receiver I is sent to DIR/rxI.bin\n");
}

} // namespace

int main(int argc, char** argv)
{
    // Four receivers unless --count says otherwise.
    int count = 4;
    std::vector<std::pair<int, std::string>> faults;
    std::string wireLogDir, band;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Each option that takes a value needs one more argument; a trailing option without its
        // value falls to the final else and exits with 2.
        if (a == "--count" && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, which the range check below rejects.
            count = std::atoi(argv[++i]);
        } else if (a == "--fault" && i + 1 < argc) {
            std::string v = argv[++i];
            // Only the first colon splits, so LIST keeps its own colons, as in silence=AT:FOR.
            auto colon = v.find(':');
            if (colon == std::string::npos) {
                Usage();
                return 2;
            }
            // Faults are held until the configs exist, because --count may come after --fault; a
            // non-numeric index becomes 0 and is rejected later.
            faults.emplace_back(std::atoi(v.substr(0, colon).c_str()), v.substr(colon + 1));
        } else if (a == "--band" && i + 1 < argc) {
            band = argv[++i];
            if (!zr::IsKnownBand(band)) {
                std::fprintf(stderr, "zrq6930-sim: no band %s\n", band.c_str());
                return 2;
            }
        } else if (a == "--wire-log" && i + 1 < argc) {
            wireLogDir = argv[++i];
        } else if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else {
            Usage();
            return 2;
        }
    }
    // Accepted counts are 1 to 64.
    if (count < 1 || count > 64) {
        std::fprintf(stderr, "zrq6930-sim: --count must be 1 to 64\n");
        return 2;
    }
    std::vector<zr::sim::SimReceiverConfig> configs;
    for (int i = 0; i < count; ++i) {
        configs.push_back(zr::sim::DefaultConfig(i));
        if (!band.empty()) {
            zr::sim::SimReceiverConfig& c = configs.back();
            c.band = band;
            // Each receiver gets a frequency above the band's lower limit by 125 per bank and
            // channel step; bank 1, channel 2 gives 125 * (16 + 2 + 1) = 2375 above the limit.
            c.frequencyKhz = zr::BandLimits(band).first + 125 * (c.bank * 16 + c.channel + 1);
        }
        // File names are 1-based, so receiver index 0 writes rx1.bin.
        if (!wireLogDir.empty())
            configs.back().wireLogPath = wireLogDir + "/rx" + std::to_string(i + 1) + ".bin";
    }
    // Faults are applied in command-line order once every config exists.
    for (const auto& [index, list] : faults) {
        if (index < 1 || index > count) {
            std::fprintf(stderr, "zrq6930-sim: no receiver %d\n", index);
            return 2;
        }
        std::string error;
        // The 1-based index from the command line selects the 0-based config.
        if (!zr::sim::ParseFaults(list, configs[static_cast<std::size_t>(index - 1)], error)) {
            std::fprintf(stderr, "zrq6930-sim: %s\n", error.c_str());
            return 2;
        }
    }
    // Handlers are installed before the ports exist, so an interrupt while serving reaches the
    // flag and Stop runs instead of the default termination.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    zr::sim::CSimulator sim;
    if (!sim.Start(configs)) {
        std::fprintf(stderr, "zrq6930-sim: cannot create a pseudo-terminal\n");
        return 1;
    }
    // One path per line, in receiver order; the flush lets a reader on a pipe see them at once
    // instead of waiting for a full buffer.
    for (const auto& p : sim.PortPaths())
        std::printf("%s\n", p.c_str());
    std::fflush(stdout);
    // pause returns after each caught signal, and the loop checks the flag again.
    while (!g_stop)
        pause();
    sim.Stop();
    return 0;
}
