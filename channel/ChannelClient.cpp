#include "ChannelClient.h"

#include "ChannelLog.h"
#include "MessageSchema.h"
#include "Protocol.h"
#include "ScramClient.h"
#include "ScramPrimitives.h"
#include "ScramServer.h"
#include "ValueCodec.h"

#include <QCborArray>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUuid>

namespace Tarvo::Channel {

namespace {

namespace M = Protocol::Msg;
namespace E = Protocol::Error;

// Marks the client busy with a call, so that frames arriving meanwhile wait for that call.
class BusyScope
{
public:
    explicit BusyScope(bool &busy)
        : m_busy(busy)
        , m_was(busy)
    {
        m_busy = true;
    }
    ~BusyScope() { m_busy = m_was; }

private:
    bool &m_busy;
    bool m_was;
};

QString requestRefusal(const QString &code, const QString &reason)
{
    if (code == E::UnknownCursor)
        return QStringLiteral("查询结果已关闭");
    if (code == E::TooManyCursors)
        return QStringLiteral("同时打开的查询过多");
    if (code == E::RowTooLarge)
        return QStringLiteral("查询结果中有一行超过了通讯帧的上限");
    if (code == E::Shutdown)
        return QStringLiteral("中间层服务器正在停止，请求没有执行");
    return reason;
}

} // namespace

ChannelClient::ChannelClient(QObject *parent)
    : QObject(parent)
    , m_clientId(QUuid::createUuid().toRfc4122())
    , m_reader(MessageSchema::Stream::ToWorkstation, Protocol::SignOnFrameLimit)
{
    m_keepAlive.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_keepAlive, &QTimer::timeout, this, &ChannelClient::sendKeepAlive);
}

ChannelClient::~ChannelClient()
{
    disconnectFromServer();
}

void ChannelClient::setSettings(const ClientSettings &settings)
{
    m_settings = settings;
}

bool ChannelClient::isConnected() const
{
    return m_signedOn && m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

template<typename T> std::expected<T, QString> ChannelClient::fail(const Failure &failure)
{
    m_lastErrorKind = failure.kind;
    m_lastError = failure.text;
    return std::unexpected(failure.text);
}

std::expected<void, QString> ChannelClient::failVoid(const Failure &failure)
{
    m_lastErrorKind = failure.kind;
    m_lastError = failure.text;
    return std::unexpected(failure.text);
}

std::expected<void, QString> ChannelClient::connectToServer()
{
    const auto signedOn = signOn();
    if (!signedOn) {
        dropConnection();
        return failVoid(signedOn.error());
    }
    m_lastErrorKind = ErrorKind::None;
    m_lastError.clear();
    return {};
}

std::expected<void, QString> ChannelClient::reconnect()
{
    const std::optional<int> accountSet = m_selectedAccountSet;
    if (auto connected = connectToServer(); !connected)
        return connected;
    if (accountSet)
        return selectAccountSet(*accountSet);
    return {};
}

QTcpSocket *
ChannelClient::makeSocket(const ClientSettings &settings, QObject *parent, QString *error)
{
    if (settings.tls) {
        auto *ssl = new QSslSocket(parent);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        configuration.setProtocol(QSsl::TlsV1_2OrLater);
        if (!settings.caFile.isEmpty()) {
            const QList<QSslCertificate> authorities
                = QSslCertificate::fromPath(settings.caFile, QSsl::Pem);
            if (authorities.isEmpty()) {
                delete ssl;
                *error = QStringLiteral("无法读取证书颁发机构文件 %1").arg(settings.caFile);
                return nullptr;
            }
            configuration.setCaCertificates(authorities);
        }
        ssl->setSslConfiguration(configuration);
        return ssl;
    }
    return new QTcpSocket(parent);
}

std::expected<QCborMap, ChannelClient::Failure> ChannelClient::signOn()
{
    dropConnection();
    m_closeFailure.reset();
    m_protocolFault.clear();
    m_inbox.clear();
    m_selectedAccountSet.reset();
    m_reader.reset(Protocol::SignOnFrameLimit);
    const QString where
        = QStringLiteral("%1:%2").arg(m_settings.host, QString::number(m_settings.port));
    if (m_settings.host.isEmpty())
        return std::unexpected(
            Failure{ErrorKind::Unreachable, QStringLiteral("没有设置中间层服务器")});

    BusyScope busy(m_busy);
    QString socketError;
    m_socket = makeSocket(m_settings, this, &socketError);
    if (!m_socket)
        return std::unexpected(Failure{ErrorKind::TlsFailed, socketError});
    connect(m_socket, &QTcpSocket::readyRead, this, &ChannelClient::readIncoming);
    connect(m_socket, &QTcpSocket::disconnected, this, &ChannelClient::connectionClosed);

    if (auto *ssl = qobject_cast<QSslSocket *>(m_socket.data())) {
        ssl->connectToHostEncrypted(m_settings.host, m_settings.port);
        if (!ssl->waitForEncrypted(m_settings.connectTimeoutMs))
            return std::unexpected(connectFailure());
    } else {
        m_socket->connectToHost(m_settings.host, m_settings.port);
        if (!m_socket->waitForConnected(m_settings.connectTimeoutMs))
            return std::unexpected(connectFailure());
    }
    // Each request is one write, its answer waited for: nothing to gain by holding it back.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    const QDeadlineTimer deadline(m_settings.signOnTimeoutMs);
    // Over TLS the sign-on is bound to the certificate this connection was verified with.
    QByteArray binding;
    if (const auto *ssl = qobject_cast<const QSslSocket *>(m_socket.data()))
        binding = Scram::tlsServerEndPoint(ssl->peerCertificate());
    if (m_settings.tls && binding.isEmpty()) {
        return std::unexpected(
            Failure{ErrorKind::TlsFailed,
                    QStringLiteral("中间层服务器 %1:%2 没有出示证书")
                        .arg(m_settings.host, QString::number(m_settings.port))});
    }
    ScramClient scram(m_settings.organisation, m_settings.pass, binding);
    // The salted pass of an earlier sign-on with the same organisation and pass is used again.
    if (!m_salted.signOnDigest.isEmpty() && m_salted.signOnDigest == signOnDigest())
        scram.reuse(m_salted.salted);
    m_socket->write(encodeFrame({{Protocol::Type, QString(M::SignOn)},
                                 {QLatin1StringView("version"), Protocol::Version},
                                 {QLatin1StringView("clientId"), m_clientId},
                                 {QLatin1StringView("clientFirst"), scram.clientFirst()}}));
    const auto expect
        = [this, &deadline](QLatin1StringView type) -> std::expected<QCborMap, Failure> {
        auto incoming = awaitMessage(std::nullopt, deadline);
        std::expected<QCborMap, Failure> message;
        if (incoming)
            message = std::move(incoming->fields);
        else
            message = std::unexpected(incoming.error());
        if (!message) {
            if (message.error().kind == ErrorKind::TimedOut)
                return std::unexpected(
                    Failure{ErrorKind::TimedOut, QStringLiteral("登录中间层服务器超时")});
            return message;
        }
        const QString got = message->value(Protocol::Type).toString();
        if (got == M::Error) {
            return std::unexpected(
                serverClosed(message->value(QLatin1StringView("code")).toString(),
                             message->value(QLatin1StringView("reason")).toString()));
        }
        if (got != type) {
            return std::unexpected(
                Failure{ErrorKind::ProtocolError,
                        QStringLiteral("与中间层服务器通讯出错：登录时收到了“%1”").arg(got)});
        }
        return message;
    };

    const auto challenge = expect(M::Challenge);
    if (!challenge)
        return challenge;
    // Over TLS nothing but the bound exchange is taken: a server (or someone between) that
    // offers the unbound one is not the server this workstation expects.
    const QString mechanism = challenge->value(QLatin1StringView("mechanism")).toString();
    if (mechanism != (binding.isEmpty() ? ScramServer::Mechanism : ScramServer::MechanismPlus)) {
        return std::unexpected(Failure{
            ErrorKind::ServerNotVerified,
            QStringLiteral("中间层服务器 %1:%2 没有按本工作站要求的方式（%3）登录，连接已断开")
                .arg(m_settings.host,
                     QString::number(m_settings.port),
                     binding.isEmpty() ? ScramServer::Mechanism : ScramServer::MechanismPlus)});
    }
    const auto clientFinal
        = scram.clientFinal(challenge->value(QLatin1StringView("serverFirst")).toString());
    if (!clientFinal) {
        return std::unexpected(
            Failure{ErrorKind::ProtocolError,
                    QStringLiteral("与中间层服务器通讯出错：%1").arg(clientFinal.error())});
    }
    m_socket->write(encodeFrame(
        {{Protocol::Type, QString(M::Proof)}, {QLatin1StringView("clientFinal"), *clientFinal}}));
    const auto signedOn = expect(M::SignedOn);
    if (!signedOn)
        return signedOn;
    if (!scram.verifyServerFinal(signedOn->value(QLatin1StringView("serverFinal")).toString())) {
        return std::unexpected(
            Failure{ErrorKind::ServerNotVerified,
                    QStringLiteral("中间层服务器 %1 未能证明自己的身份，连接已断开").arg(where)});
    }
    m_serverMaxFrame = signedOn->value(QLatin1StringView("maxFrame")).toInteger();
    m_serverEngine = signedOn->value(QLatin1StringView("engine")).toString();
    m_noticeToken = signedOn->value(QLatin1StringView("noticeToken")).toByteArray();
    {
        const QMutexLocker lock(&m_ticketLock);
        m_sessionNumber = quint64(signedOn->value(QLatin1StringView("session")).toInteger());
        m_cancelKey = signedOn->value(QLatin1StringView("cancelKey")).toByteArray();
    }
    m_salted = {signOnDigest(), scram.saltedPass()};
    m_reader.setMaxPayload(m_settings.maxFrameSize);
    m_signedOn = true;
    ++m_generation;
    const qint64 idle = signedOn->value(QLatin1StringView("idleTimeout")).toInteger();
    m_keepAliveMs = int(qBound(qint64(1000), idle / 3, qint64(3600 * 1000)));
    m_lastSent.start();
    m_keepAlive.start(m_keepAliveMs);
    return *signedOn;
}

QByteArray ChannelClient::signOnDigest() const
{
    return Scram::hash(m_settings.organisation.toUtf8() + '\0' + m_settings.pass.toUtf8());
}

ChannelClient::Failure ChannelClient::connectFailure() const
{
    const QString where
        = QStringLiteral("%1:%2").arg(m_settings.host, QString::number(m_settings.port));
    if (auto *ssl = qobject_cast<QSslSocket *>(m_socket.data());
        ssl && !ssl->sslHandshakeErrors().isEmpty()) {
        QStringList reasons;
        for (const QSslError &error : ssl->sslHandshakeErrors())
            reasons.append(error.errorString());
        return {ErrorKind::TlsFailed,
                QStringLiteral("中间层服务器 %1 的证书未通过验证：%2")
                    .arg(where, reasons.join(QStringLiteral("；")))};
    }
    switch (m_socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return {ErrorKind::Unreachable,
                QStringLiteral("无法连接中间层服务器 %1：连接被拒绝").arg(where)};
    case QAbstractSocket::HostNotFoundError:
        return {ErrorKind::Unreachable,
                QStringLiteral("找不到中间层服务器 %1").arg(m_settings.host)};
    case QAbstractSocket::SocketTimeoutError:
        return {ErrorKind::TimedOut, QStringLiteral("连接中间层服务器 %1 超时").arg(where)};
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return {ErrorKind::TlsFailed,
                QStringLiteral("与中间层服务器 %1 建立加密连接失败：%2")
                    .arg(where, m_socket->errorString())};
    default:
        return {ErrorKind::Unreachable,
                QStringLiteral("无法连接中间层服务器 %1：%2").arg(where, m_socket->errorString())};
    }
}

ChannelClient::Failure ChannelClient::serverClosed(const QString &code, const QString &reason) const
{
    // An unknown organisation and a wrong pass are one answer: the server tells nobody which
    // organisations it has.
    if (code == E::SignOnRefused)
        return {ErrorKind::SignOnRefused,
                QStringLiteral("中间层服务器不接受组织机构“%1”或它的访问口令")
                    .arg(m_settings.organisation)};
    if (code == E::TlsRequired)
        return {ErrorKind::TlsFailed,
                QStringLiteral("中间层服务器 %1:%2 只接受加密（TLS）连接")
                    .arg(m_settings.host, QString::number(m_settings.port))};
    // Its own organisation's share of the server, not the whole server, is taken.
    if (code == E::OrganisationFull)
        return {ErrorKind::Dropped,
                QStringLiteral("中间层服务器上组织机构“%1”同时登录的工作站过多，请稍后再试")
                    .arg(m_settings.organisation)};
    if (code == E::Throttled)
        return {ErrorKind::Throttled, QStringLiteral("登录失败次数过多，请稍后再试")};
    if (code == E::SignOnTimeout)
        return {ErrorKind::TimedOut, QStringLiteral("登录中间层服务器超时")};
    if (code == E::UnsupportedVersion)
        return {ErrorKind::ProtocolError,
                QStringLiteral("中间层服务器不支持本客户端的通讯协议版本")};
    if (code == E::IdleTimeout)
        return {ErrorKind::Dropped, QStringLiteral("会话长时间空闲，中间层服务器已断开连接")};
    if (code == E::Shutdown)
        return {ErrorKind::Dropped, QStringLiteral("中间层服务器已停止，连接已断开")};
    if (code == E::Overloaded)
        return {ErrorKind::Dropped, QStringLiteral("中间层服务器繁忙，请稍后再试")};
    if (code == E::Malformed || code == E::FrameTooLarge || code == E::OutOfState)
        return {ErrorKind::ProtocolError, QStringLiteral("与中间层服务器通讯出错：%1").arg(reason)};
    return {ErrorKind::Dropped, QStringLiteral("中间层服务器断开了连接：%1").arg(reason)};
}

void ChannelClient::disconnectFromServer()
{
    dropConnection();
    m_selectedAccountSet.reset();
}

std::optional<ChannelClient::CancelTicket> ChannelClient::cancelTicket() const
{
    const QMutexLocker lock(&m_ticketLock);
    if (m_waitingFor == 0 || m_cancelKey.isEmpty())
        return std::nullopt;
    return CancelTicket{m_settings, m_sessionNumber, m_cancelKey, m_waitingFor};
}

std::expected<bool, QString> ChannelClient::sendCancel(const CancelTicket &ticket)
{
    QString error;
    std::unique_ptr<QTcpSocket> socket(makeSocket(ticket.settings, nullptr, &error));
    if (!socket)
        return std::unexpected(error);
    const QDeadlineTimer deadline(ticket.settings.connectTimeoutMs);
    const QString unreachable = QStringLiteral("无法连接中间层服务器 %1:%2 以取消请求")
                                    .arg(ticket.settings.host)
                                    .arg(ticket.settings.port);
    if (auto *ssl = qobject_cast<QSslSocket *>(socket.get())) {
        ssl->connectToHostEncrypted(ticket.settings.host, ticket.settings.port);
        if (!ssl->waitForEncrypted(int(deadline.remainingTime())))
            return std::unexpected(unreachable);
    } else {
        socket->connectToHost(ticket.settings.host, ticket.settings.port);
        if (!socket->waitForConnected(int(deadline.remainingTime())))
            return std::unexpected(unreachable);
    }
    socket->write(encodeFrame({{Protocol::Type, QString(M::Cancel)},
                               {QLatin1StringView("session"), qint64(ticket.session)},
                               {QLatin1StringView("key"), ticket.key},
                               {Protocol::Id, qint64(ticket.requestId)}}));
    FrameReader reader(MessageSchema::Stream::ToWorkstation, Protocol::SignOnFrameLimit);
    std::optional<bool> running;
    while (!running && !deadline.hasExpired()) {
        if (!socket->bytesAvailable() && !socket->waitForReadyRead(int(deadline.remainingTime())))
            break;
        const auto outcome = reader.read(*socket, [&running](const QCborMap &message) {
            if (message.value(Protocol::Type).toString() == M::Cancelled
                && MessageSchema::check(message, MessageSchema::Stream::ToWorkstation).isEmpty())
                running = message.value(QLatin1StringView("running")).toBool();
            return !running;
        });
        if (outcome == FrameReader::Outcome::Failed)
            break;
    }
    socket->abort();
    if (!running)
        return std::unexpected(QStringLiteral("中间层服务器没有应答取消请求"));
    return *running;
}

void ChannelClient::dropConnection()
{
    m_keepAlive.stop();
    m_signedOn = false;
    {
        const QMutexLocker lock(&m_ticketLock);
        m_cancelKey.clear();
        m_waitingFor = 0;
    }
    m_inbox.clear();
    m_awaited.clear();
    m_stash.clear();
    if (!m_socket)
        return;
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void ChannelClient::connectionClosed()
{
    const bool wasSignedOn = m_signedOn;
    m_signedOn = false;
    m_keepAlive.stop();
    if (!wasSignedOn || m_busy)
        return; // the call under way reports it
    const QString reason
        = m_closeFailure ? m_closeFailure->text : QStringLiteral("与中间层服务器的连接已断开");
    qCWarning(lcChannel).noquote() << "channel to" << m_settings.host << "lost:" << logSafe(reason);
    QMetaObject::invokeMethod(
        this, [this, reason] { emit connectionLost(reason); }, Qt::QueuedConnection);
}

void ChannelClient::readIncoming()
{
    if (m_socket && m_protocolFault.isEmpty()) {
        const auto take = [this](const QCborMap &message) {
            const QString problem
                = MessageSchema::check(message, MessageSchema::Stream::ToWorkstation);
            if (!problem.isEmpty()) {
                m_protocolFault = problem;
                return false;
            }
            if (message.value(Protocol::Type).toString() != M::Page) {
                m_inbox.append({message, nullptr});
                return true;
            }
            // A page in a form other than the plain one, taken the way every page is.
            auto page = ReceivedPage::fromMessage(message);
            if (!page) {
                m_protocolFault = QStringLiteral("a page cannot be read");
                return false;
            }
            m_inbox.append({page->fields(), std::make_shared<ReceivedPage>(std::move(*page))});
            return true;
        };
        const auto takePage = [this](ReceivedPage &&page) {
            m_inbox.append({page.fields(), std::make_shared<ReceivedPage>(std::move(page))});
            return true;
        };
        if (m_reader.read(*m_socket, take, takePage) == FrameReader::Outcome::Failed)
            m_protocolFault = m_reader.error().reason;
    }
    if (m_busy)
        return; // the waiting call takes what came
    // Between calls only a closing word of the server, the answer to a request sent ahead or a
    // stale answer can arrive.
    for (const Incoming &incoming : std::as_const(m_inbox)) {
        const QCborMap &message = incoming.fields;
        if (!message.contains(Protocol::Id)) {
            if (message.value(Protocol::Type).toString() == M::Error) {
                m_closeFailure
                    = serverClosed(message.value(QLatin1StringView("code")).toString(),
                                   message.value(QLatin1StringView("reason")).toString());
            }
            continue;
        }
        if (const quint64 id = quint64(message.value(Protocol::Id).toInteger());
            m_awaited.contains(id))
            m_stash.insert(id, incoming);
    }
    m_inbox.clear();
    if (!m_protocolFault.isEmpty() && m_signedOn) {
        m_closeFailure = Failure{ErrorKind::ProtocolError,
                                 QStringLiteral("与中间层服务器通讯出错：%1").arg(m_protocolFault)};
        m_socket->abort(); // reported through connectionClosed()
    }
}

std::expected<ChannelClient::Incoming, ChannelClient::Failure>
ChannelClient::awaitMessage(std::optional<quint64> id, QDeadlineTimer deadline)
{
    for (;;) {
        while (!m_inbox.isEmpty()) {
            Incoming incoming = m_inbox.takeFirst();
            const QCborMap &message = incoming.fields;
            const bool hasId = message.contains(Protocol::Id);
            if (!hasId && message.value(Protocol::Type).toString() == M::Error)
                return incoming; // the server's last word
            if (!id)
                return incoming;
            if (hasId) {
                const quint64 got = quint64(message.value(Protocol::Id).toInteger());
                if (got == *id)
                    return incoming;
                if (m_awaited.contains(got)) {
                    m_stash.insert(got, std::move(incoming)); // a request sent ahead, taken later
                    continue;
                }
            }
            // An answer nobody waits for any more (a keep-alive's, a closed cursor's).
        }
        if (!m_protocolFault.isEmpty())
            return std::unexpected(
                Failure{ErrorKind::ProtocolError,
                        QStringLiteral("与中间层服务器通讯出错：%1").arg(m_protocolFault)});
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return std::unexpected(m_closeFailure.value_or(
                Failure{ErrorKind::Dropped, QStringLiteral("与中间层服务器的连接已断开")}));
        if (deadline.hasExpired())
            return std::unexpected(
                Failure{ErrorKind::TimedOut,
                        QStringLiteral("中间层服务器在 %1 秒内没有应答，连接已断开")
                            .arg(m_settings.requestTimeoutMs / 1000.0)});
        m_socket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

std::expected<QCborMap, QString>
ChannelClient::request(QLatin1StringView type, QCborMap fields, QLatin1StringView answerType)
{
    const auto id = send(type, std::move(fields), Answer::Awaited);
    if (!id)
        return std::unexpected(id.error());
    return receive(*id, type, answerType);
}

std::expected<quint64, QString>
ChannelClient::send(QLatin1StringView type, QCborMap fields, Answer answer)
{
    if (!isConnected()) {
        return fail<quint64>(m_closeFailure.value_or(
            Failure{ErrorKind::NotConnected, QStringLiteral("没有连接中间层服务器")}));
    }
    const quint64 id = m_nextId++;
    fields.insert(Protocol::Type, QString(type));
    fields.insert(Protocol::Id, qint64(id));
    const QByteArray frame = encodeFrame(fields);
    if (frame.size() - Protocol::HeaderSize > m_serverMaxFrame) {
        return fail<quint64>({ErrorKind::RequestFailed,
                              QStringLiteral("请求有 %1 字节，超过了中间层服务器接受的上限 %2 字节")
                                  .arg(frame.size() - Protocol::HeaderSize)
                                  .arg(m_serverMaxFrame)});
    }
    if (answer == Answer::Later)
        m_awaited.insert(id);
    m_lastSent.start(); // a request keeps the session alive too
    m_socket->write(frame);
    return id;
}

std::expected<QCborMap, QString>
ChannelClient::receive(quint64 id, QLatin1StringView type, QLatin1StringView answerType)
{
    auto answer = receiveMessage(id, type, answerType);
    if (!answer)
        return std::unexpected(answer.error());
    return std::move(answer->fields);
}

std::expected<ChannelClient::Incoming, QString>
ChannelClient::receiveMessage(quint64 id, QLatin1StringView type, QLatin1StringView answerType)
{
    std::expected<Incoming, Failure> answer;
    if (auto kept = m_stash.find(id); kept != m_stash.end()) {
        answer = std::move(*kept);
        m_stash.erase(kept);
    } else {
        BusyScope busy(m_busy);
        {
            const QMutexLocker lock(&m_ticketLock);
            m_waitingFor = id;
        }
        answer = awaitMessage(id, QDeadlineTimer(m_settings.requestTimeoutMs));
        const QMutexLocker lock(&m_ticketLock);
        m_waitingFor = 0;
    }
    m_awaited.remove(id);
    if (!answer) {
        dropConnection();
        return fail<Incoming>(answer.error());
    }
    const QCborMap &fields = answer->fields;
    const QString got = fields.value(Protocol::Type).toString();
    if (got == M::Error) {
        const QString code = fields.value(QLatin1StringView("code")).toString();
        const QString reason = fields.value(QLatin1StringView("reason")).toString();
        if (!fields.contains(Protocol::Id)) {
            dropConnection();
            return fail<Incoming>(serverClosed(code, reason));
        }
        return fail<Incoming>({ErrorKind::RequestFailed, requestRefusal(code, reason)});
    }
    if (got != answerType) {
        dropConnection();
        return fail<Incoming>(
            {ErrorKind::ProtocolError,
             QStringLiteral("与中间层服务器通讯出错：对“%1”的应答是“%2”").arg(QString(type), got)});
    }
    m_lastErrorKind = ErrorKind::None;
    m_lastError.clear();
    return std::move(*answer);
}

void ChannelClient::sendKeepAlive()
{
    if (!isConnected() || m_busy)
        return;
    // A request sent since keeps the session alive: the next ping is due a period after it.
    // (Read from the clock here rather than by restarting the timer with every request.)
    if (const qint64 since = m_lastSent.elapsed(); since < m_keepAliveMs) {
        m_keepAlive.start(int(m_keepAliveMs - since));
        return;
    }
    m_socket->write(
        encodeFrame({{Protocol::Type, QString(M::Ping)}, {Protocol::Id, qint64(m_nextId++)}}));
    m_lastSent.start();
    m_keepAlive.start(m_keepAliveMs);
}

std::expected<QList<AccountSet>, QString> ChannelClient::listAccountSets()
{
    const auto answer = request(M::ListAccountSets, {}, M::AccountSets);
    if (!answer)
        return std::unexpected(answer.error());
    QList<AccountSet> sets;
    for (const QCborValue &item : answer->value(QLatin1StringView("accountSets")).toArray()) {
        const QCborMap entry = item.toMap();
        sets.append({int(entry.value(QLatin1StringView("key")).toInteger()),
                     entry.value(QLatin1StringView("number")).toString(),
                     entry.value(QLatin1StringView("name")).toString()});
    }
    return sets;
}

std::expected<void, QString> ChannelClient::selectAccountSet(int key)
{
    const auto answer
        = request(M::SelectAccountSet, {{QLatin1StringView("accountSet"), key}}, M::Done);
    if (!answer)
        return std::unexpected(answer.error());
    m_selectedAccountSet = key;
    return {};
}

std::expected<std::shared_ptr<ReceivedPage>, QString>
ChannelClient::checkedPage(const Incoming &answer, int columnCount)
{
    if (!answer.page) {
        dropConnection();
        return fail<std::shared_ptr<ReceivedPage>>(
            {ErrorKind::ProtocolError, QStringLiteral("与中间层服务器通讯出错：查询结果没有行")});
    }
    if (const auto width = answer.page->widthOtherThan(columnCount)) {
        dropConnection();
        return fail<std::shared_ptr<ReceivedPage>>(
            {ErrorKind::ProtocolError,
             QStringLiteral("与中间层服务器通讯出错：一行有 %1 个值，而列有 %2 个")
                 .arg(*width)
                 .arg(columnCount)});
    }
    return answer.page;
}

std::expected<std::unique_ptr<ChannelCursor>, QString> ChannelClient::openCursor(const QString &sql,
                                                                                 int pageRows)
{
    const auto id = send(
        M::OpenCursor,
        {{QLatin1StringView("sql"), sql}, {QLatin1StringView("pageRows"), qMax(1, pageRows)}},
        Answer::Awaited);
    if (!id)
        return std::unexpected(id.error());
    const auto answer = receiveMessage(*id, M::OpenCursor, M::Page);
    if (!answer)
        return std::unexpected(answer.error());
    if (!answer->page || !answer->page->columns()) {
        dropConnection();
        return fail<std::unique_ptr<ChannelCursor>>(
            {ErrorKind::ProtocolError, QStringLiteral("与中间层服务器通讯出错：查询结果没有列")});
    }
    const QStringList columns = *answer->page->columns();
    auto rows = checkedPage(*answer, int(columns.size()));
    if (!rows)
        return std::unexpected(rows.error());
    std::unique_ptr<ChannelCursor> cursor(
        new ChannelCursor(this, (*rows)->cursor(), m_generation, columns));
    cursor->m_serverAtEnd = (*rows)->atEnd();
    cursor->m_page = std::move(*rows);
    return cursor;
}

std::expected<std::shared_ptr<ReceivedPage>, QString>
ChannelClient::fetchPage(quint64 cursorId,
                         quint64 generation,
                         qsizetype pageRows,
                         int columnCount,
                         bool *atEnd,
                         std::optional<quint64> *ahead)
{
    const std::optional<quint64> sentAhead = std::exchange(*ahead, std::nullopt);
    if (generation != m_generation || !isConnected()) {
        return fail<std::shared_ptr<ReceivedPage>>(
            {ErrorKind::NotConnected, QStringLiteral("打开查询的连接已经断开，查询结果已失效")});
    }
    const QCborMap fetch{{QLatin1StringView("cursor"), qint64(cursorId)},
                         {QLatin1StringView("pageRows"), qint64(qMax<qsizetype>(1, pageRows))}};
    const auto id = sentAhead ? *sentAhead : send(M::Fetch, fetch, Answer::Awaited);
    if (!id)
        return std::unexpected(id.error());
    const auto answer = receiveMessage(*id, M::Fetch, M::Page);
    if (!answer)
        return std::unexpected(answer.error());
    if (!answer->page || answer->page->cursor() != cursorId) {
        dropConnection();
        return fail<std::shared_ptr<ReceivedPage>>(
            {ErrorKind::ProtocolError,
             QStringLiteral("与中间层服务器通讯出错：收到了别的查询的结果")});
    }
    *atEnd = answer->page->atEnd();
    // A cursor read past its first page is being read through: the server reads the next page
    // while this one is decoded and taken in. Not sending it is no fault; the next fetch asks.
    if (!*atEnd) {
        if (const auto next = send(M::Fetch, fetch, Answer::Later))
            *ahead = *next;
    }
    return checkedPage(*answer, columnCount);
}

void ChannelClient::closeCursor(quint64 cursorId, quint64 generation, std::optional<quint64> ahead)
{
    if (generation != m_generation || !isConnected())
        return;
    if (ahead) {
        // Its page is dropped when it comes.
        m_awaited.remove(*ahead);
        m_stash.remove(*ahead);
    }
    // Not waited for: the answer is dropped when it comes.
    m_socket->write(encodeFrame({{Protocol::Type, QString(M::CloseCursor)},
                                 {Protocol::Id, qint64(m_nextId++)},
                                 {QLatin1StringView("cursor"), qint64(cursorId)}}));
}

std::expected<RowSet, QString> ChannelClient::query(const QString &sql)
{
    auto cursor = openCursor(sql, m_settings.pageRows);
    if (!cursor)
        return std::unexpected(cursor.error());
    RowSet result;
    result.columns = (*cursor)->columns();
    while (!(*cursor)->atEnd()) {
        auto rows = (*cursor)->fetch(m_settings.pageRows);
        if (!rows)
            return std::unexpected(rows.error());
        result.rows.append(std::move(*rows));
    }
    return result;
}

std::expected<QVariant, QString> ChannelClient::scalar(const QString &sql)
{
    const auto answer = request(M::Scalar, {{QLatin1StringView("sql"), sql}}, M::Value);
    if (!answer)
        return std::unexpected(answer.error());
    return *decodeValue(answer->value(QLatin1StringView("value")));
}

std::expected<void, QString> ChannelClient::execute(const QStringList &batches, ExecuteMode mode)
{
    QCborArray array;
    for (const QString &batch : batches)
        array.append(batch);
    const auto answer
        = request(M::Execute,
                  {{QLatin1StringView("batches"), array},
                   {QLatin1StringView("transaction"), mode == ExecuteMode::OneTransaction}},
                  M::Done);
    if (!answer)
        return std::unexpected(answer.error());
    return {};
}

std::expected<QDateTime, QString> ChannelClient::serverDateTime()
{
    const auto answer = request(M::ServerTime, {}, M::Time);
    if (!answer)
        return std::unexpected(answer.error());
    return answer->value(QLatin1StringView("dateTime")).toDateTime();
}

std::expected<void, QString> ChannelClient::setWorkstation(const QString &computer)
{
    const auto answer
        = request(M::Workstation, {{QLatin1StringView("computer"), computer}}, M::Done);
    if (!answer)
        return std::unexpected(answer.error());
    return {};
}

std::expected<RowSet, QString> ChannelClient::listSessions()
{
    const auto answer = request(M::ListSessions, {}, M::Sessions);
    if (!answer)
        return std::unexpected(answer.error());
    RowSet sessions;
    for (const QCborValue &column : answer->value(QLatin1StringView("columns")).toArray())
        sessions.columns << column.toString();
    // A short list, decoded from its map (it is no page, so the schema has checked its values).
    for (const QCborValue &item : answer->value(QLatin1StringView("rows")).toArray()) {
        const QCborArray values = item.toArray();
        if (values.size() != sessions.columns.size()) {
            dropConnection();
            return fail<RowSet>(
                {ErrorKind::ProtocolError,
                 QStringLiteral("与中间层服务器通讯出错：一行有 %1 个值，而列有 %2 个")
                     .arg(values.size())
                     .arg(sessions.columns.size())});
        }
        Row row;
        row.reserve(values.size());
        for (const QCborValue &value : values)
            row.append(*decodeValue(value));
        sessions.rows.append(std::move(row));
    }
    return sessions;
}

std::expected<void, QString> ChannelClient::postNotice(const BillNotice &notice,
                                                       const QString &userNumber)
{
    const auto answer = request(M::PostNotice,
                                {{QLatin1StringView("tranType"), notice.tranType},
                                 {QLatin1StringView("interId"), notice.interId},
                                 {QLatin1StringView("billNo"), notice.billNo},
                                 {QLatin1StringView("user"), userNumber}},
                                M::Done);
    if (!answer)
        return std::unexpected(answer.error());
    return {};
}

std::expected<void, QString> ChannelClient::ping()
{
    const auto answer = request(M::Ping, {}, M::Pong);
    if (!answer)
        return std::unexpected(answer.error());
    return {};
}

std::expected<std::optional<PublishedRelease>, QString> ChannelClient::newestRelease()
{
    const auto answer = request(M::NewestRelease, {}, M::Release);
    if (!answer)
        return std::unexpected(answer.error());
    if (!answer->contains(QLatin1StringView("manifest")))
        return std::optional<PublishedRelease>();
    return PublishedRelease{answer->value(QLatin1StringView("manifest")).toByteArray(),
                            answer->value(QLatin1StringView("signature")).toByteArray()};
}

std::expected<QByteArray, QString> ChannelClient::releaseChunk(const QString &version,
                                                               const QString &path,
                                                               qint64 offset,
                                                               qint64 length)
{
    const auto answer = request(M::ReleaseChunk,
                                {{QLatin1StringView("version"), version},
                                 {QLatin1StringView("path"), path},
                                 {QLatin1StringView("offset"), qMax<qint64>(0, offset)},
                                 {QLatin1StringView("length"), qMax<qint64>(0, length)}},
                                M::Chunk);
    if (!answer)
        return std::unexpected(answer.error());
    return answer->value(QLatin1StringView("data")).toByteArray();
}

} // namespace Tarvo::Channel
