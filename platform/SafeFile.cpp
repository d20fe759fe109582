/*
 * Holds the platform-neutral parts of careful file handling. It builds the hidden sibling names
 * for locks and temporaries, parses a temporary's name back to its writer's process id, and sweeps
 * temporaries whose writers are gone. It also provides whole-file writes and no-replace moves
 * built on CAtomicOutput, and the named-temporary fallback of CAtomicOutput::Create. The platform
 * files supply the opening, committing and renaming these call.
 */
#include "platform/SafeFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/Process.h"
#include "platform/Utf8Path.h"

namespace zr {

namespace {

std::string Sibling(const std::string& path, const std::string& prefix, const std::string& suffix)
{
    // Split by hand: a path object would convert a name outside the C locale byte by byte on Windows.
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.find_last_of('/');
#endif
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    // Example: "/logs/a.csv" with "." and ".lock" gives "/logs/.a.csv.lock"; a bare "a.csv" gives
    // ".a.csv.lock".
    return path.substr(0, nameAt) + prefix + path.substr(nameAt) + suffix;
}

// Copies `from` into a new file named `to` (never replacing), whole or not at all.
bool CopyNoReplace(const std::string& from, const std::string& to)
{
    std::FILE* in = OpenRegularFileForRead(from);
    if (!in)
        return false;
    CAtomicOutput out;
    bool ok = out.Create(to);
    std::vector<char> buffer(1 << 16);
    std::size_t got;
    // Copying stops at end of input, at a read error, or at the first short write.
    while (ok && (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
        ok = std::fwrite(buffer.data(), 1, got, out.File()) == got;
    if (ok && std::ferror(in)) {
        ok = false;
        errno = EIO;
    }
    // errno is kept across fclose so the caller sees the copy's error rather than one from closing
    // the input.
    const int readErrno = errno;
    std::fclose(in);
    errno = readErrno;
    // Commit(false) leaves any file that took the name meanwhile untouched; on failure the
    // output's destructor removes the temporary.
    return ok && out.Commit(false);
}

} // namespace

bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    CAtomicOutput out;
    // errno starts at 0 so that any value left after a failure comes from this call.
    errno = 0;
    if (!out.Create(path) || std::fwrite(bytes.data(), 1, bytes.size(), out.File()) != bytes.size())
        return false;
    return out.Commit();
}

std::string LockFileName(const std::string& path)
{
    return Sibling(path, ".", ".lock");
}

std::string TemporaryFileName(const std::string& finalPath, unsigned long processId, unsigned serial)
{
    // Example: "/logs/a.csv", process 4242, serial 7 gives "/logs/.a.csv.4242-7.tmp".
    return Sibling(finalPath, ".", "." + std::to_string(processId) + "-" + std::to_string(serial) + ".tmp");
}

unsigned long ProcessOfTemporaryName(const std::string& name)
{
    // ".NAME.PID-N.tmp"
    const std::size_t end = name.size() >= 5 && name.compare(name.size() - 4, 4, ".tmp") == 0 ? name.size() - 4 : std::string::npos;
    if (name.empty() || name[0] != '.' || end == std::string::npos)
        return 0;
    const std::size_t dash = name.rfind('-', end);
    const std::size_t dot = dash == std::string::npos || dash == 0 ? std::string::npos : name.rfind('.', dash - 1);
    // This rejects an empty process id or serial, and a dot at the very start, which would leave
    // no name.
    if (dot == std::string::npos || dot == 0 || dash == dot + 1 || end == dash + 1)
        return 0;
    unsigned long pid = 0;
    for (std::size_t i = dot + 1; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9' || pid > 0xFFFFFFFFul)
            return 0;
        pid = pid * 10 + static_cast<unsigned long>(name[i] - '0');
    }
    for (std::size_t i = dash + 1; i < end; ++i)
        if (name[i] < '0' || name[i] > '9')
            return 0;
    return pid;
}

int SweepStaleTemporaries(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    int removed = 0;
    // An empty folder means the current directory; the walk ends at the first iteration error and
    // returns the count so far.
    for (fs::directory_iterator it(PathFromUtf8(folder.empty() ? "." : folder), ec), end; !ec && it != end; it.increment(ec)) {
        const unsigned long pid = ProcessOfTemporaryName(Utf8FromPath(it->path().filename()));
        std::error_code typeError;
        // A file is skipped if its name is not a temporary's, if it is not a regular file, or if
        // its writer still runs.
        if (pid == 0 || !it->is_regular_file(typeError) || ProcessIsRunning(pid))
            continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError))
            ++removed;
    }
    return removed;
}

bool MoveFileNoReplace(const std::string& from, const std::string& to)
{
    if (RenameNoReplace(from, to))
        return true;
    // Only a cross-file-system failure falls back to copying; other errors, EEXIST among them,
    // return at once.
    if (errno != EXDEV)
        return false;
    if (!CopyNoReplace(from, to))
        return false;
    // The copy is already named and whole, so the move counts as done even if removing the source
    // fails.
    RemoveFile(from);
    return true;
}

bool RemoveFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::remove(PathFromUtf8(path), ec);
}

void CAtomicOutput::Discard()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    // An unnamed file has no temporary path, so closing it is all that is needed.
    if (!m_tempPath.empty())
        RemoveFile(m_tempPath);
    m_tempPath.clear();
    m_unnamed = false;
}

bool CAtomicOutput::CreateNamedTemporary(const std::string& finalPath)
{
    // The counter is shared by every output in the process, so two writers to one target pick
    // different names; up to 100 taken names are skipped.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = TemporaryFileName(finalPath, CurrentProcessId(), counter++);
        m_file = CreateNewFileForWrite(temp);
        if (!m_file) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        m_finalPath = finalPath;
        m_tempPath = temp;
        return true;
    }
    // After 100 taken names, the caller sees EEXIST.
    errno = EEXIST;
    return false;
}

} // namespace zr
