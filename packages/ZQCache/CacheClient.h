#pragma once

#include "BillNotifier.h"
#include "NoticeListener.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

namespace Tarvo::Cache {

// The object behind the cache service: announces bills to the signed-in user and, in middle-tier
// mode, listens on the application server's notice port for them. Started only by the
// middle-tier login; Stop() is harmless whether or not it ever started.
//
// Once started the listener keeps itself going until Stop(): whenever it stops (the server
// restarted, the network went away, the server refused it while the workstation's channel
// session was not back yet) it starts again after a delay that doubles from retryFirstMs up to
// retryMaxMs, with some jitter so that the workstations of a site do not all come back at once.
// A listener the server has taken resets the delay.
class CacheClient final : public BillNotifier, public ICacheListener
{
    Q_OBJECT
    Q_INTERFACES(IBillNotifier ICacheListener)
    Q_PROPERTY(int retryFirstMs READ retryFirstMs WRITE setRetryFirstMs)
    Q_PROPERTY(int retryMaxMs READ retryMaxMs WRITE setRetryMaxMs)
    Q_PROPERTY(bool listening READ isServerListening)

public:
    explicit CacheClient(QObject *parent = nullptr);
    ~CacheClient() override;

    void SetClientID(const QByteArray &clientId) override;
    void SetHost(const QString &host) override;
    void SetPort(int port) override;
    // Listens for the bills of the user the login has just signed in on the channel session.
    // Each attempt presents the session's notice token as the data-access layer's channel has it
    // then, so the listener follows the channel when it connects anew.
    void Start() override;
    void Stop() override;

    // Connecting or connected, or waiting to try again.
    bool isListening() const;
    // The server has taken the listener.
    bool isServerListening() const { return m_listener.isListening(); }

    int retryFirstMs() const { return m_retryFirstMs; }
    void setRetryFirstMs(int ms) { m_retryFirstMs = qMax(1, ms); }
    int retryMaxMs() const { return m_retryMaxMs; }
    void setRetryMaxMs(int ms) { m_retryMaxMs = qMax(1, ms); }

private:
    void listen();
    void listenerStopped(const QString &reason);

    QByteArray m_clientId;
    QString m_host;
    int m_port = 0;
    Tarvo::Channel::NoticeListener::Settings m_settings;
    bool m_started = false;
    int m_retryFirstMs = 1000;
    int m_retryMaxMs = 30000;
    int m_nextDelayMs = 0;
    QTimer m_retry;
    Tarvo::Channel::NoticeListener m_listener;
};

} // namespace Tarvo::Cache
