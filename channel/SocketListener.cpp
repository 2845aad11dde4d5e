#include "SocketListener.h"

#include "ChannelLog.h"
#include "FrameCodec.h"
#include "Protocol.h"

#include <QCborMap>
#include <QSslSocket>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace Tarvo::Channel {

namespace {
// A TLS record that carries a handshake starts with this byte.
constexpr char TlsHandshake = 0x16;
const char *const SniffingProperty = "tarvo.sniffing";
// How long a refused peer may take to read its last frame.
constexpr int CloseFlushMs = 2000;
// Descriptors kept free for the server's own work (database files, a workstation that has
// signed on, the log) when peers would take them all.
constexpr qint64 DescriptorReserve = 32;
} // namespace

SocketListener::SocketListener(std::optional<QSslConfiguration> tls,
                               bool allowPlain,
                               ConnectionLimits limits,
                               int handshakeTimeoutMs,
                               QObject *parent)
    : QTcpServer(parent)
    , m_tls(std::move(tls))
    , m_allowPlain(allowPlain)
    , m_limits(limits)
    , m_handshakeTimeoutMs(handshakeTimeoutMs)
{
    m_resume.setSingleShot(true);
    connect(&m_resume, &QTimer::timeout, this, [this] {
        if (isListening())
            resumeAccepting();
    });
    connect(this, &QTcpServer::acceptError, this, &SocketListener::acceptFailed);
}

QString SocketListener::addressKey(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

void SocketListener::acceptFailed(QAbstractSocket::SocketError error)
{
    // QTcpServer has paused accepting; it would stay so for good.
    qCWarning(lcChannel) << "cannot accept a connection on port" << serverPort() << "(" << error
                         << errorString() << "); trying again in" << m_limits.acceptRetryMs << "ms";
    pauseAccepting();
    m_resume.start(m_limits.acceptRetryMs);
}

bool SocketListener::nearDescriptorLimit(qintptr handle) const
{
#ifdef Q_OS_WIN
    Q_UNUSED(handle)
    return false;
#else
    // A new descriptor is the lowest one free: one this high means nearly all are taken.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    return qint64(handle) + DescriptorReserve >= qint64(limit.rlim_cur);
#endif
}

void SocketListener::incomingConnection(qintptr handle)
{
    if (nearDescriptorLimit(handle)) {
        // Accepting on would end in accept() failing over and over (Qt takes "too many open
        // files" for a passing error and tries again at once): this one is closed, and the port
        // rests a moment; what is left keeps the descriptors the server's own work needs.
        qCWarning(lcChannel) << "cannot accept more connections on port" << serverPort()
                             << ": the process is nearly out of descriptors; trying again in"
                             << m_limits.acceptRetryMs << "ms";
#ifdef Q_OS_WIN
        ::closesocket(SOCKET(handle));
#else
        ::close(int(handle));
#endif
        pauseAccepting();
        m_resume.start(m_limits.acceptRetryMs);
        return;
    }
    QTcpSocket *socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        qCWarning(lcChannel) << "cannot take an incoming connection:" << socket->errorString();
        delete socket;
        return;
    }
    const QString key = addressKey(socket->peerAddress());
    if (m_pendingPerKey.value(key).size() >= m_limits.maxPendingPerAddress || !makeRoomFor(key)) {
        // Closed at once: a peer holds no descriptor beyond the limits.
        if (m_refusedSinceLog++ == 0 || (m_refusedSinceLog & (m_refusedSinceLog - 1)) == 0) {
            qCWarning(lcChannelAudit).noquote()
                << "connection from" << socket->peerAddress().toString() << "to port"
                << serverPort() << "refused:" << m_pending << "connections not signed on,"
                << m_pendingPerKey.value(key).size() << "of them from" << key << "("
                << m_refusedSinceLog << "refused so far)";
        }
        socket->abort();
        delete socket;
        return;
    }
    count(socket, key);
    if (!m_tls) {
        // QTcpServer announces it once this returns.
        addPendingConnection(socket);
        return;
    }
    auto *tlsSocket = static_cast<QSslSocket *>(socket);
    tlsSocket->setSslConfiguration(*m_tls);
    connect(
        tlsSocket, &QSslSocket::sslErrors, tlsSocket, [tlsSocket](const QList<QSslError> &errors) {
            for (const QSslError &error : errors)
                qCWarning(lcChannel) << "TLS with" << tlsSocket->peerAddress().toString() << ":"
                                     << error.errorString();
        });
    tlsSocket->setProperty(SniffingProperty, true);
    connect(tlsSocket, &QIODevice::readyRead, this, [this, tlsSocket] { sniff(tlsSocket); });
    connect(tlsSocket, &QAbstractSocket::disconnected, tlsSocket, [tlsSocket] {
        if (tlsSocket->property(SniffingProperty).toBool())
            tlsSocket->deleteLater();
    });
    QTimer::singleShot(m_handshakeTimeoutMs, tlsSocket, [tlsSocket] {
        if (tlsSocket->property(SniffingProperty).toBool()) {
            tlsSocket->abort();
            tlsSocket->deleteLater();
        }
    });
    if (tlsSocket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(
            this, [this, tlsSocket] { sniff(tlsSocket); }, Qt::QueuedConnection);
}

void SocketListener::sniff(QSslSocket *socket)
{
    if (!socket->property(SniffingProperty).toBool())
        return;
    char first = 0;
    // Peeking an unencrypted QSslSocket leaves the bytes for the handshake.
    if (socket->peek(&first, 1) != 1)
        return;
    socket->setProperty(SniffingProperty, false);
    disconnect(socket, &QIODevice::readyRead, this, nullptr);
    if (first == TlsHandshake) {
        socket->startServerEncryption();
        handOut(socket);
        return;
    }
    if (m_allowPlain) {
        handOut(socket);
        return;
    }
    qCWarning(lcChannelAudit).noquote()
        << "plain connection from" << socket->peerAddress().toString() << "to TLS port"
        << serverPort() << "refused";
    socket->write(encodeFrame(
        {{Protocol::Type, QString(Protocol::Msg::Error)},
         {QLatin1StringView("code"), QString(Protocol::Error::TlsRequired)},
         {QLatin1StringView("reason"), QStringLiteral("this server speaks TLS only")}}));
    socket->disconnectFromHost();
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(CloseFlushMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

void SocketListener::handOut(QTcpSocket *socket)
{
    addPendingConnection(socket);
    // A connection handed out later than incomingConnection() is announced here.
    emit newConnection();
}

bool SocketListener::makeRoomFor(const QString &key)
{
    if (m_pending < m_limits.maxPending)
        return true;
    auto busiest = m_pendingPerKey.end();
    for (auto it = m_pendingPerKey.begin(); it != m_pendingPerKey.end(); ++it) {
        if (busiest == m_pendingPerKey.end() || it->size() > busiest->size())
            busiest = it;
    }
    if (busiest == m_pendingPerKey.end()
        || busiest->size() <= m_pendingPerKey.value(key).size() + 1)
        return false;
    // The busiest address gives up its oldest place; its owner sees the connection end.
    QTcpSocket *oldest = busiest->first();
    release(oldest);
    oldest->abort();
    return true;
}

void SocketListener::count(QTcpSocket *socket, const QString &key)
{
    m_pendingKeys.insert(socket, key);
    m_pendingPerKey[key].append(socket);
    ++m_pending;
    connect(socket, &QObject::destroyed, this, [this](QObject *gone) { release(gone); });
}

void SocketListener::admitted(QTcpSocket *socket)
{
    release(socket);
}

void SocketListener::release(QObject *socket)
{
    const auto it = m_pendingKeys.constFind(socket);
    if (it == m_pendingKeys.constEnd())
        return;
    const QString key = *it;
    m_pendingKeys.erase(it);
    --m_pending;
    QList<QTcpSocket *> &sockets = m_pendingPerKey[key];
    sockets.removeIf(
        [socket](const QTcpSocket *s) { return static_cast<const QObject *>(s) == socket; });
    if (sockets.isEmpty())
        m_pendingPerKey.remove(key);
    if (m_pending == 0)
        m_refusedSinceLog = 0;
}

} // namespace Tarvo::Channel
