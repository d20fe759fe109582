#include "ui/KeyboardAccess.h"

#include <QAbstractButton>
#include <QShortcut>
#include <QWidget>

namespace zr {

namespace {

// The text as shown: mnemonic marks gone, a doubled & kept as one.
QString ShownText(QString text)
{
    text.replace("&&", QString(QChar(0x1)));
    text.remove('&');
    return text.replace(QChar(0x1), '&');
}

} // namespace

void GiveShortcut(QAbstractButton* button, const QKeySequence& key)
{
    // The button's own shortcut is its mnemonic; the key is a second one.
    auto* shortcut = new QShortcut(key, button);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isVisible() && button->isEnabled())
            button->animateClick();
    });
    button->setToolTip(QString("%1 (%2)").arg(ShownText(button->text()), key.toString(QKeySequence::NativeText)));
}

QKeySequence ShortcutOf(const QAbstractButton* button)
{
    const auto* shortcut = button->findChild<QShortcut*>(QString(), Qt::FindDirectChildrenOnly);
    return shortcut ? shortcut->key() : QKeySequence();
}

void ChainTabs(std::initializer_list<QWidget*> widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

} // namespace zr
