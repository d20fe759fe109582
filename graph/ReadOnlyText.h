#pragma once
// A read-only box refuses text from outside as well: Qt's own accessible
// line edit writes the text past the read-only flag (set text, replace text).
// Such boxes get an accessible interface that reads their text and writes
// none: a screen reader reads it through the text interface (characters,
// caret, selection) as it reads any box, but cannot insert or replace.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>

namespace zr {

class CReadOnlyTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit CReadOnlyTextAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    void setText(QAccessible::Text t, const QString& text) override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    // The text interface, read-only.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
};

QAccessibleInterface* ReadOnlyTextFactory(const QString&, QObject* object);

inline void MakeReadOnly(QLineEdit* edit)
{
    static const bool installed = (QAccessible::installFactory(&ReadOnlyTextFactory), true);
    (void)installed;
    edit->setReadOnly(true);
    edit->setProperty("zrReadOnlyText", true);
}

} // namespace zr
