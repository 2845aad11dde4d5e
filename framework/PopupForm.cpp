#include "PopupForm.h"

#include <QFrame>
#include <QApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 280;
constexpr int kHeight = 150;
constexpr int kMargin = 8;
} // namespace

TZQPopupFrom::TZQPopupFrom(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint)
    , m_container(new QFrame(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);
    m_container->setObjectName(QStringLiteral("ContainerForm"));
    m_container->setFrameShape(QFrame::StyledPanel);
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);
}

void TZQPopupFrom::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Stack above the popups of the same owner that are still shown.
    int stacked = 0;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget != this && qobject_cast<TZQPopupFrom *>(widget) && widget->isVisible())
            ++stacked;
    }
    const QRect area = screen->availableGeometry();
    const int top = area.bottom() - (stacked + 1) * (frameGeometry().height() + kMargin);
    move(area.right() - frameGeometry().width() - kMargin, qMax(area.top(), top));
}
