#pragma once
// Progress of a long run on standard error, when that is a terminal: one
// line redrawn in place (what, percent, time left), at most a few times a
// second, and cleared at the end so the results print on a clean line.
#include <chrono>
#include <cstddef>
#include <string>

namespace zr::cli {

class CTerminalProgress {
public:
    CTerminalProgress();
    ~CTerminalProgress() { Clear(); }
    CTerminalProgress(const CTerminalProgress&) = delete;
    CTerminalProgress& operator=(const CTerminalProgress&) = delete;

    // `done` from 0 to 1; `what` leads the line ("sweep 2 of 5").
    void Show(double done, const std::string& what);
    void Clear();
    double ElapsedSeconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count(); }

    // The line as shown: "what, 42 %, 1 min 05 s left" (the time left only
    // once there is enough to go on).
    static std::string Line(double done, const std::string& what, double elapsedSeconds);

private:
    bool m_enabled;
    bool m_shown = false;
    std::size_t m_width = 0;
    std::chrono::steady_clock::time_point m_start, m_lastDrawn;
};

} // namespace zr::cli
