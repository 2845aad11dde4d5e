#pragma once

#include "BillNotifier.h"
#include "NoticeListener.h"

#include <QByteArray>
#include <QString>

// The object behind the cache service: announces bills to the signed-in user and, in middle-tier
// mode, listens on the application server's notice port for them. Started only by the
// middle-tier login; Stop() is harmless whether or not it ever started.
class CacheClient final : public BillNotifier, public ICacheListener
{
    Q_OBJECT
    Q_INTERFACES(IBillNotifier ICacheListener)

public:
    explicit CacheClient(QObject *parent = nullptr);
    ~CacheClient() override;

    void SetClientID(const QByteArray &clientId) override;
    void SetHost(const QString &host) override;
    void SetPort(int port) override;
    // Listens for the bills of the user the login has just signed in (its number, as the login
    // profile holds it).
    void Start() override;
    void Stop() override;

    bool isListening() const;

private:
    QByteArray m_clientId;
    QString m_host;
    int m_port = 0;
    Tarvo::Channel::NoticeListener m_listener;
};
