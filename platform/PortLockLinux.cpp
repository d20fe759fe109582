/*
 * Explains on Linux why a serial port could not be had: the user may not read and write it, or
 * another process holds a POSIX lock on the device file. That holder is found in /proc/locks by
 * matching device number and inode against a stat of the port's path. An empty note means neither
 * cause was found.
 */
#include "platform/SerialPort.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace zr {

int PortHolderProcess(const std::string& path)
{
    struct stat st {};
    // A path that cannot be stat'ed has no holder to report, so 0 means "none found".
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    // Lines such as "1: POSIX  ADVISORY  WRITE 4242 00:05:123 0 EOF": the
    // holder, then the locked file as device major:minor (hex) and inode.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, type, mode, access, file;
        long pid = 0;
        // Only POSIX lock lines are parsed; lines of any other lock type are skipped.
        if (!(fields >> number >> type) || type != "POSIX")
            continue;
        if (!(fields >> mode >> access >> pid >> file))
            continue;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        // The file field is hex major:minor then decimal inode: "08:1a:77" gives major 8, minor
        // 26, inode 77, all three compared with the port's device and inode.
        if (std::sscanf(file.c_str(), "%x:%x:%lu", &major, &minor, &inode) == 3 && major == ::major(st.st_dev) && minor == ::minor(st.st_dev) &&
            inode == st.st_ino)
            return static_cast<int>(pid);
    }
    return 0;
}

std::string PortAccessNote(const std::string& path)
{
    // errno is read only when access failed; any error other than EACCES falls through to the lock
    // check.
    if (::access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES)
        return "permission denied (join the dialout group)";
    if (const int holder = PortHolderProcess(path); holder > 0)
        return std::string(kPortHeldText) + " (PID " + std::to_string(holder) + ")";
    return {};
}

} // namespace zr
