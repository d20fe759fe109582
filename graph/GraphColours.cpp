/*
 * Builds the two fixed graph palettes, picks one by the lightness of a palette's base colour, and
 * measures the contrast of two colours with the WCAG relative-luminance formula.
 */
#include "graph/GraphColours.h"

#include <cmath>

namespace zr {

GraphColours GraphColours::Default()
{
    GraphColours c;
    c.plot = QColor(255, 255, 255);
    c.frame = QColor(127, 127, 127);
    c.text = QColor(0, 0, 0);
    c.grid = QColor(0, 0, 0);
    c.marker = QColor(255, 127, 0);
    c.scanLine = QColor(255, 0, 255);
    c.shade = QColor(215, 215, 215);
    c.unscanned = QColor(120, 120, 120);
    c.traces = {QColor(0, 0, 255), QColor(0, 255, 0), QColor(255, 0, 0), QColor(0, 128, 192)};
    c.chosen = QColor(0, 0, 255);
    c.kept = QColor(0, 150, 0);
    c.product = QColor(255, 127, 0);
    c.planGrid = QColor(220, 220, 220);
    c.busy = QColor(170, 170, 170);
    return c;
}

GraphColours GraphColours::Dark()
{
    GraphColours c;
    c.plot = QColor(24, 26, 30);
    c.frame = QColor(150, 150, 150);
    c.text = QColor(225, 225, 225);
    c.grid = QColor(140, 140, 140);
    c.marker = QColor(255, 165, 70);
    c.scanLine = QColor(255, 120, 255);
    c.shade = QColor(70, 74, 82);
    c.unscanned = QColor(150, 150, 150);
    // Blue, green, red and teal as on white, lightened until they read on black.
    c.traces = {QColor(110, 160, 255), QColor(80, 220, 80), QColor(255, 100, 100), QColor(80, 200, 240)};
    c.chosen = QColor(110, 160, 255);
    c.kept = QColor(80, 220, 80);
    c.product = QColor(255, 165, 70);
    c.planGrid = QColor(70, 74, 82);
    c.busy = QColor(105, 110, 120);
    return c;
}

bool IsDarkPalette(const QPalette& palette)
{
    // Lightness runs from 0 to 255, so any base below the midpoint counts as dark.
    return palette.color(QPalette::Base).lightness() < 128;
}

GraphColours GraphColours::For(const QPalette& palette)
{
    return IsDarkPalette(palette) ? Dark() : Default();
}

namespace {

double Luminance(const QColor& c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        // Each sRGB channel is linearised: small values scale linearly, the rest follow the 2.4
        // power curve.
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    // The weights sum to 1, so luminance runs from 0 for black to 1 for white.
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // The lighter colour always goes on top, so the order of a and b does not matter; white
    // against black gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace zr
