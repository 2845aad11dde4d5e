#pragma once

#include "CacheService.h"
#include "core_global.h"

#include <QObject>

namespace Tarvo {

// IBillNotifier for cache packages: announce() may be called from any thread; the handler
// always runs on the thread of this object (the user-interface thread), one call per notice,
// in the order announced.
class TARVO_CORE_EXPORT BillNotifier : public QObject, public IBillNotifier
{
    Q_OBJECT
    Q_INTERFACES(IBillNotifier)

public:
    explicit BillNotifier(QObject *parent = nullptr);

    void SetOnBillNotify(TBillNotifyEvent handler) override;

    void announce(int tranType, int interId, const QString &billNo);

private:
    void deliver(int tranType, int interId, const QString &billNo);

    TBillNotifyEvent m_handler;
};

} // namespace Tarvo
