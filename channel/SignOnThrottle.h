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

// Slows down guessing of organisation passes. Each failed sign-on from an address is answered
// after a delay that doubles with the failures of that address in the recent window; an address
// that fails too often within the window is refused outright for a while. A sign-on that
// succeeds forgets the address's failures.
class TARVO_CHANNEL_EXPORT SignOnThrottle final
{
public:
    using Settings = ThrottleSettings;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    explicit SignOnThrottle(Settings settings = Settings(), Clock clock = Clock());

    const Settings &settings() const { return m_settings; }
    bool isLocked(const QHostAddress &address);
    // Counts a failure; returns how long to wait before answering it.
    int recordFailure(const QHostAddress &address);
    void recordSuccess(const QHostAddress &address);
    // Addresses remembered; stale ones are forgotten as new failures arrive.
    qsizetype trackedAddresses() const { return m_entries.size(); }

private:
    struct Entry
    {
        int failures = 0;
        qint64 firstFailure = 0;
        qint64 lockedUntil = 0;
    };
    static QString key(const QHostAddress &address);
    void forgetStale(qint64 now);

    Settings m_settings;
    Clock m_clock;
    QHash<QString, Entry> m_entries;
};

} // namespace Tarvo::Channel
