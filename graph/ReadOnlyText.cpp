/*
 * Gives line edits that carry the zrReadOnlyText property an accessible interface that reads from
 * the QLineEdit and drops any write of its text, while selection and caret moves still reach the
 * edit. The factory returns the interface only for such line edits. For anything else it returns
 * nullptr, and Qt uses its own interface. Offsets from a client are clamped to the text's length
 * before they reach the edit, and character rectangles are worked out from the font metrics.
 */
#include "graph/ReadOnlyText.h"

#include <QFontMetrics>
#include <algorithm>

namespace zr {

QString CReadOnlyTextAccessible::text(QAccessible::Text t) const
{
    const QString own = QAccessibleWidget::text(t);
    // The Value is always the box's text. So is the Name when nothing else names the box, so an
    // unlabelled read-out is read by its content.
    return t == QAccessible::Value || (t == QAccessible::Name && own.isEmpty()) ? Edit()->text() : own;
}

QAccessible::State CReadOnlyTextAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    // The widget's own state is kept, with readOnly set on top of it.
    s.readOnly = true;
    return s;
}

void CReadOnlyTextAccessible::setText(QAccessible::Text t, const QString& text)
{
    if (t != QAccessible::Value) // the name and description may change; the text may not
        QAccessibleWidget::setText(t, text);
}

void* CReadOnlyTextAccessible::interface_cast(QAccessible::InterfaceType t)
{
    // Only the text interface is added, and QAccessibleWidget answers every other type. No
    // editable-text interface is handed out, so a client has no call that inserts or replaces
    // text.
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

void CReadOnlyTextAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    // There is at most one selection. Any other index, or no selected text, leaves 0,0.
    if (selectionIndex != 0 || !Edit()->hasSelectedText())
        return;
    *startOffset = Edit()->selectionStart();
    *endOffset = *startOffset + static_cast<int>(Edit()->selectedText().size());
}

int CReadOnlyTextAccessible::selectionCount() const
{
    return Edit()->hasSelectedText() ? 1 : 0;
}

void CReadOnlyTextAccessible::addSelection(int startOffset, int endOffset)
{
    // Adding a selection replaces the single selection the line edit can hold.
    setSelection(0, startOffset, endOffset);
}

void CReadOnlyTextAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        Edit()->deselect();
}

void CReadOnlyTextAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const int length = characterCount();
    // Both ends are clamped to 0..length. Example: 3..50 on "45" becomes 2..2, an empty selection.
    startOffset = std::clamp(startOffset, 0, length);
    endOffset = std::clamp(endOffset, 0, length);
    Edit()->setSelection(startOffset, endOffset - startOffset);
}

int CReadOnlyTextAccessible::cursorPosition() const
{
    return Edit()->cursorPosition();
}

void CReadOnlyTextAccessible::setCursorPosition(int position)
{
    // Keeps the caret inside the text: 50 on "45" becomes 2.
    Edit()->setCursorPosition(std::clamp(position, 0, characterCount()));
}

QString CReadOnlyTextAccessible::text(int startOffset, int endOffset) const
{
    const QString all = Edit()->text();
    startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
    // The end is clamped no lower than the start, so a reversed range yields an empty string
    // rather than a negative length.
    endOffset = std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
}

int CReadOnlyTextAccessible::characterCount() const
{
    return static_cast<int>(Edit()->text().size());
}

QRect CReadOnlyTextAccessible::characterRect(int offset) const
{
    // Where the character is drawn, in screen co-ordinates, as far as the
    // box's font tells: enough for a magnifier to follow the caret.
    const QString all = Edit()->text();
    // Offsets outside the text have no rectangle, including offset == length, the place after the
    // last character.
    if (offset < 0 || offset >= all.size())
        return {};
    const QFontMetrics metrics(Edit()->font());
    const QRect contents = Edit()->contentsRect();
    const int textWidth = metrics.horizontalAdvance(all);
    // Left-aligned text is taken to start 2 px inside the contents. Centred text is taken as
    // centred in the contents, and right-aligned text as ending 2 px before the right edge.
    int left = contents.left() + 2;
    if (Edit()->alignment() & Qt::AlignHCenter)
        left = contents.left() + (contents.width() - textWidth) / 2;
    else if (Edit()->alignment() & Qt::AlignRight)
        left = contents.right() - 2 - textWidth;
    // The x is the text's start plus the advance of the characters before it. For "45" at offset
    // 1, that is the advance of "4".
    const int x = left + metrics.horizontalAdvance(all.left(offset));
    const QRect local(x, contents.top() + (contents.height() - metrics.height()) / 2, metrics.horizontalAdvance(all.at(offset)), metrics.height());
    return QRect(Edit()->mapToGlobal(local.topLeft()), local.size());
}

int CReadOnlyTextAccessible::offsetAtPoint(const QPoint& point) const
{
    // A linear walk through characterRect, returning the first hit or -1 when the point lies on no
    // character.
    for (int i = 0; i < characterCount(); ++i)
        if (characterRect(i).contains(point))
            return i;
    return -1;
}

void CReadOnlyTextAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    (void)endIndex;
    setCursorPosition(startIndex); // a line edit scrolls to its caret
}

QString CReadOnlyTextAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // One run of plain text: no attributes to tell.
    (void)offset;
    *startOffset = 0;
    *endOffset = characterCount();
    // One empty attribute run covering the whole text.
    return {};
}

QAccessibleInterface* ReadOnlyTextFactory(const QString&, QObject* object)
{
    auto* edit = qobject_cast<QLineEdit*>(object);
    // Only line edits marked by MakeReadOnly get this interface.
    return edit && edit->property("zrReadOnlyText").toBool() ? new CReadOnlyTextAccessible(edit) : nullptr;
}

} // namespace zr
