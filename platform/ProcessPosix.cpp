#include "platform/Process.h"

#include <sys/resource.h>
#include <unistd.h>

namespace zr {

bool RaiseProcessPriority()
{
    return ::setpriority(PRIO_PROCESS, 0, -5) == 0;
}

bool KeepSystemAwake(bool)
{
    return false;
}

std::string HostName()
{
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? name : "";
}

} // namespace zr
