#include "NoticeServer.h"

#include "ChannelServer.h"
#include "NoticeConnection.h"
#include "Protocol.h"
#include "SocketListener.h"

namespace Tarvo::Channel {

NoticeServer::NoticeServer(ChannelServer &channel, QObject *parent)
    : QObject(parent)
    , m_channel(channel)
{
    m_listener = new SocketListener(channel.settings().tls, this);
    connect(m_listener, &QTcpServer::newConnection, this, &NoticeServer::acceptConnections);
    connect(&channel, &ChannelServer::sessionEnded, this, &NoticeServer::sessionEnded);
}

NoticeServer::~NoticeServer()
{
    close();
}

bool NoticeServer::listen(const QHostAddress &address, quint16 port)
{
    return m_listener->listen(address, port);
}

QString NoticeServer::errorString() const
{
    return m_listener->errorString();
}

quint16 NoticeServer::serverPort() const
{
    return m_listener->serverPort();
}

void NoticeServer::close()
{
    m_listener->close();
    const QList<NoticeConnection *> connections = std::exchange(m_connections, {});
    for (NoticeConnection *connection : connections) {
        connection->disconnect(this);
        delete connection;
    }
}

void NoticeServer::acceptConnections()
{
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        auto *connection = new NoticeConnection(
            socket,
            [this](const QByteArray &clientId) {
                return m_channel.findSession(clientId).has_value();
            },
            m_channel.settings().signOnTimeoutMs);
        m_connections.append(connection);
        connect(connection, &NoticeConnection::accepted, this, [this](NoticeConnection *c) {
            emit listenerAccepted(c->clientId(), c->user());
        });
        connect(connection, &NoticeConnection::closed, this, [this](NoticeConnection *c) {
            if (m_connections.removeOne(c))
                c->deleteLater();
        });
    }
}

int NoticeServer::pushNotice(int accountSet, const QString &userNumber, const BillNotice &notice)
{
    int reached = 0;
    for (NoticeConnection *connection : std::as_const(m_connections)) {
        if (!connection->isAccepted() || connection->user() != userNumber)
            continue;
        const auto session = m_channel.findSession(connection->clientId());
        if (!session || session->accountSet != accountSet)
            continue;
        connection->sendNotice(notice);
        ++reached;
    }
    return reached;
}

int NoticeServer::listenerCount() const
{
    int count = 0;
    for (const NoticeConnection *connection : m_connections)
        count += connection->isAccepted() ? 1 : 0;
    return count;
}

QList<NoticeServer::Listener> NoticeServer::listeners() const
{
    QList<Listener> result;
    for (const NoticeConnection *connection : m_connections) {
        if (!connection->isAccepted())
            continue;
        const auto session = m_channel.findSession(connection->clientId());
        if (!session || !session->accountSet)
            continue;
        const Listener listener{*session->accountSet, connection->user()};
        if (!result.contains(listener))
            result.append(listener);
    }
    return result;
}

void NoticeServer::sessionEnded(const SessionInfo &info)
{
    if (m_channel.findSession(info.clientId))
        return; // the workstation has signed on again meanwhile
    const QList<NoticeConnection *> connections = m_connections;
    for (NoticeConnection *connection : connections) {
        if (connection->clientId() == info.clientId)
            connection->closeWith(QString(Protocol::Error::SessionEnded),
                                  QStringLiteral("the channel session has ended"));
    }
}

} // namespace Tarvo::Channel
