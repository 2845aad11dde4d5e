#include "WaitWithoutInput.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace Tarvo::MidTier {

namespace {
// What the worker hands back; shared, since the waiter may give up before the worker ends.
struct Handover
{
    QString result;
    std::atomic<bool> done = false;
};
} // namespace

std::optional<QString> waitWithoutInput(std::function<QString()> work, int limitMs)
{
    auto handover = std::make_shared<Handover>();
    QThread *thread = QThread::create([work = std::move(work), handover] {
        handover->result = work();
        handover->done.store(true, std::memory_order_release);
    });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    // Freed once it has ended, also when the wait gave up on it.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!handover->done.load(std::memory_order_acquire))
        return std::nullopt;
    return handover->result;
}

} // namespace Tarvo::MidTier
