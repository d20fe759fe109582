/*
 * Draws one progress line on standard error, and only when that is a terminal. Show builds the
 * text with Line, limits redraws to one every 250 ms and pads each new line over the last one.
 * Clear blanks the line so later output starts at column zero.
 */
#include "cli/Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/CliCommon.h"

namespace zr::cli {

CTerminalProgress::CTerminalProgress() : m_enabled(ErrorIsTerminal()), m_start(std::chrono::steady_clock::now()) {}

std::string CTerminalProgress::Line(double done, const std::string& what, double elapsedSeconds)
{
    done = std::clamp(done, 0.0, 1.0);
    std::string line = what + ", " + std::to_string(static_cast<int>(std::floor(done * 100))) + " %";
    // Too early a guess jumps about: wait for a little of the work and a second.
    if (done >= 0.01 && done < 1 && elapsedSeconds >= 1) {
        // The time left scales the time spent by the share still to do: 20 s at 0.25 done gives 20
        // × 0.75 / 0.25 = 60 s, shown as ", 1 min 00 s left".
        const long left = std::lround(elapsedSeconds * (1 - done) / done);
        char text[48];
        if (left >= 3600)
            std::snprintf(text, sizeof text, ", %ld h %02ld min left", left / 3600, left / 60 % 60);
        else if (left >= 60)
            std::snprintf(text, sizeof text, ", %ld min %02ld s left", left / 60, left % 60);
        else
            std::snprintf(text, sizeof text, ", %ld s left", left);
        line += text;
    }
    return line;
}

void CTerminalProgress::Show(double done, const std::string& what)
{
    if (!m_enabled)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The first line after construction or after Clear is drawn at once; later ones wait 250 ms
    // after the last draw.
    if (m_shown && now - m_lastDrawn < std::chrono::milliseconds(250))
        return;
    m_lastDrawn = now;
    const double elapsed = std::chrono::duration<double>(now - m_start).count();
    // Blanks over what a longer line before left (every console knows those).
    const std::string line = Line(done, what, elapsed);
    // A line of 25 characters after one of 30 gets 5 blanks.
    const std::size_t pad = m_width > line.size() ? m_width - line.size() : 0;
    std::fprintf(stderr, "\r%s%s", line.c_str(), std::string(pad, ' ').c_str());
    std::fflush(stderr);
    m_width = line.size();
    m_shown = true;
}

void CTerminalProgress::Clear()
{
    if (!m_shown)
        return;
    std::fprintf(stderr, "\r%s\r", std::string(m_width, ' ').c_str());
    std::fflush(stderr);
    m_shown = false;
}

} // namespace zr::cli
