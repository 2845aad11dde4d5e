#pragma once

#include "channel_global.h"

#include <QHash>
#include <QHostAddress>
#include <QString>

#include <functional>

namespace Tarvo::Channel {

// Limits of a SignOnThrottle.
struct ThrottleSettings
{
    int firstDelayMs = 500;
    int maxDelayMs = 8000;
    int lockoutFailures = 10; // failures within the window that lock an address
    int windowSeconds = 600;
    int lockoutSeconds = 300;
};

// Slows down guessing of organisation passes. Failures are counted per organisation and per
// address (an IPv4 address, an IPv6 /64): each failed sign-on is answered after a delay that
// doubles with the failures of the busier of the two in the recent window, and an organisation
// or an address that fails too often within the window is refused outright for a while. The
// server asks isLocked() at every step of an exchange — on connecting, at the client-first and
// before it checks a proof — so connections opened in advance buy no parallel guesses. A sign-on
// that succeeds forgets only its own organisation's failures.
class TARVO_CHANNEL_EXPORT SignOnThrottle final
{
public:
    using Settings = ThrottleSettings;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    explicit SignOnThrottle(Settings settings = Settings(), Clock clock = Clock());

    const Settings &settings() const { return m_settings; }
    // Whether the address, or (when given) the organisation, is locked out now.
    bool isLocked(const QHostAddress &address, const QString &organisation = QString());
    // Counts a failure of `organisation` from `address`; returns how long to wait before
    // answering it.
    int recordFailure(const QHostAddress &address, const QString &organisation = QString());
    void recordSuccess(const QString &organisation);
    // Addresses and organisations remembered; stale ones are forgotten as new failures arrive,
    // and beyond a hard limit the oldest that are not locked out go first.
    qsizetype trackedEntries() const { return m_entries.size(); }

private:
    struct Entry
    {
        int failures = 0;
        qint64 firstFailure = 0;
        qint64 lockedUntil = 0;
    };
    static QString key(const QHostAddress &address);
    static QString key(const QString &organisation);
    bool isLocked(const QString &key, qint64 now) const;
    Entry &countFailure(const QString &key, qint64 now);
    void makeRoom(qint64 now);
    void forgetStale(qint64 now);

    Settings m_settings;
    Clock m_clock;
    QHash<QString, Entry> m_entries;
    qint64 m_lastSweep = 0;
};

} // namespace Tarvo::Channel
