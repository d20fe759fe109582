/*
 * Plays a receiver behind a pseudo-terminal. Start opens the master side, keeps a slave open and
 * starts Run on its own thread. Run waits on a stop eventfd and on the master, assembles frames,
 * checks their checksum and length, and passes each request to HandleRequest. HandleRequest
 * records statistics under m_statsMutex, applies a copy of the faults taken under m_faultMutex,
 * and writes the reply that Answer builds from a table of per-code handlers through WriteFrame and
 * WriteRaw. Scan, level, filter and ID state is touched by the answering thread. Stop and HangUp
 * wake that thread through the eventfd and join it before closing descriptors.
 */
#include "sim/SimReceiver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include "link/Frame.h"
#include "link/ReplyFields.h"
#include "platform/Process.h"

namespace zr::sim {

namespace {

// Drops the oldest half once a list holds twice `limit`: amortised, bounded.
template <typename List>
void KeepNewest(List& list, std::size_t limit)
{
    // With a limit of 100, the list is cut back to 100 when it reaches 200 entries, then grows
    // again. A limit of 0 never trims.
    if (limit > 0 && list.size() >= 2 * limit)
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - limit));
}

void MakeRaw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        // Raw mode stops the slave's line discipline from echoing or translating the protocol
        // bytes. If tcgetattr fails, the settings are left alone.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
}

// The FBS filters a receiver reports: centre frequency in Hz and gain in 0.1 dB.
constexpr float kFilterHz[7] = {125.0f, 250.0f, 500.0f, 1250.0f, 2500.0f, 5000.0f, 10000.0f};
constexpr int kFilterGain[7] = {-30, -60, 0, -120, -15, -90, -45};

} // namespace

// The generator is seeded from the config, so the same seed gives the same sequence of random
// draws.
CSimReceiver::CSimReceiver(SimReceiverConfig config) : m_cfg(std::move(config)), m_faults(m_cfg.faults), m_rng(m_cfg.seed), m_id(m_cfg.id)
{
    for (std::size_t n = 0; n < 7; ++n) {
        m_filterHz[n] = kFilterHz[n];
        m_filterGain[n] = kFilterGain[n];
        m_filterOn[n] = n % 2 == 0; // filters 1, 3, 5, 7 on
    }
    m_nextChange = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_cfg.changeEveryMs);
    m_stateChar = m_cfg.state;
}

CSimReceiver::~CSimReceiver()
{
    Stop();
}

bool CSimReceiver::Start()
{
    // O_CLOEXEC keeps child processes from inheriting the descriptor.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        CloseFds();
        return false;
    }
    char name[128];
    // The slave's path becomes m_path, which PortPath returns for the tool to open.
    if (ptsname_r(m_master, name, sizeof name) != 0) {
        CloseFds();
        return false;
    }
    m_path = name;
    // Keep one slave descriptor of our own: the master then never sees a
    // hang-up when the tool closes its port, only when we pull the cable.
    m_slaveKeep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slaveKeep < 0) {
        CloseFds();
        return false;
    }
    MakeRaw(m_slaveKeep);
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The thread starts only after every descriptor it polls exists.
    m_thread = std::thread(&CSimReceiver::Run, this);
    return true;
}

void CSimReceiver::Stop()
{
    if (m_stopFd >= 0) {
        // Writing 1 makes the eventfd readable, and Run returns at its next poll.
        uint64_t one = 1;
        (void)!::write(m_stopFd, &one, sizeof one);
    }
    // Joining before CloseFds means the thread never polls a closed descriptor. A second Stop
    // finds no joinable thread and only -1 descriptors, so it does nothing.
    if (m_thread.joinable())
        m_thread.join();
    CloseFds();
}

void CSimReceiver::CloseFds()
{
    // Each descriptor is reset to -1, so a later CloseFds, Stop or HangUp does not close it again.
    for (int* fd : {&m_master, &m_slaveKeep, &m_stopFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void CSimReceiver::HangUp()
{
    m_hungUp = true;
    if (m_stopFd >= 0) {
        uint64_t one = 1;
        (void)!::write(m_stopFd, &one, sizeof one);
    }
    // Joining a thread from itself throws, so the join is skipped when HangUp runs on the
    // answering thread.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    CloseFds();
}

void CSimReceiver::SetFaults(const SimFaults& f)
{
    std::lock_guard lock(m_faultMutex);
    m_faults = f;
}

void CSimReceiver::Run()
{
    pthread_setname_np(pthread_self(), "zr-sim"); // measurements tell simulator from tool
    RunAheadOfTheLoad(); // a loaded machine must not starve the receiver's answers
    CFrameAssembler assembler;
    uint8_t buf[512];
    for (;;) {
        pollfd fds[2] = {{m_stopFd, POLLIN, 0}, {m_master, POLLIN, 0}};
        // A timeout of -1 waits with no limit.
        int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        // The stop signal is checked before the data, so input still pending when a stop is asked
        // is dropped.
        if (n < 0 || (fds[0].revents & POLLIN))
            return;
        if (fds[1].revents & POLLIN) {
            ssize_t r = ::read(m_master, buf, sizeof buf);
            // End of file or a read error ends the thread.
            if (r <= 0)
                return;
            AppendToWireLog(buf, static_cast<std::size_t>(r));
            for (ssize_t i = 0; i < r; ++i) {
                // Feed is given one byte at a time, so several frames in one read are each handled
                // in turn.
                if (!assembler.Feed(buf[i]))
                    continue;
                const FrameHeader h = assembler.Validate();
                const uint8_t* b = assembler.Buffer();
                const int count = assembler.Count();
                unsigned sum = 0;
                // Adds count + 1 bytes of the assembled frame. The low byte of that sum must equal
                // the expected value, and at least the two code characters must be present.
                for (int j = 0; j <= count; ++j)
                    sum += b[j];
                if ((sum & 0xFF) != 0xFB || count < 2)
                    continue; // a corrupted request is ignored
                const int kind = h.kind;
                // The kind must come below kE1, and the length must be exactly the code plus the
                // payload length that GetCodeInfo gives for that kind.
                if (kind >= kE1 || count != 2 + GetCodeInfo(kind).requestPayload)
                    continue;
                // The first two bytes are the code and the rest is the payload.
                HandleRequest(std::string(reinterpret_cast<const char*>(b), 2), std::string(reinterpret_cast<const char*>(b + 2), static_cast<std::size_t>(count - 2)));
                // Checked after each request, so bytes that follow the request that pulled the
                // cable are never handled.
                if (m_hungUp) {
                    // The cable is out: the tool's port sees a hang-up.
                    ::close(m_master);
                    ::close(m_slaveKeep);
                    // Set to -1 so that the CloseFds in Stop or the destructor skips them.
                    m_master = m_slaveKeep = -1;
                    return;
                }
            }
        } else if (fds[1].revents & (POLLHUP | POLLERR)) {
            // A hang-up or error without readable data also ends the thread.
            return;
        }
    }
}

void CSimReceiver::AppendToWireLog(const uint8_t* bytes, std::size_t count) const
{
    // The file is opened and closed for each chunk, so every chunk is already on disk when another
    // process reads it.
    if (m_cfg.wireLogPath.empty())
        return;
    if (std::FILE* f = std::fopen(m_cfg.wireLogPath.c_str(), "ab")) {
        std::fwrite(bytes, 1, count, f);
        std::fclose(f);
    }
}

void CSimReceiver::HandleRequest(const std::string& code, const std::string& payload)
{
    // A copy taken under the lock, so a concurrent SetFaults cannot change the faults partway
    // through one request.
    SimFaults f;
    {
        std::lock_guard lock(m_faultMutex);
        f = m_faults;
    }
    {
        std::lock_guard lock(m_statsMutex);
        // Counts and logs every request, including those that silence or a hang-up leave
        // unanswered.
        m_counts[code]++;
        m_log.push_back(code + payload);
        auto& times = m_times[code];
        times.push_back(std::chrono::steady_clock::now());
        KeepNewest(m_log, m_cfg.historyLimit);
        KeepNewest(times, m_cfg.historyLimit);
    }
    // Counting is 1-based: with hangup=5, the fifth request is counted and never answered.
    ++m_requests;
    if (f.hangUpAfterRequests > 0 && m_requests >= f.hangUpAfterRequests) {
        m_hungUp = true; // Run closes the descriptors: the cable is out
        return;
    }
    // Silence is checked before the retune and the delay, so a retune happens only on a request
    // that will get an answer.
    if (f.silent || InSilence(f))
        return;
    RetuneWhenDue(f);
    if (f.replyDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(f.replyDelayMs));
    if (f.noise) {
        // The noise is written before the reply, so the tool must skip it to find the frame.
        uint8_t junk[6] = {0x00, 0x41, 0x03, static_cast<uint8_t>(m_rng() & 0xFD), 0x00, 0xFF};
        WriteRaw(junk, sizeof junk);
    }
    if (!f.rejectCode.empty() && code == f.rejectCode) {
        // The refusal body is E1, then the refused code, then the reason.
        WriteFrame("E1" + code + f.rejectReason);
        return;
    }
    // busyCodes is read two characters at a time: "F4F1" gives F4 and F1, and a trailing odd
    // character is never compared.
    for (std::size_t i = 0; i + 1 < f.busyCodes.size(); i += 2) {
        if (f.busyCodes.compare(i, 2, code) == 0) {
            WriteFrame("E1" + code + "05");
            return;
        }
    }
    WriteFrame(Answer(code, payload));
}

int CSimReceiver::Wander(int level, int home)
{
    // A random walk pulled back towards home: levels that move, but a healthy
    // receiver never drifts into low RF however long it runs.
    std::uniform_int_distribution<int> d(-3, 3);
    // Level 40 with home 60: the pull is 20/8 = 2, plus a step of -3 to 3, giving 39 to 45.
    // Integer division makes the pull 0 within 7 of home, so the walk there is pure noise.
    return std::clamp(level + d(m_rng) + (home - level) / 8, 5, 99);
}

int CSimReceiver::Level(int base)
{
    std::uniform_int_distribution<int> d(-3, 3);
    // Unlike Wander, no memory: each call is the base plus or minus 3.
    return std::clamp(base + d(m_rng), 5, 99);
}

// Each request code the receiver answers and who answers it, as the reply
// fields are a table: a new code is one row and one handler.
std::string CSimReceiver::Answer(const std::string& code, const std::string& payload)
{
    using Handler = std::string (CSimReceiver::*)(const std::string&, const std::string&);
    // Built once and searched in order; the first matching code wins.
    static const std::pair<const char*, Handler> kAnswers[] = {
        {"M0", &CSimReceiver::AnswerModel},         {"F0", &CSimReceiver::AnswerState},        {"C1", &CSimReceiver::AnswerScanStart},
        {"S1", &CSimReceiver::AnswerScanStart},     {"C0", &CSimReceiver::AnswerScanStop},     {"S0", &CSimReceiver::AnswerScanStop},
        {"F1", &CSimReceiver::AnswerLevels},        {"F4", &CSimReceiver::AnswerLevels},       {"F2", &CSimReceiver::AnswerSpectrumPoint},
        {"F3", &CSimReceiver::AnswerChannelPoint},  {"F5", &CSimReceiver::AnswerFilter},       {"F6", &CSimReceiver::AnswerId},
        {"V0", &CSimReceiver::AnswerVersion},       {"V1", &CSimReceiver::AnswerVersion},      {"V2", &CSimReceiver::AnswerVersion},
    };
    for (const auto& [answered, handler] : kAnswers)
        if (code == answered)
            return (this->*handler)(code, payload);
    // Codes the tool never sends: a well-formed reply of the right length.
    const int kind = ClassifyCode(static_cast<uint8_t>(code[0]), static_cast<uint8_t>(code[1]));
    // Padded with '0' so that, with the code's two characters, the length equals ReplyLength for
    // that kind.
    return code + std::string(static_cast<std::size_t>(ReplyLength(kind) - 2), '0');
}

std::string CSimReceiver::AnswerModel(const std::string& code, const std::string& /*payload*/)
{
    // Read under the mutex because SetFaults may change it from another thread.
    const bool wrongModel = [&] {
        std::lock_guard lock(m_faultMutex);
        return m_faults.wrongModel;
    }();
    std::string text = wrongModel ? "ZR-Q6900 " : "ZR-Q6930 ";
    text += m_cfg.band;
    // Pads with spaces, or cuts to 16 characters.
    text.resize(16, ' ');
    return code + text;
}

std::string CSimReceiver::AnswerState(const std::string& code, const std::string& /*payload*/)
{
    const char state = m_stateChar.load();
    // In states 5, 6 and 7 the reported bank is the one a scan started, not the configured one.
    const bool scanning = state == '5' || state == '6' || state == '7';
    std::string p(1, state);
    PutReplyField(p, F0Field::Bank, scanning ? m_scanBank : m_cfg.bank);
    PutReplyField(p, F0Field::Channel, m_cfg.channel);
    PutReplyField(p, F0Field::Frequency, m_cfg.frequencyKhz);
    PutReplyField(p, F0Field::Encryption, m_cfg.encryption);
    PutReplyField(p, F0Field::Code, m_cfg.code);
    PutReplyField(p, F0Field::Fbs, m_cfg.fbs);
    PutReplyField(p, F0Field::Eq, m_cfg.eq);
    return code + p;
}

std::string CSimReceiver::AnswerScanStart(const std::string& code, const std::string& payload)
{
    if (code == "C1") {
        // One hex digit: "A" gives 10, and a non-hex character gives 0.
        m_scanBank = static_cast<int>(std::strtol(payload.substr(0, 1).c_str(), nullptr, 16));
        m_scanChannel = 0;
        m_stateChar = '6';
    } else {
        // Fixed fields: six digits of start, six of stop and three of step, so "606000610000025"
        // scans 606000 to 610000 in steps of 25. A step of 0 becomes 1.
        m_spStart = std::atoi(payload.substr(0, 6).c_str());
        m_spStop = std::atoi(payload.substr(6, 6).c_str());
        m_spStep = std::max(1, std::atoi(payload.substr(12, 3).c_str()));
        m_spFreq = m_spStart;
        m_stateChar = '7';
    }
    return code;
}

std::string CSimReceiver::AnswerScanStop(const std::string& code, const std::string& /*payload*/)
{
    // With scanStopsIgnored at 2, the first two stops are acknowledged and change nothing, and the
    // third sets state '0'. The counter is never reset, so every later stop works.
    if (m_stopsIgnored < m_cfg.scanStopsIgnored)
        ++m_stopsIgnored;
    else
        m_stateChar = '0';
    return code;
}

std::string CSimReceiver::AnswerLevels(const std::string& code, const std::string& /*payload*/)
{
    m_rfA = Wander(m_rfA, 60);
    m_rfB = Wander(m_rfB, 55);
    std::uniform_int_distribution<int> pct(0, 99);
    // Independent draws: a sync error about 2% of the time, a data error 3% and an AF peak 10%.
    const int sync = pct(m_rng) < 2 ? 1 : 0;
    const int data = pct(m_rng) < 3 ? 1 : 0;
    const int peak = pct(m_rng) < 10 ? 1 : 0;
    int syncFlag = sync, dataFlag = data, rfA = m_rfA, rfB = m_rfB;
    {
        std::lock_guard lock(m_faultMutex);
        // Reads the live m_faults, not the copy HandleRequest took, so it takes the mutex itself.
        ApplyAirFaults(m_faults, syncFlag, dataFlag, rfA, rfB);
    }
    std::string p;
    PutReplyField(p, F1Field::SyncError, syncFlag);
    PutReplyField(p, F1Field::DataError, dataFlag);
    PutReplyField(p, F1Field::RfA, rfA);
    PutReplyField(p, F1Field::RfB, rfB);
    PutReplyField(p, F1Field::AfPeak, peak);
    // F4 carries the F1 fields plus the tuning.
    if (code == "F4") {
        PutReplyField(p, F4Field::Bank, m_cfg.bank);
        PutReplyField(p, F4Field::Channel, m_cfg.channel);
        PutReplyField(p, F4Field::Frequency, m_cfg.frequencyKhz);
        PutReplyField(p, F4Field::Extra, 0);
    }
    return code + p;
}

std::string CSimReceiver::AnswerSpectrumPoint(const std::string& code, const std::string& /*payload*/)
{
    // A stage's air: the receiver's own carrier (strong), a weak one 1.5 MHz
    // above it, one 4 MHz above that comes and goes with each sweep, and a
    // noise floor elsewhere.
    const auto near = [&](int centre, int width) { return std::abs(m_spFreq - centre) <= width; };
    const int own = m_cfg.frequencyKhz;
    // The noise floor is 15 plus or minus 3. Each carrier below replaces it within its half-width:
    // with the own carrier at 606125, a point at 606150 gets 70 - 25/5 = 65.
    int level = Level(15);
    if (near(own, 50))
        level = 70 - std::abs(m_spFreq - own) / 5;
    else if (near(own + 1500, 50))
        level = 38 - std::abs(m_spFreq - own - 1500) / 10;
    else if (near(own + 5500, 75) && m_sweeps % 3 != 2)
        level = 55 - std::abs(m_spFreq - own - 5500) / 10;
    std::string s;
    // Capped at 99 before being written.
    PutReplyField(s, F2Field::Level, std::min(level, 99));
    PutReplyField(s, F2Field::Frequency, m_spFreq);
    s = code + s;
    // Advances after each point and wraps past the stop, counting a sweep. Start 606000, stop
    // 606100 and step 25 give five points per sweep, and the third carrier is absent on every
    // third sweep.
    m_spFreq += m_spStep;
    if (m_spFreq > m_spStop) {
        m_spFreq = m_spStart;
        ++m_sweeps;
    }
    return s;
}

std::string CSimReceiver::AnswerChannelPoint(const std::string& code, const std::string& /*payload*/)
{
    // Only the configured channel is strong, near 65; every other channel sits near 12.
    const int level = m_scanChannel == m_cfg.channel ? Level(65) : Level(12);
    std::string s;
    PutReplyField(s, F3Field::Level, level);
    PutReplyField(s, F3Field::Bank, m_scanBank);
    PutReplyField(s, F3Field::Channel, m_scanChannel);
    s = code + s;
    // Cycles through channels 0 to 15.
    m_scanChannel = (m_scanChannel + 1) % 16;
    return s;
}

std::string CSimReceiver::AnswerFilter(const std::string& code, const std::string& payload)
{
    // Only '1' to '7' are accepted. Anything else returns a whole refusal body, which WriteFrame
    // sends without counting it as answered.
    const int n = payload.empty() ? 0 : payload[0] - '0';
    if (n < 1 || n > 7)
        return "E1F502";
    ChangeNowAndThen();
    const auto i = static_cast<std::size_t>(n - 1);
    uint32_t bits;
    // memcpy carries the float's bit pattern into an integer without breaking aliasing rules.
    std::memcpy(&bits, &m_filterHz[i], 4);
    std::string p;
    PutReplyField(p, F5Field::FrequencyBits, bits);
    PutReplyField(p, F5Field::Gain, m_filterGain[i]);
    PutReplyField(p, F5Field::Second, 0x3F000000u);
    PutReplyField(p, F5Field::OnOff, m_filterOn[i] ? 1 : 0);
    // Padded with '0' to the full F5 reply length.
    p.resize(static_cast<std::size_t>(ReplyLength(kF5) - 2), '0');
    return code + p;
}

std::string CSimReceiver::AnswerId(const std::string& code, const std::string& /*payload*/)
{
    // Filters and ID change only when F5 or F6 is asked, and no more often than changeEveryMs.
    ChangeNowAndThen();
    std::string p;
    PutReplyField(p, F6Field::Id, m_id);
    return code + p;
}

std::string CSimReceiver::AnswerVersion(const std::string& code, const std::string& /*payload*/)
{
    // The second character of the code picks the row: V0 the first, V2 the third.
    const int* v = m_cfg.versions[code[1] - '0'];
    std::string p;
    PutReplyField(p, VersionField::Major, v[0]);
    PutReplyField(p, VersionField::Minor, v[1]);
    PutReplyField(p, VersionField::Revision, v[2]);
    PutReplyField(p, VersionField::Build, v[3]);
    return code + p;
}

void CSimReceiver::ChangeNowAndThen()
{
    const auto now = std::chrono::steady_clock::now();
    // changeEveryMs of 0 or below disables changes.
    if (m_cfg.changeEveryMs <= 0 || now < m_nextChange)
        return;
    m_nextChange = now + std::chrono::milliseconds(m_cfg.changeEveryMs);
    // One of the seven filters is either toggled or moved by 6% up or down, clamped to 20 to 20000
    // Hz: 125 becomes 117.5 or 132.5.
    const auto i = static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 6)(m_rng));
    if (m_rng() % 2)
        m_filterOn[i] = !m_filterOn[i];
    else
        m_filterHz[i] = std::clamp(m_filterHz[i] * (m_rng() % 2 ? 1.06f : 0.94f), 20.0f, 20000.0f);
    // Every third change adds 0x11 to the ID.
    if (++m_changes % 3 == 0)
        m_id += 0x11;
}

void CSimReceiver::WriteFrame(const std::string& body)
{
    bool corrupt;
    int split;
    {
        std::lock_guard lock(m_faultMutex);
        // corruptChecksum hits every reply; otherwise each reply is corrupted with a chance of
        // corruptPercent in 100.
        corrupt = m_faults.corruptChecksum ||
                  (m_faults.corruptPercent > 0 && std::uniform_int_distribution<int>(0, 99)(m_rng) < m_faults.corruptPercent);
        split = m_faults.splitBytes;
    }
    std::vector<uint8_t> frame;
    frame.push_back(STX);
    frame.insert(frame.end(), body.begin(), body.end());
    frame.push_back(ETX);
    unsigned sum = 0;
    for (uint8_t b : frame)
        sum += b;
    // The check byte makes the sum of all bytes a multiple of 256: a sum of 0x1F3 has a low byte
    // of 0xF3, giving a check of 0x0D. A low byte of 0 gives 0, not 256.
    uint8_t check = static_cast<uint8_t>((256 - sum % 256) % 256);
    frame.push_back(corrupt ? static_cast<uint8_t>(check + 1) : check);
    // Corrupted and E1 replies are not counted, so AnswerCount counts only replies the tool can
    // use.
    if (!corrupt && body.size() >= 2 && body.compare(0, 2, "E1") != 0) {
        std::lock_guard lock(m_statsMutex);
        m_answered[body.substr(0, 2)]++; // a whole answer the tool can take
    }
    if (split <= 0) {
        WriteRaw(frame.data(), frame.size());
        return;
    }
    // With split 3, a 10-byte frame goes out as 3, 3, 3 and 1 bytes, with a pause of half a
    // millisecond after each.
    for (std::size_t i = 0; i < frame.size(); i += static_cast<std::size_t>(split)) {
        WriteRaw(frame.data() + i, std::min(frame.size() - i, static_cast<std::size_t>(split)));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

void CSimReceiver::WriteRaw(const uint8_t* data, std::size_t len)
{
    while (len > 0) {
        // Partial writes are resumed; any error other than EINTR drops the rest of the data.
        ssize_t w = ::write(m_master, data, len);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        data += w;
        len -= static_cast<std::size_t>(w);
    }
}

int CSimReceiver::RequestCount(const std::string& code) const
{
    std::lock_guard lock(m_statsMutex);
    auto it = m_counts.find(code);
    return it == m_counts.end() ? 0 : it->second;
}

std::vector<std::string> CSimReceiver::RequestLog() const
{
    std::lock_guard lock(m_statsMutex);
    return m_log;
}

int CSimReceiver::AnswerCount(const std::string& code) const
{
    std::lock_guard lock(m_statsMutex);
    const auto it = m_answered.find(code);
    return it == m_answered.end() ? 0 : it->second;
}

std::vector<std::chrono::steady_clock::time_point> CSimReceiver::RequestTimes(const std::string& code) const
{
    std::lock_guard lock(m_statsMutex);
    auto it = m_times.find(code);
    // Returns a copy, so the caller holds nothing that the answering thread changes.
    return it == m_times.end() ? std::vector<std::chrono::steady_clock::time_point>{} : it->second;
}

SimReceiverConfig DefaultConfig(int index)
{
    // Index 5 gives bank 1, channel 16 % 16 = 0, band H1, 576000 + 125*(16 + 0 + 1) = 578125 kHz,
    // ID 0x15050505, seed 6, encryption 1 and eq 5.
    static const char* const bands[] = {"G1", "H1", "C4", "C7"};
    SimReceiverConfig c;
    c.bank = (index / 4) % 16;
    c.channel = (index * 3 + 1) % 16;
    c.band = bands[index % 4];
    static const int bandStart[] = {606000, 576000, 794000, 798000};
    c.frequencyKhz = bandStart[index % 4] + 125 * (c.bank * 16 + c.channel + 1);
    c.id = 0x10000000u + static_cast<uint32_t>(index) * 0x01010101u;
    c.seed = static_cast<uint32_t>(index + 1);
    c.encryption = index % 2;
    c.eq = index % 6;
    return c;
}

bool CSimReceiver::InSilence(const SimFaults& f) const
{
    // A negative start or a duration of 0 or less means no silence.
    if (f.silenceAtMs < 0 || f.silenceForMs <= 0)
        return false;
    const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_born).count();
    if (age < f.silenceAtMs)
        return false;
    const long long into = age - f.silenceAtMs;
    // At 1000 for 200 every 5000, an age of 6100 gives 5100 % 5000 = 100, which is below 200, so
    // the receiver is silent. With every at 0 there is only one window.
    return (f.silenceEveryMs > 0 ? into % f.silenceEveryMs : into) < f.silenceForMs;
}

long long CSimReceiver::AgeMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_born).count();
}

void CSimReceiver::ApplyAirFaults(const SimFaults& f, int& sync, int& data, int& rfA, int& rfB) const
{
    const long long age = AgeMs();
    if (f.weakRf.Covers(age))
        rfA = rfB = f.weakRfLevel;
    if (!f.flagged.Covers(age))
        return;
    // Inside the window the requested flags replace the random ones, so flags that were not asked
    // are cleared.
    sync = f.flagSync || f.flagJam ? 1 : 0;
    data = f.flagData ? 1 : 0;
    // Jamming is a sync error on a strong carrier; a bare sync error comes
    // with a carrier too weak to be one.
    if (f.flagJam)
        rfA = std::max(rfA, 60);
    else if (f.flagSync)
        rfA = rfB = 40;
}

void CSimReceiver::RetuneWhenDue(const SimFaults& f)
{
    // HandleRequest's copy still carries the retune time, so the reset below reaches the next
    // request through m_faults.
    if (f.retuneAtMs < 0 || AgeMs() < f.retuneAtMs)
        return;
    // m_cfg is changed only on the answering thread, which is also the only one that reads these
    // fields.
    m_cfg.bank = f.retuneBank;
    m_cfg.channel = f.retuneChannel;
    m_cfg.frequencyKhz = f.retuneKhz;
    std::lock_guard lock(m_faultMutex);
    m_faults.retuneAtMs = -1; // once
}

namespace {

bool ParseFlagWindow(const std::string& value, SimFaults& f)
{
    char kinds[64] = {};
    // The two times are written into f even when the kinds that follow fail to parse.
    if (std::sscanf(value.c_str(), "%d:%d:%63s", &f.flagged.atMs, &f.flagged.forMs, kinds) != 3)
        return false;
    // Kinds are separated by '|', and any unknown kind fails the whole item.
    for (std::string rest = kinds; !rest.empty();) {
        const std::size_t bar = rest.find('|');
        const std::string kind = rest.substr(0, bar);
        rest = bar == std::string::npos ? "" : rest.substr(bar + 1);
        if (kind == "sync")
            f.flagSync = true;
        else if (kind == "data")
            f.flagData = true;
        else if (kind == "jam")
            f.flagJam = true;
        else
            return false;
    }
    return true;
}

} // namespace

bool ParseFaults(const std::string& text, SimReceiverConfig& cfg, std::string& error)
{
    std::size_t start = 0;
    // Items are separated by commas; an empty item, as in ",,", matches no key and is skipped
    // without an error.
    while (start < text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        start = end + 1;
        const std::size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        // An item without '=' has an empty value, which selects the flag form of "corrupt".
        // "silence" needs at least two numbers; with two, silenceEveryMs keeps its previous value.
        const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        SimFaults& f = cfg.faults;
        if (key == "silent")
            f.silent = true;
        else if (key == "wrong-model")
            f.wrongModel = true;
        else if (key == "corrupt" && value.empty())
            f.corruptChecksum = true;
        else if (key == "corrupt" && !value.empty())
            f.corruptPercent = std::atoi(value.c_str());
        else if (key == "noise")
            f.noise = true;
        else if (key == "split" && !value.empty())
            f.splitBytes = std::atoi(value.c_str());
        else if (key == "hangup" && !value.empty())
            f.hangUpAfterRequests = std::atoi(value.c_str());
        else if (key == "silence" && std::sscanf(value.c_str(), "%d:%d:%d", &f.silenceAtMs, &f.silenceForMs, &f.silenceEveryMs) >= 2)
            ; // read in the condition
        else if (key == "rf" && std::sscanf(value.c_str(), "%d:%d:%d", &f.weakRf.atMs, &f.weakRf.forMs, &f.weakRfLevel) == 3)
            ;
        else if (key == "flags" && ParseFlagWindow(value, f))
            ;
        else if (key == "retune" && std::sscanf(value.c_str(), "%d:%d:%d:%d", &f.retuneAtMs, &f.retuneBank, &f.retuneChannel, &f.retuneKhz) == 4)
            ;
        else if (key == "delay" && !value.empty())
            f.replyDelayMs = std::atoi(value.c_str());
        else if (key == "state" && value.size() == 1)
            cfg.state = value[0];
        else if (key == "busy" && value.size() % 2 == 0 && !value.empty())
            f.busyCodes = value;
        else if (key == "reject" && (value.size() == 4 || value.size() == 5) && value[2] == ':') {
            // The reason as the protocol has it (two characters), or its last one.
            f.rejectCode = value.substr(0, 2);
            // "F0:3" gives reason "03", and "F0:12" gives "12".
            f.rejectReason = value.size() == 5 ? value.substr(3) : "0" + value.substr(3);
        } else if (!item.empty()) {
            // The error names the whole item as written; items before it have already been applied
            // to cfg.
            error = "unknown fault '" + item + "'";
            return false;
        }
    }
    return true;
}

} // namespace zr::sim
