#pragma once
// Which receiver name a log was written under. A log's header holds only the
// receiver's number, so the name given to its adapter (see link/ReceiverNames)
// is noted, when the log starts, in a small journal beside it
// ("receiver-names.txt": a log's first file name, a tab, the name, a line
// each); the service report reads it back. A log copied elsewhere without
// the journal is reported by its number alone.
#include <string>

namespace zr {

constexpr char kLogNamesFile[] = "receiver-names.txt";

// Notes `name` for the log whose (first) file is `logPath`; nothing for an
// empty name. False with errno when the journal cannot be written.
bool NoteLogReceiverName(const std::string& logPath, const std::string& name);
// The name noted for the log set of `logPath` (any of its parts); "" when none.
std::string LogReceiverName(const std::string& logPath);

} // namespace zr
