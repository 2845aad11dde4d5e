#include "LoginWindowParts.h"

#include "ZQLinkLabel.h"
#include "ZQPanel.h"

#include <QComboBox>
#include <QScreen>

// Outside any namespace, as Q_INIT_RESOURCE wants it.
static void initTarvoResources()
{
    Q_INIT_RESOURCE(tarvo);
}

namespace Tarvo::Login {

void initLoginResources()
{
    initTarvoResources();
}

void decorateLoginPanel(TZQPanel *panel)
{
    panel->setBackground(QPixmap(QStringLiteral(":/images/login-background.png")));
    panel->addPicture(QStringLiteral("img1"),
                      QRect(45, 118, 149, 118),
                      QPixmap(QStringLiteral(":/images/login-illustration.png")));
    panel->addPicture(QStringLiteral("Image2"),
                      QRect(447, 110, 7, 7),
                      QPixmap(QStringLiteral(":/images/bullet.png")));
}

void makeLoginLink(TZQLinkLabel *link)
{
    // Style sheets set colours only; the label switches its font to bold itself.
    link->setStyleSheet(
        QStringLiteral("QLabel { color: black; } QLabel:hover { color: rgb(255, 104, 1); }"));
}

void selectEntryStartingWith(QComboBox *list, const QString &text)
{
    // Without Qt::MatchCaseSensitive the search ignores letter case.
    list->setCurrentIndex(list->findText(text, Qt::MatchStartsWith));
}

void centreOnScreen(QWidget *window)
{
    if (const QScreen *screen = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->geometry().center());
        window->move(frame.topLeft());
    }
}

} // namespace Tarvo::Login
