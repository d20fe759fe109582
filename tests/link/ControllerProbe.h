#pragma once
// The tests' look behind the controller's typed requests at a receiver's
// link: what it polls, how long it waits, which port it is on.
#include "link/ReceiverController.h"
#include "link/ReceiverLink.h"

namespace zr {

class CControllerProbe {
public:
    static CReceiverLink* LinkOf(const CReceiverController& controller, int recNo) { return controller.LinkOf(recNo); }
};

} // namespace zr
