#include "ZQPanel.h"

#include <QPainter>

TZQPanel::TZQPanel(QWidget *parent)
    : QWidget(parent)
{}

void TZQPanel::setBackground(const QPixmap &picture)
{
    m_background = picture;
    update();
}

void TZQPanel::addPicture(const QString &name, const QRect &place, const QPixmap &picture)
{
    m_pictures.append({name, place, picture});
    update(place);
}

QRect TZQPanel::picturePlace(const QString &name) const
{
    for (const Picture &picture : m_pictures) {
        if (picture.name == name)
            return picture.place;
    }
    return {};
}

void TZQPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_background.isNull())
        painter.drawPixmap(0, 0, m_background);
    for (const Picture &picture : std::as_const(m_pictures))
        painter.drawPixmap(picture.place, picture.pixmap);
}
