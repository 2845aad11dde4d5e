#pragma once

#include <QSslConfiguration>
#include <QTcpServer>

#include <optional>

namespace Tarvo::Channel {

// A listening socket whose connections are plain TCP, or TLS sockets whose server handshake has
// been started when a TLS configuration is given. The handshake's outcome is the connection's
// business: a failed one closes it. Sockets are parented to this listener.
class SocketListener final : public QTcpServer
{
    Q_OBJECT

public:
    explicit SocketListener(std::optional<QSslConfiguration> tls, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr handle) override;

private:
    std::optional<QSslConfiguration> m_tls;
};

} // namespace Tarvo::Channel
