/*
 * Provides the POSIX startup helpers: a display check from environment variables, a font choice
 * that does nothing, and simulated receivers. The simulator's pseudo-terminal ports are added to
 * ZRQ6930_PORTS, so Start must run before the discovery that reads that variable. Stop, which the
 * destructor also runs, ends the simulator.
 */
#include "app/PlatformStartup.h"

#include <cstdlib>

#include "sim/Simulator.h"

namespace zr {

bool HaveDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true; // the user chose one (offscreen, xcb, wayland ...)
    // Either DISPLAY or WAYLAND_DISPLAY must be set and non-empty.
    return (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) || (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY"));
}

void ChooseFontEngine() {} // Qt's own choice is FreeType here already

const char* CSimulatedPorts::Unsupported()
{
    return nullptr;
}

CSimulatedPorts::CSimulatedPorts() = default;

CSimulatedPorts::~CSimulatedPorts()
{
    Stop();
}

bool CSimulatedPorts::Start(int count, std::string& error)
{
    m_simulator = std::make_unique<sim::CSimulator>();
    if (!m_simulator->Start(count)) {
        m_simulator.reset();
        error = "cannot create simulated receivers";
        return false;
    }
    const char* existing = std::getenv("ZRQ6930_PORTS");
    std::string ports = m_simulator->PortList();
    // Ports already listed stay first, joined with a colon: "A" plus the simulator's "B" gives
    // "A:B".
    if (existing && *existing)
        ports = std::string(existing) + ":" + ports;
    ::setenv("ZRQ6930_PORTS", ports.c_str(), 1);
    return true;
}

void CSimulatedPorts::Stop()
{
    if (m_simulator)
        m_simulator->Stop();
    m_simulator.reset();
}

} // namespace zr
