/*
 * Draws a frequency plan widget from data handed in by the setters, each of which replaces its
 * data and schedules a repaint. Paint does all the drawing, both for paintEvent and for Image, so
 * a saved picture matches the screen. It works back to front: background, share grid and labels,
 * frequency grid and labels, busy area, hatched unscanned stretches, product ticks, kept then
 * chosen carriers, and the frame last. The plot sits inside fixed margins. Frequency maps linearly
 * through PlanX across the band, and share 0..1 maps from the plot's bottom to its top.
 */
#include "graph/PlanGraph.h"
#include "graph/GraphColours.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace zr {

namespace {

constexpr int kLeft = 44, kRight = 10, kTop = 10, kBottom = 46, kTickHeight = 8;

// A grid step of 1, 2 or 5 times a power of ten (MHz) giving about `wanted` lines.
double GridStepMhz(double spanMhz, int wanted)
{
    // The raw step is the span over the wanted line count, with at least one line. Example: 20 MHz
    // and 7 lines give 2.857, the power is 1, 1 and 2 are too small, so 5 MHz is chosen.
    const double raw = spanMhz / std::max(1, wanted);
    // A span of zero or below takes log10(1) = 0, so the power is 1 and no logarithm of zero is
    // taken.
    const double power = std::pow(10.0, std::floor(std::log10(raw > 0 ? raw : 1)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * power)
            return m * power;
    // Reached when raw lies above 5 times the power, e.g. raw 6 with power 1 gives a 10 MHz step.
    return 10 * power;
}

} // namespace

double PlanX(int64_t khz, int startKhz, int stopKhz, double width)
{
    // For an empty or reversed band every frequency sits at x 0, so the division below never meets
    // zero.
    if (stopKhz <= startKhz)
        return 0;
    // Example: band 470000..790000 kHz over 600 px puts 630000 at 160000 * 600 / 320000 = 300.
    // Frequencies outside the band fall outside 0..width, since nothing clamps them.
    return static_cast<double>(khz - startKhz) * width / (stopKhz - startKhz);
}

CPlanGraph::CPlanGraph(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(320, 180);
}

void CPlanGraph::SetBand(int startKhz, int stopKhz)
{
    m_startKhz = startKhz, m_stopKhz = stopKhz;
    update();
}

void CPlanGraph::SetOccupancy(std::vector<int> khz, std::vector<double> share)
{
    // The lengths are not compared here. Paint pairs entries only up to the shorter of the two
    // vectors.
    m_occupancyKhz = std::move(khz), m_share = std::move(share);
    update();
}

void CPlanGraph::SetCarriers(std::vector<int> chosenKhz, std::vector<int> keptKhz)
{
    m_chosen = std::move(chosenKhz), m_kept = std::move(keptKhz);
    update();
}

void CPlanGraph::SetProducts(std::vector<int64_t> khz)
{
    m_products = std::move(khz);
    update();
}

void CPlanGraph::SetUnscanned(std::vector<std::pair<int, int>> ranges)
{
    m_unscanned = std::move(ranges);
    update();
}

QImage CPlanGraph::Image()
{
    // Renders through the same Paint at the widget's current size. Paint fills the whole area
    // first, so RGB32 needs no alpha.
    QImage image(size(), QImage::Format_RGB32);
    QPainter p(&image);
    Paint(p, rect());
    return image;
}

void CPlanGraph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(p, rect());
}

void CPlanGraph::Paint(QPainter& p, const QRect& area)
{
    // Colours come from the palette at each paint, so a palette change shows on the next repaint.
    const GraphColours colours = GraphColours::For(palette());
    p.fillRect(area, colours.plot);
    // The plot is kept at least 1x1, so the x and y mappings never work with a zero or negative
    // size on a tiny widget.
    const QRect plot(kLeft, kTop, std::max(1, area.width() - kLeft - kRight), std::max(1, area.height() - kTop - kBottom));
    const auto x = [&](int64_t khz) { return plot.left() + PlanX(khz, m_startKhz, m_stopKhz, plot.width()); };
    // Share 0 lies on the plot's bottom row and share 1 a full height above it. Example: height
    // 124 and bottom 133 put share 0.5 at 71.
    const auto y = [&](double share) { return plot.bottom() - share * plot.height(); };

    // The grid: busy share in quarters, frequency in round MHz.
    p.setPen(QPen(colours.planGrid, 1));
    // Five lines, at 0, 25, 50, 75 and 100 % busy.
    for (int q = 0; q <= 4; ++q) {
        const int gy = static_cast<int>(std::lround(y(q / 4.0)));
        p.drawLine(plot.left(), gy, plot.right(), gy);
    }
    p.setPen(colours.text);
    for (int q = 0; q <= 4; ++q)
        p.drawText(QRect(0, static_cast<int>(y(q / 4.0)) - 8, kLeft - 4, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(q * 25) + "%");
    if (m_stopKhz > m_startKhz) {
        // Asks for about one line per 90 px of plot, and never fewer than 2. A 586 px plot asks
        // for 6.
        const double step = GridStepMhz((m_stopKhz - m_startKhz) / 1000.0, std::max(2, plot.width() / 90));
        // The step in kHz is at least 1, so the loop below always advances.
        const int stepKhz = std::max(1, static_cast<int>(std::lround(step * 1000)));
        // Starts at the first multiple of the step at or above the band's start. Example: start
        // 471200 with a 5000 kHz step gives 475000. The int64 product keeps the rounding from
        // overflowing int.
        for (int64_t f = (m_startKhz + stepKhz - 1) / stepKhz * static_cast<int64_t>(stepKhz); f <= m_stopKhz; f += stepKhz) {
            const int gx = static_cast<int>(std::lround(x(f)));
            p.setPen(QPen(colours.planGrid, 1));
            p.drawLine(gx, plot.top(), gx, plot.bottom());
            p.setPen(colours.text);
            // Labels stay inside the widget, the last one right-aligned to its line.
            const int labelLeft = std::clamp(gx - 40, 0, std::max(0, area.width() - 80));
            // An 80 px box is centred on the line unless the clamp moved it. Labels show three
            // decimals when the step is not a whole MHz (500 kHz gives "470.500"), and none
            // otherwise.
            p.drawText(QRect(labelLeft, plot.bottom() + kTickHeight + 2, 80, 16), gx - 40 == labelLeft ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(f / 1000.0, 'f', stepKhz % 1000 ? 3 : 0));
        }
    }
    // The unit under the first frequency's label, clear of it.
    p.drawText(QRect(plot.left(), plot.bottom() + kTickHeight + 18, plot.width(), 16), Qt::AlignCenter, "Frequency [MHz]");

    // How busy each frequency was.
    if (!m_share.empty()) {
        // A closed shape that starts and ends on the baseline at the first and last frequency, so
        // the fill reaches down to 0 %. Clamping each share to 0..1 keeps the area inside the
        // plot.
        QPolygonF area;
        area << QPointF(x(m_occupancyKhz.front()), plot.bottom());
        for (std::size_t i = 0; i < m_share.size() && i < m_occupancyKhz.size(); ++i)
            area << QPointF(x(m_occupancyKhz[i]), y(std::clamp(m_share[i], 0.0, 1.0)));
        area << QPointF(x(m_occupancyKhz.back()), plot.bottom());
        p.setPen(Qt::NoPen);
        p.setBrush(colours.busy);
        p.drawPolygon(area);
    }

    // Unknown spectrum, hatched: no scan looked there.
    for (const auto& [first, last] : m_unscanned) {
        // Each inclusive range is widened by half a pixel on each side and cut to the plot, so a
        // one-frequency range still hatches a 1 px strip. A range wholly outside the plot leaves
        // right at or below left and is skipped.
        const double left = std::max<double>(plot.left(), x(first) - 0.5), right = std::min<double>(plot.right(), x(last) + 0.5);
        if (right > left)
            p.fillRect(QRectF(left, plot.top(), right - left, plot.height()), QBrush(colours.unscanned, Qt::BDiagPattern));
    }

    // Products as ticks below the plot; carriers over it.
    p.setPen(QPen(colours.product, 1));
    // Only products inside the band get a tick, drawn in the kTickHeight strip just under the
    // plot.
    for (int64_t f : m_products)
        if (f >= m_startKhz && f <= m_stopKhz) {
            const double px = x(f);
            p.drawLine(QPointF(px, plot.bottom() + 1), QPointF(px, plot.bottom() + kTickHeight));
        }
    const auto drawCarriers = [&](const std::vector<int>& carriers, const QColor& colour) {
        p.setPen(QPen(colour, 2));
        for (int f : carriers)
            p.drawLine(QPointF(x(f), plot.top()), QPointF(x(f), plot.bottom()));
    };
    // Kept carriers go first, so a chosen carrier at the same frequency is drawn over them.
    drawCarriers(m_kept, colours.kept);
    drawCarriers(m_chosen, colours.chosen);
    // The frame goes on last, with no brush, so it outlines everything without covering it.
    p.setPen(QPen(colours.frame, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
}

} // namespace zr
