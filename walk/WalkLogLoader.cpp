/*
 * Plays a log back by reading its records in batches and building the walk graph's four traces on
 * a throwaway graph model, so the result matches what the live graph would hold. Walk and
 * Background Logs turn each record into one four-value sample written straight into presized
 * traces. The time-domain viewer instead passes each record through a reducer for one frequency
 * and adds points through the model. A Background Log also feeds an event finder. The caller only
 * gets the filled WalkPlayback, and on a failed open only `result` is set.
 */
#include "walk/WalkLogLoader.h"

#include "graph/WalkGraphModel.h"
#include "logs/LogReader.h"
#include "logs/WalkRecords.h"

namespace zr {

int LogKindOfWalkWindow(WalkWindow window)
{
    // The live Walk Test and the walk log viewer both open walk logs.
    return window == WalkWindow::BackgroundLogViewer ? kLogNorm : window == WalkWindow::TimeDomainViewer ? kLogSpec : kLogWalk;
}

WalkPlayback PlayWalkLog(const std::string& path, WalkWindow window, int timeDomainKhz, const std::function<void(uint64_t)>& progress)
{
    WalkPlayback out;
    CLogReader reader;
    out.result = reader.Open(path, LogKindOfWalkWindow(window));
    if (out.result != kLogOpened)
        return out;

    // The graph's own sample rule, on a model of the same set-up.
    CWalkGraphModel model;
    if (window == WalkWindow::TimeDomainViewer) {
        model.SetupTimeDomain();
        out.msPerPoint = TimeDomainMsPerPoint(reader.Header());
    }
    model.ResetData();
    // Taken after ResetData, so rangeGrowth counts only the growth caused by this playback.
    const int initialCount = model.pointCount;
    CTimeDomainReducer reducer(timeDomainKhz);
    CLogEventFinder events;
    auto& traces = model.traces;
    if (window != WalkWindow::TimeDomainViewer)
        for (int t = 0; t < model.traceCount; ++t)
            traces[static_cast<std::size_t>(t)].resize(static_cast<std::size_t>(reader.FileSize() / kLogRecordSize));

    // The header counts as the first block, so progress is non-zero before any record is read.
    uint64_t blocks = 1; // the header
    if (progress)
        progress(blocks);
    const uint8_t* raw = nullptr;
    std::size_t got;
    while ((got = reader.ReadRawRecords(raw, 4096)) > 0) {
        // Only the very first record of the first batch sets firstTime. An empty log leaves it at
        // 0.
        if (out.records == 0)
            out.firstTime = ParseLogRecord(raw).time;
        if (window != WalkWindow::TimeDomainViewer) {
            // Every record a sample; only the bytes the graph shows are read.
            const std::size_t base = out.records;
            if (traces[0].size() < base + got) // the file grew while it was read
                for (int t = 0; t < 4; ++t)
                    traces[static_cast<std::size_t>(t)].resize(base + got);
            for (std::size_t i = 0; i < got; ++i) {
                const auto v = WalkSampleOfRecord(raw + i * kLogRecordSize);
                for (std::size_t t = 0; t < 4; ++t)
                    traces[t][base + i] = v[t];
            }
            if (window == WalkWindow::BackgroundLogViewer)
                for (std::size_t i = 0; i < got; ++i)
                    events.FeedRecord(raw + i * kLogRecordSize);
        } else {
            for (std::size_t i = 0; i < got; ++i) {
                int level = 0;
                // The reducer decides per record whether it adds a new point, replaces the last
                // one, or is dropped, and it returns the level through `level`.
                const auto action = reducer.Feed(ParseLogRecord(raw + i * kLogRecordSize).row, level);
                if (action != CTimeDomainReducer::kSkip)
                    model.AddSample({level, 0, 0, 0}, false, action == CTimeDomainReducer::kReplace);
            }
        }
        out.records += got;
        blocks += got;
        if (progress)
            progress(blocks);
    }
    if (window != WalkWindow::TimeDomainViewer) {
        for (int t = 0; t < 4; ++t)
            traces[static_cast<std::size_t>(t)].resize(out.records); // a record cut short at the end is none
        // The samples were written into the traces directly, bypassing AddSample, so the model's
        // point count is grown here to cover them.
        model.GrowForAppended(0, model.TraceSize(0));
        events.Finish();
        out.events = events.Events();
    }
    out.pointCount = model.pointCount;
    out.rangeGrowth = model.pointCount - initialCount;
    out.traces = std::move(model.traces);
    return out;
}

} // namespace zr
