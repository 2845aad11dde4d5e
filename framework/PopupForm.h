#pragma once

#include "framework_global.h"

#include <QWidget>

class QFrame;

// Base of the small notice windows that appear at the lower right of the screen above the
// task bar. Subclasses put their controls on ContainerForm. A popup frees itself when closed;
// each new one appears above the ones still open. The window manager may move and close it,
// nothing more. Assistive tools know it as a notification: announced when it appears, by its
// title and its message.
class TARVO_FRAMEWORK_EXPORT TZQPopupFrom : public QWidget
{
    Q_OBJECT

public:
    explicit TZQPopupFrom(QWidget *owner = nullptr);

    QFrame *ContainerForm() const { return m_container; }

    // What the popup tells, in one line, as a screen reader reads it after the title.
    QString Message() const { return m_message; }
    void setMessage(const QString &message);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QFrame *m_container;
    QString m_message;
};
