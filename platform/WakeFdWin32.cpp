#include "platform/WakeFd.h"

namespace zr {

// Windows has no descriptor a Qt notifier could watch for this.
CWakeFd::CWakeFd() = default;
CWakeFd::~CWakeFd() = default;
bool CWakeFd::Signal() { return false; }
void CWakeFd::Clear() {}

} // namespace zr
