#include "platform/Process.h"

#include <cstdlib>
#include <windows.h>

namespace zr {

bool RaiseProcessPriority()
{
    return ::SetPriorityClass(::GetCurrentProcess(), HIGH_PRIORITY_CLASS) != 0;
}

bool KeepSystemAwake(bool on)
{
    return ::SetThreadExecutionState(on ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS) != 0;
}

unsigned long CurrentProcessId()
{
    return ::GetCurrentProcessId();
}

std::string HostName()
{
    // The name comes from the COMPUTERNAME environment variable as narrow text, so "" when it is
    // unset.
    const char* name = std::getenv("COMPUTERNAME");
    return name ? name : "";
}

bool RunAheadOfTheLoad()
{
    return ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_HIGHEST) != 0;
}

} // namespace zr
