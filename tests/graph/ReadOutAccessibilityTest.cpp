// What a screen reader reads in the graph windows: every read-out's value,
// boxes through the text interface, labels by their name (what they show),
// each read-out labelled by its caption.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>

#include "../TestUtil.h"
#include "../app/PumpEvents.h"
#include "../walk/LogFiles.h"
#include "scan/ChScanDlg.h"
#include "scan/SpScanDlg.h"
#include "walk/WalkDlg.h"

namespace zr::test {
namespace {

// A box's whole text as a screen reader gets it; "" when it has no text interface.
std::string ReadText(QWidget* box)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
    QAccessibleTextInterface* text = a ? a->textInterface() : nullptr;
    // Reads characters 0 up to the count, so the whole text at once.
    return text ? text->text(0, text->characterCount()).toStdString() : std::string();
}

std::string ReadName(QWidget* label)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
    // For a label this is the text it shows, and that is what the cases compare.
    return a ? a->text(QAccessible::Name).toStdString() : std::string();
}

// The caption that labels `readOut` for a screen reader ("" when none does).
std::string LabelOf(QWidget* readOut)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(readOut);
    // Returns on the first Label relation found; later ones are ignored.
    for (const auto& [other, relation] : a->relations(QAccessible::Label))
        return other->text(QAccessible::Name).toStdString();
    return {};
}

TEST(ReadOuts, EveryValueOfTheGraphWindowsReadsThroughTheScreenReadersInterfaces)
{
    CTempDir dir;
    // Frequencies are given in 25 kHz steps, so 606000 to 606100 is five points, matching the
    // sweep below.
    const SpectrumLogSettings settings{606000 / 25, 606100 / 25, 0};
    std::vector<DataRow> sweep;
    for (int p = 0; p < 5; ++p)
        sweep.push_back(SpectrumRow(606000 + 25 * p, p == 0 ? 33 : 12));
    WriteLog(dir.File("stage.slg"), kLogSpec, sweep, &settings);
    // By the cases below, the two flags are read as Sync Error "No" and Data Error "Yes"; the
    // night log gives Sync Error "Yes".
    WriteLog(dir.File("walk.wlg"), kLogWalk, std::vector<DataRow>(20, WalkRow(60, 58, false, true)));
    WriteLog(dir.File("night.nlg"), kLogNorm, std::vector<DataRow>(20, WalkRow(47, 52, true, false)));

    CSpScanDlg spectrum(nullptr, nullptr);
    spectrum.SetViewerMode();
    ASSERT_TRUE(spectrum.LoadLog(dir.File("stage.slg")));
    CWalkDlg walk(nullptr, nullptr, WalkWindow::WalkLogViewer);
    ASSERT_TRUE(walk.LoadLog(dir.File("walk.wlg")));
    CWalkDlg background(nullptr, nullptr, WalkWindow::BackgroundLogViewer);
    ASSERT_TRUE(background.LoadLog(dir.File("night.nlg")));
    // Logs load in the background; values are read only after events are pumped until all three
    // finish.
    ASSERT_TRUE(PumpUntil([&] { return !spectrum.Loading() && !walk.Loading() && !background.Loading(); }));
    CChScanDlg channels(nullptr, nullptr);
    // The channel window has no log, so its level case compares with whatever its own label shows.
    channels.InitGraph();

    enum class Read { Text, Name };
    struct Case {
        const char* window;
        QWidget* readOut;
        Read through;
        std::string value;
        std::string caption; // the label tied to it; "" for boxes named themselves
    };
    // Walk marker and channel level take their expected text from the widget itself: these cases
    // test that the screen reader agrees, not a fixed value.
    const Case cases[] = {
        {"spectrum", spectrum.Marker(), Read::Text, "606.000", ""},
        {"spectrum", spectrum.StartEdit(), Read::Text, "606.000", ""},
        {"spectrum", spectrum.StopEdit(), Read::Text, "606.100", ""},
        {"spectrum", spectrum.Level(), Read::Name, "33", "RF Level [dBuV]"},
        {"walk", walk.Marker(), Read::Text, walk.Marker()->text().toStdString(), ""},
        {"walk", walk.ReadOut(0), Read::Name, "60", "RF Level A[dBuV]"},
        {"walk", walk.ReadOut(1), Read::Name, "58", "RF Level B[dBuV]"},
        {"walk", walk.ReadOut(2), Read::Name, "No", "Sync Error"},
        {"walk", walk.ReadOut(3), Read::Name, "Yes", "Data Error"},
        {"background", background.ReadOut(0), Read::Name, "47", "RF Level A[dBuV]"},
        {"background", background.ReadOut(1), Read::Name, "52", "RF Level B[dBuV]"},
        {"background", background.ReadOut(2), Read::Name, "Yes", "Sync Error"},
        {"channel", channels.Level(), Read::Name, channels.Level()->text().toStdString(), "RF Level [dBuV]"},
    };
    for (const Case& c : cases) {
        const std::string read = c.through == Read::Text ? ReadText(c.readOut) : ReadName(c.readOut);
        EXPECT_EQ(read, c.value) << c.window << " " << c.caption;
        // Keeps the case from passing when both the widget and the interface give "".
        EXPECT_FALSE(read.empty()) << c.window << " " << c.caption;
        // Boxes have an empty caption and skip this, as they are named themselves.
        if (!c.caption.empty()) {
            EXPECT_EQ(LabelOf(c.readOut), c.caption) << c.window;
        }
    }

    // Read-only for all that: a selection and the caret move, the text stays.
    QAccessibleTextInterface* box = QAccessible::queryAccessibleInterface(spectrum.StopEdit())->textInterface();
    // Selection 0 is set to characters 4 to 7.
    box->setSelection(0, 4, 7);
    int start = 0, end = 0;
    box->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(4, 7));
    box->setCursorPosition(2);
    EXPECT_EQ(box->cursorPosition(), 2);
    // Without an editable text interface, a screen reader cannot change the text, which the next
    // line confirms.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(spectrum.StopEdit())->editableTextInterface(), nullptr);
    EXPECT_EQ(spectrum.StopEdit()->text(), "606.100");
}

} // namespace
} // namespace zr::test
