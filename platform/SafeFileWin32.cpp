/*
 * Gives the rest of the program POSIX-like file operations on Windows: C streams, booleans and
 * errno values built from Win32 handles. Each path is UTF-8, widened by Utf8ToWide and opened with
 * CreateFileW, and every failure is turned into an errno by SetErrnoFrom. StreamOf hands an open
 * handle to a CRT stream, which owns it from then on. A file's identity is its volume serial plus
 * its 64-bit file index. CNameLock holds a lock between Acquire and Release, and CAtomicOutput
 * writes to a temporary file that Commit flushes to disk and moves onto the final path.
 */
#include "platform/SafeFile.h"
#include "platform/WinText.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <filesystem>
#include <cerrno>

namespace zr {

namespace {

// Only ENOENT, EACCES, EEXIST, ENOSPC or EIO ever come out; any code not listed becomes EIO.
// Sharing and lock violations read as EACCES.
void SetErrnoFrom(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        errno = EACCES;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    default:
        errno = EIO;
    }
}

// Opens what `path` names without reading it, to ask what it is.
HANDLE OpenForQuery(const std::string& path)
{
    // Access 0 with FILE_FLAG_BACKUP_SEMANTICS lets directories open too, so a directory is told
    // apart from a missing path. Sharing every mode leaves other openers undisturbed.
    return ::CreateFileW(Utf8ToWide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool IsRegularHandle(HANDLE h, BY_HANDLE_FILE_INFORMATION& info)
{
    // The disk type rules out pipes, consoles and character devices. Because of short-circuiting,
    // `info` is filled only for disk handles.
    return ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    // With index high 0x1 and low 0x2, the index is 0x100000002.
    return {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// A C stream over a handle; the handle belongs to the stream from then on.
std::FILE* StreamOf(HANDLE h, int flags, const char* mode)
{
    // On success the descriptor owns the handle. On failure the handle is still ours, so it is
    // closed here, and closing the descriptor after a failed _fdopen closes the handle as well.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        return nullptr;
    }
    std::FILE* f = ::_fdopen(fd, mode);
    if (!f)
        ::_close(fd);
    return f;
}

} // namespace

std::FILE* OpenRegularFileForRead(const std::string& path, uint64_t* size, FileIdentity* identity)
{
    // A device or pipe by that name is refused before anything is read from it.
    HANDLE h = ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        SetErrnoFrom(::GetLastError());
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // The handle's information is read before the stream exists, so a rejected handle is closed
    // directly.
    if (!IsRegularHandle(h, info)) {
        ::CloseHandle(h);
        errno = EINVAL;
        return nullptr;
    }
    std::FILE* f = StreamOf(h, _O_RDONLY, "rb");
    // StreamOf has already closed the handle.
    if (!f)
        return nullptr;
    if (size)
        *size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (identity)
        *identity = IdentityOf(info);
    return f;
}

std::FILE* CreateNewFileForWrite(const std::string& path)
{
    // The C library here knows no "x" mode: CREATE_NEW gives the same promise.
    HANDLE h = ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        SetErrnoFrom(::GetLastError());
        return nullptr;
    }
    std::FILE* f = StreamOf(h, _O_WRONLY, "wb");
    if (!f) {
        ::DeleteFileW(Utf8ToWide(path).c_str());
        errno = EIO;
    }
    return f;
}

std::FILE* OpenFileForWrite(const std::string& path)
{
    // Unlike CreateNewFileForWrite, this truncates an existing file.
    return ::_wfopen(Utf8ToWide(path).c_str(), L"wb");
}

bool AppendToExistingFile(const std::string& path, const void* data, std::size_t size)
{
    // FILE_APPEND_DATA without write access puts every write at the end. OPEN_EXISTING makes a
    // missing file fail with ENOENT rather than be created.
    HANDLE h = ::CreateFileW(Utf8ToWide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        SetErrnoFrom(::GetLastError());
        return false;
    }
    DWORD written = 0;
    // A short write counts as a failure.
    const bool ok = ::WriteFile(h, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    if (!ok)
        SetErrnoFrom(::GetLastError());
    ::CloseHandle(h);
    return ok;
}

bool IdentityOfPath(const std::string& path, FileIdentity& out)
{
    // Directories open here too, so this works on any existing path. errno is not set on failure.
    HANDLE h = OpenForQuery(path);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    if (ok)
        out = IdentityOf(info);
    return ok;
}

bool PathExists(const std::string& path)
{
    // Any readable attributes count, so directories and devices exist too.
    return ::GetFileAttributesW(Utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsRegularFileOrAbsent(const std::string& path)
{
    HANDLE h = OpenForQuery(path);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = ::GetLastError();
        // A missing file or parent directory counts as absent. Other failures, such as denied
        // access, give false.
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = IsRegularHandle(h, info);
    ::CloseHandle(h);
    return regular;
}

// Returns 0 when the lock is held, 1 when someone else holds it (sharing violation or denied
// access), and 2 on any other failure.
int CNameLock::Acquire(const std::string& path)
{
    // A second Acquire first drops the handle already held.
    Release();
    const std::string lockPath = LockFileName(path);
    // Opened without sharing, the file itself is the lock; the system deletes
    // it when the holder closes it or ends.
    HANDLE h = ::CreateFileW(Utf8ToWide(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = ::GetLastError();
        return e == ERROR_SHARING_VIOLATION || e == ERROR_ACCESS_DENIED ? 1 : 2;
    }
    m_handle = h;
    m_lockPath = lockPath;
    return 0;
}

void CNameLock::Release()
{
    // A null handle means nothing is held, so repeated calls do nothing.
    if (!m_handle)
        return;
    ::CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
}

bool CAtomicOutput::Create(const std::string& finalPath)
{
    Discard();
    // "out\a.bin" gives "out"; a bare name gives an empty directory.
    const std::size_t slash = finalPath.find_last_of("/\\");
    SweepStaleTemporaries(slash == std::string::npos ? std::string() : finalPath.substr(0, slash));
    return CreateNamedTemporary(finalPath);
}

bool CAtomicOutput::Commit(bool replace)
{
    if (!m_file)
        return false;
    // The CRT buffer is flushed first, then the system's buffers, so the data is on disk before
    // the move makes it visible.
    bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file) &&
              ::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(m_file))));
    // The stream is closed even when flushing failed.
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    // Without `replace`, an existing final path makes the move fail with EEXIST.
    if (ok && ::MoveFileExW(Utf8ToWide(m_tempPath).c_str(), Utf8ToWide(m_finalPath).c_str(), (replace ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH)) {
        m_tempPath.clear();
        return true;
    }
    // When flushing or closing failed, errno stays as the CRT left it.
    if (ok)
        SetErrnoFrom(::GetLastError());
    Discard();
    return false;
}

bool RenameNoReplace(const std::string& from, const std::string& to)
{
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails, and the
    // caller copies instead.
    if (::MoveFileExW(Utf8ToWide(from).c_str(), Utf8ToWide(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD e = ::GetLastError();
    // EXDEV matches rename(), so callers test the same code on every platform.
    if (e == ERROR_NOT_SAME_DEVICE)
        errno = EXDEV;
    else
        SetErrnoFrom(e);
    return false;
}

bool ProcessIsRunning(unsigned long processId)
{
    // SYNCHRONIZE is enough for the zero-length wait below: WAIT_TIMEOUT means the process has not
    // ended.
    HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(processId));
    if (!h)
        return ::GetLastError() == ERROR_ACCESS_DENIED; // there, but not ours to ask
    const bool running = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    ::CloseHandle(h);
    return running;
}

} // namespace zr
