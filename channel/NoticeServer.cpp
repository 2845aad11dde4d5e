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
    const ServerSettings &settings = channel.settings();
    m_listener = new SocketListener(
        settings.tls, settings.allowPlain, settings.connections, settings.signOnTimeoutMs, this);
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
            [this](const QByteArray &clientId, const QByteArray &token) {
                const auto session = m_channel.findSession(clientId, token);
                return session && !session->user.isEmpty();
            },
            m_channel.settings().signOnTimeoutMs);
        m_connections.append(connection);
        connect(connection, &NoticeConnection::accepted, this, [this, socket](NoticeConnection *c) {
            m_listener->admitted(socket);
            const auto session = m_channel.findSession(c->clientId(), c->token());
            emit listenerAccepted(c->clientId(), session ? session->user : QString());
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
        if (!connection->isAccepted())
            continue;
        const auto session = m_channel.findSession(connection->clientId(), connection->token());
        if (!session || session->user.isEmpty() || session->user != userNumber
            || session->accountSet != accountSet)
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
        const auto session = m_channel.findSession(connection->clientId(), connection->token());
        if (!session || !session->accountSet || session->user.isEmpty())
            continue;
        const Listener listener{*session->accountSet, session->user};
        if (!result.contains(listener))
            result.append(listener);
    }
    return result;
}

void NoticeServer::sessionEnded(const SessionInfo &info)
{
    // A listener belongs to one session: after a reconnect the workstation listens anew with
    // the new session's token.
    const QList<NoticeConnection *> connections = m_connections;
    for (NoticeConnection *connection : connections) {
        if (connection->clientId() == info.clientId && connection->token() == info.noticeToken)
            connection->closeWith(QString(Protocol::Error::SessionEnded),
                                  QStringLiteral("the channel session has ended"));
    }
}

} // namespace Tarvo::Channel
