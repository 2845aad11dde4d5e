#pragma once

#include "BillNotifier.h"

#include <QByteArray>
#include <QPointer>
#include <QTcpSocket>

// The object behind the cache service: announces bills to the signed-in user and, in middle-tier
// mode, listens to the application server for them. Started only by the middle-tier login;
// Stop() is harmless whether or not it ever started.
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
    void Start() override;
    void Stop() override;

    bool isListening() const;

private:
    void readNotices();

    QByteArray m_clientId;
    QString m_host;
    int m_port = 0;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_buffer;
};
