#include "ChannelServer.h"

#include "ChannelLog.h"
#include "Protocol.h"
#include "ScramPrimitives.h"
#include "ServerSession.h"
#include "SocketListener.h"
#include "StatementWatch.h"

#include <QThread>

#include <algorithm>

namespace Tarvo::Channel {

namespace {
// How long the destructor waits for the sessions' threads, whose requests it has stopped.
constexpr int ThreadsWaitMs = 5000;
} // namespace

ChannelServer::ChannelServer(ServerSettings settings,
                             RequestHandlerFactory factory,
                             QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_factory(std::move(factory))
    , m_throttle(m_settings.throttle)
    , m_unknownSaltKey(m_settings.unknownOrganisationKey.isEmpty()
                           ? Scram::randomBytes(32)
                           : m_settings.unknownOrganisationKey)
{
    // A page must always fit a frame, with room for the rest of the answer.
    m_settings.maxFrameSize = qMax<qint64>(m_settings.maxFrameSize, Protocol::SignOnFrameLimit);
    m_settings.pageBytes = qBound<qint64>(1, m_settings.pageBytes, m_settings.maxFrameSize / 2);
    m_settings.maxPageRows = qMax(1, m_settings.maxPageRows);
    m_listener = new SocketListener(m_settings.tls,
                                    m_settings.allowPlain,
                                    m_settings.connections,
                                    m_settings.signOnTimeoutMs,
                                    this);
    m_watch = new StatementWatch(m_settings.statementTimeoutMs, this);
    connect(m_listener, &QTcpServer::newConnection, this, &ChannelServer::acceptConnections);
    m_graceTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the grace is a promise to the statements in flight.
    m_graceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_graceTimer, &QTimer::timeout, this, [this] {
        qCWarning(lcChannel) << "stop: the grace period is over; cutting off" << m_sessions.size()
                             << "session(s)";
        const QList<ServerSession *> left = m_sessions;
        for (ServerSession *session : left)
            session->abort();
    });
}

ChannelServer::~ChannelServer()
{
    m_listener->close();
    const QList<ServerSession *> sessions = std::exchange(m_sessions, {});
    for (ServerSession *session : sessions) {
        session->disconnect(this);
        session->abort();
        delete session;
    }
    // Each session's thread ends after the request it may be running, which has been stopped.
    if (!waitForThreads(QDeadlineTimer(ThreadsWaitMs))) {
        qCWarning(lcChannel) << m_threads.size()
                             << "session thread(s) still in a request that cannot be stopped; "
                                "left running";
    }
}

bool ChannelServer::waitForThreads(QDeadlineTimer deadline)
{
    for (QThread *thread : std::as_const(m_threads)) {
        if (!thread->wait(deadline))
            return false;
    }
    for (QThread *thread : std::exchange(m_threads, {})) {
        thread->disconnect(this);
        delete thread;
    }
    return true;
}

void ChannelServer::setOrganisations(const QHash<QString, ScramVerifier> &organisations)
{
    m_organisations.clear();
    for (auto it = organisations.constBegin(); it != organisations.constEnd(); ++it)
        m_organisations.insert(Scram::normaliseName(it.key()), it.value());
}

bool ChannelServer::listen()
{
    if (m_stopping)
        return false;
    return m_listener->listen(m_settings.address, m_settings.port);
}

bool ChannelServer::isListening() const
{
    return m_listener->isListening();
}

QString ChannelServer::errorString() const
{
    return m_listener->errorString();
}

quint16 ChannelServer::serverPort() const
{
    return m_listener->serverPort();
}

std::optional<SessionInfo> ChannelServer::findSession(const QByteArray &clientId) const
{
    std::optional<SessionInfo> found;
    for (const ServerSession *session : m_sessions) {
        if (session->isSignedOn() && session->info().clientId == clientId
            && (!found || session->info().sessionId > found->sessionId))
            found = session->info();
    }
    return found;
}

std::optional<SessionInfo> ChannelServer::findSession(const QByteArray &clientId,
                                                      const QByteArray &noticeToken) const
{
    if (noticeToken.size() != Protocol::NoticeTokenSize)
        return std::nullopt;
    for (const ServerSession *session : m_sessions) {
        const SessionInfo &info = session->info();
        if (session->isSignedOn() && info.clientId == clientId
            && Scram::constantTimeEquals(info.noticeToken, noticeToken))
            return info;
    }
    return std::nullopt;
}

QList<SessionInfo> ChannelServer::sessions() const
{
    QList<SessionInfo> list;
    for (const ServerSession *session : m_sessions) {
        if (session->isSignedOn())
            list.append(session->info());
    }
    return list;
}

void ChannelServer::acceptConnections()
{
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        if (m_stopping) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Each answer is one write, waited for: holding it back to coalesce only delays it.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        ServerSession::Context context;
        context.settings = &m_settings;
        context.throttle = &m_throttle;
        context.directory = [this](const QString &organisation) -> std::optional<ScramVerifier> {
            const auto it = m_organisations.constFind(organisation);
            if (it == m_organisations.constEnd())
                return std::nullopt;
            return *it;
        };
        context.unknownSaltKey = m_unknownSaltKey;
        context.organisationFull = [this](const QString &organisation) {
            int signedOn = 0;
            for (const ServerSession *session : std::as_const(m_sessions))
                signedOn += session->isSignedOn() && session->info().organisation == organisation;
            return signedOn >= m_settings.maxSessionsPerOrganisation;
        };
        context.factory = m_factory;
        context.full = [this] {
            return std::count_if(m_sessions.cbegin(),
                                 m_sessions.cend(),
                                 [](const ServerSession *s) { return s->isSignedOn(); })
                   >= m_settings.maxSessions;
        };
        context.watch = m_watch;
        context.cancel = [this](quint64 sessionId, const QByteArray &key, quint64 requestId) {
            for (ServerSession *session : std::as_const(m_sessions)) {
                if (session->info().sessionId == sessionId)
                    return session->cancelRequest(key, requestId);
            }
            return false;
        };
        context.adoptThread = [this](QThread *thread) {
            m_threads.insert(thread);
            connect(thread, &QThread::finished, this, [this, thread] {
                if (m_threads.remove(thread))
                    thread->deleteLater();
            });
        };
        auto *session = new ServerSession(context, socket, m_nextSessionId++);
        m_sessions.append(session);
        connect(session, &ServerSession::signedOn, this, [this, socket](ServerSession *s) {
            m_listener->admitted(socket);
            emit sessionSignedOn(s->info());
        });
        connect(session, &ServerSession::ended, this, &ChannelServer::sessionEnded_);
    }
}

void ChannelServer::sessionEnded_(ServerSession *session)
{
    if (!m_sessions.removeOne(session))
        return;
    const bool wasSignedOn = session->isSignedOn();
    const SessionInfo info = session->info();
    session->deleteLater();
    if (wasSignedOn)
        emit sessionEnded(info);
    emitStoppedWhenEmpty();
}

void ChannelServer::stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    m_listener->close();
    const QList<ServerSession *> sessions = m_sessions;
    for (ServerSession *session : sessions)
        session->beginStop();
    m_graceTimer.start(m_settings.stopGraceMs);
    emitStoppedWhenEmpty();
}

void ChannelServer::emitStoppedWhenEmpty()
{
    if (!m_stopping || !m_sessions.isEmpty() || m_stoppedEmitted)
        return;
    m_stoppedEmitted = true;
    m_graceTimer.stop();
    // Later, so that a caller of stop() hears it after stop() has returned.
    QMetaObject::invokeMethod(this, &ChannelServer::stopped, Qt::QueuedConnection);
}

} // namespace Tarvo::Channel
