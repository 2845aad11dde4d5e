// Draws the shell's pictures (login background, illustration, bullet, application icon) into
// resources/images/. Run once after a change to the artwork:  make-artwork <resources/images>
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QColor kNavy(0x0b, 0x2a, 0x5b);
const QColor kBlue(0x1f, 0x5f, 0xae);
const QColor kSky(0xdc, 0xe9, 0xf7);

void drawMark(QPainter &p, const QRectF &box)
{
    // A stylised ledger: three rising bars inside a rounded square.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf5, 0xa6, 0x23));
    p.drawRoundedRect(box, box.width() * 0.2, box.width() * 0.2);
    p.setBrush(Qt::white);
    const qreal w = box.width() / 7;
    for (int i = 0; i < 3; ++i) {
        const qreal h = box.height() * (0.3 + 0.18 * i);
        p.drawRect(QRectF(box.left() + w * (1 + 2 * i), box.bottom() - w - h, w, h));
    }
    p.restore();
}

QPixmap background()
{
    QPixmap pixmap(567, 325);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 325);
    sky.setColorAt(0, QColor(0xee, 0xf4, 0xfb));
    sky.setColorAt(1, kSky);
    p.fillRect(pixmap.rect(), sky);

    QLinearGradient banner(0, 0, 567, 0);
    banner.setColorAt(0, kNavy);
    banner.setColorAt(1, kBlue);
    p.fillRect(QRect(0, 0, 567, 92), banner);
    // A thin light line and a soft wave under the banner.
    QPainterPath wave;
    wave.moveTo(0, 92);
    wave.cubicTo(180, 110, 380, 78, 567, 96);
    wave.lineTo(567, 92);
    wave.lineTo(0, 92);
    p.fillPath(wave, kBlue);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.drawLine(0, 92, 567, 92);

    drawMark(p, QRectF(28, 22, 48, 48));
    QFont title(QStringLiteral("Noto Sans CJK SC"));
    title.setPixelSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(90, 18, 460, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tarvo管理系统"));
    QFont subtitle(QStringLiteral("Noto Sans CJK SC"));
    subtitle.setPixelSize(13);
    p.setFont(subtitle);
    p.setPen(QColor(0xc8, 0xdb, 0xf2));
    p.drawText(QRect(92, 56, 460, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("进销存 · 财务 · 账套管理"));
    return pixmap;
}

QPixmap illustration()
{
    QPixmap pixmap(149, 118);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A monitor with a chart, and a key: signing in to the books.
    p.setPen(QPen(kNavy, 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(14, 10, 112, 76), 6, 6);
    p.setBrush(kNavy);
    p.drawRect(QRectF(60, 86, 20, 12));
    p.drawRoundedRect(QRectF(40, 98, 60, 6), 3, 3);
    p.setPen(Qt::NoPen);
    const QColor bars[] = {kBlue, QColor(0x3f, 0x8f, 0xd8), QColor(0xf5, 0xa6, 0x23), kBlue};
    for (int i = 0; i < 4; ++i) {
        const int h = 14 + i * 11;
        p.setBrush(bars[i]);
        p.drawRect(QRectF(30 + i * 22, 76 - h, 14, h));
    }
    p.setPen(QPen(QColor(0xf5, 0xa6, 0x23), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QPointF(122, 88), 10, 10);
    p.drawLine(QPointF(112, 96), QPointF(96, 112));
    p.drawLine(QPointF(101, 107), QPointF(106, 112));
    return pixmap;
}

QPixmap bullet()
{
    QPixmap pixmap(7, 7);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0x68, 0x01));
    QPainterPath arrow;
    arrow.moveTo(1, 0.5);
    arrow.lineTo(6.5, 3.5);
    arrow.lineTo(1, 6.5);
    arrow.closeSubpath();
    p.drawPath(arrow);
    return pixmap;
}

QPixmap icon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    drawMark(p, QRectF(2, 2, 60, 60));
    return pixmap;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    const bool ok = background().save(out.filePath(QStringLiteral("login-background.png")))
                    && illustration().save(out.filePath(QStringLiteral("login-illustration.png")))
                    && bullet().save(out.filePath(QStringLiteral("bullet.png")))
                    && icon().save(out.filePath(QStringLiteral("tarvo.png")));
    return ok ? 0 : 1;
}
