/*
 * An enabled button that gets an unmodified, non-repeated Enter or Return is clicked, and the key
 * press is consumed. The keypad modifier is masked out, so keypad Enter counts too. Every other
 * event passes through.
 */
#include "enterclicksbutton.h"

#include <QAbstractButton>
#include <QKeyEvent>

EnterClicksButton::EnterClicksButton(QObject *parent)
    : QObject(parent)
{
}

bool EnterClicksButton::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *button = qobject_cast<QAbstractButton *>(watched);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!button || !button->isEnabled() || !enter ||
        (key->modifiers() & ~Qt::KeypadModifier) != 0 || key->isAutoRepeat())
        return false;
    button->click();
    return true;
}
