#pragma once
// What the program asks of the system for itself while receivers are
// connected: a higher priority, so polls keep their pace on a busy PC, and on
// Windows no sleep for lack of input. (Linux asks logind over D-Bus for the
// latter, in the window.)

#include <string>

namespace zr {

// Raises this process's priority where permitted; false when refused.
bool RaiseProcessPriority();

// Windows: keeps the system from sleeping while on (the calling thread's
// execution state, so call it from the user-interface thread). Elsewhere
// nothing, and false.
bool KeepSystemAwake(bool on);

unsigned long CurrentProcessId();

// This computer's name as the system gives it ("" when it does not).
std::string HostName();

// Lets the calling thread run ahead of the machine's ordinary work: for
// threads that sleep almost always and must answer at once when woken (a
// port's reader, whose replies time out in 30 ms). Real-time round-robin at
// the lowest priority where permitted, else a higher share of the
// processor; false when the system refused both, which is no error.
bool RunAheadOfTheLoad();

} // namespace zr
