/*
 * Drives a tool run's log through its states. Create opens a CLogFileDoc writer and marks the log
 * undecided; AskKeep, Save, MayClose and EndOnLostReceiver then move it to kept, deleted or
 * forgotten. The writer (m_doc) is separate from `path` and `state`: closing the writer leaves the
 * file on disk, and only a No answer in AskKeep deletes it. Create comes before Append, and
 * AskKeep before anything that would start, open or close over an undecided log.
 */
#include "logs/gui/ToolLog.h"

#include "logs/LogNames.h"
#include "platform/LogFolder.h"
#include "ui/MessageBox.h"

namespace zr {

void CToolLog::Create(QWidget* dialog, int kind, int receiverIndex, CLogFileDoc::TimeLimitReached onTimeLimit, const SpectrumLogSettings* settings,
                      const std::string& receiverName)
{
    m_doc = std::make_unique<CLogFileDoc>();
    // A result of 1 means the log folder could not be had and the user is told; only 0 notes the
    // receiver name with the new log, and any other result does neither.
    const int created = m_doc->CreateLog(kind, receiverIndex, 0, std::move(onTimeLimit), settings);
    if (created == 1)
        ShowMessage(dialog, kFailedSystemFolder);
    if (created == 0)
        NoteLogReceiverName(m_doc->CurrentPath(), receiverName);
    path = m_doc->CurrentPath();
    state = kLogStateUndecided;
}

bool CToolLog::AskKeep(QWidget* dialog)
{
    // A kept, opened or absent log needs no question, so the calling action goes on.
    if (state != kLogStateUndecided)
        return true;
    const MsgAnswer a = ShowMessage(dialog, "Do you save the log data?", MsgButtons::YesNoCancel);
    if (a == MsgAnswer::Cancel)
        return false;
    if (a == MsgAnswer::Yes) {
        state = kLogStateKept;
        ShowMessage(dialog, "The log data was saved.");
        return true;
    }
    // The writer is closed first so that no open file of this log remains while DeleteLogSet
    // removes it.
    CloseWriter();
    std::string error;
    if (DeleteLogSet(path, error) != 0) {
        // Not deleted: what the user asked for did not happen, so what was
        // to follow (start, open, close) does not either; the question stays.
        ShowMessage(dialog, QString::fromStdString(error));
        return false;
    }
    state = kLogStateNone;
    return true;
}

bool CToolLog::MayClose(QWidget* dialog, bool running, const char* runningMessage)
{
    if (running) {
        ShowMessage(dialog, runningMessage);
        return false;
    }
    if (!AskKeep(dialog))
        return false;
    Forget();
    return true;
}

void CToolLog::Save(QWidget* dialog)
{
    if (state == kLogStateUndecided) {
        state = kLogStateKept;
        ShowMessage(dialog, "The log data was saved.");
    } else {
        ShowMessage(dialog, "No data to save.");
    }
}

void CToolLog::EndOnLostReceiver(QWidget* dialog, bool running, const std::function<void()>& stop, const char* message)
{
    // When the tool was not running, `state` is left as it was; only the writer and the path are
    // dropped.
    if (running) {
        stop();
        state = kLogStateKept;
        ShowMessage(dialog, message);
    }
    CloseWriter();
    path.clear();
}

void CToolLog::Forget()
{
    CloseWriter();
    state = kLogStateNone;
    path.clear();
}

} // namespace zr
