/*
 * Picks the one idle receiver a single-receiver tool works on, and manages the name the user gave
 * with -o. COutputClaim::Claim creates an empty file under that name exclusively and records its
 * identity. At the end, Deliver moves the log's parts onto that name, or Release (also called by
 * the destructor and by Claim itself) removes the empty file. StillOurs compares the recorded
 * identity and requires a size of zero, so a file that replaced the claim, or that someone wrote
 * to, is never removed or moved over.
 */
#include "cli/ToolRun.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/PollLoop.h"
#include "link/ReplyFields.h"
#include "logs/LogReader.h"
#include "platform/Utf8Path.h"

namespace zr::cli {

const SessionReceiver* OpenIdleReceiver(const char* command, CCliReceivers& receivers, ReceiverChoice wanted)
{
    // An empty choice is filled with number 0 before selection, so SelectReceivers always sees one
    // entry.
    if (wanted.Empty())
        wanted.numbers.push_back(0);
    std::vector<const SessionReceiver*> chosen;
    if (!receivers.OpenAndIdentify() || !SelectReceivers(command, receivers.Session(), wanted, chosen))
        return nullptr;
    // Only the first receiver chosen is used, even when several were named.
    const SessionReceiver* r = chosen.front();
    // The state field of the F0 reply decides: any mode but idle prints the receiver's label and
    // the state's text and returns null, so a tool never takes over a busy receiver.
    const ReplySlot f0 = receivers.Controller().Reply(r->recNo, kF0);
    const uint8_t* state = f0.data();
    if (ReceiverModeFromState(ReplyChar(state, F0Field::State)) != kModeIdle) {
        std::fprintf(stderr, "%s is busy (%s).\n", receivers.Label(*r).c_str(), ReplyFieldText(state, F0Field::State).c_str());
        return nullptr;
    }
    return r;
}

bool COutputClaim::Claim(const std::string& path)
{
    // Releasing first means a second Claim removes the previous claim's empty file instead of
    // leaving it behind.
    Release();
    std::FILE* f = path.empty() ? nullptr : CreateNewFileForWrite(path);
    if (!f) {
        // An empty path and an existing file get the same message, since either way the name is
        // not a new file.
        if (path.empty() || errno == EEXIST)
            std::fprintf(stderr, "zrq6930 %s: -o needs the name of a file that does not exist yet\n", m_command);
        else
            std::fprintf(stderr, "zrq6930 %s: cannot create %s: %s\n", m_command, path.c_str(), std::strerror(errno));
        return false;
    }
    // Only the file's existence and identity matter here, so it is closed at once; the log is
    // moved onto the name later.
    std::fclose(f);
    if (!IdentityOfPath(path, m_identity)) {
        std::fprintf(stderr, "zrq6930 %s: cannot create %s: %s\n", m_command, path.c_str(), std::strerror(errno));
        return false;
    }
    m_path = path;
    return true;
}

bool COutputClaim::StillOurs() const
{
    FileIdentity now;
    std::error_code ec;
    return IdentityOfPath(m_path, now) && now == m_identity && std::filesystem::file_size(PathFromUtf8(m_path), ec) == 0 && !ec;
}

void COutputClaim::Release()
{
    if (!m_path.empty() && StillOurs())
        RemoveFile(m_path);
    // Cleared in every case, so a later Release or the destructor does nothing more.
    m_path.clear();
}

bool COutputClaim::Deliver(const std::string& anyPart, std::string& where)
{
    namespace fs = std::filesystem;
    // `where` starts as the first part's current place, so on failure the caller learns where the
    // log still is.
    const std::vector<std::string> parts = LogSetParts(anyPart);
    where = parts.front();
    const fs::path out = PathFromUtf8(m_path);
    // The claim's own empty file gives way; anything else there stays.
    const bool ours = StillOurs();
    if (ours)
        RemoveFile(m_path);
    const std::string claimed = m_path;
    // The claim is given up before any move, so the destructor's Release cannot touch a name a
    // part was just moved to.
    m_path.clear();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        fs::path target = out;
        if (parts.size() > 1) {
            char suffix[32];
            // With -o scan.slg and three parts the targets are scan_001.slg, scan_002.slg and
            // scan_003.slg; a single part takes scan.slg itself.
            std::snprintf(suffix, sizeof suffix, "_%03zu", i + 1);
            target = out.parent_path() / PathFromUtf8(Utf8FromPath(out.stem()) + suffix + Utf8FromPath(out.extension()));
        }
        errno = 0;
        const std::string targetName = Utf8FromPath(target);
        // When the claim's file is no longer ours, the claimed name itself is never a target, and
        // that case is reported as EEXIST; other names are still tried, never overwriting.
        const bool moved = (ours || targetName != claimed) && MoveFileNoReplace(parts[i], targetName);
        if (!moved) {
            const int error = ours ? errno : EEXIST;
            if (error == EEXIST)
                std::fprintf(stderr, "zrq6930 %s: %s was taken by another file meanwhile and is left as it is; the log stays at %s\n", m_command,
                             targetName.c_str(), parts[i].c_str());
            else
                std::fprintf(stderr, "zrq6930 %s: cannot write %s: %s; the log stays at %s\n", m_command, targetName.c_str(),
                             error == ENOSPC ? "the disk is full" : std::strerror(error), parts[i].c_str());
            // Parts moved before the failure keep their new names; the failed part and later ones
            // stay where they were.
            return false;
        }
        if (i == 0)
            where = targetName;
        std::fprintf(stderr, "Log: %s\n", targetName.c_str());
    }
    return true;
}

} // namespace zr::cli
