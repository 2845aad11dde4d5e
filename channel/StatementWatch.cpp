#include "StatementWatch.h"

#include "RequestHandler.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <poll.h>
#include <sys/socket.h>
#endif

namespace Tarvo::Channel {

namespace {

// Whether the workstation on `descriptor` has closed its end, seen without reading anything.
bool hungUp(qintptr descriptor)
{
#ifdef Q_OS_LINUX
    pollfd watched{int(descriptor), POLLRDHUP, 0};
    return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR));
#else
    Q_UNUSED(descriptor)
    return false; // there the statement time-out and the stop still end it
#endif
}

void shutDown(qintptr descriptor)
{
#ifdef Q_OS_WIN
    ::shutdown(SOCKET(descriptor), SD_BOTH);
#else
    ::shutdown(int(descriptor), SHUT_RDWR);
#endif
}

} // namespace

void StatementWatch::Entry::begin(RequestHandler *handler, qintptr descriptor, quint64 requestId)
{
    QMutexLocker lock(&m_mutex);
    m_handler = handler;
    m_descriptor = descriptor;
    m_requestId = requestId;
    m_deadline = m_timeoutMs > 0 ? QDeadlineTimer(m_timeoutMs, Qt::PreciseTimer)
                                 : QDeadlineTimer(QDeadlineTimer::Forever);
    m_reason = Reason::None;
}

StatementWatch::Reason StatementWatch::Entry::end()
{
    QMutexLocker lock(&m_mutex);
    const Reason reason = m_reason;
    m_handler = nullptr;
    m_descriptor = -1;
    m_requestId = 0;
    m_reason = Reason::None;
    return reason;
}

StatementWatch::Reason StatementWatch::Entry::stopping() const
{
    QMutexLocker lock(&m_mutex);
    return m_reason;
}

bool StatementWatch::Entry::cancel(Reason reason)
{
    // The caller holds the lock.
    if (!m_handler)
        return false;
    if (m_reason == Reason::None) {
        m_reason = reason;
        m_handler->setCancelled(true);
    }
    return true;
}

StatementWatch::StatementWatch(int timeoutMs, QObject *parent)
    : QObject(parent)
    , m_timeoutMs(timeoutMs)
{
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &StatementWatch::check);
}

StatementWatch::~StatementWatch() = default;

std::shared_ptr<StatementWatch::Entry> StatementWatch::add(std::function<void()> hungUp)
{
    auto entry = std::make_shared<Entry>();
    entry->m_timeoutMs = m_timeoutMs;
    entry->m_hungUp = std::move(hungUp);
    m_entries.append(entry);
    if (!m_timer.isActive())
        m_timer.start();
    return entry;
}

void StatementWatch::remove(const std::shared_ptr<Entry> &entry)
{
    m_entries.removeOne(entry);
    if (m_entries.isEmpty())
        m_timer.stop();
}

void StatementWatch::stopAll()
{
    for (const std::shared_ptr<Entry> &entry : std::as_const(m_entries)) {
        QMutexLocker lock(&entry->m_mutex);
        entry->cancel(Reason::Stopped);
    }
}

bool StatementWatch::cutOff(const std::shared_ptr<Entry> &entry)
{
    QMutexLocker lock(&entry->m_mutex);
    if (!entry->cancel(Reason::Stopped))
        return false;
    // While the request runs its thread touches no socket, so the descriptor is still the
    // session's own.
    if (entry->m_descriptor >= 0)
        shutDown(entry->m_descriptor);
    return true;
}

bool StatementWatch::cancelRequest(const std::shared_ptr<Entry> &entry, quint64 requestId)
{
    if (!entry)
        return false;
    QMutexLocker lock(&entry->m_mutex);
    // Another request of the session, or none, is left alone.
    if (!entry->m_handler || entry->m_requestId != requestId)
        return false;
    return entry->cancel(Reason::Cancelled);
}

void StatementWatch::check()
{
    QList<std::shared_ptr<Entry>> gone;
    for (const std::shared_ptr<Entry> &entry : std::as_const(m_entries)) {
        QMutexLocker lock(&entry->m_mutex);
        if (!entry->m_handler || entry->m_reason != Reason::None)
            continue;
        if (entry->m_deadline.hasExpired()) {
            entry->cancel(Reason::TimedOut);
        } else if (entry->m_descriptor >= 0 && hungUp(entry->m_descriptor)) {
            entry->cancel(Reason::HungUp);
            gone.append(entry);
        }
    }
    // Outside the loop: the session ends, which takes its entry off the list.
    for (const std::shared_ptr<Entry> &entry : std::as_const(gone)) {
        if (entry->m_hungUp)
            entry->m_hungUp();
    }
}

} // namespace Tarvo::Channel
