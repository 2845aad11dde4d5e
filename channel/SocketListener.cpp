#include "SocketListener.h"

#include "ChannelLog.h"

#include <QSslSocket>

namespace Tarvo::Channel {

SocketListener::SocketListener(std::optional<QSslConfiguration> tls, QObject *parent)
    : QTcpServer(parent)
    , m_tls(std::move(tls))
{}

void SocketListener::incomingConnection(qintptr handle)
{
    if (!m_tls) {
        QTcpServer::incomingConnection(handle);
        return;
    }
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        qCWarning(lcChannel) << "cannot take an incoming connection:" << socket->errorString();
        delete socket;
        return;
    }
    socket->setSslConfiguration(*m_tls);
    connect(socket, &QSslSocket::sslErrors, socket, [socket](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            qCWarning(lcChannel) << "TLS with" << socket->peerAddress().toString() << ":"
                                 << error.errorString();
    });
    socket->startServerEncryption();
    addPendingConnection(socket);
}

} // namespace Tarvo::Channel
