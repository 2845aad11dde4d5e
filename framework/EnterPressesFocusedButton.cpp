#include "EnterPressesFocusedButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace Tarvo {

namespace {

bool isEnter(const QKeyEvent *key)
{
    if (key->key() == Qt::Key_Return)
        return key->modifiers() == Qt::NoModifier;
    if (key->key() == Qt::Key_Enter)
        return (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    return false;
}

} // namespace

EnterPressesFocusedButton::EnterPressesFocusedButton(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("EnterPressesFocusedButton"));
}

void EnterPressesFocusedButton::install(QApplication *application)
{
    if (application->findChild<EnterPressesFocusedButton *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new EnterPressesFocusedButton(application));
}

bool EnterPressesFocusedButton::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto button = qobject_cast<QAbstractButton *>(watched);
    if (!button || !(qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button)))
        return false;
    // A key travelling up from a child, or sent to a button that has no focus, is not the
    // user's Enter on that button.
    if (!button->hasFocus() || !button->isEnabled() || !isEnter(static_cast<QKeyEvent *>(event)))
        return false;
    // Held down, Enter presses again with every repeat, as Qt's auto-default buttons do.
    button->click();
    return true;
}

} // namespace Tarvo
