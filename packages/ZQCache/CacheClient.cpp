#include "CacheClient.h"

#include "BillNoticeFrame.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCache, "tarvo.cache", QtWarningMsg)

CacheClient::CacheClient(QObject *parent)
    : BillNotifier(parent)
{}

CacheClient::~CacheClient()
{
    Stop();
}

void CacheClient::SetClientID(const QByteArray &clientId)
{
    m_clientId = clientId;
}

void CacheClient::SetHost(const QString &host)
{
    m_host = host;
}

void CacheClient::SetPort(int port)
{
    m_port = port;
}

bool CacheClient::isListening() const
{
    return m_socket && m_socket->state() != QAbstractSocket::UnconnectedState;
}

void CacheClient::Start()
{
    Stop();
    if (m_host.isEmpty() || m_port <= 0)
        return;
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_socket->write(Tarvo::Wire::helloFrame(m_clientId));
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &CacheClient::readNotices);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // Notices are a convenience: a lost listener costs the popups, not the session.
        qCWarning(lcCache) << "cache listener:" << m_socket->errorString();
    });
    m_socket->connectToHost(m_host, quint16(m_port));
}

void CacheClient::Stop()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
    m_buffer.clear();
}

void CacheClient::readNotices()
{
    m_buffer += m_socket->readAll();
    bool broken = false;
    while (const auto payload = Tarvo::Wire::takeFrame(m_buffer, &broken)) {
        if (const auto notice = Tarvo::Wire::readBillNotice(*payload))
            announce(notice->tranType, notice->interId, notice->billNo);
    }
    if (broken) {
        qCWarning(lcCache) << "cache listener: malformed frame, listener stopped";
        Stop();
    }
}
