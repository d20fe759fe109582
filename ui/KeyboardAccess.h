#pragma once
// A window's main actions within reach of the keyboard: besides a button's
// mnemonic (the & in its text), a shortcut that presses it while its window
// is active, said in its tooltip ("Start Scan (F5)").
#include <QKeySequence>
#include <initializer_list>

class QAbstractButton;
class QWidget;

namespace zr {

void GiveShortcut(QAbstractButton* button, const QKeySequence& key);
// The shortcut given to `button`; empty when none was.
QKeySequence ShortcutOf(const QAbstractButton* button);

// Tab goes through `widgets` in this order (Qt's own follows creation,
// which is seldom the order the eye reads the window in).
void ChainTabs(std::initializer_list<QWidget*> widgets);

} // namespace zr
