#include "ZQLinkLabel.h"

#include <QMouseEvent>

TZQLinkLabel::TZQLinkLabel(QWidget *parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TZQLinkLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TZQLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton
                       && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}

void TZQLinkLabel::enterEvent(QEnterEvent *event)
{
    setPointedAt(true);
    QLabel::enterEvent(event);
}

void TZQLinkLabel::leaveEvent(QEvent *event)
{
    setPointedAt(false);
    QLabel::leaveEvent(event);
}

void TZQLinkLabel::setPointedAt(bool pointedAt)
{
    QFont shown = font();
    shown.setBold(pointedAt);
    setFont(shown);
}
