#include "BillNotifier.h"

#include <QThread>

namespace Tarvo {

BillNotifier::BillNotifier(QObject *parent)
    : QObject(parent)
{}

void BillNotifier::SetOnBillNotify(TBillNotifyEvent handler)
{
    m_handler = std::move(handler);
}

void BillNotifier::announce(int tranType, int interId, const QString &billNo)
{
    if (QThread::currentThread() == thread()) {
        deliver(tranType, interId, billNo);
        return;
    }
    QMetaObject::invokeMethod(this, [this, tranType, interId, billNo] {
        deliver(tranType, interId, billNo);
    }, Qt::QueuedConnection);
}

void BillNotifier::deliver(int tranType, int interId, const QString &billNo)
{
    if (m_handler)
        m_handler(this, tranType, interId, billNo);
}

} // namespace Tarvo
