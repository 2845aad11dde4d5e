#include "PopupForm.h"

#include "WindowManagerHints.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFrame>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 280;
constexpr int kHeight = 150;
constexpr int kMargin = 8;

// Without it a popup is a plain widget to assistive tools ("filler" over AT-SPI), which a
// screen reader does not announce when it appears. As a notification it is read out on
// showing: its title as name, its message as description.
class PopupAccessible final : public QAccessibleWidget
{
public:
    explicit PopupAccessible(TZQPopupFrom *popup)
        : QAccessibleWidget(popup, QAccessible::Notification)
    {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Description)
            return static_cast<const TZQPopupFrom *>(widget())->Message();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *popupAccessible(const QString &, QObject *object)
{
    if (auto popup = qobject_cast<TZQPopupFrom *>(object))
        return new PopupAccessible(popup);
    return nullptr;
}
} // namespace

TZQPopupFrom::TZQPopupFrom(QWidget *owner)
    : QWidget(owner,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowCloseButtonHint)
    , m_container(new QFrame(this))
{
    static const bool accessibleAsNotification = [] {
        QAccessible::installFactory(popupAccessible);
        return true;
    }();
    Q_UNUSED(accessibleAsNotification);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);
    Tarvo::offerMoveAndCloseOnly(this);
    m_container->setObjectName(QStringLiteral("ContainerForm"));
    m_container->setFrameShape(QFrame::StyledPanel);
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);
}

void TZQPopupFrom::setMessage(const QString &message)
{
    if (message == m_message)
        return;
    m_message = message;
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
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
