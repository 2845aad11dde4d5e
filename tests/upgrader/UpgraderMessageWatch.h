#pragma once

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// A failed upgrade shows its message in the upgrader's window and waits for the user: the watch
// reads the message and closes the window with its cancel button, so that a test reads it
// instead of waiting.
class UpgraderMessageWatch final
{
public:
    UpgraderMessageWatch()
    {
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] {
            QWidget *window = QApplication::activeModalWidget();
            auto *status = window ? window->findChild<QLabel *>(QStringLiteral("lblStatus"))
                                  : nullptr;
            if (!status || status->text().isEmpty())
                return;
            m_poll.stop();
            m_shown = status->text();
            QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("btnCancel")),
                              Qt::LeftButton);
        });
        m_poll.start(20);
    }

    // The message the upgrader showed; empty when it showed none.
    QString shown() const { return m_shown; }

private:
    QTimer m_poll;
    QString m_shown;
};
