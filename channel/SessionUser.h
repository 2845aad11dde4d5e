#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>

namespace Tarvo::Channel {

// The signed-in shell user of a session, written by the session's own thread when the user
// query signs a user in and read by the network thread (the session list, notice delivery).
// Shared rather than signalled, so that a sign-in does not wake the network thread.
class SessionUser final
{
public:
    QString get() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_user;
    }
    void set(const QString &user)
    {
        const QMutexLocker lock(&m_mutex);
        m_user = user;
    }

private:
    mutable QMutex m_mutex;
    QString m_user;
};

} // namespace Tarvo::Channel
