/*
 * Wraps a nonblocking eventfd: Signal adds 1 to its counter, making it readable, and Clear reads
 * the whole count back to zero.
 */
#include "platform/WakeFd.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zr {

CWakeFd::CWakeFd() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CWakeFd::~CWakeFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CWakeFd::Signal()
{
    if (m_fd < 0)
        return false;
    const uint64_t one = 1;
    (void)!::write(m_fd, &one, sizeof one);
    return true;
}

void CWakeFd::Clear()
{
    if (m_fd < 0)
        return;
    uint64_t count;
    (void)!::read(m_fd, &count, sizeof count);
}

} // namespace zr
