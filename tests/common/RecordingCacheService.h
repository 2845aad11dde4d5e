#pragma once

#include "CacheService.h"

#include <QObject>

// A cache object that records what the shell asks of it.
class RecordingCacheObject final : public QObject, public IBillNotifier, public ICacheListener
{
    Q_OBJECT
    Q_INTERFACES(IBillNotifier ICacheListener)

public:
    TBillNotifyEvent handler;
    int handlersSet = 0;
    int stops = 0;

    void SetOnBillNotify(TBillNotifyEvent event) override
    {
        handler = std::move(event);
        ++handlersSet;
    }
    void SetClientID(const QByteArray &) override {}
    void SetHost(const QString &) override {}
    void SetPort(int) override {}
    void Start() override {}
    void Stop() override { ++stops; }
};

class RecordingCacheService final : public ICacheService
{
public:
    RecordingCacheObject object;
    QObject *GetObject() override { return &object; }
};
