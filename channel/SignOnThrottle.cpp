#include "SignOnThrottle.h"

#include <QElapsedTimer>

namespace Tarvo::Channel {

namespace {
// Beyond this many addresses the stale ones are swept on every failure; beyond the hard limit
// the oldest are dropped, so a flood of addresses cannot grow the table without bound.
constexpr qsizetype SweepThreshold = 1024;
constexpr qsizetype HardLimit = 65536;
} // namespace

SignOnThrottle::SignOnThrottle(Settings settings, Clock clock)
    : m_settings(settings)
    , m_clock(std::move(clock))
{
    if (!m_clock) {
        m_clock = [] {
            static QElapsedTimer timer = [] {
                QElapsedTimer t;
                t.start();
                return t;
            }();
            return timer.elapsed();
        };
    }
}

QString SignOnThrottle::key(const QHostAddress &address)
{
    // An IPv4 peer reached through a dual-stack socket counts as the IPv4 address.
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

bool SignOnThrottle::isLocked(const QHostAddress &address)
{
    const auto it = m_entries.constFind(key(address));
    return it != m_entries.constEnd() && it->lockedUntil > m_clock();
}

int SignOnThrottle::recordFailure(const QHostAddress &address)
{
    const qint64 now = m_clock();
    if (m_entries.size() >= SweepThreshold)
        forgetStale(now);
    while (m_entries.size() >= HardLimit) {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->firstFailure < oldest->firstFailure)
                oldest = it;
        }
        m_entries.erase(oldest);
    }
    Entry &entry = m_entries[key(address)];
    if (entry.failures == 0 || now - entry.firstFailure > qint64(m_settings.windowSeconds) * 1000) {
        entry.failures = 0;
        entry.firstFailure = now;
    }
    ++entry.failures;
    if (entry.failures >= m_settings.lockoutFailures)
        entry.lockedUntil = now + qint64(m_settings.lockoutSeconds) * 1000;
    qint64 delay = m_settings.firstDelayMs;
    for (int i = 1; i < entry.failures && delay < m_settings.maxDelayMs; ++i)
        delay *= 2;
    return int(qMin<qint64>(delay, m_settings.maxDelayMs));
}

void SignOnThrottle::recordSuccess(const QHostAddress &address)
{
    m_entries.remove(key(address));
}

void SignOnThrottle::forgetStale(qint64 now)
{
    const qint64 window = qint64(m_settings.windowSeconds) * 1000;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->lockedUntil <= now && now - it->firstFailure > window)
            it = m_entries.erase(it);
        else
            ++it;
    }
}

} // namespace Tarvo::Channel
