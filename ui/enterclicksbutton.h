// EnterClicksButton: an event filter that makes Enter and Return click the
// button that has the keyboard focus, as Space already does. Tool buttons
// answer only Space, and a dialog gives Enter to its default push button,
// of which this one has none; keyboard users expect Enter to press the
// focused button. Install it on each button; it lets keys with modifiers
// (other than the keypad's) and repeated keys pass.
#pragma once

#include <QObject>

class EnterClicksButton : public QObject
{
    Q_OBJECT

public:
    explicit EnterClicksButton(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
