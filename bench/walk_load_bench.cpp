// Opening an 8-hour Background Log (288,000 records, 9.2 MB) in the
// Background Log viewer until the graph shows it, beside `cat` of the same
// file in the same run; then one paint of that graph zoomed fully out, beside
// a paint of the same graph without data; and the log's events alone.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "BenchTable.h"
#include "GuiHarness.h"
#include "logs/LogEvents.h"
#include "logs/LogFormat.h"
#include "walk/WalkDlg.h"

namespace {

// Returns the fastest of `rounds` paints in milliseconds; the minimum keeps pauses from other work
// on the machine out of the figure, and the 1e9 start is replaced by the first real time.
double BestPaint(zr::CStaticWalkGraph* graph, int rounds)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        graph->InvalidateLayer(); // the grid too: a paint from nothing
        QImage image;
        QElapsedTimer t;
        t.start();
        graph->Render(image);
        // nsecsElapsed divided by 1e6 gives milliseconds, e.g. 3,200,000 ns becomes 3.2 ms.
        best = std::min(best, static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    zr::bench::PrepareHeadless("walkload");
    QApplication app(argc, argv);
    // The log is written into the folder named by ZRQ6930_LOG_DIR, under a Background Log (.nlg)
    // name, and is removed again just before main returns.
    const std::string path = std::string(std::getenv("ZRQ6930_LOG_DIR")) + "/1_20240517-090000_001.nlg";
    // 8 h × 3600 s × 10 records a second = 288,000, the count the loaded trace is checked against
    // below.
    constexpr int kRecords = 288000; // 8 hours at 100 ms
    {
        const auto header = zr::BuildLogHeader(zr::kLogNorm, 0, 0, nullptr);
        // The inner block ends before any timing starts, so the stream is closed and flushed
        // before cat or the viewer reads the file.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
        for (int i = 0; i < kRecords; ++i) {
            zr::DataRow row{};
            // Bytes 7 and 6 vary from record to record (30 to 79, and 80 down to 36), so the
            // traces the graph draws are not flat lines.
            row[7] = static_cast<uint8_t>(30 + i % 50);
            row[6] = static_cast<uint8_t>(80 - i % 45);
            // Bit 0x40 is set on every 97th record and 0x80 on every 89th; both are set on record
            // 0 and on each multiple of 8633.
            row[2] = static_cast<uint8_t>((i % 97 == 0 ? 0x40 : 0) | (i % 89 == 0 ? 0x80 : 0));
            // The timestamps step by 1,000,000 per record; the LL suffix keeps 287,999 × 1,000,000
            // in 64 bits, where an int would overflow.
            const auto record = zr::BuildLogRecord(int64_t{133600000000000000} + i * 1000000LL, row);
            out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
        }
    }
    // The same file is read by cat in each round, so the baseline is measured in the same run and
    // in the same cache state as the viewer.
    auto cat = [&] { return zr::bench::CatMs(path); };
    zr::CWalkDlg viewer(nullptr, nullptr, zr::WalkWindow::BackgroundLogViewer);
    viewer.resize(1200, 520);
    double best = 1e9, bestCat = 1e9;
    for (int round = 0; round < 3; ++round) {
        bestCat = std::min(bestCat, cat());
        QElapsedTimer t;
        t.start();
        viewer.LoadLog(path);
        // LoadLog is followed by polling Loading(), pumping events at most 1 ms per call, so the
        // time includes the work the load does on the event loop.
        while (viewer.Loading())
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        QImage image;
        viewer.Graph()->Render(image); // until the graph shows it
        best = std::min(best, static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    // Trace 0 must hold one point per record; a short load would make the time meaningless, so the
    // run fails with exit code 1.
    if (viewer.Graph()->Model().TraceSize(0) != kRecords) {
        std::fprintf(stderr, "walk_load_bench: the viewer holds %d points, not %d\n", viewer.Graph()->Model().TraceSize(0), kRecords);
        return 1;
    }
    std::printf("open an 8-hour Background Log (288,000 records, 9.2 MB) in the viewer: %.0f ms; cat of the file: %.0f ms; ratio %.1f (goal < 2)\n",
                best, bestCat, best / bestCat);
    zr::bench::TableRow("open an 8-hour Background Log in its viewer", best, "ms", "cat of the file", bestCat, "< 2x");

    // The events alone, as zrq6930 log events finds them.
    double bestEvents = 1e9;
    std::size_t found = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        std::vector<zr::LogEvent> events;
        zr::LogEventSummary summary;
        zr::FindLogEvents(path, {}, events, summary);
        bestEvents = std::min(bestEvents, static_cast<double>(t.nsecsElapsed()) / 1e6);
        // Each round finds the same events; the last round's count is the one printed.
        found = events.size();
    }
    std::printf("events of that log (%zu found): %.1f ms; cat of the file: %.1f ms; ratio %.1f (goal < 2)\n", found, bestEvents, bestCat, bestEvents / bestCat);
    zr::bench::TableRow("events of an 8-hour Background Log", bestEvents, "ms", "cat of the file", bestCat, "< 2x");

    // Zoomed fully out, all four traces shown.
    for (int t = 0; t < 4; ++t)
        viewer.TraceBox(t)->setChecked(true);
    for (int i = 0; i < 20; ++i)
        viewer.ZoomBy(1);
    // first and last are both inclusive, so the graph shows span + 1 points, the number printed.
    const int span = viewer.Graph()->Model().last - viewer.Graph()->Model().first;
    const double full = BestPaint(viewer.Graph(), 20);
    // A second viewer of the same size with all four traces on but no log loaded gives the paint
    // cost of the graph alone.
    zr::CWalkDlg empty(nullptr, nullptr, zr::WalkWindow::BackgroundLogViewer);
    empty.resize(1200, 520);
    for (int t = 0; t < 4; ++t)
        empty.TraceBox(t)->setChecked(true);
    const double baseline = BestPaint(empty.Graph(), 20);
    std::printf("one paint of that graph zoomed fully out (%d points, 4 traces): %.2f ms; the same graph without data: %.2f ms; ratio %.1f\n", span + 1,
                full, baseline, full / baseline);
    zr::bench::TableRow("that graph's paint zoomed fully out, 4 traces", full, "ms", "the same graph without data", baseline, "< 16 ms (one frame)");
    std::remove(path.c_str());
    return 0;
}
