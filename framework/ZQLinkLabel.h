#pragma once

#include "framework_global.h"

#include <QLabel>

// A label that works as a link. A click of the primary button on it (pressed and released on
// the label) emits clicked(); the other buttons do nothing. It shows the hand cursor, and while
// the mouse is on it it is drawn bold. Its colours come from its style sheet, a ":hover" rule for
// the pointed-at look; fonts are switched here because Qt's style sheets take a widget's font
// from its plain state only.
class TARVO_FRAMEWORK_EXPORT TZQLinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TZQLinkLabel(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setPointedAt(bool pointedAt);

    bool m_pressed = false;
};
