#include "NoticeListener.h"

#include "ChannelLog.h"
#include "MessageSchema.h"
#include "Protocol.h"

#include <QCborMap>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

namespace Tarvo::Channel {

namespace {
namespace M = Protocol::Msg;
} // namespace

NoticeListener::NoticeListener(QObject *parent)
    : QObject(parent)
    , m_reader(MessageSchema::Stream::ToListener, Protocol::SignOnFrameLimit)
{}

NoticeListener::~NoticeListener()
{
    stop();
}

bool NoticeListener::isActive() const
{
    return m_socket && m_socket->state() != QAbstractSocket::UnconnectedState;
}

void NoticeListener::start(const Settings &settings)
{
    stop();
    m_reader.reset(Protocol::SignOnFrameLimit);
    const QByteArray hello = encodeFrame({{Protocol::Type, QString(M::Listen)},
                                          {QLatin1StringView("clientId"), settings.clientId},
                                          {QLatin1StringView("token"), settings.token}});
    QTcpSocket *socket = nullptr;
    if (settings.tls) {
        auto *ssl = new QSslSocket(this);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!settings.caFile.isEmpty())
            configuration.setCaCertificates(QSslCertificate::fromPath(settings.caFile, QSsl::Pem));
        ssl->setSslConfiguration(configuration);
        connect(ssl, &QSslSocket::encrypted, this, [ssl, hello] { ssl->write(hello); });
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, this, [socket, hello] { socket->write(hello); });
    }
    m_socket = socket;
    connect(socket, &QTcpSocket::readyRead, this, &NoticeListener::readFrames);
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        if (socket == m_socket)
            fail(socket->errorString());
    });
    if (auto *ssl = qobject_cast<QSslSocket *>(socket))
        ssl->connectToHostEncrypted(settings.host, settings.port);
    else
        socket->connectToHost(settings.host, settings.port);
}

void NoticeListener::stop()
{
    m_listening = false;
    if (!m_socket)
        return;
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void NoticeListener::fail(const QString &reason)
{
    qCWarning(lcChannel).noquote() << "notice listener stopped:" << logSafe(reason);
    stop();
    emit stopped(reason);
}

void NoticeListener::readFrames()
{
    if (!m_socket)
        return;
    const FrameReader::Outcome outcome = m_reader.read(
        *m_socket, [this](const QCborMap &message) { return handleMessage(message); });
    if (outcome == FrameReader::Outcome::Failed)
        fail(m_reader.error().reason);
}

// Whether to read on: not after a failure, nor once a slot has stopped the listener.
bool NoticeListener::handleMessage(const QCborMap &message)
{
    const QString problem = MessageSchema::check(message, MessageSchema::Stream::ToListener);
    if (!problem.isEmpty()) {
        fail(problem);
        return false;
    }
    const QString type = message.value(Protocol::Type).toString();
    if (type == M::Error) {
        fail(message.value(QLatin1StringView("reason")).toString());
        return false;
    }
    if (type == M::Listening) {
        m_listening = true;
        emit listening();
        return m_socket != nullptr;
    }
    // A bill; the server sends none before it has taken the listener.
    if (!m_listening) {
        fail(QStringLiteral("a bill arrived before the server took the listener"));
        return false;
    }
    emit noticeReceived({int(message.value(QLatin1StringView("tranType")).toInteger()),
                         int(message.value(QLatin1StringView("interId")).toInteger()),
                         message.value(QLatin1StringView("billNo")).toString()});
    return m_socket != nullptr;
}

} // namespace Tarvo::Channel
