#pragma once

#include "NoticeStore.h"

#include <QObject>
#include <QThread>
#include <QTimer>

namespace Tarvo::Channel {
class NoticeServer;
}

namespace Tarvo::AppServer {

// Delivers the notices of the notice tables to the listeners of the notice port. On the network
// thread: every poll interval, and at once when a listener is taken or a workstation posts a
// notice, it asks the NoticeStore (on its own thread) to claim what is pending for the users
// listening now, then hands each claimed notice to the notice server; a notice whose listener
// went away meanwhile is made pending again. Only notices of users listening on this server
// are claimed, so a user away gets them when their listener starts, on whichever server.
class NoticeDelivery final : public QObject
{
    Q_OBJECT

public:
    NoticeDelivery(Channel::NoticeServer &notices, const AccountSets &accountSets, int pollMs,
                   QObject *parent = nullptr);
    // Waits for a poll under way.
    ~NoticeDelivery() override;

    void start();
    // No polls after this; the notice server may go.
    void stop();
    // Polls as soon as the poll under way (if any) is done. Thread-safe.
    void pollSoon();

    qint64 deliveredCount() const { return m_delivered; }

signals:
    // Each poll that found notices to claim, after delivering them.
    void delivered(int count);

private:
    void poll();
    void polled(const QList<ClaimedNotice> &claimed);

    Channel::NoticeServer *m_notices;
    QThread m_thread;
    NoticeStore *m_store = nullptr;
    QTimer m_timer;
    bool m_busy = false;
    bool m_again = false;
    bool m_stopped = false;
    qint64 m_delivered = 0;
};

} // namespace Tarvo::AppServer
