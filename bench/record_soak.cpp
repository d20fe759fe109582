// Soak of `zrq6930 record`: 17 simulated receivers with injected faults (noise,
// split frames, about 1 % corrupt checksums, busy replies, one cable pulled
// half way, one that never answers) for N seconds, then SIGINT. Prints per
// receiver the records written against the F4 polls answered and the poll
// period at the simulator, and the recorder's threads and memory.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

#include "SoakReport.h"

extern char** environ;

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const std::string cli = argc > 2 ? argv[2] : "zrq6930";
    zr::sim::CSimulator sims;
    if (!sims.Start(zr::bench::SoakReceivers(seconds)))
        return 1;
    char dir[] = "/tmp/zrq6930-record-soak-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    setenv("ZRQ6930_PORTS", sims.PortList().c_str(), 1);
    setenv("ZRQ6930_LOG_DIR", dir, 1);
    const std::string out = std::string(dir) + ".out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* args[] = {const_cast<char*>(cli.c_str()), const_cast<char*>("record"), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, cli.c_str(), &actions, nullptr, args, environ) != 0)
        return 1;
    const std::string p = std::to_string(pid);
    std::this_thread::sleep_for(std::chrono::seconds(3)); // identified and recording
    const long threads0 = zr::bench::ProcStatus(p, "Threads");
    const auto start = std::chrono::steady_clock::now();
    zr::bench::CRssTrend rss(seconds);
    for (int at = 0; at <= seconds; at += int(zr::bench::CRssTrend::kEvery.count())) {
        std::this_thread::sleep_until(start + std::chrono::seconds(at));
        rss.Sample(at, zr::bench::ProcStatus(p, "VmRSS"));
    }
    std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
    const long threads1 = zr::bench::ProcStatus(p, "Threads");
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    // "Receiver N (PORT): LOG" per recorded receiver.
    std::vector<std::string> logs(sims.Size());
    std::ifstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const auto open = line.find(" ("), close = line.find("): ");
        if (open == std::string::npos || close == std::string::npos)
            continue;
        const std::string port = line.substr(open + 2, close - open - 2);
        for (std::size_t i = 0; i < sims.Size(); ++i)
            if (sims.Receiver(i).PortPath() == port)
                logs[i] = line.substr(close + 3);
    }
    std::printf("record soak %d s: exit %d; sim 10 unplugged half way, sim 17 never answers; sims 8, 9, 11 fall silent now and then\n", seconds,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    zr::bench::PrintReceiverTable(sims, logs);
    rss.Print("recorder");
    std::printf("recorder: threads %ld at start, %ld at the end\n", threads0, threads1);
    sims.Stop();
    std::filesystem::remove_all(dir);
    std::filesystem::remove(out);
    // Exit 1 is the recorder saying a receiver was still away at the end (the
    // unplugged one is): a report, not a failure of the run.
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? 0 : 1;
}
