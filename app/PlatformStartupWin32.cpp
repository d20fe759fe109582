#include "app/PlatformStartup.h"

#include <cstdlib>

namespace zr {

namespace sim {
class CSimulator {}; // never made here: the destructor below needs a whole type
}

bool HaveDisplay()
{
    return true; // a desktop always has one
}

void ChooseFontEngine()
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        _putenv_s("QT_QPA_PLATFORM", "windows:fontengine=freetype");
}

const char* CSimulatedPorts::Unsupported()
{
    return "--simulate needs pseudo-terminals, which Windows has not";
}

CSimulatedPorts::CSimulatedPorts() = default;
CSimulatedPorts::~CSimulatedPorts() = default;

bool CSimulatedPorts::Start(int, std::string& error)
{
    error = Unsupported();
    return false;
}

void CSimulatedPorts::Stop() {}

} // namespace zr
