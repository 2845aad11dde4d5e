#include "NoticeConnection.h"

#include "ChannelLog.h"
#include "MessageSchema.h"
#include "Protocol.h"

#include <QCborMap>
#include <QTcpSocket>

namespace Tarvo::Channel {

namespace {
namespace M = Protocol::Msg;
namespace E = Protocol::Error;
constexpr int CloseFlushMs = 5000;
} // namespace

NoticeConnection::NoticeConnection(QTcpSocket *socket, SessionCheck check, int helloTimeoutMs)
    : m_socket(socket)
    , m_check(std::move(check))
    , m_reader(MessageSchema::Stream::ToNoticePort, Protocol::SignOnFrameLimit)
{
    m_peer = socket->peerAddress();
    socket->setParent(this);
    socket->setReadBufferSize(Protocol::SignOnFrameLimit);
    connect(socket, &QTcpSocket::readyRead, this, &NoticeConnection::readFrames);
    connect(socket, &QTcpSocket::disconnected, this, &NoticeConnection::connectionClosed);
    m_helloTimer.setSingleShot(true);
    connect(&m_helloTimer, &QTimer::timeout, this, [this] {
        closeWith(QString(E::SignOnTimeout), QStringLiteral("no \"listen\" in time"));
    });
    if (socket->state() != QAbstractSocket::ConnectedState) {
        QMetaObject::invokeMethod(this, &NoticeConnection::connectionClosed, Qt::QueuedConnection);
        return;
    }
    m_helloTimer.start(helloTimeoutMs);
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &NoticeConnection::readFrames, Qt::QueuedConnection);
}

void NoticeConnection::readFrames()
{
    if (!m_socket || m_closing)
        return;
    const FrameReader::Outcome outcome = m_reader.read(*m_socket, [this](const QCborMap &message) {
        handleMessage(message);
        return m_socket && !m_closing;
    });
    if (outcome == FrameReader::Outcome::Failed)
        closeWith(m_reader.error().code, m_reader.error().reason);
}

void NoticeConnection::handleMessage(const QCborMap &message)
{
    const QString type = message.value(Protocol::Type).toString();
    if (m_accepted && type == M::Listen) {
        closeWith(QString(E::OutOfState), QStringLiteral("\"listen\" sent twice"));
        return;
    }
    const QString problem = MessageSchema::check(message, MessageSchema::Stream::ToNoticePort);
    if (!problem.isEmpty()) {
        closeWith(QString(E::Malformed), problem);
        return;
    }
    m_clientId = message.value(QLatin1StringView("clientId")).toByteArray();
    m_token = message.value(QLatin1StringView("token")).toByteArray();
    if (!m_check(m_clientId, m_token)) {
        qCWarning(lcChannelAudit).noquote()
            << "notice listener refused: client" << clientDigest(m_clientId) << "from"
            << m_peer.toString() << "has no signed-on session with a signed-in user and that notice token";
        closeWith(QString(E::UnknownClient),
                  QStringLiteral("no signed-on session with a signed-in user has this client "
                                 "identifier and notice token"));
        return;
    }
    m_helloTimer.stop();
    m_accepted = true;
    m_socket->write(encodeFrame({{Protocol::Type, QString(M::Listening)}}));
    emit accepted(this);
}

void NoticeConnection::sendNotice(const BillNotice &notice)
{
    if (!m_accepted || m_closing || !m_socket)
        return;
    m_socket->write(encodeFrame({{Protocol::Type, QString(M::Bill)},
                                 {QLatin1StringView("tranType"), notice.tranType},
                                 {QLatin1StringView("interId"), notice.interId},
                                 {QLatin1StringView("billNo"), notice.billNo}}));
}

void NoticeConnection::closeWith(const QString &code, const QString &reason)
{
    if (m_closing)
        return;
    m_closing = true;
    m_helloTimer.stop();
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        QMetaObject::invokeMethod(this, &NoticeConnection::connectionClosed, Qt::QueuedConnection);
        return;
    }
    m_socket->write(encodeFrame({{Protocol::Type, QString(M::Error)},
                                 {QLatin1StringView("code"), code},
                                 {QLatin1StringView("reason"), reason}}));
    m_socket->disconnectFromHost();
    QTimer::singleShot(CloseFlushMs, this, [this] {
        if (m_socket)
            m_socket->abort();
    });
}

void NoticeConnection::connectionClosed()
{
    if (m_closed)
        return;
    m_closed = true;
    m_closing = true;
    m_helloTimer.stop();
    emit closed(this);
}

} // namespace Tarvo::Channel
