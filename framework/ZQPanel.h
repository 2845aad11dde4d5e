#pragma once

#include "framework_global.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

// A panel that shows pictures behind the controls on it: a background at its top left corner,
// unscaled, and further pictures at fixed places. The pictures carry no meaning, so they are
// painted rather than made widgets of their own: assistive tools meet the controls on the panel
// and nothing else.
class TARVO_FRAMEWORK_EXPORT TZQPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TZQPanel(QWidget *parent = nullptr);

    void setBackground(const QPixmap &picture);
    // Adds `picture`, named after the component it stands for, stretched to `place`.
    void addPicture(const QString &name, const QRect &place, const QPixmap &picture);
    // The place of the picture `name`; an empty rectangle when there is none.
    QRect picturePlace(const QString &name) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Picture
    {
        QString name;
        QRect place;
        QPixmap pixmap;
    };
    QPixmap m_background;
    QList<Picture> m_pictures;
};
