// The windows by keyboard alone: every tool window's main actions have a
// mnemonic and a shortcut said in their tooltip, Tab goes through each
// window in the order it reads (left to right along a row, rows top to
// bottom), and the receiver table is reached and walked with the keys.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../app/GuiFixture.h"
#include "app/AlertSettingsDlg.h"
#include "info/AlarmsDlg.h"
#include "logs/gui/LogConvertDlg.h"
#include "logs/gui/ServiceReportDlg.h"
#include "scan/ChScanDlg.h"
#include "scan/FrequencyPlanDlg.h"
#include "scan/ScanSetDlg.h"
#include "scan/SpScanDlg.h"
#include "ui/KeyboardAccess.h"
#include "walk/WalkDlg.h"

namespace zr::test {
namespace {

// Strips mnemonic markers so text compares as it appears on screen. A doubled "&&" is an escaped
// literal ampersand, so it is parked as \x01 while the single markers are removed, then restored.
// For example, "Save && &Load" becomes "Save & Load".
QString Shown(QString text)
{
    return text.replace("&&", "\x01").remove('&').replace("\x01", "&");
}

// Builds a readable label for failure messages: the class name, then the button's shown text or
// the widget's accessible name when it has one.
std::string Describe(QWidget* w)
{
    QString what = w->metaObject()->className();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        what += " \"" + Shown(b->text()) + "\"";
    else if (!w->accessibleName().isEmpty())
        what += " \"" + w->accessibleName() + "\"";
    return what.toStdString();
}

// The widgets Tab stops at in `window` (shown, taking focus by Tab), in the
// chain's order.
std::vector<QWidget*> TabChain(QWidget* window)
{
    std::vector<QWidget*> chain;
    // Walks the focus ring from the window until it comes back round. A widget is kept only when
    // it belongs to this top-level window, takes Tab focus and is visible within the window. A
    // widget with a focus proxy is skipped, since the proxy takes the focus in its place.
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        if (w->window() == window && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && !w->focusProxy())
            chain.push_back(w);
    return chain;
}

// Reading order from positions alone (a recursive X-Y cut): columns split by
// a vertical gap go left to right, rows split by a horizontal gap top to
// bottom, each again within; what overlaps both ways goes by top, then left.
void ReadingOrder(std::vector<std::pair<QWidget*, QRect>>& items)
{
    // Zero or one item is already in order; this is also where the recursion bottoms out.
    if (items.size() < 2)
        return;
    // Tries a split into columns first (the x axis), and only if that finds no gap tries rows (the
    // y axis).
    for (bool rows : {false, true}) {
        auto start = [rows](const QRect& r) { return rows ? r.top() : r.left(); };
        auto end = [rows](const QRect& r) { return rows ? r.bottom() : r.right(); };
        std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) { return start(a.second) < start(b.second); });
        std::vector<std::vector<std::pair<QWidget*, QRect>>> groups(1);
        // The items are swept in start order while keeping the furthest end seen so far. A new
        // group opens only when an item starts strictly past that end. For example, spans 0..10,
        // 5..20 and 30..40 give reach 10, then 20, and 30 > 20 opens a second group: {0..10,
        // 5..20}, {30..40}.
        int reach = end(items.front().second);
        for (const auto& item : items) {
            if (!groups.back().empty() && start(item.second) > reach)
                groups.emplace_back();
            groups.back().push_back(item);
            reach = std::max(reach, end(item.second));
        }
        // Everything overlaps along this axis, so the other axis is tried.
        if (groups.size() < 2)
            continue;
        items.clear();
        for (auto& g : groups) {
            // Each group is smaller than the whole, because at least two non-empty groups exist,
            // so the recursion ends.
            ReadingOrder(g);
            items.insert(items.end(), g.begin(), g.end());
        }
        return;
    }
    // No gap exists on either axis, so the fallback orders by top edge and breaks ties by left
    // edge.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.second.top() != b.second.top() ? a.second.top() < b.second.top() : a.second.left() < b.second.left();
    });
}

// The tab chain and the reading order, described, when they differ.
std::string ChainAgainstReadingOrder(QWidget* window)
{
    const std::vector<QWidget*> chain = TabChain(window);
    std::vector<std::pair<QWidget*, QRect>> items;
    for (QWidget* w : chain)
        items.push_back({w, QRect(w->mapTo(window, QPoint(0, 0)), w->size())});
    ReadingOrder(items);
    std::string said, read;
    bool same = true;
    // Items was built from the chain and only reordered, so both have the same length and the
    // indexing stays in range.
    for (std::size_t i = 0; i < chain.size(); ++i) {
        same = same && chain[i] == items[i].first;
        said += "\n    " + Describe(chain[i]);
        read += "\n    " + Describe(items[i].first);
    }
    // An empty result means the orders agree; otherwise both lists are spelled out so the failing
    // assertion shows where they part.
    return same ? std::string() : "Tab goes" + said + "\n  where the eye reads" + read;
}

// Returns the first child button whose shown text matches, or nullptr when none does.
QAbstractButton* ButtonShowing(QWidget* window, const QString& text)
{
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (Shown(b->text()) == text)
            return b;
    return nullptr;
}

class Keyboard : public GuiFixture {
protected:
    // The tool windows as they first open, shown so that they are laid out.
    struct Windows {
        CSpScanDlg spectrum{nullptr, nullptr};
        CSpScanDlg spectrumViewer{nullptr, nullptr};
        CChScanDlg channels{nullptr, nullptr};
        CWalkDlg walk{nullptr, nullptr, WalkWindow::Live};
        CWalkDlg walkViewer{nullptr, nullptr, WalkWindow::WalkLogViewer};
        CWalkDlg backgroundViewer{nullptr, nullptr, WalkWindow::BackgroundLogViewer};
        CFrequencyPlanDlg plan;
        CScanSetDlg scanSet{nullptr, nullptr};
        CLogConvertDlg convert{nullptr, nullptr};
        CServiceReportDlg report{nullptr};
        CAlarmsDlg alarms{nullptr};
        CAlertSettingsDlg alertSettings{AlertSettings{}, nullptr};
        // Modes and the graph are set before showing. The event loop is then pumped so queued show
        // and layout events run before any test reads widget positions.
        Windows()
        {
            spectrumViewer.SetViewerMode();
            channels.InitGraph();
            for (QWidget* w : All())
                w->show();
            PumpFor(std::chrono::milliseconds(100));
        }
        // Names label the failures; All() is derived from this list so the two can never disagree.
        std::vector<std::pair<const char*, QWidget*>> AllNamed()
        {
            return {{"spectrum scan", &spectrum}, {"spectrum viewer", &spectrumViewer}, {"channel scan", &channels},
                    {"walk test", &walk},         {"walk viewer", &walkViewer},         {"background viewer", &backgroundViewer},
                    {"frequency plan", &plan},    {"scan set", &scanSet},               {"log convert", &convert},
                    {"service report", &report},  {"alarms", &alarms},                  {"alert settings", &alertSettings}};
        }
        std::vector<QWidget*> All()
        {
            std::vector<QWidget*> all;
            for (const auto& [name, w] : AllNamed())
                all.push_back(w);
            return all;
        }
    };
};

TEST_F(Keyboard, MainActionsHaveAMnemonicAndAShortcutSaidInTheirTooltip)
{
    Windows w;
    const struct {
        QWidget* window;
        const char* button; // as shown
        QKeySequence key;
    } cases[] = {
        {&w.spectrum, "Start Scan", Qt::Key_F5},
        {&w.spectrum, "Stop Scan", Qt::SHIFT | Qt::Key_F5},
        {&w.spectrum, "Save log", QKeySequence::Save},
        {&w.spectrum, "Open log", QKeySequence::Open},
        {&w.spectrum, "Change View", Qt::Key_F6},
        {&w.spectrumViewer, "Waterfall", Qt::Key_F7},
        {&w.spectrumViewer, "Frequency Plan", Qt::Key_F8},
        {&w.channels, "Start Scan", Qt::Key_F5},
        {&w.channels, "Stop Scan", Qt::SHIFT | Qt::Key_F5},
        {&w.walk, "Start", Qt::Key_F5},
        {&w.walk, "Stop", Qt::SHIFT | Qt::Key_F5},
        {&w.walkViewer, "Save log", QKeySequence::Save},
        {&w.walkViewer, "Open log", QKeySequence::Open},
        {&w.plan, "Calculate", Qt::Key_F5},
        {&w.plan, "Open log...", QKeySequence::Open},
        {&w.plan, "Save as CSV...", QKeySequence::Save},
        {&w.scanSet, "Scan", Qt::Key_F5},
        {&w.convert, "Convert", Qt::Key_F5},
        {&w.report, "Add log...", QKeySequence::Open},
        {&w.report, "Create report...", QKeySequence::Save},
    };
    // The mnemonic check wants an "&" followed by a non-"&" character, so an escaped "&&" alone
    // does not count. The tooltip must be the shown text with the key in the platform's native
    // form, for example "Start Scan (F5)".
    for (const auto& c : cases) {
        QAbstractButton* b = ButtonShowing(c.window, c.button);
        ASSERT_NE(b, nullptr) << c.button;
        EXPECT_TRUE(b->text().contains(QRegularExpression("&[^&]"))) << c.button << ": no mnemonic in " << b->text().toStdString();
        EXPECT_EQ(ShortcutOf(b).toString().toStdString(), c.key.toString().toStdString()) << c.button;
        EXPECT_EQ(b->toolTip().toStdString(), QString("%1 (%2)").arg(c.button, c.key.toString(QKeySequence::NativeText)).toStdString());
    }
    // A mnemonic letter leads to one button of its window.
    for (const auto& [name, window] : w.AllNamed()) {
        // Letters are lowercased before lookup, so "&S" and "&s" in one window count as a clash.
        std::map<QChar, QString> seen;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            const QRegularExpressionMatch m = QRegularExpression("&([^&])").match(b->text());
            if (!m.hasMatch())
                continue;
            const QChar letter = m.captured(1).at(0).toLower();
            EXPECT_FALSE(seen.count(letter)) << name << ": Alt+" << QString(letter).toStdString() << " for both " << seen[letter].toStdString() << " and "
                                             << b->text().toStdString();
            seen[letter] = b->text();
        }
    }
    // The key presses the button while its window is active.
    w.spectrumViewer.activateWindow();
    // The key is sent to the window, and the shortcut is expected to fire only once that window is
    // active, so activation is awaited first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.spectrumViewer));
    QAbstractButton* changeView = ButtonShowing(&w.spectrumViewer, "Change View");
    int clicks = 0;
    QObject::connect(changeView, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::keyClick(&w.spectrumViewer, Qt::Key_F6);
    // The click is awaited through the event loop rather than checked at once.
    EXPECT_TRUE(PumpUntil([&] { return clicks == 1; }));
}

TEST_F(Keyboard, TabGoesThroughEveryWindowInReadingOrder)
{
    Windows w;
    for (const auto& [name, window] : w.AllNamed()) {
        // An empty chain would make the reading-order comparison pass trivially, hence the size
        // check.
        EXPECT_GT(TabChain(window).size(), 0u) << name;
        EXPECT_EQ(ChainAgainstReadingOrder(window), "") << name;
    }
    // The main window is checked only after receivers are started and connected.
    StartReceivers({{}, {}});
    Connect(2);
    EXPECT_EQ(ChainAgainstReadingOrder(m_frame.get()), "") << "main window";
    // The receiver table is in the chain, and the arrows walk its rows.
    CListCtrlMain* table = View().Table();
    const std::vector<QWidget*> chain = TabChain(m_frame.get());
    EXPECT_NE(std::find(chain.begin(), chain.end(), table), chain.end());
    // The window must be active and the table focused for the Down key to reach the table.
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    table->setFocus();
    // Starting at row 0 gives a known origin; Down is expected to land on row 1, which needs a
    // second row.
    table->setCurrentCell(0, 0);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->currentRow(), 1);
}

} // namespace
} // namespace zr::test
