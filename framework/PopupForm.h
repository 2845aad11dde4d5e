#pragma once

#include "framework_global.h"

#include <QWidget>

class QFrame;

// Base of the small notice windows that appear at the lower right of the screen above the
// task bar. Subclasses put their controls on ContainerForm. A popup frees itself when closed;
// each new one appears above the ones still open.
class TARVO_FRAMEWORK_EXPORT TZQPopupFrom : public QWidget
{
    Q_OBJECT

public:
    explicit TZQPopupFrom(QWidget *owner = nullptr);

    QFrame *ContainerForm() const { return m_container; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QFrame *m_container;
};
