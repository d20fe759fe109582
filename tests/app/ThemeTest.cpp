// The Dark look for a dark stage: every graph colour against its plot and the
// palette's text against its ground pass WCAG AA; View > Theme switches every
// window and graph and is remembered; the default look keeps the
// window's own colours.
#include <QAction>
#include <QApplication>

#include "GuiFixture.h"
#include "app/Theme.h"
#include "graph/GraphColours.h"
#include "graph/StaticRfGraph.h"
#include "platform/Settings.h"

namespace zr::test {
namespace {

// Every graph colour is measured against the plot background, and each palette text role against
// the ground it is drawn on in the same colour group.
TEST(Theme, DarkColoursPassContrastAgainstTheirGround)
{
    const GraphColours d = GraphColours::Dark();
    const QPalette p = DarkPalette();
    // The disabled label is paired with the active Window colour, not the disabled one.
    const struct {
        const char* what;
        QColor colour, ground;
        double least; // 4.5 for text, 3 for lines and marks
    } cases[] = {
        {"graph text", d.text, d.plot, 4.5},       {"grid", d.grid, d.plot, 3},           {"frame", d.frame, d.plot, 3},
        {"marker", d.marker, d.plot, 3},           {"scan line", d.scanLine, d.plot, 3},  {"RF A", d.traces[0], d.plot, 3},
        {"RF B", d.traces[1], d.plot, 3},          {"sync error", d.traces[2], d.plot, 3}, {"data error", d.traces[3], d.plot, 3},
        {"plan chosen", d.chosen, d.plot, 3},      {"plan kept", d.kept, d.plot, 3},      {"plan product", d.product, d.plot, 3},
        {"unscanned hatch", d.unscanned, d.plot, 3},
        {"window text", p.color(QPalette::WindowText), p.color(QPalette::Window), 4.5},
        {"box text", p.color(QPalette::Text), p.color(QPalette::Base), 4.5},
        {"button text", p.color(QPalette::ButtonText), p.color(QPalette::Button), 4.5},
        {"selected text", p.color(QPalette::HighlightedText), p.color(QPalette::Highlight), 4.5},
        {"disabled box text", p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Disabled, QPalette::Base), 4.5},
        {"disabled label", p.color(QPalette::Disabled, QPalette::WindowText), p.color(QPalette::Window), 4.5},
    };
    // The failure message names the pair and both colours, so it shows which shade falls short.
    for (const auto& c : cases)
        EXPECT_GE(ContrastRatio(c.colour, c.ground), c.least) << c.what << ": " << c.colour.name().toStdString() << " on " << c.ground.name().toStdString();
    // The default look is the window's own.
    EXPECT_EQ(GraphColours::For(QApplication::style()->standardPalette()).plot, QColor(255, 255, 255));
    // GraphColours::For on the standard palette gives a white plot, and the default set's second
    // trace is pure green.
    EXPECT_EQ(GraphColours::Default().traces[1], QColor(0, 255, 0));
}

class ThemeMenu : public GuiFixture {};

// Choosing Dark stores "dark" under view.theme and repaints each graph; the top-left pixel of each
// image must then be the dark plot colour.
TEST_F(ThemeMenu, DarkFromTheMenuReachesEveryGraphAndIsRemembered)
{
    StartReceivers({sim::DefaultConfig(0)});
    QAction* dark = m_frame->findChild<QAction*>("theme-dark");
    QAction* system = m_frame->findChild<QAction*>("theme-system");
    ASSERT_TRUE(dark && system);
    dark->trigger();
    // 50 ms of event processing lets the switch reach every window before the checks.
    PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadSetting("view.theme"), "dark");
    ASSERT_FALSE(View().Graphs().empty());
    for (CStaticRfGraph* graph : View().Graphs())
        EXPECT_EQ(QColor(graph->Image().pixel(0, 0)), GraphColours::Dark().plot) << graph->objectName().toStdString();
    // The connection label keeps its red alert in either look: white text on rgb(200,0,0) when
    // dark, rgb(255,0,0) in the system look.
    EXPECT_TRUE(View().ConnectionLabel()->styleSheet().contains("color: white; background-color: rgb(200,0,0)"))
        << View().ConnectionLabel()->styleSheet().toStdString();
    // Switching back stores "system" and brings back the white plot.
    system->trigger();
    PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadSetting("view.theme"), "system");
    EXPECT_EQ(QColor(View().Graphs().front()->Image().pixel(0, 0)), QColor(255, 255, 255));
    EXPECT_TRUE(View().ConnectionLabel()->styleSheet().contains("background-color: rgb(255,0,0)"));
}

} // namespace
} // namespace zr::test
