#pragma once
// What the window's start asks of the system, one file per platform
// (PlatformStartupPosix/Win32.cpp).
#include <memory>
#include <string>

namespace zr {

namespace sim {
class CSimulator;
}

// Qt aborts when it finds no display: false when there surely is none.
bool HaveDisplay();

// Before the application object exists: how text is drawn. Windows gets
// FreeType's engine unless QT_QPA_PLATFORM chooses: with the GDI engine,
// line edits (read-only and disabled ones included) were drawn without
// their text under Wine, and FreeType draws every box as on Linux.
void ChooseFontEngine();

// Simulated receivers for trying the window without adapters: their ports
// join ZRQ6930_PORTS, so the usual discovery finds them. They live on
// pseudo-terminals, which Windows has not (Unsupported says so there).
class CSimulatedPorts {
public:
    static const char* Unsupported(); // why they cannot run here, or nullptr
    CSimulatedPorts();
    ~CSimulatedPorts();
    bool Start(int count, std::string& error);
    void Stop();

private:
    std::unique_ptr<sim::CSimulator> m_simulator;
};

} // namespace zr
