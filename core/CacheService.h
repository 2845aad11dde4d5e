#pragma once

// The cache package's contract with the shell. TGlobal::GetCacheService hands out the
// ICacheService; its GetObject() is asked with qobject_cast for the two optional interfaces,
// and a call is skipped when the object does not offer one.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

// Announces a bill to the signed-in user: (ignored, bill type id, bill's internal id, bill number).
// Always called on the user-interface thread.
using TBillNotifyEvent = std::function<void(void *sender, int TranType, int InterID, const QString &BillNo)>;

class ICacheService
{
public:
    virtual ~ICacheService() = default;
    // The object that implements the service.
    virtual QObject *GetObject() = 0;
};

class IBillNotifier
{
public:
    virtual ~IBillNotifier() = default;
    virtual void SetOnBillNotify(TBillNotifyEvent handler) = 0;
};

class ICacheListener
{
public:
    virtual ~ICacheListener() = default;
    virtual void SetClientID(const QByteArray &clientId) = 0;
    virtual void SetHost(const QString &host) = 0;
    virtual void SetPort(int port) = 0;
    virtual void Start() = 0;
    // Harmless on a listener that never started or has already stopped.
    virtual void Stop() = 0;
};

#define IBillNotifier_iid "{915FC2D3-0E35-4DBA-B8CE-96A21437D598}"
#define ICacheListener_iid "{967CC819-76F0-463E-99A0-F4670CCDABC2}"
Q_DECLARE_INTERFACE(IBillNotifier, IBillNotifier_iid)
Q_DECLARE_INTERFACE(ICacheListener, ICacheListener_iid)
