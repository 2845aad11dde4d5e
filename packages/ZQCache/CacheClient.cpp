#include "CacheClient.h"

#include "Global.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCache, "tarvo.cache", QtWarningMsg)

CacheClient::CacheClient(QObject *parent)
    : BillNotifier(parent)
{
    connect(&m_listener,
            &Tarvo::Channel::NoticeListener::noticeReceived,
            this,
            [this](const Tarvo::Channel::BillNotice &notice) {
                announce(notice.tranType, notice.interId, notice.billNo);
            });
    connect(&m_listener, &Tarvo::Channel::NoticeListener::stopped, this, [](const QString &reason) {
        // Notices are a convenience: a lost listener costs the popups, not the session.
        qCWarning(lcCache).noquote() << "cache listener stopped:" << reason;
    });
}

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
    return m_listener.isActive();
}

void CacheClient::Start()
{
    Stop();
    if (m_host.isEmpty() || m_port <= 0 || m_port > 65535)
        return;
    Tarvo::Channel::NoticeListener::Settings settings;
    settings.host = m_host;
    settings.port = quint16(m_port);
    settings.clientId = m_clientId;
    settings.userNumber = Global().GetUser().Number;
    m_listener.start(settings);
}

void CacheClient::Stop()
{
    m_listener.stop();
}
