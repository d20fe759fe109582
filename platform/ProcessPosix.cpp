/*
 * POSIX versions of the process helpers: process and thread priority through nice values and
 * scheduling policy, the process id and the host name. Keeping the system awake does nothing here.
 */
#include "platform/Process.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace zr {

bool RaiseProcessPriority()
{
    // A negative nice value normally needs privilege, so an ordinary user gets false.
    return ::setpriority(PRIO_PROCESS, 0, -5) == 0;
}

bool KeepSystemAwake(bool)
{
    return false;
}

unsigned long CurrentProcessId()
{
    return static_cast<unsigned long>(::getpid());
}

std::string HostName()
{
    char name[256] = {};
    // Passing one byte less than the zeroed buffer keeps a terminating NUL even when the name is
    // cut short.
    return ::gethostname(name, sizeof name - 1) == 0 ? name : "";
}

bool RunAheadOfTheLoad()
{
    sched_param param{};
    param.sched_priority = 1;
    if (::pthread_setschedparam(::pthread_self(), SCHED_RR, &param) == 0)
        return true;
    // When SCHED_RR is refused, the fallback is nice -10 for this thread alone, by passing its
    // thread id.
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), -10) == 0;
}

} // namespace zr
