#pragma once

#include "ServerSettings.h"

#include <QHash>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>

#include <optional>

class QTcpSocket;

namespace Tarvo::Channel {

// A listening port that a flood of peers cannot shut: what it hands out are plain TCP sockets,
// or TLS sockets whose server handshake has been started when a TLS configuration is given.
//
// - Every connection it hands out counts as pending (not yet signed on) until its owner calls
//   admitted(), or until it is destroyed. A connection beyond maxPendingPerAddress from its
//   address (its /64 for IPv6) is closed at once. When ConnectionLimits::maxPending are pending
//   in all, a newcomer from an address with fewer pending than the busiest one takes the place
//   of that address's oldest pending connection; otherwise it is closed at once. So a flood
//   from a few addresses cannot keep a workstation from another address out.
// - With TLS, the first byte decides: a TLS handshake goes on encrypted; anything else is
//   answered with an "error" frame "tls-required" and closed, unless plain peers are allowed.
//   A peer that sends nothing is closed after `handshakeTimeoutMs`.
// - When the process is (nearly) out of descriptors, the port pauses for acceptRetryMs and
//   resumes by itself, instead of staying shut (QTcpServer's reaction to a failed accept) or
//   calling accept() over and over (its reaction when it takes the failure for a passing one).
//
// Sockets are parented to this listener until taken.
class SocketListener final : public QTcpServer
{
    Q_OBJECT

public:
    SocketListener(std::optional<QSslConfiguration> tls,
                   bool allowPlain,
                   ConnectionLimits limits,
                   int handshakeTimeoutMs,
                   QObject *parent = nullptr);

    // `socket` has proven itself and no longer counts as pending.
    void admitted(QTcpSocket *socket);
    int pendingCount() const { return m_pending; }
    // The key connections are counted under: the IPv4 address, or the IPv6 address's /64.
    static QString addressKey(const QHostAddress &address);

protected:
    void incomingConnection(qintptr handle) override;

private:
    void count(QTcpSocket *socket, const QString &key);
    void release(QObject *socket);
    // Makes room for a newcomer from `key` when all places are taken; false when it may not.
    bool makeRoomFor(const QString &key);
    void sniff(QSslSocket *socket);
    void handOut(QTcpSocket *socket);
    void acceptFailed(QAbstractSocket::SocketError error);
    // Whether `handle`, just accepted, shows the process nearly out of descriptors.
    bool nearDescriptorLimit(qintptr handle) const;

    std::optional<QSslConfiguration> m_tls;
    bool m_allowPlain = false;
    ConnectionLimits m_limits;
    int m_handshakeTimeoutMs = 0;
    QHash<QObject *, QString> m_pendingKeys;
    QHash<QString, QList<QTcpSocket *>> m_pendingPerKey; // oldest first
    int m_pending = 0;
    qint64 m_refusedSinceLog = 0;
    QTimer m_resume;
};

} // namespace Tarvo::Channel
