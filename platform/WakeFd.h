#pragma once
// A counter another thread bumps to wake an event loop that watches file
// descriptors: an eventfd on Linux. Where there is none, Fd() is -1 and
// Signal() says false, and the caller wakes its loop another way.

namespace zr {

class CWakeFd {
public:
    CWakeFd();
    ~CWakeFd();
    CWakeFd(const CWakeFd&) = delete;
    CWakeFd& operator=(const CWakeFd&) = delete;

    int Fd() const { return m_fd; }
    bool Signal();  // false when there is no descriptor to signal
    void Clear();   // takes the count, so the loop is not woken again for it

private:
    int m_fd = -1;
};

} // namespace zr
