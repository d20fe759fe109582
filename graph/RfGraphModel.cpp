/*
 * Holds the arithmetic behind an RF graph: the pixel rectangles for a client size, index-to-x and
 * level-to-y mapping, zoom and scroll of the visible window inside the point count and span
 * limits, the store rule for scan values, and marker tracking. The widgets read the public fields
 * directly. Methods that change what is shown return a flag or a Window, so the caller repaints
 * only on a change. SetClientSize must run before the mappings give useful pixels. first and last
 * bound what the mappings, searches and fitting treat as visible.
 */
#include "graph/RfGraphModel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace zr {

void CRfGraphModel::SetClientSize(int width, int height)
{
    m_client = {0, 0, width, height};
    // Example: 400x300 gives a plot of 60..390 by 20..265. The upper pane gives up the bottom 40
    // px, and the lower pane is the last 30 px, so 10 px lie between them.
    m_plot = {kMarginLeft, kMarginTop, width - kMarginRight, height - kMarginBottom};
    m_frame = m_plot.Grown(1);
    m_upper = m_plot;
    m_upper.bottom -= 40;
    m_lower = m_plot;
    m_lower.top = m_plot.bottom - 30;
}

int CRfGraphModel::IndexToX(int index) const
{
    // n is the number of points in the window and k this index's place in it.
    const int n = last - first + 1;
    const int k = index - first;
    const int w = m_plot.Width();
    const bool bars = style[0] == kStyleBars;
    const int half = bars && n > 0 ? (w / n) / 2 : 0;
    // The window's last point always lands on the right edge, pulled in by half a column for bars.
    if (k == n - 1)
        return m_plot.right - half;
    // Bars: each point gets a w/n column, with x at its centre. Example: w 330 and n 16 give
    // columns of 20, so k 0 is left + 10 and k 15 is right - 10.
    if (bars)
        return m_plot.left + (w * k) / n + half;
    // Lines spread over n - 1 intervals from left to right edge: with 101 points and w 330, k 50
    // lies at left + 165. A one-point window sits on the right edge.
    return n > 1 ? m_plot.left + (w * k) / (n - 1) : m_plot.right;
}

int CRfGraphModel::LevelToY(int value, int paneOfTrace) const
{
    const int h = PaneRect(paneOfTrace).Height();
    if (paneOfTrace == 1) {
        // Pane 1 is yes/no: values at or below 0 sit at 3/4 of the pane's height and others at
        // 1/4. For h 30 these are y 23 and 8.
        const int t = value <= 0 ? 0 : 1;
        return ((2 - t) * h) / 2 - h / 4;
    }
    const int v = std::clamp(value, levelLow, levelHigh);
    // Off-scale values sit on the pane's edge. Example: range 5..60, h 205 and value 45 give (15 *
    // 205) / 55 = 55.
    return ((levelHigh - v) * h) / (levelHigh - levelLow);
}

bool CRfGraphModel::UpdateLevelRange()
{
    // Standard, and also Fit when no visible level trace has data in view.
    int low = 5, high = 60;
    if (levelScale == LevelScale::Wide) {
        low = 0, high = 100;
    } else if (levelScale == LevelScale::Fit) {
        int lowest = INT32_MAX, highest = INT32_MIN;
        for (int t = 0; t < std::min(traceCount, kMaxTraces); ++t) {
            // Only visible traces of pane 0 count, because pane 1 holds yes/no values, not levels.
            if (!visible[static_cast<std::size_t>(t)] || pane[static_cast<std::size_t>(t)] != 0)
                continue;
            for (int i = std::max(first, 0); i <= last && i < TraceSize(t); ++i) {
                lowest = std::min(lowest, ValueAt(t, i));
                highest = std::max(highest, ValueAt(t, i));
            }
        }
        if (lowest <= highest) {
            // Whole tens around the data, with room, and at least 20 dB tall.
            low = std::max(0, (lowest - 5) / 10 * 10);
            high = std::max(low + 20, (highest + 14) / 10 * 10);
        }
    }
    // Lets the widget rebuild its grid layer only when the range really moved.
    const bool changed = low != levelLow || high != levelHigh;
    levelLow = low, levelHigh = high;
    return changed;
}

std::vector<int> CRfGraphModel::GridLevels() const
{
    // The standard range keeps its fixed list of lines.
    if (levelLow == 5 && levelHigh == 60)
        return {kGridLevels.begin(), kGridLevels.end()};
    // Ranges over 60 dB get 20 dB steps. 0..100 gives 80, 60, 40 and 20. Both ends are left out,
    // since the labels draw them.
    const int step = levelHigh - levelLow > 60 ? 20 : 10;
    std::vector<int> levels;
    for (int g = (levelHigh - 1) / step * step; g > levelLow; g -= step)
        levels.push_back(g);
    return levels;
}

std::pair<int, int> CRfGraphModel::NearestIndex(int px) const
{
    int best = first;
    int bestDistance = -1;
    // Every stored point of trace 0 is searched, not only the window. With an empty trace 0, best
    // stays first.
    const int size = TraceSize(0);
    for (int i = 0; i < size; ++i) {
        const int d = std::abs(px - IndexToX(i));
        if (bestDistance < 0 || d < bestDistance) { // equal distance: the lower index stays
            bestDistance = d;
            best = i;
        }
    }
    // The nearest point is pulled into the window. max keeps clamp's bounds in order even if last
    // lies below first.
    best = std::clamp(best, first, std::max(first, last));
    return {IndexToX(best), best};
}

int CRfGraphModel::ValueAt(int trace, int index) const
{
    const auto& t = traces[static_cast<std::size_t>(trace)];
    // A missing trace point reads as 0.
    return index >= 0 && index < static_cast<int>(t.size()) ? t[static_cast<std::size_t>(index)] : 0;
}

bool CRfGraphModel::StoreValue(int index, int level)
{
    bool stored = false;
    for (int t = 0; t < traceCount; ++t) {
        auto& trace = traces[static_cast<std::size_t>(t)];
        if (index < 0 || index >= static_cast<int>(trace.size()))
            continue;
        uint16_t& slot = trace[static_cast<std::size_t>(index)];
        bool write;
        // Peak hold writes only a higher level.
        if (storeMode == 1) {
            write = level > slot;
        } else if (storeVariant == 1) {
            write = true;
        } else {
            // The default rule: the first store at an index overwrites, and repeated stores at the
            // same index keep the highest. lastStoredIndex is updated inside the trace loop.
            write = index != lastStoredIndex || level > slot;
            lastStoredIndex = index;
        }
        if (write) {
            slot = static_cast<uint16_t>(level);
            stored = true;
        }
    }
    return stored;
}

void CRfGraphModel::ZeroData()
{
    for (auto& t : traces)
        t.assign(static_cast<std::size_t>(std::max(pointCount, 0)), 0);
    shade.clear();
    first = 0;
    last = pointCount - 1;
    // The window covers all points, forced into the spans. 16 points give 0..15. One point with
    // minSpan 1 gives 0..1, a window reaching past the data.
    if (last - first < minSpan)
        last = first + minSpan;
    if (last - first > maxSpan)
        last = first + maxSpan;
    scanLineX = -1;
}

void CRfGraphModel::ClearData()
{
    // Unlike ZeroData, the window and pointCount stay as they were.
    for (auto& t : traces)
        t.clear();
    shade.clear();
    scanLineX = -1;
}

void CRfGraphModel::Fit(int& f, int& l) const
{
    // A window past the end slides left with its span kept, and one before the start slides right.
    // Then the span is forced into minSpan..maxSpan. Example: 101 points and 80..120 become
    // 61..100.
    if (l > pointCount - 1) {
        f = std::max(0, f - (l - (pointCount - 1)));
        l = pointCount - 1;
    } else if (f < 0) {
        l -= f;
        f = 0;
    }
    l = std::clamp(l, f + minSpan, f + maxSpan);
}

CRfGraphModel::Window CRfGraphModel::Zoom(int mode)
{
    const int span = last - first;
    int f = first;
    // Mode 0 halves the span (100 becomes 50), mode 1 doubles it, and any other value is taken as
    // the new last index counted from first.
    int l = mode == 0 ? first + span / 2 : mode == 1 ? first + 2 * span : mode;
    Fit(f, l);
    const int s = l - f;
    // The allowed span is found first, then the window is recentred on the marker's index and
    // fitted again. Example: 0..100 with the marker at 70, halved, gives 45..95.
    const int m = NearestIndex(markerX).second;
    int f2 = m - s / 2;
    int l2 = f2 + s;
    Fit(f2, l2);
    // When the span cannot change, the window stays where it is, even if the marker lies off its
    // centre.
    if (s == span)
        return {first, last, false};
    first = f2;
    last = l2;
    return {first, last, true};
}

CRfGraphModel::Window CRfGraphModel::ScrollBy(int delta)
{
    const int span = last - first;
    const int oldFirst = first;
    first += delta;
    last += delta;
    // The window stops at either end with its span kept. With 1001 points, 950..1000 scrolled by
    // +10 stays put and reports no change.
    if (first < 0) {
        first = 0;
        last = span;
    } else if (last > pointCount - 1) {
        first = pointCount - 1 - span;
        last = pointCount - 1;
    }
    return {first, last, first != oldFirst};
}

bool CRfGraphModel::SetScanPosition(int index, bool inclusive)
{
    // The exclusive form hides the line on the window's first and last index.
    const bool inside = inclusive ? (index >= first && index <= last) : (index > first && index < last);
    const int x = inside ? IndexToX(index) : -1;
    const bool changed = x != scanLineX;
    scanLineX = x;
    return changed;
}

MarkerList CRfGraphModel::NotifyMarker(int index)
{
    MarkerList list;
    list.count = traceCount;
    for (int t = 0; t < traceCount; ++t) {
        const int v = ValueAt(t, index);
        markerCache[static_cast<std::size_t>(t)] = v;
        list.points[static_cast<std::size_t>(t)] = {index, v};
    }
    return list;
}

bool CRfGraphModel::MoveMarker(int px, bool& moved, MarkerList& report)
{
    const auto [x, i] = NearestIndex(px);
    moved = x != markerX;
    if (moved) {
        markerX = x;
        report = NotifyMarker(i);
        return true;
    }
    // The marker did not move, but the values under it may differ from the last report. Reporting
    // again lets the read-outs follow new data.
    for (int t = 0; t < traceCount; ++t) {
        if (ValueAt(t, i) != markerCache[static_cast<std::size_t>(t)]) {
            report = NotifyMarker(i);
            return true;
        }
    }
    return false;
}

} // namespace zr
