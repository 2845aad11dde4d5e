#include "NoticeDelivery.h"

#include "AppServerLog.h"
#include "NoticeServer.h"

#include <QUuid>

namespace Tarvo::AppServer {

NoticeDelivery::NoticeDelivery(Channel::NoticeServer &notices, const AccountSets &accountSets,
                               int pollMs, QObject *parent)
    : QObject(parent)
    , m_notices(&notices)
{
    const QString serverId = QUuid::createUuid().toString(QUuid::Id128).left(16);
    m_store = new NoticeStore(accountSets, serverId);
    m_store->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_store, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("notice-store"));
    m_thread.start();

    m_timer.setInterval(pollMs);
    connect(&m_timer, &QTimer::timeout, this, &NoticeDelivery::poll);
    // A user who was away gets what was posted meanwhile as soon as the listener is taken.
    connect(&notices, &Channel::NoticeServer::listenerAccepted, this, &NoticeDelivery::pollSoon);
}

NoticeDelivery::~NoticeDelivery()
{
    stop();
    m_thread.quit();
    m_thread.wait();
}

void NoticeDelivery::start()
{
    m_stopped = false;
    m_timer.start();
}

void NoticeDelivery::stop()
{
    m_stopped = true;
    m_timer.stop();
}

void NoticeDelivery::pollSoon()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_busy)
                m_again = true;
            else
                poll();
        },
        Qt::QueuedConnection);
}

void NoticeDelivery::poll()
{
    if (m_stopped || m_busy)
        return;
    QHash<int, QStringList> listeners;
    for (const Channel::NoticeServer::Listener &listener : m_notices->listeners())
        listeners[listener.accountSet].append(listener.userNumber);
    if (listeners.isEmpty())
        return;
    m_busy = true;
    NoticeStore *store = m_store;
    QMetaObject::invokeMethod(
        store,
        [this, store, listeners] {
            store->poll(listeners, [this](QList<ClaimedNotice> claimed) {
                QMetaObject::invokeMethod(
                    this, [this, claimed] { polled(claimed); }, Qt::QueuedConnection);
            });
        },
        Qt::QueuedConnection);
}

void NoticeDelivery::polled(const QList<ClaimedNotice> &claimed)
{
    m_busy = false;
    QList<ClaimedNotice> unreached;
    for (const ClaimedNotice &notice : claimed) {
        const int reached = m_stopped ? 0
                                      : m_notices->pushNotice(notice.accountSet,
                                                              notice.userNumber, notice.notice);
        if (reached == 0) {
            unreached << notice;
            continue;
        }
        ++m_delivered;
        qCDebug(lcAppServer).noquote()
            << "notice" << notice.id << "of account set" << notice.accountSet << "delivered to user"
            << notice.userNumber << "on" << reached << (reached == 1 ? "listener" : "listeners");
    }
    if (!unreached.isEmpty()) {
        NoticeStore *store = m_store;
        QMetaObject::invokeMethod(
            store, [store, unreached] { store->release(unreached); }, Qt::QueuedConnection);
    }
    if (!claimed.isEmpty())
        emit delivered(int(claimed.size() - unreached.size()));
    if (std::exchange(m_again, false))
        poll();
}

} // namespace Tarvo::AppServer
