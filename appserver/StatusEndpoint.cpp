#include "StatusEndpoint.h"

#include "LiveSessions.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace Tarvo::AppServer {

namespace {
// A status answer is a few lines per session; more than this is no status answer.
constexpr qint64 MaxAnswerBytes = 16 * 1024 * 1024;
} // namespace

StatusEndpoint::StatusEndpoint(const LiveSessions &sessions, QObject *parent)
    : QObject(parent)
    , m_sessions(sessions)
    , m_server(new QLocalServer(this))
{
    // Owner only: the socket file's mode on Unix, the pipe's access list on Windows.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &StatusEndpoint::answer);
}

StatusEndpoint::~StatusEndpoint() = default;

QString StatusEndpoint::nameFor(const QString &configFile)
{
    const QString path = QFileInfo(configFile).absoluteFilePath();
#ifdef Q_OS_WIN
    // A pipe name, not a path: named after the configuration's path.
    const QByteArray hash
        = QCryptographicHash::hash(path.toLower().toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("tarvo-appserver-") + QString::fromLatin1(hash.left(24));
#else
    return path + QStringLiteral(".status");
#endif
}

Result<> StatusEndpoint::listen(const QString &configFile)
{
    const QString name = nameFor(configFile);
    {
        // A socket left behind by a server that ended without closing it is taken over; one
        // that a running server answers on is not.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(1000)) {
            return failure(QStringLiteral("另一个使用同一配置文件的服务器正在运行（%1）")
                               .arg(QDir::toNativeSeparators(name)));
        }
    }
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
        return failure(m_server->errorString());
    return {};
}

void StatusEndpoint::close()
{
    m_server->close();
}

void StatusEndpoint::answer()
{
    while (QLocalSocket *peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        const QStringList lines = LiveSessions::toLines(m_sessions.list());
        peer->write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        peer->disconnectFromServer();
    }
}

Result<QStringList> StatusEndpoint::query(const QString &configFile, int timeoutMs)
{
    const QString name = nameFor(configFile);
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::ReadOnly);
    if (!socket.waitForConnected(timeoutMs)) {
        return failure(QStringLiteral("没有找到使用该配置文件运行的服务器（%1）：%2")
                           .arg(QDir::toNativeSeparators(name), socket.errorString()));
    }
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray answer;
    while (socket.state() != QLocalSocket::UnconnectedState || socket.bytesAvailable() > 0) {
        answer += socket.readAll();
        if (answer.size() > MaxAnswerBytes)
            return failure(QStringLiteral("服务器的回答过长"));
        if (socket.state() == QLocalSocket::UnconnectedState)
            break;
        if (deadline.hasExpired())
            return failure(QStringLiteral("服务器没有及时回答"));
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    answer += socket.readAll();
    QStringList lines = QString::fromUtf8(answer).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return failure(QStringLiteral("服务器没有回答"));
    return lines;
}

} // namespace Tarvo::AppServer
