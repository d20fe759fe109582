/*
 * Turns a flat buffer of levels into an image with one pixel per reading, then paints it stretched
 * inside fixed margins with frequency labels, a sweep count and a colour scale. WaterfallColour
 * colours both the image and the scale, so the two always agree. paintEvent shows a placeholder
 * until SetData has built a non-empty image, or whenever the window is too small to leave room
 * inside the margins. The context menu saves a grab of the whole dialog, labels and scale
 * included.
 */
#include "scan/WaterfallDlg.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "graph/EditMarker.h"
#include "ui/FileDialog.h"

namespace zr {

namespace {

constexpr int kMarginLeft = 10, kMarginTop = 10, kMarginRight = 80, kMarginBottom = 30;
constexpr int kScaleWidth = 14, kScaleTop = 80; // the colour scale beside the picture, 0 to 80 dBuV

} // namespace

QRgb WaterfallColour(int level)
{
    if (level <= 0)
        return qRgb(20, 20, 30);
    // Hue falls from blue to red as the level rises: 40 gives 240 - 40*240/80 = 120 (green), and
    // 100 is clamped to 80, giving 0 (red).
    const int hue = 240 - std::clamp(level, 0, 80) * 240 / 80; // 80 dBuV and above: red
    return QColor::fromHsv(hue, 255, 255).rgb();
}

CWaterfallDlg::CWaterfallDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("waterfallDlg");
    setWindowTitle("Waterfall");
    // The colours mean levels: said in words as well as drawn beside the picture.
    setAccessibleDescription("Colour scale: blue 0 dBuV through green and yellow to red at 80 dBuV and above; dark: no reading");
    resize(900, 600);
}

void CWaterfallDlg::SetData(const std::vector<uint8_t>& levels, std::size_t points, int startKhz, int stopKhz, const QString& source)
{
    m_startKhz = startKhz;
    m_stopKhz = stopKhz;
    // Only whole rows are kept: 1000 levels at 300 points make 3 rows, and the last 100 readings
    // are dropped. Zero points give zero rows, a null image and the placeholder text.
    const int rows = points ? static_cast<int>(levels.size() / points) : 0;
    m_picture = QImage(static_cast<int>(points), rows, QImage::Format_RGB32);
    for (int r = 0; r < rows; ++r) {
        // Each pixel of a Format_RGB32 scan line is 32 bits, so a QRgb can be written straight
        // into it.
        auto* line = reinterpret_cast<QRgb*>(m_picture.scanLine(r));
        for (std::size_t p = 0; p < points; ++p)
            line[p] = WaterfallColour(levels[static_cast<std::size_t>(r) * points + p]);
    }
    setWindowTitle("Waterfall > " + source);
    update();
}

void CWaterfallDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // At 900 by 600 this leaves an area 810 wide and 560 high, with 80 pixels on the right for the
    // scale and 30 below for the labels.
    const QRect area(kMarginLeft, kMarginTop, width() - kMarginLeft - kMarginRight, height() - kMarginTop - kMarginBottom);
    if (m_picture.isNull() || area.width() <= 0 || area.height() <= 0) {
        p.drawText(rect(), Qt::AlignCenter, "No data to show.");
        return;
    }
    p.drawImage(area, m_picture); // stretched: every sweep and every frequency in the window
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(area.adjusted(0, 0, -1, -1));
    const int y = area.bottom() + 18;
    p.drawText(area.left(), y, FrequencyText(m_startKhz) + " MHz");
    const QString stop = FrequencyText(m_stopKhz) + " MHz";
    // The stop label is right-aligned by subtracting its measured width from the area's right
    // edge.
    p.drawText(area.right() - p.fontMetrics().horizontalAdvance(stop), y, stop);
    p.drawText(area.left() + area.width() / 2 - 60, y, QString("%1 sweeps, time runs down").arg(m_picture.height()));
    DrawColourScale(p, ColourScaleRect(area));
}

QRect CWaterfallDlg::ColourScaleRect(const QRect& picture)
{
    return QRect(picture.right() + 12, picture.top(), kScaleWidth, picture.height());
}

void CWaterfallDlg::DrawColourScale(QPainter& p, const QRect& bar)
{
    const QColor ink = p.pen().color(); // the caller's text colour, which follows the theme
    for (int y = 0; y < bar.height(); ++y) {
        // Runs from 80 at the top down to 0 at the bottom. At a height of 561 and y = 280: 80 -
        // 280*80/560 = 40. The max keeps a bar one pixel high from dividing by zero.
        const int level = kScaleTop - y * kScaleTop / std::max(1, bar.height() - 1);
        // Level 0 would be the dark no-reading colour, so the bottom of the scale is drawn as
        // level 1 instead.
        p.setPen(QColor::fromRgb(WaterfallColour(std::max(level, 1))));
        p.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
    }
    p.setPen(ink);
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    for (int level = 0; level <= kScaleTop; level += 20) {
        // A tick every 20 dBuV, on the same mapping as the bar: level 20 at a height of 561 sits
        // 60*560/80 = 420 pixels below the top.
        const int y = bar.top() + (kScaleTop - level) * (bar.height() - 1) / kScaleTop;
        p.drawLine(bar.right(), y, bar.right() + 3, y);
        p.drawText(bar.right() + 6, y + p.fontMetrics().ascent() / 2, level == kScaleTop ? "80+" : QString::number(level));
    }
    p.drawText(bar.left(), bar.bottom() + 18, "dBuV");
}

void CWaterfallDlg::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu menu(this);
    QAction* save = menu.addAction("Save image...");
    if (menu.exec(e->globalPos()) == save)
        SaveImageAs(this, grab().toImage(), windowTitle());
}

} // namespace zr
