#include "ServerSession.h"

#include "ChannelLog.h"
#include "MessageSchema.h"
#include "Protocol.h"
#include "ScramPrimitives.h"
#include "SessionWorker.h"
#include "SignOnThrottle.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>

namespace Tarvo::Channel {

namespace {

namespace M = Protocol::Msg;
namespace E = Protocol::Error;

// The socket buffers at most this much beyond what the reader holds, so a peer that sends faster
// than frames are handled is slowed down by TCP instead of filling memory (also after the
// connection has moved to the session's thread).
constexpr qint64 ReadBuffer = 256 * 1024;
// How long a closing connection may take to flush its last frame.
constexpr int CloseFlushMs = 5000;

} // namespace

ServerSession::ServerSession(const Context &context, QTcpSocket *socket, quint64 sessionId)
    : m_context(context)
    , m_socket(socket)
    , m_reader(MessageSchema::Stream::ToServer, Protocol::SignOnFrameLimit)
{
    m_info.sessionId = sessionId;
    m_info.peer = socket->peerAddress();
    socket->setParent(this);
    socket->setReadBufferSize(ReadBuffer);
    connect(socket, &QTcpSocket::readyRead, this, &ServerSession::readFrames);
    connect(socket, &QTcpSocket::disconnected, this, &ServerSession::connectionClosed);

    m_signOnTimer.setSingleShot(true);
    connect(&m_signOnTimer, &QTimer::timeout, this, [this] {
        closeWith(
            E::SignOnTimeout,
            QStringLiteral("not signed on within %1 ms").arg(m_context.settings->signOnTimeoutMs));
    });
    if (socket->state() != QAbstractSocket::ConnectedState) {
        QMetaObject::invokeMethod(this, &ServerSession::connectionClosed, Qt::QueuedConnection);
        return;
    }
    if (m_context.throttle->isLocked(m_info.peer)) {
        m_endReason = QStringLiteral("refused: too many failed sign-ons from this address");
        qCWarning(lcChannelAudit).noquote()
            << "sign-on refused:" << describe() << "- too many failed sign-ons from this address";
        closeWith(E::Throttled, QStringLiteral("too many failed sign-ons; try again later"));
        return;
    }
    m_signOnTimer.start(m_context.settings->signOnTimeoutMs);
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &ServerSession::readFrames, Qt::QueuedConnection);
}

ServerSession::~ServerSession()
{
    stopWorker();
}

SessionInfo ServerSession::info() const
{
    SessionInfo info = m_info;
    info.user = m_user->get();
    return info;
}

QString ServerSession::describe() const
{
    return describeSession(info());
}

bool ServerSession::takesFrames() const
{
    // Once signed on, the session's own thread reads the frames.
    return m_state == State::AwaitSignOn || m_state == State::AwaitProof;
}

void ServerSession::readFrames()
{
    if (!m_socket || m_worker)
        return;
    if (!takesFrames()) {
        // Whatever else comes is of no interest.
        m_socket->skip(m_socket->bytesAvailable());
        return;
    }
    const FrameReader::Outcome outcome = m_reader.read(*m_socket, [this](const QCborMap &message) {
        handleMessage(message);
        return takesFrames();
    });
    if (outcome == FrameReader::Outcome::Failed)
        closeWith(m_reader.error().code, m_reader.error().reason);
    else if (m_state == State::SignedOn)
        startWorker(); // with what the reader holds beyond the proof
}

void ServerSession::handleMessage(const QCborMap &message)
{
    const QString type = message.value(Protocol::Type).toString();
    if (m_state == State::AwaitSignOn && type == M::Cancel) {
        handleCancel(message);
        return;
    }
    const bool expected = (m_state == State::AwaitSignOn && type == M::SignOn)
                          || (m_state == State::AwaitProof && type == M::Proof);
    if (!expected && (type == M::SignOn || type == M::Proof || MessageSchema::isRequest(type))) {
        closeWith(E::OutOfState, QStringLiteral("\"%1\" is not expected now").arg(type));
        return;
    }
    const QString problem = MessageSchema::check(message, MessageSchema::Stream::ToServer);
    if (!problem.isEmpty()) {
        closeWith(E::Malformed, problem);
        return;
    }
    if (type == M::SignOn)
        handleSignOn(message);
    else
        handleProof(message);
}

void ServerSession::handleSignOn(const QCborMap &message)
{
    const qint64 version = message.value(QLatin1StringView("version")).toInteger();
    if (version != Protocol::Version) {
        closeWith(E::UnsupportedVersion,
                  QStringLiteral("protocol version %1 is not supported; this server speaks %2")
                      .arg(version)
                      .arg(Protocol::Version));
        return;
    }
    m_info.clientId = message.value(QLatin1StringView("clientId")).toByteArray();
    // Over TLS the exchange is bound to this server's certificate.
    QByteArray binding;
    if (const auto *tls = qobject_cast<const QSslSocket *>(m_socket.data());
        tls && tls->isEncrypted())
        binding = Scram::tlsServerEndPoint(tls->localCertificate());
    m_scram.emplace(m_context.directory, m_context.unknownSaltKey, binding);
    const auto serverFirst
        = m_scram->serverFirst(message.value(QLatin1StringView("clientFirst")).toString());
    if (!serverFirst) {
        closeWith(E::Malformed, serverFirst.error());
        return;
    }
    m_info.organisation = m_scram->organisation();
    if (refuseWhenLocked())
        return;
    m_state = State::AwaitProof;
    send({{Protocol::Type, QString(M::Challenge)},
          {QLatin1StringView("serverFirst"), *serverFirst},
          {QLatin1StringView("mechanism"), m_scram->mechanism()}});
}

bool ServerSession::refuseWhenLocked()
{
    if (!m_context.throttle->isLocked(m_info.peer, m_info.organisation))
        return false;
    m_endReason = QStringLiteral("refused: too many failed sign-ons");
    qCWarning(lcChannelAudit).noquote() << "sign-on refused:" << describe()
                                        << "- too many failed sign-ons from this address or for "
                                           "this organisation";
    closeWith(E::Throttled, QStringLiteral("too many failed sign-ons; try again later"));
    return true;
}

void ServerSession::handleProof(const QCborMap &message)
{
    // Checked again before the proof is: connections opened in advance buy no parallel guesses.
    if (refuseWhenLocked())
        return;
    const ScramServer::Final final
        = m_scram->serverFinal(message.value(QLatin1StringView("clientFinal")).toString());
    m_scram.reset();
    switch (final.outcome) {
    case ScramServer::Outcome::Malformed:
        closeWith(E::Malformed, final.reason);
        return;
    case ScramServer::Outcome::UnknownOrganisation:
    case ScramServer::Outcome::Refused: {
        const int delay = m_context.throttle->recordFailure(m_info.peer, m_info.organisation);
        // The log tells an unknown organisation from a wrong pass; the peer hears the same.
        qCWarning(lcChannelAudit).noquote()
            << "sign-on refused:" << describe() << "-" << final.reason;
        m_endReason = QStringLiteral("refused: ") + final.reason;
        // The answer waits, longer with each failure from this address or for this organisation.
        m_state = State::Refusing;
        m_signOnTimer.stop();
        QTimer::singleShot(delay, this, [this] {
            if (m_state != State::Refusing)
                return;
            closeWith(E::SignOnRefused, QStringLiteral("organisation or pass not accepted"));
        });
        return;
    }
    case ScramServer::Outcome::SignedOn:
        break;
    }
    if (m_context.organisationFull && m_context.organisationFull(m_info.organisation)) {
        m_endReason = QStringLiteral("refused: the organisation has as many sessions as it may");
        qCWarning(lcChannelAudit).noquote() << "sign-on refused:" << describe() << "-"
                                            << "the organisation"
                                            << "has as many sessions signed on as it may";
        closeWith(E::OrganisationFull, QStringLiteral("too many sessions of this organisation"));
        return;
    }
    if (m_context.full && m_context.full()) {
        m_endReason = QStringLiteral("refused: the server has as many sessions as it may");
        qCWarning(lcChannelAudit).noquote()
            << "sign-on refused:" << describe() << "- the server has as many sessions as it may";
        closeWith(E::Overloaded,
                  QStringLiteral("服务器繁忙：同时登录的会话已达上限 %1")
                      .arg(m_context.settings->maxSessions));
        return;
    }
    m_signOnTimer.stop();
    m_context.throttle->recordSuccess(m_info.organisation);
    m_info.noticeToken = Scram::randomBytes(Protocol::NoticeTokenSize);
    m_cancelKey = Scram::randomBytes(Protocol::CancelKeySize);
    m_signedOn = true;
    m_state = State::SignedOn;
    m_reader.setMaxPayload(m_context.settings->maxFrameSize);
    send({{Protocol::Type, QString(M::SignedOn)},
          {QLatin1StringView("serverFinal"), final.serverFinal},
          {QLatin1StringView("idleTimeout"), m_context.settings->idleTimeoutMs},
          {QLatin1StringView("maxFrame"), m_context.settings->maxFrameSize},
          {QLatin1StringView("engine"), m_context.settings->engine},
          {QLatin1StringView("noticeToken"), m_info.noticeToken},
          {QLatin1StringView("session"), qint64(m_info.sessionId)},
          {QLatin1StringView("cancelKey"), m_cancelKey}});
    qCInfo(lcChannelAudit).noquote() << "signed on:" << describe();
    emit signedOn(this);
}

void ServerSession::handleCancel(const QCborMap &message)
{
    if (const QString problem = MessageSchema::check(message, MessageSchema::Stream::ToServer);
        !problem.isEmpty()) {
        closeWith(E::Malformed, problem);
        return;
    }
    const quint64 target = quint64(message.value(QLatin1StringView("session")).toInteger());
    const quint64 requestId = quint64(message.value(Protocol::Id).toInteger());
    const bool running = m_context.cancel
                         && m_context.cancel(target,
                                             message.value(QLatin1StringView("key")).toByteArray(),
                                             requestId);
    // The same answer for a wrong key, an unknown session and a request that is not running:
    // the peer learns nothing it did not know.
    qCInfo(lcChannelAudit).noquote()
        << "cancel:" << describe() << "for session" << target << "request" << requestId << "-"
        << (running ? "stopped" : "nothing stopped");
    m_endReason = QStringLiteral("cancel request answered");
    m_state = State::Closing;
    m_signOnTimer.stop();
    send({{Protocol::Type, QString(M::Cancelled)}, {QLatin1StringView("running"), running}});
    m_socket->disconnectFromHost();
    QTimer::singleShot(CloseFlushMs, this, [this] {
        if (m_socket)
            m_socket->abort();
    });
}

bool ServerSession::cancelRequest(const QByteArray &key, quint64 requestId)
{
    if (!m_signedOn || !m_watched || m_cancelKey.size() != key.size())
        return false;
    // Constant time: how far a guess matches must not show in how long the answer takes.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < key.size(); ++i)
        difference |= static_cast<unsigned char>(m_cancelKey.at(i) ^ key.at(i));
    if (difference != 0)
        return false;
    return StatementWatch::cancelRequest(m_watched, requestId);
}

void ServerSession::send(const QCborMap &message)
{
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(encodeFrame(message));
}

void ServerSession::closeWith(const QString &code, const QString &reason)
{
    if (m_state == State::Closing || m_state == State::Closed)
        return;
    m_state = State::Closing;
    m_signOnTimer.stop();
    if (m_endReason.isEmpty())
        m_endReason = code + QStringLiteral(": ") + reason;
    logClose(code, reason);
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        QMetaObject::invokeMethod(this, &ServerSession::connectionClosed, Qt::QueuedConnection);
        return;
    }
    m_socket->write(encodeFrame(MessageSchema::closingError(code, reason)));
    m_socket->disconnectFromHost();
    // A peer that does not read its last frame is cut off.
    QTimer::singleShot(CloseFlushMs, this, [this] {
        if (m_socket)
            m_socket->abort();
    });
}

void ServerSession::logClose(const QString &code, const QString &reason) const
{
    if (code != E::Shutdown && code != E::IdleTimeout && code != E::Throttled
        && code != E::SignOnRefused && code != E::TlsRequired && code != E::Overloaded
        && code != E::OrganisationFull)
        qCWarning(lcChannel).noquote() << describe() << "closed:" << code << "-" << logSafe(reason);
}

void ServerSession::beginStop()
{
    switch (m_state) {
    case State::SignedOn:
        // The session's thread closes it once the request it may be running is answered.
        m_state = State::Stopping;
        if (m_worker)
            QMetaObject::invokeMethod(m_worker, &SessionWorker::beginStop, Qt::QueuedConnection);
        else
            closeWith(E::Shutdown, QStringLiteral("the server has stopped"));
        break;
    case State::AwaitSignOn:
    case State::AwaitProof:
    case State::Refusing:
        m_state = State::AwaitSignOn;
        closeWith(E::Shutdown, QStringLiteral("the server has stopped"));
        break;
    case State::Stopping:
    case State::Closing:
    case State::Closed:
        break;
    }
}

void ServerSession::abort()
{
    if (m_endReason.isEmpty())
        m_endReason = QStringLiteral("aborted by the server");
    // A request that runs is stopped and its workstation cut off now; the session's thread
    // lets go of the rest when the request returns.
    if (m_watched)
        m_context.watch->cutOff(m_watched);
    if (m_socket)
        m_socket->abort();
    connectionClosed();
}

void ServerSession::connectionClosed()
{
    if (m_state == State::Closed)
        return;
    m_state = State::Closed;
    m_signOnTimer.stop();
    stopWorker();
    if (m_signedOn) {
        qCInfo(lcChannelAudit).noquote()
            << "signed off:" << describe() << "-"
            << (m_endReason.isEmpty() ? QStringLiteral("closed by the workstation")
                                      : logSafe(m_endReason));
    }
    emit ended(this);
}

void ServerSession::startWorker()
{
    const ServerSettings &settings = *m_context.settings;
    QTcpSocket *socket = m_socket.data();
    socket->disconnect(this);
    socket->flush();
    socket->setParent(nullptr);
    m_socket = nullptr;

    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("channel-session-%1").arg(m_info.sessionId));
    m_watched = m_context.watch->add([this] {
        m_endReason = QStringLiteral("the workstation hung up while its request ran");
        abort();
    });
    SessionWorker::Limits limits;
    limits.maxFrameSize = settings.maxFrameSize;
    limits.pageBytes = settings.pageBytes;
    limits.maxPageRows = settings.maxPageRows;
    limits.maxCursors = settings.maxCursors;
    limits.maxUnreadAnswers = settings.maxQueuedRequests;
    limits.maxUnreadBytes = 2 * settings.maxFrameSize;
    limits.idleTimeoutMs = settings.idleTimeoutMs;
    m_worker = new SessionWorker(
        m_context.factory, m_info, limits, socket, std::move(m_reader), m_watched, m_user);
    socket->moveToThread(m_thread);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &SessionWorker::ended, this, &ServerSession::workerEnded);
    connect(m_worker, &SessionWorker::accountSetSelected, this, [this](int key) {
        m_info.accountSet = key;
    });
    m_context.adoptThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, &SessionWorker::start, Qt::QueuedConnection);
}

void ServerSession::stopWorker()
{
    if (!m_worker)
        return;
    // No signal is wanted any more. The worker lets go of the handler on its own thread once
    // the request it runs is done, and is deleted there; it must not be touched after this.
    m_worker->disconnect(this);
    QMetaObject::invokeMethod(m_worker, &SessionWorker::finish, Qt::QueuedConnection);
    m_context.watch->remove(m_watched);
    m_watched.reset();
    m_worker = nullptr;
    m_thread = nullptr;
}

void ServerSession::workerEnded(const QString &code, const QString &reason)
{
    if (!code.isEmpty()) {
        if (m_endReason.isEmpty())
            m_endReason = code + QStringLiteral(": ") + reason;
        logClose(code, reason);
    }
    connectionClosed();
}

} // namespace Tarvo::Channel
