#pragma once
// The graphs' colours in one place. The default look keeps the window's own
// colours (white plot, black axes, blue/green/red/teal traces); on a dark
// palette (the Dark theme, for a dark stage) every colour is chosen for
// contrast on the dark plot: text at least 4.5:1, lines at least 3:1 (WCAG AA).
// The colours of levels and events keep their meaning in both.
#include <QColor>
#include <QPalette>
#include <array>

namespace zr {

struct GraphColours {
    QColor plot;      // the plot's background
    QColor frame;     // the plot's frame
    QColor text;      // axis labels and titles
    QColor grid;      // grid lines (dotted)
    QColor marker;    // the marker
    QColor scanLine;  // the point a scan measures now
    QColor shade;     // busy shading and bars' fill behind curves
    QColor unscanned; // spectrum no scan looked at (hatched)
    std::array<QColor, 4> traces; // RF A (or the level), RF B, sync error, data error
    QColor chosen, kept, product; // the plan: carriers chosen, kept, intermodulation products
    QColor planGrid, busy;        // the plan: its solid grid, the busy share's area

    static GraphColours Default();
    static GraphColours Dark();
    // Dark on a dark palette (its base darker than mid-grey), else the default's.
    static GraphColours For(const QPalette& palette);
};

// Whether a palette is a dark one (a dark base to draw on).
bool IsDarkPalette(const QPalette& palette);
// The WCAG contrast ratio of two colours (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b);

} // namespace zr
