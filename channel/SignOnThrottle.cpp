#include "SignOnThrottle.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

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
    // An IPv4 peer reached through a dual-stack socket counts as the IPv4 address; an IPv6 peer
    // by its /64, which one site or one attacker usually holds whole.
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QStringLiteral("a:") + QHostAddress(v4).toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QStringLiteral("a:") + QHostAddress(bytes).toString() + QStringLiteral("/64");
}

QString SignOnThrottle::key(const QString &organisation)
{
    return QStringLiteral("o:") + organisation;
}

bool SignOnThrottle::isLocked(const QString &key, qint64 now) const
{
    const auto it = m_entries.constFind(key);
    return it != m_entries.constEnd() && it->lockedUntil > now;
}

bool SignOnThrottle::isLocked(const QHostAddress &address, const QString &organisation)
{
    const qint64 now = m_clock();
    return isLocked(key(address), now)
           || (!organisation.isEmpty() && isLocked(key(organisation), now));
}

SignOnThrottle::Entry &SignOnThrottle::countFailure(const QString &key, qint64 now)
{
    Entry &entry = m_entries[key];
    if (entry.failures == 0 || now - entry.firstFailure > qint64(m_settings.windowSeconds) * 1000) {
        entry.failures = 0;
        entry.firstFailure = now;
    }
    ++entry.failures;
    if (entry.failures >= m_settings.lockoutFailures)
        entry.lockedUntil = now + qint64(m_settings.lockoutSeconds) * 1000;
    return entry;
}

int SignOnThrottle::recordFailure(const QHostAddress &address, const QString &organisation)
{
    const qint64 now = m_clock();
    makeRoom(now);
    int failures = countFailure(key(address), now).failures;
    if (!organisation.isEmpty())
        failures = qMax(failures, countFailure(key(organisation), now).failures);
    qint64 delay = m_settings.firstDelayMs;
    for (int i = 1; i < failures && delay < m_settings.maxDelayMs; ++i)
        delay *= 2;
    return int(qMin<qint64>(delay, m_settings.maxDelayMs));
}

void SignOnThrottle::recordSuccess(const QString &organisation)
{
    m_entries.remove(key(organisation));
}

void SignOnThrottle::makeRoom(qint64 now)
{
    // Stale entries are swept at most once a second, so a flood of failures costs no sweep each.
    if (m_entries.size() >= SweepThreshold && now - m_lastSweep >= 1000) {
        m_lastSweep = now;
        forgetStale(now);
    }
    // Room for the two entries a failure may add, made an eighth of the table at a time. Entries
    // that lock someone out go last, so a flood of failures from many addresses cannot free a
    // locked address or organisation.
    if (m_entries.size() < HardLimit - 1)
        return;
    std::vector<std::pair<qint64, QString>> candidates;
    candidates.reserve(m_entries.size());
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->lockedUntil <= now)
            candidates.emplace_back(it->firstFailure, it.key());
    }
    if (candidates.empty()) {
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
            candidates.emplace_back(it->lockedUntil, it.key());
    }
    const auto count = std::min<std::size_t>(candidates.size(), HardLimit / 8);
    std::nth_element(candidates.begin(), candidates.begin() + (count - 1), candidates.end());
    for (std::size_t i = 0; i < count; ++i)
        m_entries.remove(candidates[i].second);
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
