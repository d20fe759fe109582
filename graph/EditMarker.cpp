/*
 * Line-edit boxes that hold a marker's position as text and move it by keys: ProcessKey reads the
 * text with ParseValue, lets ApplyKey change the value, clamps it to minimum and maximum, snaps it
 * to step, writes it back with FormatValue and emits edited with a code saying whether the marker
 * moved or stayed at an end. Three kinds supply those steps: a hexadecimal channel digit, a
 * frequency in kHz and a walk time. Marker buttons pass their keys on through keyPressed to
 * HandleMarkerButtonKey, and MarkerGroupLayout sets a caption, two buttons and the box in a grid.
 */
#include "graph/EditMarker.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <cstdio>

#include "graph/WalkGraphModel.h"
#include "graph/ReadOnlyText.h"
#include "units/FrequencyText.h"

namespace zr {

// Keys with no rule map to 0, which each ApplyKey here treats as unhandled.
int MarkerKeyOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyEnter;
    case Qt::Key_PageUp: return kKeyPageUp;
    case Qt::Key_PageDown: return kKeyPageDown;
    case Qt::Key_End: return kKeyEnd;
    case Qt::Key_Home: return kKeyHome;
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Right: return kKeyRight;
    case Qt::Key_Down: return kKeyDown;
    case Qt::Key_Delete: return kKeyDelete;
    default: return 0;
    }
}

CEditMarker::CEditMarker(QWidget* parent) : QLineEdit(parent)
{
    MakeReadOnly(this); // moved by keys alone, never by typed or set text
    setAlignment(Qt::AlignCenter);
}

void CEditMarker::ProcessKey(int key)
{
    const int old = ParseValue(text().left(32));
    int value = old;
    bool unhandled = false;
    ApplyKey(key, value, unhandled);
    // An unhandled key leaves the text as it was and emits nothing.
    if (unhandled)
        return;
    int v = value > maximum ? maximum : value < minimum ? minimum : value;
    // Integer division truncates toward zero, so a positive value snaps down: with a step of 25,
    // 470030 becomes 470025.
    if (step != 0 && v % step != 0)
        v = (v / step) * step;
    setText(FormatValue(v));
    // Enter or a move reports a change. A key that could not move the marker past an end reports
    // which end, and CGraphWindowControls::ScrollAtEdge turns that into scrolling the view.
    const int code = key == kKeyEnter || v != old ? kMarkerChanged : v == minimum ? kStayedAtMinimum : v == maximum ? kStayedAtMaximum : kMarkerChanged;
    emit edited(code);
}

void CEditMarker::keyPressEvent(QKeyEvent* e)
{
    // Never the edit's own handling: keys without a rule do nothing.
    e->accept();
    ProcessKey(MarkerKeyOf(e->key()));
}

void CEditMarker::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        e->accept(); // no context menu
        return;
    }
    QLineEdit::mousePressEvent(e);
}

int CEditChMarker::ParseValue(const QString& text) const
{
    unsigned v = 0;
    // Text that does not begin with a hexadecimal digit reads as 0.
    return std::sscanf(text.toLatin1().constData(), "%x", &v) == 1 ? static_cast<int>(v) : 0;
}

QString CEditChMarker::FormatValue(int value) const
{
    static const char* const digits[16] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F"};
    // Only 0 to 15 have a text; any other value leaves the box empty.
    return value >= 0 && value < 16 ? digits[value] : QString();
}

namespace {

// Left and Right move one point; every other key is not the box's.
void StepByArrow(int key, int& value, bool& unhandled)
{
    if (key == kKeyLeft)
        --value;
    else if (key == kKeyRight)
        ++value;
    else
        unhandled = true;
}

} // namespace

void CEditChMarker::ApplyKey(int key, int& value, bool& unhandled) const
{
    StepByArrow(key, value, unhandled);
}

QString FrequencyText(int khz)
{
    return QString::fromStdString(MhzBoxText(khz));
}

int ParseFrequency(const QString& text)
{
    return ParseMhz(text.toStdString(), MhzRule::Window);
}

int CEditSpMarker::ParseValue(const QString& text) const
{
    return ParseFrequency(text);
}

QString CEditSpMarker::FormatValue(int value) const
{
    return FrequencyText(value);
}

void CEditSpMarker::ApplyKey(int key, int& value, bool& unhandled) const
{
    switch (key) {
    // Enter keeps the value, yet ProcessKey still clamps, snaps and reports it.
    case kKeyEnter: break;
    // A page is 500 kHz, whatever the arrows' step.
    case kKeyPageUp: value += 500; break;
    case kKeyPageDown: value -= 500; break;
    case kKeyEnd: value = minimum; break; // End to the minimum, Home to the maximum
    case kKeyHome: value = maximum; break;
    case kKeyLeft: value -= step; break;
    case kKeyRight: value += step; break;
    case kKeyUp: upDownKeys ? void(value += step) : void(unhandled = true); break;
    case kKeyDown: upDownKeys ? void(value -= step) : void(unhandled = true); break;
    default: unhandled = true; break;
    }
}

int UpDownStepsHeld(int64_t heldMs)
{
    // Example: held for 3000 ms, each repeat moves five steps; from 5000 ms on, twenty.
    return heldMs < 2000 ? 1 : heldMs < 5000 ? 5 : 20;
}

CEditWalkMarker::CEditWalkMarker(QWidget* parent) : CEditMarker(parent)
{
    setReadOnly(false); // the one box that takes a typed time
    setProperty("zrReadOnlyText", false);
    setMaxLength(32);
}

void CEditWalkMarker::keyPressEvent(QKeyEvent* e)
{
    const QString typed = e->text();
    // Only a single digit, ':' or '.', and Backspace, reach the edit's own typing; every other key
    // goes on to the rules below.
    const bool timeCharacter = typed.size() == 1 && (typed[0].isDigit() || typed[0] == ':' || typed[0] == '.');
    if (timeCharacter || e->key() == Qt::Key_Backspace) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    // A typed time is reported on Enter without going through ProcessKey, so it is neither clamped
    // nor reformatted here; Enter on an unmodified box falls through to ProcessKey instead.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && isModified()) {
        e->accept();
        setModified(false);
        emit edited(kMarkerChanged);
        return;
    }
    CEditMarker::keyPressEvent(e);
}

int CEditWalkMarker::ParseValue(const QString& text) const
{
    // Times and point indices convert through msPerPoint in both directions.
    return static_cast<int>(WalkTimeToIndex(text.toStdString(), msPerPoint));
}

QString CEditWalkMarker::FormatValue(int value) const
{
    return QString::fromStdString(WalkTimeText(value, msPerPoint));
}

void CEditWalkMarker::ApplyKey(int key, int& value, bool& unhandled) const
{
    if (key != kKeyEnter) // Enter leaves the time as it is
        StepByArrow(key, value, unhandled);
}

void HandleMarkerButtonKey(CMarkerButton* button, int key, CMarkerButton* left, CMarkerButton* right)
{
    // Enter clicks the focused button. Right on the left button only moves the focus to the right
    // one, and on the right one clicks it; Left mirrors this.
    if (key == kKeyEnter)
        button->click();
    else if (key == kKeyRight)
        button == left ? right->setFocus() : right->click();
    else if (key == kKeyLeft)
        button == right ? left->setFocus() : left->click();
}

void CMarkerButton::keyPressEvent(QKeyEvent* e)
{
    // Every key is signalled, unmapped ones as 0, before Qt handles the rest.
    emit keyPressed(MarkerKeyOf(e->key()));
    // Left and Right are the marker's (held, they walk it): Qt's own handling
    // would move the focus on to the next button as well.
    if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) {
        e->accept();
        return;
    }
    QPushButton::keyPressEvent(e);
}

QGridLayout* MarkerGroupLayout(QGroupBox* group, const QString& caption, CMarkerButton* left, CEditMarker* edit, CMarkerButton* right)
{
    // The layout is made on the group, which then owns it and the widgets added to it; the caption
    // spans the top row's three columns and the buttons flank the box below.
    auto* layout = new QGridLayout(group);
    layout->addWidget(new QLabel(caption, group), 0, 0, 1, 3);
    layout->addWidget(left, 1, 0);
    layout->addWidget(edit, 1, 1);
    layout->addWidget(right, 1, 2);
    return layout;
}

} // namespace zr
