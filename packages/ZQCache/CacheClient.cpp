#include "CacheClient.h"

#include "DBAccess.h"
#include "Global.h"
#include "ZQConfiguration.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

namespace Tarvo::Cache {

Q_LOGGING_CATEGORY(lcCache, "tarvo.cache", QtWarningMsg)

CacheClient::CacheClient(QObject *parent)
    : BillNotifier(parent)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &CacheClient::listen);
    connect(&m_listener,
            &Tarvo::Channel::NoticeListener::noticeReceived,
            this,
            [this](const Tarvo::Channel::BillNotice &notice) {
                announce(notice.tranType, notice.interId, notice.billNo);
            });
    connect(&m_listener, &Tarvo::Channel::NoticeListener::listening, this, [this] {
        m_nextDelayMs = m_retryFirstMs;
    });
    connect(&m_listener, &Tarvo::Channel::NoticeListener::stopped, this,
            &CacheClient::listenerStopped);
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
    return m_started && (m_listener.isActive() || m_retry.isActive());
}

void CacheClient::Start()
{
    Stop();
    if (m_host.isEmpty() || m_port <= 0 || m_port > 65535)
        return;
    const TZQConfiguration &configuration = Global().GetConfiguration();
    m_settings = {};
    m_settings.host = m_host;
    m_settings.port = quint16(m_port);
    m_settings.clientId = m_clientId;
    m_settings.tls = configuration.channelTls();
    m_settings.caFile = configuration.channelCaFile();
    m_started = true;
    m_nextDelayMs = m_retryFirstMs;
    listen();
}

void CacheClient::Stop()
{
    m_started = false;
    m_retry.stop();
    m_listener.stop();
}

void CacheClient::listen()
{
    if (!m_started)
        return;
    if (const std::shared_ptr<IDBAccess> access = Global().GetDBAccess())
        m_settings.token = access->GetChannel().NoticeToken;
    m_listener.start(m_settings);
}

void CacheClient::listenerStopped(const QString &reason)
{
    if (!m_started)
        return;
    // Notices are a convenience: a lost listener costs the popups, not the session. It comes
    // back by itself.
    const int jitter = int(QRandomGenerator::global()->bounded(m_nextDelayMs / 4 + 1));
    const int delay = m_nextDelayMs - m_nextDelayMs / 8 + jitter;
    qCWarning(lcCache).noquote() << "cache listener stopped:" << reason << "- trying again in"
                                 << delay << "ms";
    m_retry.start(delay);
    m_nextDelayMs = qMin(m_retryMaxMs, m_nextDelayMs * 2);
}

} // namespace Tarvo::Cache
