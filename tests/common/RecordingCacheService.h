#pragma once

#include "CacheService.h"

#include <QObject>
#include <QStringList>

// A cache object that records what the shell asks of it.
class RecordingCacheObject final : public QObject, public IBillNotifier, public ICacheListener
{
    Q_OBJECT
    Q_INTERFACES(IBillNotifier ICacheListener)

public:
    TBillNotifyEvent handler;
    int handlersSet = 0;
    int stops = 0;
    QStringList calls;          // what the listener was asked, in order (Stop aside)
    QStringList *log = nullptr; // a log shared with others, when set

    void SetOnBillNotify(TBillNotifyEvent event) override
    {
        handler = std::move(event);
        ++handlersSet;
    }
    void SetClientID(const QByteArray &clientId) override
    {
        note(QStringLiteral("SetClientID(%1)").arg(QString::fromLatin1(clientId.toHex())));
    }
    void SetHost(const QString &host) override { note(QStringLiteral("SetHost(%1)").arg(host)); }
    void SetPort(int port) override { note(QStringLiteral("SetPort(%1)").arg(port)); }
    void Start() override { note(QStringLiteral("Start")); }
    void Stop() override { ++stops; }

private:
    void note(const QString &call)
    {
        calls << call;
        if (log)
            *log << call;
    }
};

class RecordingCacheService final : public ICacheService
{
public:
    RecordingCacheObject object;
    QObject *GetObject() override { return &object; }
};
