#pragma once

#include <QPointF>
#include <QWidget>
#include <QWindow>

#include <qpa/qwindowsysteminterface.h>

// Input as the window system delivers it: queued for the event loop to dispatch, not sent at
// once as QTest sends it. An event loop that excludes user input leaves it waiting in the queue.
// Needs Qt6::GuiPrivate.
namespace QueuedInput {

using Queued = QWindowSystemInterface::AsynchronousDelivery;

// A key typed into `window`, for whatever has the focus when it is dispatched.
inline void typeKey(QWidget *window, Qt::Key key, const QString &text)
{
    QWindow *native = window->window()->windowHandle();
    QWindowSystemInterface::handleKeyEvent<Queued>(
        native, QEvent::KeyPress, key, Qt::NoModifier, text);
    QWindowSystemInterface::handleKeyEvent<Queued>(
        native, QEvent::KeyRelease, key, Qt::NoModifier, text);
}

// A click of the primary button in the middle of `target`.
inline void click(QWidget *target)
{
    QWidget *window = target->window();
    const QPointF at = target->mapTo(window, QPointF(target->rect().center()));
    const QPointF global = window->mapToGlobal(at);
    QWindow *native = window->windowHandle();
    QWindowSystemInterface::handleMouseEvent<Queued>(
        native, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<Queued>(
        native, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

} // namespace QueuedInput
