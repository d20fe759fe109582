/*
 * Paints an RF-level graph from a CRfGraphModel and passes scan data, zoom, scroll and mouse
 * marker moves to the model. A model change that reports a difference starts a single-shot
 * one-frame timer, so bursts of stores give one repaint. Render copies a cached layer holding the
 * frame, grid and level labels, then draws traces, scan line, marker, x axis and title on the
 * copy. The layer is rebuilt when its size differs from the widget's, and scale, palette and size
 * changes call InvalidateLayer. Every model access goes through Model(), which first brings the
 * geometry to the widget's size. The channel and spectrum subclasses set the point count,
 * scan-line rule, x axis and title.
 */
#include "graph/StaticRfGraph.h"

#include <QMouseEvent>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPolygon>

#include "graph/GraphColours.h"
#include "units/FrequencyText.h"

namespace zr {

namespace {

// Pen widths of traces 0..3. The 2 px ones are drawn by DrawPolyline as two 1 px lines.
constexpr int kTraceWidths[kMaxTraces] = {1, 1, 2, 2};
constexpr int kFrameMs = 16; // one screen frame

QRect ToQRect(const GraphRect& r)
{
    // GraphRect's right and bottom lie one past the edge, while QRect's corners are inclusive. A
    // 60..390 GraphRect becomes a QRect with right 389 and width 330.
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

} // namespace

CStaticRfGraph::CStaticRfGraph(QWidget* parent) : CStaticRfGraph(parent, new CRfGraphModel) {}

CStaticRfGraph::CStaticRfGraph(QWidget* parent, CRfGraphModel* model) : QWidget(parent), m_ownModel(model), m_model(model)
{
    setAttribute(Qt::WA_OpaquePaintEvent); // every pixel comes from the frame image
    // Tab reaches the graph (a screen reader reads its marker, the menu key
    // opens its menu); a click leaves the focus where it was, on the marker.
    setFocusPolicy(Qt::TabFocus);
    // A single shot of one frame: every request made while it runs ends in the same update.
    m_repaint.setSingleShot(true);
    m_repaint.setInterval(kFrameMs);
    connect(&m_repaint, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

CRfGraphModel& CStaticRfGraph::Model()
{
    // A hidden widget gets its resize event only when shown: follow the size here.
    const GraphRect& c = m_model->Client();
    // SetClientSize stores right and bottom as the width and height, so a mismatch means the
    // widget was resized since.
    if (c.right != width() || c.bottom != height()) {
        m_model->SetClientSize(width(), height());
        InvalidateLayer();
    }
    return *m_model;
}

const CRfGraphModel& CStaticRfGraph::Model() const
{
    // The const form goes through the non-const one, so const readers also see geometry in step
    // with the size.
    return const_cast<CStaticRfGraph*>(this)->Model();
}

// Here these do nothing. The channel and spectrum graphs give them their meaning.
void CStaticRfGraph::SetBank(int) {}
void CStaticRfGraph::ResetData() {}
void CStaticRfGraph::InitSettings() {}

void CStaticRfGraph::RequestRepaint()
{
    // A running timer already has an update pending.
    if (!m_repaint.isActive())
        m_repaint.start();
}

void CStaticRfGraph::StoreValue(int index, int level)
{
    if (!Model().StoreValue(index, level))
        return;
    RequestRepaint();
    MoveMarker(Model().markerX); // the read-out follows a changed value
}

void CStaticRfGraph::SetScanPosition(int index)
{
    // The exclusive form: no scan line on the window's first or last point.
    if (Model().SetScanPosition(index, false))
        RequestRepaint();
}

void CStaticRfGraph::ClearData()
{
    Model().ClearData();
    RequestRepaint();
}

void CStaticRfGraph::ZeroData()
{
    Model().ZeroData();
    RequestRepaint();
}

CRfGraphModel::Window CStaticRfGraph::Zoom(int mode)
{
    const auto w = Model().Zoom(mode);
    if (w.changed)
        RequestRepaint();
    return w;
}

CRfGraphModel::Window CStaticRfGraph::ScrollBy(int delta)
{
    const auto w = Model().ScrollBy(delta);
    if (w.changed)
        RequestRepaint();
    return w;
}

void CStaticRfGraph::MoveMarker(int px)
{
    bool moved = false;
    MarkerList report;
    if (!Model().MoveMarker(px, moved, report))
        return;
    if (moved)
        RequestRepaint();
    emit markerMoved(report);
}

void CStaticRfGraph::NotifyMarker(int index)
{
    emit markerMoved(Model().NotifyMarker(index));
}

void CStaticRfGraph::mousePressEvent(QMouseEvent* e)
{
    // A press moves the marker to the clicked column, and a drag with the left button held keeps
    // moving it.
    if (e->button() == Qt::LeftButton)
        MoveMarker(e->position().toPoint().x());
}

void CStaticRfGraph::mouseMoveEvent(QMouseEvent* e)
{
    if (e->buttons() & Qt::LeftButton)
        MoveMarker(e->position().toPoint().x());
}

void CStaticRfGraph::resizeEvent(QResizeEvent*)
{
    Model(); // the geometry follows the new size
}

void CStaticRfGraph::Text(QPainter& p, int x, int y, const QString& text)
{
    // A large unclipped box anchored at its top-left, so the text starts exactly at (x, y) and is
    // never cut.
    p.drawText(QRect(x, y, 1000, 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

void CStaticRfGraph::TextRight(QPainter& p, int right, int y, const QString& text)
{
    // Measured with the painter's font, so the font must be set before the call.
    Text(p, right - p.fontMetrics().horizontalAdvance(text), y, text);
}

void CStaticRfGraph::TextCentred(QPainter& p, int centre, int y, const QString& text)
{
    Text(p, centre - p.fontMetrics().horizontalAdvance(text) / 2, y, text);
}

QString CStaticRfGraph::PeakHoldText() const
{
    return Model().peakHoldTitle == 1 ? "ON" : Model().peakHoldTitle == 0 ? "OFF" : " - ";
}

void CStaticRfGraph::BuildLayer()
{
    const CRfGraphModel& m = Model();
    // Built at the widget's size. Render compares this size to decide on a rebuild.
    m_layer = QImage(size(), QImage::Format_RGB32);
    QPainter p(&m_layer);
    p.setFont(font());
    const GraphColours colours = GraphColours::For(palette());
    p.fillRect(m_layer.rect(), colours.plot);
    p.setPen(QPen(colours.frame, 1));
    p.setBrush(colours.plot);
    if (m.twoPane) {
        // With two panes, each gets its own frame one pixel outside it.
        p.drawRect(ToQRect(m.Upper().Grown(1)));
        p.drawRect(ToQRect(m.Lower().Grown(1)));
    } else {
        p.drawRect(ToQRect(m.Frame()));
    }
    const GraphRect& r = m.GridRect();
    const int h = r.Height();
    p.setPen(QPen(colours.grid, 1, Qt::DotLine));
    const int low = m.levelLow, high = m.levelHigh, span = high - low;
    const std::vector<int> grid = m.GridLevels();
    for (int g : grid) {
        const int y = r.top + (h * (high - g)) / span;
        p.drawLine(r.left, y, r.right, y);
    }
    // Y labels right-aligned against the plot; the axis name ("R", "F",
    // "[dBuV]") at x 5 in the gaps between the labels' rows, so the two never
    // meet whatever the font and the height.
    p.setPen(colours.text);
    // A sixth of the height. The top label's row, bottom - 6s - 10, lies within h % 6 pixels of
    // the top line's label row.
    const int s = h / 6;
    const int labelRight = m.Plot().left - 4;
    // A label's top sits 10 px above its level's line.
    const auto rowOf = [&](int level) { return r.top - 10 + (h * (high - level)) / span; };
    auto label = [&](int value, int y) { TextRight(p, labelRight, y, QString::number(value)); };
    label(low, r.bottom - 10);
    for (int g : grid)
        label(g, rowOf(g));
    label(high, r.bottom - 6 * s - 10);
    const int gap = grid.size() > 1 ? (h * (grid[0] - grid[1])) / span : h / 3;
    const char* axis[3] = {"R", "F", "[dBuV]"};
    for (std::size_t i = 0; i < 3; ++i)
        Text(p, 5, (i < grid.size() ? rowOf(grid[i]) : r.top + static_cast<int>(i) * gap) + gap / 2, axis[i]);
    if (m.twoPane) {
        // The lower pane's labels: "Yes" at its top, "Error" a third down and "No" two thirds
        // down.
        const int t = m.Lower().Height() / 3;
        Text(p, 35, m.Lower().top, "Yes");
        Text(p, 35, m.Lower().top + 2 * t, "No");
        Text(p, 5, m.Lower().top + t, "Error");
    }
}

namespace {

// Builds a trace's polyline one point at a time. Points that fall into the
// same pixel column are reduced to where the line enters, its lowest and
// highest pixel and where it leaves: the same pixels are covered, and an
// hour of samples costs no more than the plot has columns.
class CColumnPolyline {
public:
    // The output is cleared at the start. The destructor flushes the last column, so the polygon
    // is complete only once the builder leaves its scope.
    explicit CColumnPolyline(QPolygon& out) : m_out(out) { m_out.clear(); }
    ~CColumnPolyline() { Flush(); }
    void Add(int x, int y)
    {
        // Same column: only the extremes and the latest y change.
        if (m_open && x == m_x) {
            m_min = std::min(m_min, y);
            m_max = std::max(m_max, y);
            m_last = y;
            return;
        }
        Flush();
        m_open = true;
        m_x = x;
        m_first = m_min = m_max = m_last = y;
    }

private:
    void Flush()
    {
        if (!m_open)
            return;
        // At most four points per column, with repeats of the previous point dropped. A flat run
        // gives one point per column.
        for (int y : {m_first, m_min, m_max, m_last})
            if (m_out.isEmpty() || m_out.back() != QPoint(m_x, y))
                m_out << QPoint(m_x, y);
        m_open = false;
    }
    QPolygon& m_out;
    bool m_open = false;
    int m_x = 0, m_first = 0, m_min = 0, m_max = 0, m_last = 0;
};

} // namespace

void CStaticRfGraph::DrawTraces(QPainter& p)
{
    const CRfGraphModel& m = Model();
    const GraphColours colours = GraphColours::For(palette());
    if (!m.shade.empty() && m.shadeShown) {
        const GraphRect& plot = m.Plot();
        // The shading may be shorter than the window and stops at its end.
        const int to = std::min(m.last, static_cast<int>(m.shade.size()) - 1);
        for (int i = std::max(m.first, 0); i <= to; ++i) {
            const int share = std::min<int>(m.shade[static_cast<std::size_t>(i)], 100);
            if (share == 0)
                continue;
            // Each column reaches the next point's x, and the window's last column is 1 px wide.
            // Example: 101 points across 330 px give columns of 3 or 4 px.
            const int x = m.IndexToX(i), next = i < m.last ? m.IndexToX(i + 1) : x + 1;
            // Example: share 50 on a 245 px plot gives a 122 px column.
            const int height = (plot.bottom - plot.top) * share / 100;
            p.fillRect(x, plot.bottom - height, std::max(1, next - x), height, colours.shade);
        }
    }
    QPolygon line;
    // Traces go from 3 down to 0, so trace 0 is drawn over the others.
    for (int t = kMaxTraces - 1; t >= 0; --t) {
        const auto ti = static_cast<std::size_t>(t);
        if (m.visible[ti] != 1)
            continue;
        const int style = m.style[ti];
        // Bars are always drawn in trace 0's colour, 3 px wide with flat caps.
        p.setPen(style == kStyleBars ? QPen(colours.traces[0], 3, Qt::SolidLine, Qt::FlatCap) : QPen(colours.traces[ti], kTraceWidths[ti]));
        const int top = m.PaneRect(m.pane[ti]).top;
        const int from = std::max(m.first, 0);
        const int to = std::min(m.last, m.TraceSize(t) - 1);
        {
            // The braces end the builder's life before line is read, so the last column is in the
            // polygon.
            CColumnPolyline column(line);
            for (int i = from; i <= to; ++i) {
                const int x = m.IndexToX(i);
                const int y = top + m.LevelToY(m.ValueAt(t, i), m.pane[ti]);
                if (style == kStyleBars) {
                    // A bar rises from the plot's bottom, not from its pane's.
                    p.drawLine(x, m.Plot().bottom, x, y);
                } else if (style == kStyleSteps && i != from) {
                    // A step: a vertical at this x from the previous level to the new one, then a
                    // 1 px nub up and back that marks the point. The segment between columns runs
                    // at the previous level.
                    column.Add(x, top + m.LevelToY(m.ValueAt(t, i - 1), m.pane[ti]));
                    column.Add(x, y);
                    column.Add(x, y - 1);
                    column.Add(x, y);
                } else {
                    column.Add(x, y);
                }
            }
        }
        // A single point is drawn as a dot.
        if (line.size() > 1)
            DrawPolyline(p, line);
        else if (line.size() == 1)
            p.drawPoint(line.front());
    }
}


void CStaticRfGraph::DrawPolyline(QPainter& p, const QPolygon& line)
{
    const QPen pen = p.pen();
    // Only a 2 px pen takes the two-line path. Any other pen draws as set.
    if (pen.width() != 2) {
        p.drawPolyline(line);
        return;
    }
    // A 2-pixel line as two 1-pixel ones a pixel apart: the same pixels on the
    // level and error steps, at a fraction of what stroking a wide pen costs.
    p.setPen(QPen(pen.color(), 1));
    p.drawPolyline(line);
    p.translate(1, 1);
    p.drawPolyline(line);
    // The shift and the pen are restored, so later drawing is unchanged.
    p.translate(-1, -1);
    p.setPen(pen);
}

void CStaticRfGraph::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::PaletteChange) {
        // The layer holds colours from the old palette, so it is rebuilt.
        InvalidateLayer();
        update();
    }
    QWidget::changeEvent(e);
}

void CStaticRfGraph::DrawScanLine(QPainter& p)
{
    const CRfGraphModel& m = Model();
    if (m.scanLineX < 0)
        return;
    p.setPen(QPen(GraphColours::For(palette()).scanLine, 1, Qt::DotLine));
    p.drawLine(m.scanLineX, m.Plot().top, m.scanLineX, m.Plot().bottom - 1);
}

void CStaticRfGraph::Render(QImage& image)
{
    const CRfGraphModel& m = Model();
    // Fit depends on the data in view, so the range is recomputed at each render. The grid layer
    // is rebuilt only when the range changed.
    if (Model().UpdateLevelRange())
        InvalidateLayer(); // the grid and its labels follow the scale
    // A layer of another size, or none, is rebuilt.
    if (m_layer.size() != size())
        BuildLayer();
    // Drawing goes on a copy, so traces never reach the cached layer.
    image = m_layer.copy();
    QPainter p(&image);
    p.setFont(font());
    DrawTraces(p);
    DrawScanLine(p);
    const GraphColours colours = GraphColours::For(palette());
    if (m.markerX >= 0) {
        const int x = m.markerX;
        p.setPen(QPen(colours.marker, 1));
        p.drawLine(x, m.Plot().top, x, m.Plot().bottom - 1);
        p.setBrush(colours.marker);
        // A 6 px wide triangle just under the plot, pointing up at the marker line.
        const QPoint triangle[3] = {{x, m.Plot().bottom - 1}, {x - 3, m.Plot().bottom + 5}, {x + 3, m.Plot().bottom + 5}};
        p.drawPolygon(triangle, 3);
    }
    p.setPen(colours.text);
    DrawXAxis(p);
    DrawTitle(p);
    // The window's title line stays as it is; another scale says so beside it.
    if (m.levelScale != LevelScale::Standard)
        TextRight(p, m.Frame().right, 0, QString("Scale: %1-%2 dBuV%3").arg(m.levelLow).arg(m.levelHigh).arg(m.levelScale == LevelScale::Fit ? " (fit)" : ""));
    ++m_paints;
}

void CStaticRfGraph::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu menu(this);
    QAction* save = menu.addAction("Save image...");
    QAction* copy = menu.addAction("Copy");
    menu.addSeparator();
    const std::pair<LevelScale, const char*> scales[] = {
        {LevelScale::Standard, "Scale 5-60 dBuV"}, {LevelScale::Wide, "Scale 0-100 dBuV"}, {LevelScale::Fit, "Scale: fit to the data"}};
    std::vector<QAction*> scaleActions;
    for (const auto& [scale, text] : scales) {
        QAction* a = menu.addAction(text);
        a->setCheckable(true);
        a->setChecked(Model().levelScale == scale);
        scaleActions.push_back(a);
    }
    // A chosen scale is applied and announced. Saving is left to whoever handles
    // saveImageRequested, while copying puts the rendered image on the clipboard.
    QAction* chosen = menu.exec(e->globalPos());
    for (std::size_t i = 0; i < scaleActions.size(); ++i)
        if (chosen == scaleActions[i]) {
            SetLevelScale(scales[i].first);
            emit levelScaleChosen(static_cast<int>(scales[i].first));
        }
    if (chosen == save) {
        emit saveImageRequested();
    } else if (chosen == copy) {
        QGuiApplication::clipboard()->setImage(Image());
    }
}

void CStaticRfGraph::SetLevelScale(LevelScale scale)
{
    Model().levelScale = scale;
    RequestRepaint(); // the range and the grid follow at the paint
}

void CStaticRfGraph::paintEvent(QPaintEvent*)
{
    Render(m_frameImage);
    QPainter painter(this);
    painter.drawImage(0, 0, m_frameImage); // one transfer
    if (hasFocus()) {
        // Drawn after the frame image, so the focus frame is not part of m_frameImage.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DashLine));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

// ---- Channel Scan ----------------------------------------------------------

CStaticChScanGraph::CStaticChScanGraph(QWidget* parent) : CStaticRfGraph(parent) {}

void CStaticChScanGraph::InitSettings()
{
    // -1 means no bank, and the title shows "---".
    m_bankIndex = -1;
}

void CStaticChScanGraph::SetBank(int index)
{
    // A new bank starts from empty data.
    m_bankIndex = index;
    ResetData();
}

void CStaticChScanGraph::ResetData()
{
    // 16 channels, labelled 0 to F. storeVariant 0 keeps the highest of repeated stores at one
    // index.
    Model().pointCount = 16;
    Model().ZeroData();
    Model().storeVariant = 0;
    MoveMarker(Model().markerX);
    RequestRepaint();
}

void CStaticChScanGraph::SetScanPosition(int index)
{
    // Inclusive: the first and last channels also show the scan line.
    if (Model().SetScanPosition(index, true))
        RequestRepaint();
}

void CStaticChScanGraph::DrawXAxis(QPainter& p)
{
    const CRfGraphModel& m = Model();
    const int w = m.Plot().Width();
    const int n = m.pointCount;
    // The labels sit at bar centres, matching IndexToX for bars when all 16 channels are in view.
    // For w 330, channel 0 sits at left + 10.
    for (int i = 0; i < n && n > 0; ++i)
        TextCentred(p, m.Plot().left + (w * i) / n + (w / n) / 2, m.Frame().bottom + 5, QString::number(i, 16).toUpper());
    TextCentred(p, m.Plot().left + w / 2, m.Frame().bottom + 20, "Channel");
}

void CStaticChScanGraph::DrawTitle(QPainter& p)
{
    QString bank = "---";
    // Shows the bank's code when the index lies inside m_bankCodes, otherwise the index itself, as
    // upper-case hex: 10 shows "A".
    if (m_bankIndex >= 0)
        bank = QString::number(m_bankIndex < static_cast<int>(m_bankCodes.size()) ? m_bankCodes[static_cast<std::size_t>(m_bankIndex)] : m_bankIndex, 16)
                   .toUpper();
    Text(p, 0, 0, "Bank: " + bank + " / " + "Peak Hold: " + PeakHoldText());
}

// ---- Spectrum Scan ---------------------------------------------------------

QString SpFrequencyText(int khz, bool set)
{
    if (!set)
        return "---.---";
    return QString::fromStdString(MhzBoxText(khz));
}

CStaticSpScanGraph::CStaticSpScanGraph(QWidget* parent) : CStaticRfGraph(parent) {}

void CStaticSpScanGraph::InitSettings()
{
    // -1 marks each value as not set yet, and the title shows dashes.
    m_start = m_stop = m_step = -1;
}

void CStaticSpScanGraph::SetRange(int startKhz, int stopKhz, int stepKhz)
{
    m_start = startKhz;
    m_stop = stopKhz;
    m_step = stepKhz;
}

void CStaticSpScanGraph::ResetData()
{
    if (m_step <= 0)
        return; // no range yet: nothing to divide by
    // Example: 470000..862000 kHz in 8000 kHz steps gives 49 + 1 = 50 points.
    Model().pointCount = (m_stop - m_start) / m_step + 1;
    Model().ZeroData();
    MoveMarker(Model().markerX);
    RequestRepaint();
}

void CStaticSpScanGraph::DrawXAxis(QPainter& p)
{
    const CRfGraphModel& m = Model();
    const bool set = m_step >= 0;
    // The frequency of an index is start + index * step. With the example range, index 49 is
    // 862000 kHz.
    Text(p, m.Plot().left, m.Frame().bottom + 5, SpFrequencyText(m.first * m_step + m_start, set));
    TextRight(p, m.Frame().right, m.Frame().bottom + 5, SpFrequencyText(m.last * m_step + m_start, set));
    TextCentred(p, m.Plot().left + m.Plot().Width() / 2, m.Frame().bottom + 15, "Frequency[MHz]");
}

void CStaticSpScanGraph::DrawTitle(QPainter& p)
{
    // Before SetRange the step shows as " - ".
    const QString step = m_step < 0 ? " - " : QString::number(m_step);
    Text(p, 0, 0,
         "Range: " + SpFrequencyText(m_start, m_start >= 0) + " - " + SpFrequencyText(m_stop, m_stop >= 0) + "MHz" + " / " + "Step: " + step +
             "kHz / " + "Peak Hold: " + PeakHoldText());
}

} // namespace zr
